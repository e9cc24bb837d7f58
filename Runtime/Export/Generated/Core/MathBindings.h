#pragma once
// The internal calls of the script value types Vector3, Quaternion,
// Matrix4x4 and Bounds and of Mathf: the math registrar.

void RegisterMathBindings();
