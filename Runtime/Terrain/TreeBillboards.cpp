#include "Runtime/Terrain/TreeBillboards.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"

#include <algorithm>

namespace
{
constexpr int kMeshHideFlags = 4;
constexpr int kCreatedByCode = 4;

const Vector3f kSortDirections[9] = {
    Vector3f(-1, 0, 1), Vector3f(0, 0, 1),   Vector3f(1, 0, 1),  Vector3f(-1, 0, 0), Vector3f(0, 0, 0),
    Vector3f(1, 0, 0),  Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1),
};

void AppendQuadIndices(std::vector<UInt16>& indices, int quad)
{
    const UInt16 first = UInt16(4 * quad);
    const UInt16 quadIndices[6] = {
        first, UInt16(first + 1), UInt16(first + 2), UInt16(first + 2), UInt16(first + 1), UInt16(first + 3)};
    indices.insert(indices.end(), quadIndices, quadIndices + 6);
}

void SetQuadIndices(Mesh& mesh, const std::vector<UInt16>& indices)
{
    mesh.SetIndices(indices.data(), indices.size(), 0,
                    Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds);
}
} // namespace

Mesh* CreateTreeMesh(const char* name)
{
    auto* mesh =
        static_cast<Mesh*>(Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
    mesh->ResetToDefaults();
    mesh->OnAfterLoad(kCreatedByCode);
    mesh->SetHideFlags(kMeshHideFlags);
    mesh->SetName(name);
    return mesh;
}

void BuildTreeBillboardMesh(Mesh& mesh, std::span<const TreeInstance> trees, const TreeSpace& space,
                            const std::vector<Vector4f>& areas, bool withIndices)
{
    const std::size_t count = trees.size() * 4;
    std::vector<Vector3f> positions(count);
    std::vector<Vector2f> uv(count);
    std::vector<Vector2f> uv1(count);
    std::vector<ColorRGBAf> colors(count);
    AABB bounds(Vector3f::zero, Vector3f::zero);
    for (std::size_t i = 0; i < trees.size(); ++i)
    {
        const TreeInstance& tree = trees[i];
        const Vector3f w = space.WorldPosition(tree);
        const TreePrototypeRenderData* data = space.RenderDataOf(tree);
        const bool pictured = data != nullptr && tree.index < int(areas.size());
        const float width = pictured ? data->treeWidth : 0.0f;
        const float height = pictured ? data->treeHeight : 0.0f;
        const float top = pictured ? data->treeTop : 0.0f;
        const Vector4f area = pictured ? areas[tree.index] : Vector4f(0, 0, 0, 0);
        const float m = std::max(width, height);
        const Vector3f c(w.x, w.y + (top - height / 2.0f) * tree.heightScale, w.z);
        const float hx = tree.widthScale * m / 2.0f;
        const float hy = tree.heightScale * m / 2.0f;
        const float bw = tree.widthScale * width / 2.0f;
        const float hh = tree.heightScale * height / 2.0f;
        const ColorRGBAf k(tree.color.r / 255.0f * (tree.lightmapColor.r / 255.0f),
                           tree.color.g / 255.0f * (tree.lightmapColor.g / 255.0f),
                           tree.color.b / 255.0f * (tree.lightmapColor.b / 255.0f),
                           tree.color.a / 255.0f * (tree.lightmapColor.a / 255.0f));
        const std::size_t v = 4 * i;
        for (int corner = 0; corner < 4; ++corner)
        {
            positions[v + corner] = c;
            colors[v + corner] = k;
        }
        uv[v + 0] = Vector2f(area.x, -hx);
        uv[v + 1] = Vector2f(area.x + area.z, -hx);
        uv[v + 2] = Vector2f(area.x, hx);
        uv[v + 3] = Vector2f(area.x + area.z, hx);
        uv1[v + 0] = Vector2f(-bw, -hy);
        uv1[v + 1] = Vector2f(bw, -hy);
        uv1[v + 2] = Vector2f(-bw, hy);
        uv1[v + 3] = Vector2f(bw, hy);
        const Vector3f half(bw, hh, bw);
        if (i == 0)
            bounds = AABB(c, half);
        else
        {
            bounds.GrowToInclude(c - half);
            bounds.GrowToInclude(c + half);
        }
    }
    mesh.Clear();
    mesh.SetVertices(positions.data(), count);
    mesh.SetUV(uv.data(), count);
    mesh.SetUV1(uv1.data(), count);
    mesh.SetColors(colors.data(), count);
    mesh.SetBounds(bounds);
    if (!withIndices)
        return;
    std::vector<UInt16> indices;
    indices.reserve(trees.size() * 6);
    for (std::size_t i = 0; i < trees.size(); ++i)
        AppendQuadIndices(indices, int(i));
    SetQuadIndices(mesh, indices);
}

int GetBillboardSortDirection(const AABB& bounds, const Vector3f& p)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    const int x = p.x > c.x + e.x ? 2 : (p.x > c.x - e.x ? 1 : 0);
    const int z = p.z > c.z + e.z ? 0 : (p.z > c.z - e.z ? 3 : 6);
    return x + z;
}

void SortNodeBillboards(TreeBSPNode& leaf, int direction)
{
    Mesh* mesh = leaf.billboardMesh;
    if (mesh == nullptr || direction < 0 || direction > 8)
        return;
    struct Entry
    {
        int quad;
        float value;
    };
    std::vector<Entry> order(leaf.trees.size());
    for (std::size_t i = 0; i < leaf.trees.size(); ++i)
        order[i] = {int(i), direction == 4 ? 0.0f : Dot(leaf.trees[i].position, kSortDirections[direction])};
    // Farther from the camera's side first.
    if (direction != 4)
        std::sort(order.begin(), order.end(),
                  [](const Entry& a, const Entry& b) { return a.value < b.value; });
    std::vector<UInt16> indices;
    indices.reserve(order.size() * 6);
    for (const Entry& entry : order)
        AppendQuadIndices(indices, entry.quad);
    SetQuadIndices(*mesh, indices);
}

void AddTreeBillboardRenderer(Mesh& mesh, Material* material, int layer, Camera& camera,
                              const MaterialPropertyBlock& block)
{
    auto* renderer =
        new IntermediateRenderer(Matrix4x4f::identity, &mesh, PPtr<Material>(material), layer, true, true, 0);
    MaterialPropertyBlock* copy = MaterialPropertyBlock::CreateCopy(block);
    renderer->SetPropertyBlock(copy);
    copy->Release();
    camera.GetIntermediateRenderers().push_back(renderer);
}
