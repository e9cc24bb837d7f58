/*
 * Makes quad meshes for far trees, puts their quads in far-to-near order and queues them with a
 * camera. BuildTreeBillboardMesh writes the vertices; the indices come either at once in tree
 * order or later from SortNodeBillboards, along the direction GetBillboardSortDirection picks. A
 * new order rewrites the indices alone, so quad i keeps belonging to tree i. Static buffers shared
 * by the calls tie this code to the main thread.
 */
#include "Runtime/Terrain/TreeBillboards.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int kMeshHideFlags = 4;
constexpr int kCreatedByCode = 4;

// Looked up by the sum GetBillboardSortDirection returns: 2 + 0 is the corner of high x and high
// z, hence (1, 0, 1). Entry 4, the camera above or below the box, has no direction.
const Vector3f kSortDirections[9] = {
    Vector3f(-1, 0, 1), Vector3f(0, 0, 1),   Vector3f(1, 0, 1),  Vector3f(-1, 0, 0), Vector3f(0, 0, 0),
    Vector3f(1, 0, 0),  Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1),
};

// The quads' indices in the given order straight into sub-mesh 0: they
// are made here, so the mesh need not check them.
template <class QuadAt> void SetQuadIndices(Mesh& mesh, std::size_t quads, QuadAt quadAt)
{
    if (!mesh.SetIndices(nullptr, quads * 6, 0,
                         Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds |
                             Mesh::kIndicesWrittenByCaller))
        return;
    UInt16* out = reinterpret_cast<UInt16*>(mesh.m_IndexBuffer.data() + mesh.GetSubMesh(0).firstByte);
    for (std::size_t i = 0; i < quads; ++i)
    {
        // Quad 3 starts at vertex 12 and gives 12, 13, 14, 14, 13, 15. Quad numbers must stay
        // below 16384, or the vertex number overflows 16 bits.
        const UInt16 first = UInt16(4 * quadAt(i));
        const UInt16 quad[6] = {first,
                                UInt16(first + 1),
                                UInt16(first + 2),
                                UInt16(first + 2),
                                UInt16(first + 1),
                                UInt16(first + 3)};
        std::memcpy(out + 6 * i, quad, sizeof(quad));
    }
}

// Kept between builds, so that a frame's billboards allocate nothing (main
// thread only).
struct BillboardScratch
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uv;
    std::vector<Vector2f> uv1;
    std::vector<ColorRGBA32> colors;
};

BillboardScratch& GetBillboardScratch()
{
    static BillboardScratch scratch;
    return scratch;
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
    BillboardScratch& scratch = GetBillboardScratch();
    scratch.positions.resize(count);
    scratch.uv.resize(count);
    scratch.uv1.resize(count);
    scratch.colors.resize(count);
    Vector3f* positions = scratch.positions.data();
    Vector2f* uv = scratch.uv.data();
    Vector2f* uv1 = scratch.uv1.data();
    ColorRGBA32* colors = scratch.colors.data();
    // The bounds as corners: the first tree's box grown by every other one's.
    Vector3f lowest = Vector3f::zero;
    // Zero remains only for an empty span; the first tree replaces both corners, so the origin
    // does not stretch the box.
    Vector3f highest = Vector3f::zero;
    constexpr float kByteScale = 1.0f / 255.0f;
    for (std::size_t i = 0; i < trees.size(); ++i)
    {
        const TreeInstance& tree = trees[i];
        const Vector3f w = space.WorldPosition(tree);
        const TreePrototypeRenderData* data = space.RenderDataOf(tree);
        // A kind can lack an area when it came after the imposter layout. Its sizes become 0 and
        // the quad collapses to a point, which keeps four vertices per tree.
        const bool pictured = data != nullptr && tree.index < int(areas.size());
        const float width = pictured ? data->treeWidth : 0.0f;
        const float height = pictured ? data->treeHeight : 0.0f;
        const float top = pictured ? data->treeTop : 0.0f;
        const Vector4f area = pictured ? areas[tree.index] : Vector4f(0, 0, 0, 0);
        // The picture is as tall as the larger size, as in TreeImposterTexture::RenderPrototype: a
        // tree 10 wide and 4 high needs a half height of 5, not 2.
        const float m = std::max(width, height);
        // Height scaling leaves the foot in place: top 9 and height 10 put the middle at 4, and a
        // height scale of 1.5 lifts it to 6.
        const Vector3f c(w.x, w.y + (top - height / 2.0f) * tree.heightScale, w.z);
        const float hx = tree.widthScale * m / 2.0f;
        const float hy = tree.heightScale * m / 2.0f;
        const float bw = tree.widthScale * width / 2.0f;
        const float hh = tree.heightScale * height / 2.0f;
        // Packed once per tree as the mesh packs float colours.
        const ColorRGBA32 k(ColorRGBAf(tree.color.r * kByteScale * (tree.lightmapColor.r * kByteScale),
                                       tree.color.g * kByteScale * (tree.lightmapColor.g * kByteScale),
                                       tree.color.b * kByteScale * (tree.lightmapColor.b * kByteScale),
                                       tree.color.a * kByteScale * (tree.lightmapColor.a * kByteScale)));
        const std::size_t v = 4 * i;
        for (int corner = 0; corner < 4; ++corner)
        {
            positions[v + corner] = c;
            colors[v + corner] = k;
        }
        // The x values pick the picture's left or right edge, while y carries a half size in world
        // units instead of a texture coordinate.
        uv[v + 0] = Vector2f(area.x, -hx);
        uv[v + 1] = Vector2f(area.x + area.z, -hx);
        uv[v + 2] = Vector2f(area.x, hx);
        uv[v + 3] = Vector2f(area.x + area.z, hx);
        uv1[v + 0] = Vector2f(-bw, -hy);
        uv1[v + 1] = Vector2f(bw, -hy);
        uv1[v + 2] = Vector2f(-bw, hy);
        uv1[v + 3] = Vector2f(bw, hy);
        const Vector3f half(bw, hh, bw);
        const Vector3f low = c - half;
        const Vector3f high = c + half;
        lowest = i == 0 ? low
                        : Vector3f(std::min(lowest.x, low.x), std::min(lowest.y, low.y),
                                   std::min(lowest.z, low.z));
        highest = i == 0 ? high
                         : Vector3f(std::max(highest.x, high.x), std::max(highest.y, high.y),
                                    std::max(highest.z, high.z));
    }
    const AABB bounds((lowest + highest) * 0.5f, (highest - lowest) * 0.5f);
    mesh.Clear();
    mesh.SetVertices(positions, count);
    mesh.SetUV(uv, count);
    mesh.SetUV1(uv1, count);
    mesh.SetColorsRGBA32(colors, count);
    // A tree's four vertices share one point, so bounds taken from the positions would miss the
    // quad's size.
    mesh.SetBounds(bounds);
    if (withIndices)
        SetQuadIndices(mesh, trees.size(), [](std::size_t i) { return i; });
}

// Low, middle and high count 0, 1, 2 along x and 6, 3, 0 along z. For a box from 5 to 15 on both
// axes, a camera at x 20, z 12 gives 2 + 3 = 5. Height plays no part.
int GetBillboardSortDirection(const AABB& bounds, const Vector3f& p)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    const int x = p.x > c.x + e.x ? 2 : (p.x > c.x - e.x ? 1 : 0);
    const int z = p.z > c.z + e.z ? 0 : (p.z > c.z - e.z ? 3 : 6);
    return x + z;
}

// Needs the mesh built from the same tree list in the same order, since a sorted index is turned
// straight into vertex numbers.
void SortNodeBillboards(TreeBSPNode& leaf, int direction)
{
    Mesh* mesh = leaf.billboardMesh;
    if (mesh == nullptr || direction < 0 || direction > 8)
        return;
    // Each quad as one integer: its sort value's bits, ordered as the
    // floats are, above its index.
    static std::vector<std::uint64_t> order;
    order.resize(leaf.trees.size());
    const Vector3f& toward = kSortDirections[direction];
    for (std::size_t i = 0; i < leaf.trees.size(); ++i)
    {
        const float value = direction == 4 ? 0.0f : Dot(leaf.trees[i].position, toward);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        // Negative floats grow in bits as they shrink in value, so they are inverted; the others
        // get the top bit to land above them. 1.0 becomes 0xBF800000 and -1.0 becomes 0x407FFFFF.
        bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        order[i] = (std::uint64_t(bits) << 32) | std::uint64_t(i);
    }
    // Farther from the camera's side first.
    if (direction != 4)
        std::sort(order.begin(), order.end());
    SetQuadIndices(*mesh, order.size(), [](std::size_t i) { return std::size_t(order[i] & 0xFFFFFFFFu); });
}

void AddTreeBillboardRenderer(Mesh& mesh, Material* material, int layer, Camera& camera,
                              const MaterialPropertyBlock& block)
{
    auto* renderer =
        new IntermediateRenderer(Matrix4x4f::identity, &mesh, PPtr<Material>(material), layer, true, true, 0);
    // The caller clears and refills its block for later draws, so the renderer needs a copy of its
    // own.
    MaterialPropertyBlock* copy = MaterialPropertyBlock::CreateCopy(block);
    renderer->SetPropertyBlock(copy);
    copy->Release();
    camera.GetIntermediateRenderers().push_back(renderer);
}
