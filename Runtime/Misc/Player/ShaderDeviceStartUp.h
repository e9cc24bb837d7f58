#pragma once
// Shaders compile for the GL device and their passes draw through it while
// graphics run: installed after the device is created, removed before it goes.
// Grab passes copy into the temporary render-texture pool meanwhile.

void InstallShaderDevices();
void RemoveShaderDevices();
