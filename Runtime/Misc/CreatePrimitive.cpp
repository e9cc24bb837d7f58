/*
 * Builds a shape in a fixed order: the game object with its three components, then the mesh, the
 * collider fitted to it, and last the material. The shape's table row names the parts, and the
 * installed PrimitiveSupport supplies the resources. Without one, the object is still created and
 * returned, and an error is logged.
 */
#include "Runtime/Misc/CreatePrimitive.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/ComponentRequirement.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <iterator>

namespace
{
// What differs between the shapes; colliderClass is the component's class name, meshFile a
// built-in resource's file name.
struct PrimitiveShape
{
    const char* name;
    const char* colliderClass;
    const char* meshFile;
};

// By PrimitiveType. There is no cylinder collider: the capsule stands in.
constexpr PrimitiveShape kShapes[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},      {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},
};

constexpr const char* kDefaultMaterialFile = "Default-Diffuse.mat";
constexpr int kMaterialClassID = 21;
constexpr int kRendererClassID = 25;
constexpr int kMeshFilterClassID = 33;
constexpr int kMeshClassID = 43;

// Borrowed, not owned: whoever installs it keeps it alive until it is replaced or uninstalled with
// null.
PrimitiveSupport* g_Support = nullptr;
} // namespace

void SetPrimitiveSupport(PrimitiveSupport* support)
{
    g_Support = support;
}

GameObject* CreatePrimitive(int type)
{
    // The limit comes from the table's size. With five rows, 4 is the last type accepted, and 5 is
    // reported as outside 0 to 4. The rows must stay in the order of PrimitiveType, since the type
    // is the index.
    if (type < 0 || type >= static_cast<int>(std::size(kShapes)))
    {
        ErrorString(FormatString("There is no primitive type %d; the types are 0 to %d", type,
                                 static_cast<int>(std::size(kShapes)) - 1));
        return nullptr;
    }
    const PrimitiveShape& shape = kShapes[type];
    GameObject* gameObject =
        CreateGameObjectWithComponents(shape.name, {"MeshFilter", shape.colliderClass, "MeshRenderer"});
    if (gameObject == nullptr)
        return nullptr;
    PrimitiveSupport* support = g_Support;
    if (support == nullptr)
        ErrorString(FormatString("The %s is made without mesh and material: the built-in resources are not "
                                 "available",
                                 shape.name));

    if (support != nullptr)
    {
        // May be 0 when the resource cannot be had; it is passed on all the same and leaves the
        // mesh reference null.
        const int mesh = support->GetBuiltinResource(kMeshClassID, shape.meshFile);
        if (Component* meshFilter = gameObject->FindComponentOfClass(kMeshFilterClassID))
            support->SetSharedMesh(*meshFilter, mesh);
    }
    // The collider fits itself to the mesh just set.
    if (Component* collider = gameObject->FindComponentOfClass(kColliderClassID))
        ResetAndAwakeObject(*collider);
    if (support != nullptr)
    {
        const int material = support->GetBuiltinResource(kMaterialClassID, kDefaultMaterialFile);
        if (Component* renderer = gameObject->FindComponentOfClass(kRendererClassID))
            support->SetMaterial(*renderer, 0, material);
    }
    return gameObject;
}
