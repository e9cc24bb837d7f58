#pragma once
// The five standard shapes, each a ready game object: named after the shape,
// with a mesh filter holding the shape's built-in mesh, a collider of a
// matching kind fitted to that mesh, and a mesh renderer with the built-in
// default material.

class Component;
class GameObject;

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
};

// What the shapes need from the built-in resources and the renderer
// components; the player installs it at start-up.
class PrimitiveSupport
{
public:
    virtual ~PrimitiveSupport() = default;
    // The instance ID of the built-in resource of the class and file name; 0
    // when the table cannot give it (the table reports why).
    virtual int GetBuiltinResource(int classID, const char* fileName) = 0;
    virtual void SetSharedMesh(Component& meshFilter, int meshInstanceID) = 0;
    virtual void SetMaterial(Component& renderer, int index, int materialInstanceID) = 0;
};

// Null uninstalls.
void SetPrimitiveSupport(PrimitiveSupport* support);

// The new active game object; null for a type outside 0 to 4, and nothing is
// created then. A mesh or material that cannot be had leaves a null
// reference, and so does a missing PrimitiveSupport, which is reported.
GameObject* CreatePrimitive(int type);
