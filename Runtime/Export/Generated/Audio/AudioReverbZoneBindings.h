#pragma once
// The internal calls of the reverb zone's script class.

void RegisterAudioReverbZoneBindings();
