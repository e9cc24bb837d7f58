#pragma once
// The internal calls of Physics, RaycastHit, PhysicMaterial, Rigidbody,
// Collider and its kinds, the joints, the cloths, and the managed Collision of collision
// messages.
// The player's dynamics registrar registers them.

void RegisterPhysicsBindings();
