#pragma once
// The internal calls of Physics, RaycastHit, PhysicMaterial, Rigidbody,
// Collider and its kinds, and the managed Collision of collision messages.
// The player's dynamics registrar registers them.

void RegisterPhysicsBindings();
