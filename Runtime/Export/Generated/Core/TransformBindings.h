#pragma once
// The internal calls of Transform: local and world pose, matrices, the
// hierarchy and the rotation helpers. Run by the base-class bindings'
// registrar.

void RegisterTransformBindings();
