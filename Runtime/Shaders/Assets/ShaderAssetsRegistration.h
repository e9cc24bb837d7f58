#pragma once
// Attaches the shader, material and shader-manager classes to the
// all-classes table, before RegisterAllClasses.

void AttachShaderAssetClasses();
