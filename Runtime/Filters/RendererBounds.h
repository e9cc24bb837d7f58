#pragma once
// The box of a game object's visible geometry: what its first renderer
// reports while that one is shown on an active game object, else its mesh
// filter's mesh. False, with the zero box, when neither gives one.

#include "Runtime/Math/AABB.h"

class GameObject;

bool CalculateLocalAABB(GameObject& gameObject, AABB& out);
bool CalculateWorldAABB(GameObject& gameObject, AABB& out);
AABB GetRendererBounds(GameObject& gameObject);
