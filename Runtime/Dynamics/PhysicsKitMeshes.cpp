// Cooking and cooked meshes. The cooked form is this layer's own: a header,
// the points and triangles, and for triangle meshes the serialized bounding
// volume tree, so that making the mesh on the main thread only copies.
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Utilities/MemoryStream.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// The first word of cooked data. Read compares it with the kind the caller asks for, so a hull
// never loads as a triangle mesh, nor the other way round.
constexpr std::uint32_t kTriangleMeshTag = 0x4853454Du; // "MESH"
constexpr std::uint32_t kConvexMeshTag = 0x4C4C5548u;   // "HULL"
constexpr std::uint32_t kFlippedFlag = 1;
// The quantized tree numbers triangles in 21 bits.
constexpr std::uint32_t kMaxTriangles = 1u << 21;

// Written and read back as raw bytes: eleven four-byte fields, 44 bytes with no padding. If their
// order or size changes, the tags must change too, or data cooked earlier would still match and be
// read wrongly.
struct CookedHeader
{
    std::uint32_t tag;
    std::uint32_t flags;
    std::uint32_t pointCount;
    std::uint32_t triangleCount;
    // The bounding box's volume for a triangle mesh, the solid's own for a hull.
    float volume;
    float min[3];
    float max[3];
};

bool FinitePoint(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// No points give a box of zero size at the origin. Starting from the first point rather than from
// zero keeps the origin out of a box that lies away from it.
void Bounds(const std::vector<Vector3f>& points, CookedHeader& header)
{
    Vector3f lo = points.empty() ? Vector3f::zero : points.front();
    Vector3f hi = lo;
    for (const Vector3f& p : points)
    {
        lo = Min(lo, p);
        hi = Max(hi, p);
    }
    std::memcpy(header.min, &lo, sizeof header.min);
    std::memcpy(header.max, &hi, sizeof header.max);
}

// The stream takes a 32-bit length, so a larger block fails here instead of being cut short by the
// cast.
bool Store(MemoryStream& stream, const void* data, std::size_t bytes)
{
    return bytes <= 0xFFFFFFFFu && stream.StoreBuffer(data, std::uint32_t(bytes));
}

} // namespace

// Outside the anonymous namespace: the mesh data, a class of the header,
// holds one.
struct KitAlignedBuffer
{
    // Bullet writes and uses its tree in place in this memory, which needs the 16-byte alignment.
    // Copying is barred because two owners would free the same block.
    explicit KitAlignedBuffer(std::size_t size) : data(btAlignedAlloc(size, 16)), size(size) {}
    ~KitAlignedBuffer() { btAlignedFree(data); }
    KitAlignedBuffer(const KitAlignedBuffer&) = delete;
    KitAlignedBuffer& operator=(const KitAlignedBuffer&) = delete;
    void* data;
    std::size_t size;
};

// The shape holds plain pointers into the arrays and the tree's buffer, so both must live as long
// as it does. A convex mesh leaves all of this empty.
struct KitCollisionMesh::Data
{
    // Triangle meshes.
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<KitAlignedBuffer> tree;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    // The inner-edge table for smooth sphere contacts, made on first use.
    std::once_flag edgeInfoOnce;
    btTriangleInfoMap edgeInfo;
};

// Refuses null input, no triangles or too many, a point that is not finite and an index past the
// points. The caller's arrays are copied, since flipping changes the indices.
bool KitCookTriangleMesh(const KitMeshDesc& desc, MemoryStream& stream)
{
    if (desc.points == nullptr || desc.triangles == nullptr || desc.triangleCount == 0 ||
        desc.triangleCount >= kMaxTriangles)
        return false;
    std::vector<Vector3f> points(desc.points, desc.points + desc.pointCount);
    std::vector<std::uint32_t> triangles(desc.triangles,
                                         desc.triangles + 3 * std::size_t(desc.triangleCount));
    if (!std::all_of(points.begin(), points.end(), FinitePoint) ||
        !std::all_of(triangles.begin(), triangles.end(),
                     [&](std::uint32_t index) { return index < desc.pointCount; }))
        return false;
    // Swapping two corners reverses the winding: (0, 1, 2) becomes (0, 2, 1), and the normal turns
    // round.
    if (desc.flipNormals)
        for (std::size_t t = 0; t < triangles.size(); t += 3)
            std::swap(triangles[t + 1], triangles[t + 2]);

    CookedHeader header{kTriangleMeshTag,
                        desc.flipNormals ? kFlippedFlag : 0,
                        desc.pointCount,
                        desc.triangleCount,
                        0.0f,
                        {},
                        {}};
    Bounds(points, header);
    const btVector3 lo(header.min[0], header.min[1], header.min[2]);
    const btVector3 hi(header.max[0], header.max[1], header.max[2]);
    const btVector3 size = hi - lo;
    header.volume = size.x() * size.y() * size.z();

    // This only points at both vectors, so they must stay put until the tree is built. 12 is the
    // stride in bytes: three indices or three floats.
    btTriangleIndexVertexArray arrays(int(desc.triangleCount), reinterpret_cast<int*>(triangles.data()), 12,
                                      int(points.size()), reinterpret_cast<btScalar*>(points.data()), 12);
    btOptimizedBvh tree;
    tree.build(&arrays, true, lo, hi);
    const std::uint32_t treeSize = tree.calculateSerializeBufferSize();
    KitAlignedBuffer serialized(treeSize);
    if (!tree.serializeInPlace(serialized.data, treeSize, false))
        return false;
    // Read takes the parts back in this order; the tree's size precedes its bytes because the
    // header does not hold it.
    return Store(stream, &header, sizeof header) && Store(stream, points.data(), points.size() * 12) &&
           Store(stream, triangles.data(), triangles.size() * 4) && Store(stream, &treeSize, 4) &&
           Store(stream, serialized.data, treeSize);
}

// Only the corners the hull keeps are stored: btConvexHullShape works from points alone, and the
// faces serve just for the volume.
bool KitCookConvexMesh(const KitMeshDesc& desc, MemoryStream& stream)
{
    if (desc.points == nullptr || desc.pointCount == 0 ||
        !std::all_of(desc.points, desc.points + desc.pointCount, FinitePoint))
        return false;
    btConvexHullComputer hull;
    hull.compute(&desc.points[0].x, 12, int(desc.pointCount), 0.0f, 0.0f);
    if (hull.vertices.size() == 0)
        return false;
    std::vector<Vector3f> points;
    for (int i = 0; i < hull.vertices.size(); ++i)
        points.emplace_back(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
    // The volume by the faces' fans against the origin.
    btScalar volume = 0;
    // A face a, b, c, d adds a.(b x c) and a.(c x d); the edge back to a ends the loop. Each
    // product is six times a signed tetrahedron's volume. A unit cube centred on the origin has 12
    // triangles of 0.5 each, 6 in all, and 6 / 6 = 1. The abs below makes the winding's sign
    // irrelevant.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        for (const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
             edge->getTargetVertex() != first->getSourceVertex(); edge = edge->getNextEdgeOfFace())
            volume +=
                a.dot(hull.vertices[edge->getSourceVertex()].cross(hull.vertices[edge->getTargetVertex()]));
    }
    CookedHeader header{
        kConvexMeshTag, 0, std::uint32_t(points.size()), 0, float(std::abs(volume) / 6), {}, {}};
    Bounds(points, header);
    return Store(stream, &header, sizeof header) && Store(stream, points.data(), points.size() * 12);
}

KitCollisionMesh::KitCollisionMesh(bool convex) : m_Convex(convex), m_Data(std::make_unique<Data>()) {}

KitCollisionMesh::~KitCollisionMesh()
{
    // The shape reads the arrays and the tree: it goes first.
    m_Data->shape.reset();
}

// Returns null for a wrong tag, for data that ends too soon and for a tree Bullet cannot take; the
// shared pointer then frees what was made so far.
std::shared_ptr<KitCollisionMesh> KitCollisionMesh::Read(MemoryStream& stream, bool convex)
{
    stream.SetReadPosition(0);
    CookedHeader header;
    if (!stream.ReadBuffer(&header, sizeof header) ||
        header.tag != (convex ? kConvexMeshTag : kTriangleMeshTag))
        return nullptr;
    // Counts must fit in what the stream holds before anything is allocated.
    const std::uint64_t left = stream.GetCapacity() - stream.GetReadPosition();
    // Summed in 64 bits, where it cannot wrap: in 32 bits, 357913942 points times 12 would come
    // out as 8.
    if (std::uint64_t(header.pointCount) * 12 + std::uint64_t(header.triangleCount) * 12 > left)
        return nullptr;
    std::shared_ptr<KitCollisionMesh> mesh(new KitCollisionMesh(convex));
    mesh->m_Flipped = (header.flags & kFlippedFlag) != 0;
    mesh->m_Volume = header.volume;
    mesh->m_Points.resize(header.pointCount);
    mesh->m_Triangles.resize(3 * std::size_t(header.triangleCount));
    if (!stream.ReadBuffer(mesh->m_Points.data(), header.pointCount * 12) ||
        !stream.ReadBuffer(mesh->m_Triangles.data(), header.triangleCount * 12))
        return nullptr;
    if (convex)
        return mesh;
    std::uint32_t treeSize = 0;
    if (!stream.ReadBuffer(&treeSize, 4) || treeSize > stream.GetCapacity() - stream.GetReadPosition())
        return nullptr;
    Data& data = *mesh->m_Data;
    data.tree = std::make_unique<KitAlignedBuffer>(treeSize);
    stream.ReadBuffer(data.tree->data, treeSize);
    // The tree is set up inside the buffer and the pointer leads into it, so the buffer owns its
    // memory and nothing deletes the tree by itself.
    btOptimizedBvh* tree = btOptimizedBvh::deSerializeInPlace(data.tree->data, treeSize, false);
    if (tree == nullptr)
        return nullptr;
    // These point at the mesh's own vectors, which must not be resized from here on.
    data.arrays = std::make_unique<btTriangleIndexVertexArray>(
        int(header.triangleCount), reinterpret_cast<int*>(mesh->m_Triangles.data()), 12,
        int(header.pointCount), reinterpret_cast<btScalar*>(mesh->m_Points.data()), 12);
    // Known bounds spare Bullet a pass over every triangle.
    data.arrays->setPremadeAabb(btVector3(header.min[0], header.min[1], header.min[2]),
                                btVector3(header.max[0], header.max[1], header.max[2]));
    // The constructor reads the bounds, so they are set before it. The false stops it building a
    // tree, as the cooked one is set next.
    data.shape = std::make_unique<btBvhTriangleMeshShape>(data.arrays.get(), true, false);
    data.shape->setOptimizedBvh(tree);
    return mesh;
}

std::shared_ptr<KitCollisionMesh> KitCreateTriangleMesh(MemoryStream& stream)
{
    return KitCollisionMesh::Read(stream, false);
}

std::shared_ptr<KitCollisionMesh> KitCreateConvexMesh(MemoryStream& stream)
{
    return KitCollisionMesh::Read(stream, true);
}

void KitCollisionMesh::GetBounds(Vector3f& min, Vector3f& max) const
{
    min = max = m_Points.empty() ? Vector3f::zero : m_Points.front();
    for (const Vector3f& p : m_Points)
    {
        min = Min(min, p);
        max = Max(max, p);
    }
}

// A hull copies the points, while a triangle wrapper refers to this mesh's shape, so the mesh must
// outlive every wrapper made from it.
std::unique_ptr<btCollisionShape> KitCollisionMesh::MakeShape(bool smoothSphereCollisions) const
{
    if (m_Convex)
    {
        auto hull = std::make_unique<btConvexHullShape>(&m_Points[0].x, int(m_Points.size()), 12);
        // Bullet puts the margin outside a hull: keep it thin.
        hull->setMargin(0.01f);
        return hull;
    }
    if (smoothSphereCollisions)
        std::call_once(m_Data->edgeInfoOnce,
                       [this] { btGenerateInternalEdgeInfo(m_Data->shape.get(), &m_Data->edgeInfo); });
    // Each shape gets its own wrapper, so that a hit leads to its collider.
    return std::make_unique<btScaledBvhTriangleMeshShape>(m_Data->shape.get(), btVector3(1, 1, 1));
}
