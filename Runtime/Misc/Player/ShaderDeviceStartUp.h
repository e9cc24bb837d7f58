#pragma once
// Shaders compile for the GL device and their passes draw through it while
// graphics run: installed after the device is created, removed before it goes.

void InstallShaderDevices();
void RemoveShaderDevices();
