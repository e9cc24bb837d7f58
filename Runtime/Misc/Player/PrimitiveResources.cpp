/*
 * Gives the primitive-creation code a support object that finds built-in resources by class and
 * file name and sets meshes and materials on components by instance ID; the cast targets are not
 * checked, so callers must pass a real mesh filter or renderer.
 */
#include "Runtime/Misc/Player/PrimitiveResources.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/Shaders/Assets/Material.h"

namespace
{
class PrimitiveResources : public PrimitiveSupport
{
public:
    int GetBuiltinResource(int classID, const char* fileName) override
    {
        // The leading :: picks the free function; without it the name would find this method and
        // recurse.
        const Object* resource = ::GetBuiltinResource(classID, fileName);
        return resource != nullptr ? resource->GetInstanceID() : 0;
    }
    void SetSharedMesh(Component& meshFilter, int meshInstanceID) override
    {
        static_cast<MeshFilter&>(meshFilter).SetSharedMesh(PPtr<Mesh>(meshInstanceID));
    }
    void SetMaterial(Component& renderer, int index, int materialInstanceID) override
    {
        static_cast<Renderer&>(renderer).SetMaterial(PPtr<Material>(materialInstanceID), index);
    }
};

PrimitiveResources g_Resources;
} // namespace

void InstallPrimitiveResources()
{
    SetPrimitiveSupport(&g_Resources);
}

void RemovePrimitiveResources()
{
    SetPrimitiveSupport(nullptr);
}
