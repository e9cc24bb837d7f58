#pragma once
// The internal calls of the effect components' script classes.

void RegisterAudioFilterBindings();
