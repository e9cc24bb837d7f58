#pragma once
// The script calls of Camera.

void RegisterCameraBindings();
