/*
 * Reads a tree prefab into the record that drawing uses: mesh, sizes, and for each material a
 * colour, a cut-off and two private copies. Refresh checks the whole prefab first, then has
 * SetupMaterial fill the parallel lists, where slot i stands for material i and sub-mesh i. The
 * copies belong to the record, so moving hands them over and destruction destroys them.
 */
#include "Runtime/Terrain/TreePrototypeRenderData.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Terrain/TerrainRecords.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int kTreeMaterialHideFlags = 13;

void ReportTree(const std::string& message, int instanceID)
{
    ReportLogMessageString(message, 0, "Runtime/Terrain/TreeDatabase", __LINE__, kLogModeLog, instanceID, 0);
}

void ReplaceCopy(PPtr<Material>& slot, const Material& source)
{
    // The old copy goes before its slot is overwritten, as the slot is what still refers to it.
    DestroyObjectLocked(slot);
    slot = Material::CreateMaterialCopy(source, kTreeMaterialHideFlags);
}
} // namespace

TreePrototypeRenderData::~TreePrototypeRenderData()
{
    DestroyMaterials();
}

// The lists start out empty, so the assignment finds no copies to destroy.
TreePrototypeRenderData::TreePrototypeRenderData(TreePrototypeRenderData&& other) noexcept
{
    *this = std::move(other);
}

TreePrototypeRenderData& TreePrototypeRenderData::operator=(TreePrototypeRenderData&& other) noexcept
{
    // Without this test, a self-move would destroy the copies it is about to keep.
    if (this == &other)
        return *this;
    DestroyMaterials();
    prefab = other.prefab;
    mesh = other.mesh;
    halfOverCutoff = std::move(other.halfOverCutoff);
    materials = std::move(other.materials);
    colors = std::move(other.colors);
    billboardMaterials = std::move(other.billboardMaterials);
    treeHeight = other.treeHeight;
    treeTop = other.treeTop;
    treeWidth = other.treeWidth;
    treeAspect = other.treeAspect;
    bounds = other.bounds;
    bendFactor = other.bendFactor;
    // The standard leaves the contents of a moved-from vector open, so clearing makes sure that
    // the other record's destructor destroys no copy now owned here.
    other.materials.clear();
    other.billboardMaterials.clear();
    return *this;
}

void TreePrototypeRenderData::DestroyMaterials()
{
    for (PPtr<Material> material : materials)
        DestroyObjectLocked(material);
    for (PPtr<Material> material : billboardMaterials)
        DestroyObjectLocked(material);
    materials.clear();
    billboardMaterials.clear();
}

void TreePrototypeRenderData::Refresh(const TreePrototype& prototype)
{
    prefab = prototype.prefab;
    GameObject* gameObject = prefab;
    if (gameObject == nullptr)
    {
        ReportTree("A tree couldn't be loaded because the prefab is missing", 0);
        return;
    }
    const std::string name = gameObject->GetName();
    auto* filter = static_cast<MeshFilter*>(gameObject->FindComponentOfClass(MeshFilter::kClassID));
    auto* renderer = static_cast<Renderer*>(gameObject->FindComponentOfClass(Renderer::kClassID));
    Mesh* sharedMesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    if (sharedMesh == nullptr || renderer == nullptr)
    {
        ReportTree("The tree " + name +
                       " couldn't be instanced because the prefab contains no valid mesh renderer",
                   gameObject->GetInstanceID());
        return;
    }
    mesh = sharedMesh;
    const int count = renderer->GetMaterialCount();
    // Checks each material before a list is resized, so a missing one leaves no half-filled slots
    // and the later loop can dereference them.
    for (int i = 0; i < count; ++i)
    {
        if (static_cast<Material*>(renderer->GetMaterial(i)) == nullptr)
        {
            ReportTree("The tree " + name + " couldn't be instanced because one of the materials is missing",
                       gameObject->GetInstanceID());
            return;
        }
    }
    halfOverCutoff.resize(count);
    materials.resize(count);
    colors.resize(count);
    billboardMaterials.resize(count);
    for (int i = 0; i < count; ++i)
    {
        // A false result is reported, but the slot has its colour, cut-off and copies all the
        // same.
        if (!SetupMaterial(i, *renderer->GetMaterial(i)))
            ReportTree(
                "The tree " + name +
                    " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not "
                    "work correctly.",
                gameObject->GetInstanceID());
    }
    const AABB& local = sharedMesh->m_LocalAABB;
    const Vector3f& c = local.m_Center;
    const Vector3f& e = local.m_Extent;
    bounds = local;
    treeHeight = 2.0f * e.y;
    treeTop = c.y + e.y;
    // Reach is measured from the mesh's origin, not its centre, since the billboard stands over
    // that point: centre x 1 and extent 2 reach 3, giving a width of 5.7.
    treeWidth =
        1.9f * std::max({std::abs(c.x + e.x), std::abs(c.x - e.x), std::abs(c.z + e.z), std::abs(c.z - e.z)});
    // A height of 0 gives infinity, or NaN if the width is 0 too. The test below is negated
    // because a NaN fails the comparison with 0.
    treeAspect = treeWidth / treeHeight;
    // A flat or empty mesh would garble the imposter layout with a NaN.
    if (!(treeAspect > 0.0f && std::isfinite(treeAspect)))
    {
        ReportTree("The tree " + name + " has a mesh without height or width; its imposter is drawn square",
                   gameObject->GetInstanceID());
        treeAspect = 1.0f;
    }
    bendFactor = prototype.bendFactor;
}

bool TreePrototypeRenderData::SetupMaterial(int i, Material& material)
{
    if (i < 0 || i >= int(materials.size()))
        return true;
    static const FastPropertyName colorName = MakePropertyName("_Color");
    static const FastPropertyName cutoffName = MakePropertyName("_Cutoff");
    colors[i] = material.HasProperty(colorName) ? material.GetColor(colorName) : ColorRGBAf(1, 1, 1, 1);
    // A cut-off of 0.25 is stored as 2, and 0.5 / 2 gives it back in TreeRenderer. The default 1
    // stands for a cut-off of 0.5.
    halfOverCutoff[i] = material.HasProperty(cutoffName) ? 0.5f / material.GetFloat(cutoffName) : 1.0f;
    ReplaceCopy(materials[i], material);
    ReplaceCopy(billboardMaterials[i], material);
    Material* billboard = billboardMaterials[i];
    // Without the tag the billboard copy keeps the source's shader, and the caller is told by
    // false.
    const std::string shaderName = billboard->GetTag("BillboardShader", false, "");
    if (shaderName.empty())
        return false;
    ScriptMapper* mapper = GetScriptMapperIfExists();
    billboard->SetShader(mapper != nullptr ? mapper->FindShader(shaderName) : nullptr);
    return true;
}
