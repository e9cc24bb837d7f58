// The stored mesh in every transfer kind: its bytes in both byte orders,
// compressed and plain, its type tree, the older layouts the tolerant reader
// converts, and damaged compressed data in a stream.
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/LegacyMeshRecords.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"
#include "Tests/Runtime/Filters/Mesh/MeshStreamBytes.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>
#include <random>

using namespace meshtest;
using namespace serializetest;

namespace
{
void Put(StreamBytes& s, const Vector3f& v)
{
    s.F32(v.x).F32(v.y).F32(v.z);
}
void Put(StreamBytes& s, const AABB& box)
{
    Put(s, box.m_Center);
    Put(s, box.m_Extent);
}
// Writes a signed 32-bit element count, then hands each element to the caller's put function. It
// adds no padding after the last element, so a layout that needs alignment there must call Align
// itself.
template <class T, class PutElement>
void PutArray(StreamBytes& s, const std::vector<T>& array, PutElement put)
{
    s.S32(static_cast<SInt32>(array.size()));
    for (const T& element : array)
        put(element);
}

// The stored record, laid out by hand; a compressed mesh stores `packed`
// and empty channel arrays.
std::vector<UInt8> StoredMesh(const Mesh& mesh, bool swapped, const CompressedMesh& packed = CompressedMesh())
{
    // Decides which of two layouts follows: at compression 0 the indices and vertex channels are
    // written out, at any other level they shrink to zero counts and the packed record carries the
    // data.
    const bool plain = mesh.m_MeshCompression == 0;
    StreamBytes s(swapped);
    s.String(mesh.GetName());
    s.S32(mesh.m_Use16BitIndices);
    PutArray(s, mesh.m_SubMeshes,
             [&](const SubMesh& m)
             {
                 s.U32(m.firstByte).U32(m.indexCount).U32(m.isTriStrip).U32(m.triangleCount);
                 s.U32(m.firstVertex).U32(m.vertexCount);
                 Put(s, m.localAABB);
             });
    // The compression level is a single byte, so it is padded before the 32-bit index count that
    // follows it.
    s.U8(mesh.m_MeshCompression).Align();
    // Indices in the file's byte order.
    s.S32(plain ? static_cast<SInt32>(mesh.m_IndexBuffer.size()) : 0);
    // The count above is in bytes, but the loop runs over indices. Writing each one as a whole U16
    // or U32 lets the stream swap it at its own width; copying m_IndexBuffer byte by byte would be
    // right in native order only.
    for (size_t i = 0; plain && i < mesh.GetIndexCount(); ++i)
    {
        if (mesh.m_Use16BitIndices)
            s.U16(static_cast<UInt16>(mesh.GetIndex(i)));
        else
            s.U32(mesh.GetIndex(i));
    }
    // Padding is needed because an odd number of 16-bit indices ends off a four-byte boundary: 3
    // indices take 6 bytes.
    s.Align();
    // For a compressed mesh this passes an empty vector of the same type, so the channel still
    // leaves its zero count in the stream. Leaving the count out would shift every later field.
    const auto channel = [&](const auto& array, auto put)
    { PutArray(s, plain ? array : std::remove_cvref_t<decltype(array)>(), put); };
    channel(mesh.m_Vertices, [&](const Vector3f& v) { Put(s, v); });
    channel(mesh.m_Skin,
            [&](const BoneInfluence& b)
            {
                for (float w : b.weight)
                    s.F32(w);
                for (SInt32 i : b.boneIndex)
                    s.S32(i);
            });
    // Bind poses bypass the channel helper and are therefore stored in full at any compression
    // level. Get(row, column) fixes the stored order as row by row, whatever the matrix's layout
    // in memory.
    PutArray(s, mesh.m_BindPose,
             [&](const Matrix4x4f& m)
             {
                 for (int row = 0; row < 4; ++row)
                     for (int column = 0; column < 4; ++column)
                         s.F32(m.Get(row, column));
             });
    channel(mesh.m_UV, [&](const Vector2f& v) { s.F32(v.x).F32(v.y); });
    channel(mesh.m_UV1, [&](const Vector2f& v) { s.F32(v.x).F32(v.y); });
    channel(mesh.m_Tangents, [&](const Vector4f& v) { s.F32(v.x).F32(v.y).F32(v.z).F32(v.w); });
    channel(mesh.m_Normals, [&](const Vector3f& v) { Put(s, v); });
    s.Align();
    PutPacked(s, packed);
    Put(s, mesh.m_LocalAABB);
    // Colours also stay outside the channel helper. They go out as four single bytes, so they look
    // the same in both byte orders.
    PutArray(s, mesh.m_Colors, [&](const ColorRGBA32& c) { s.U8(c.r).U8(c.g).U8(c.b).U8(c.a); });
    PutArray(s, mesh.m_CollisionTriangles, [&](UInt32 i) { s.U32(i); });
    s.S32(mesh.m_CollisionVertexCount).S32(mesh.m_MeshUsageFlags);
    return s.Bytes();
}

// Fills a mesh with a value in the fields the tests compare. It returns void because a failing
// ASSERT_TRUE returns from the function it stands in; the calling test goes on running after such
// a failure.
void MakeStoredMesh(Mesh& mesh, bool use16BitIndices)
{
    MakeGrid(mesh, 5, kGridAll);
    mesh.SetName("grid");
    if (!use16BitIndices)
    {
        // The same triangles at 32 bits.
        std::vector<UInt32> indices;
        // The triangles have to be fetched while the mesh is still flagged as 16-bit. Only then
        // are the flag, the buffer and the sub-mesh reset, and SetIndices rebuilds them from
        // 32-bit input, which is why its flags argument is 0.
        mesh.GetTriangles(indices, 0);
        mesh.m_Use16BitIndices = 0;
        mesh.m_IndexBuffer.clear();
        mesh.m_SubMeshes.assign(1, SubMesh());
        ASSERT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, 0));
    }
    mesh.m_CollisionTriangles = {0, 1, 5, 1, 6, 5};
    mesh.m_CollisionVertexCount = 7;
    mesh.m_MeshUsageFlags = 4;
    // An off-diagonal element, so a matrix read back transposed would hold the 2.5 at (3, 0) and
    // fail the checks. It needs a grid with at least two bind poses.
    mesh.m_BindPose[1].Get(0, 3) = 2.5f;
}

// Two ways of reading, each in both byte orders: the direct stream readers, which expect the
// current layout, and the tolerant reader, which is guided by a type tree.
enum class Reader
{
    kNative,
    kSwapped,
    kTolerant,
    kTolerantSwapped,
};

// Reads the mesh through the chosen reader and returns whether that succeeded. Callers pass both
// streams, and the switch picks the one whose byte order fits the reader; the tree is used by the
// tolerant readers only.
bool ReadWith(Reader reader, Mesh& mesh, const TypeTree& tree, const std::vector<UInt8>& native,
              const std::vector<UInt8>& swapped)
{
    EnsureSafeBinaryReadConversions();
    switch (reader)
    {
    case Reader::kNative:
        return ReadTestObject<StreamReadTransfer>(mesh, native);
    case Reader::kSwapped:
        return ReadTestObject<StreamReadSwappedTransfer>(mesh, swapped);
    case Reader::kTolerant:
        return !ReadTolerantly(mesh, &tree, native).failed;
    case Reader::kTolerantSwapped:
        return !ReadTolerantly(mesh, &tree, swapped, kSwapEndianess).failed;
    }
    // Reached only with a value outside the enumerators, which counts as a failed read.
    return false;
}
// Listed in enumerator order, so the number shown by SCOPED_TRACE on a failure runs from 0 for
// kNative to 3 for kTolerantSwapped.
const Reader kReaders[] = {Reader::kNative, Reader::kSwapped, Reader::kTolerant, Reader::kTolerantSwapped};
} // namespace

// Checks the writer first, by comparing its bytes with the hand-made layout, and then feeds that
// layout to the four readers. The writer runs in native order only; the swapped stream comes from
// StoredMesh alone. Both index widths go through the same steps.
TEST(MeshTransfer, PlainMeshesAreStoredFieldByFieldAndReadBackExactly)
{
    for (bool use16Bit : {true, false})
    {
        SCOPED_TRACE(use16Bit);
        TestMesh mesh;
        MakeStoredMesh(mesh, use16Bit);
        const std::vector<UInt8> native = StoredMesh(mesh, false);
        EXPECT_EQ(WriteTestObject(mesh), native);
        const std::vector<UInt8> swapped = StoredMesh(mesh, true);
        const TypeTree tree = GenerateTestTypeTree(mesh);
        for (Reader reader : kReaders)
        {
            SCOPED_TRACE(static_cast<int>(reader));
            TestMesh read;
            ASSERT_TRUE(ReadWith(reader, read, tree, native, swapped));
            EXPECT_STREQ(read.GetName(), "grid");
            ExpectSameGeometry(mesh, read);
            EXPECT_EQ(read.m_MeshUsageFlags, 4);
            EXPECT_EQ(read.m_BindPose[1].Get(0, 3), 2.5f);
        }

        // Remapping visits the fields and changes nothing.
        IDRemapTransfer remap(true);
        // The copy is filled by a normal read first, so the remapping pass has real contents it
        // could disturb.
        TestMesh copy;
        ASSERT_TRUE(ReadTestObject<StreamReadTransfer>(copy, native));
        copy.Transfer(remap);
        ExpectSameGeometry(mesh, copy);
    }
}

TEST(MeshTransfer, CompressedMeshesStoreOnlyBindPosesColoursAndThePackedRecord)
{
    TestMesh mesh;
    MakeStoredMesh(mesh, true);
    mesh.m_MeshCompression = 2;
    // Compressed here separately from the same mesh at the same level. The byte comparison below
    // holds only if the writer packs the mesh itself at m_MeshCompression and packing gives the
    // same result each time.
    CompressedMesh packed;
    packed.Compress(mesh, 2);
    const std::vector<UInt8> native = StoredMesh(mesh, false, packed);
    EXPECT_EQ(WriteTestObject(mesh), native);
    const std::vector<UInt8> swapped = StoredMesh(mesh, true, packed);
    // An uncompressed twin of the mesh, written only for its size: the compressed stream may take
    // at most half as many bytes.
    const std::vector<UInt8> plain = [&]
    {
        TestMesh uncompressed;
        MakeStoredMesh(uncompressed, true);
        return WriteTestObject(uncompressed);
    }();
    EXPECT_LE(native.size() * 2, plain.size());

    // Packing floats loses precision, so the channels read back are compared with this
    // decompressed record and not with the source mesh. Indices, colours and sub-meshes must still
    // equal the source exactly.
    TestMesh decompressed;
    ASSERT_TRUE(packed.Decompress(decompressed));
    const TypeTree tree = GenerateTestTypeTree(mesh);
    for (Reader reader : kReaders)
    {
        SCOPED_TRACE(static_cast<int>(reader));
        TestMesh read;
        ASSERT_TRUE(ReadWith(reader, read, tree, native, swapped));
        EXPECT_EQ(read.m_MeshCompression, 2);
        EXPECT_EQ(read.m_IndexBuffer, mesh.m_IndexBuffer);
        EXPECT_EQ(read.m_Vertices, decompressed.m_Vertices);
        EXPECT_EQ(read.m_Normals, decompressed.m_Normals);
        EXPECT_EQ(read.m_Tangents, decompressed.m_Tangents);
        EXPECT_EQ(read.m_UV, decompressed.m_UV);
        EXPECT_EQ(read.m_UV1, decompressed.m_UV1);
        EXPECT_EQ(read.m_Skin, decompressed.m_Skin);
        EXPECT_EQ(read.m_Colors, mesh.m_Colors);
        EXPECT_EQ(read.m_SubMeshes, mesh.m_SubMeshes);
        EXPECT_EQ(read.m_BindPose.size(), mesh.m_BindPose.size());
        EXPECT_EQ(read.m_BindPose[1].Get(0, 3), 2.5f);
    }
}

// One tree has to serve every stored mesh, so an empty plain mesh and a filled compressed one must
// describe themselves identically. If the fields depended on the contents, the tolerant reader
// could be given a tree that does not fit its stream.
TEST(MeshTransfer, TheTypeTreeDescribesVersionFiveWhateverTheMeshHolds)
{
    TestMesh plain;
    TestMesh compressed;
    MakeStoredMesh(compressed, true);
    compressed.m_MeshCompression = 1;
    const TypeTree tree = GenerateTestTypeTree(plain);
    EXPECT_EQ(DescribeTypeTree(tree), DescribeTypeTree(GenerateTestTypeTree(compressed)));
    EXPECT_EQ(tree.m_Version, 5);
    std::vector<std::string> fields;
    // Flattens only the top level into name, type and hexadecimal flags. The expected order is the
    // order in which StoredMesh writes its fields, so a change to one list calls for the same
    // change to the other.
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(
            FormatString("%s %s %#x", child.m_Name.c_str(), child.m_Type.c_str(), child.m_MetaFlag));
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_Name string 0x8001", "m_Use16BitIndices int 0x1", "m_SubMeshes vector 0x1",
                          "m_MeshCompression UInt8 0x4000", "m_IndexBuffer vector 0xc001",
                          "m_Vertices vector 0x1", "m_Skin vector 0x1", "m_BindPose vector 0x1",
                          "m_UV vector 0x1", "m_UV1 vector 0x1", "m_Tangents vector 0x1",
                          "m_Normals vector 0x4001", "m_CompressedMesh CompressedMesh 0x8001",
                          "m_LocalAABB AABB 0x1", "m_Colors vector 0x1", "m_CollisionTriangles vector 0x1",
                          "m_CollisionVertexCount int 0x1", "m_MeshUsageFlags int 0x1"}));
}

namespace
{
// A mesh as an older version stored it.
struct OldMeshLayout
{
    // Reports the real mesh's type name, so the generated tree passes for that of a stored Mesh.
    static const char* GetTypeString() { return "Mesh"; }
    // The version selects the fields. Version 1 has level-of-detail data in place of sub-meshes
    // and an index buffer; version 2 has those two; version 3 replaces the tangent space with
    // plain normals; version 4 adds the padded compression byte. The same function produces both
    // the bytes and the tree, so the two agree for any version.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name");
        transfer.TransferWithTypeString(m_Use16BitIndices, "m_Use16BitIndices", "int");
        if (version >= 2)
            transfer.Transfer(m_SubMeshes, "m_SubMeshes");
        if (version >= 4)
        {
            transfer.Transfer(m_MeshCompression, "m_MeshCompression");
            transfer.Align();
        }
        if (version >= 2)
            transfer.Transfer(m_IndexBuffer, "m_IndexBuffer");
        transfer.Transfer(m_Vertices, "m_Vertices");
        if (version >= 3)
            transfer.Transfer(m_Normals, "m_Normals");
        else
            transfer.Transfer(m_TangentSpace, "m_TangentSpace");
        transfer.Transfer(m_LocalAABB, "m_LocalAABB");
        if (version == 1 && withLODData)
            transfer.Transfer(m_LODData, "m_LODData");
    }

    int version = 4;
    // Matters at version 1 only; later versions leave the level-of-detail data out regardless.
    bool withLODData = true;
    std::string m_Name = "old";
    SInt32 m_Use16BitIndices = 1;
    std::vector<SubMesh> m_SubMeshes;
    UInt8 m_MeshCompression = 0;
    std::vector<UInt8> m_IndexBuffer;
    // Four vertices spanning (0, 0, 0) to (1, 2, 3). The default bounds below follow from them:
    // centre and extent are both half of the maximum, (0.5, 1, 1.5).
    std::vector<Vector3f> m_Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 3}};
    std::vector<Vector3f> m_Normals;
    std::vector<Tangent> m_TangentSpace;
    AABB m_LocalAABB = AABB(Vector3f(0.5f, 1, 1.5f), Vector3f(0.5f, 1, 1.5f));
    std::vector<LOD> m_LODData;
};

// Writes the old layout in native byte order and reads it into the mesh through a tree generated
// from that same layout. The conversions are registered before the read. The mesh need not be
// empty: some tests preset fields to see whether the read replaces them.
void ReadOldLayout(OldMeshLayout& old, Mesh& mesh)
{
    EnsureSafeBinaryReadConversions();
    const TypeTree tree = GenerateTestTypeTree(old);
    EXPECT_FALSE(ReadTolerantly(mesh, &tree, WriteTestObject(old), 0, MemoryCacherRead::kDefaultBlockSize,
                                Mesh::kClassName)
                     .failed);
}

// Stores the indices as raw 16-bit values in the host's byte order, two bytes each. Six indices
// give 12 bytes, so a second triangle starts at byte 6.
void SetIndexBytes(OldMeshLayout& old, std::vector<UInt16> indices)
{
    old.m_IndexBuffer.resize(indices.size() * 2);
    std::memcpy(old.m_IndexBuffer.data(), indices.data(), old.m_IndexBuffer.size());
}
} // namespace

// The stored ranges of 99 must give way to ones worked out from the indices. Sub-mesh 0 uses
// vertices 1, 2 and 3, so it starts at 1, counts 3 and spans the full bounds. Sub-mesh 1 uses 0, 1
// and 2, which lie at z = 0, so its bounds are flat there.
TEST(MeshTransfer, VersionFourSubMeshRangesAreRecomputed)
{
    OldMeshLayout old;
    SetIndexBytes(old, {1, 2, 3, 0, 1, 2});
    SubMesh stale;
    stale.indexCount = 3;
    stale.firstVertex = 99;
    stale.vertexCount = 99;
    old.m_SubMeshes = {stale, stale};
    old.m_SubMeshes[1].firstByte = 6;
    TestMesh mesh;
    ReadOldLayout(old, mesh);
    ASSERT_EQ(mesh.GetSubMeshCount(), 2u);
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 3u);
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(0.5f, 1, 1.5f), Vector3f(0.5f, 1, 1.5f)));
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 0u);
    EXPECT_EQ(mesh.GetSubMesh(1).localAABB, AABB(Vector3f(0.5f, 1, 0), Vector3f(0.5f, 1, 0)));

    // A stored sub-mesh beyond the buffer: its range and bounds come out
    // empty, and setting its indices is refused.
    old.m_SubMeshes[1].firstByte = 400;
    // Byte 400 lies far past the 12-byte index buffer. The read itself still succeeds, and only
    // the later SetIndices call is turned down.
    TestMesh beyond;
    ReadOldLayout(old, beyond);
    EXPECT_EQ(beyond.GetSubMesh(1).vertexCount, 0u);
    EXPECT_EQ(beyond.GetSubMesh(1).localAABB, AABB(Vector3f::zero, Vector3f::zero));
    const UInt16 indices[] = {0, 1, 2};
    LogCapture log;
    EXPECT_FALSE(beyond.SetIndices(indices, 3, 1, Mesh::kIndicesAre16Bit));
    EXPECT_TRUE(log.Contains("Failed setting triangles. The submesh lies outside the index buffer."));
    // The refused call must leave the buffer as it was, with its six indices.
    EXPECT_EQ(beyond.GetIndexCount(), 6u);

    // The current version keeps what was stored.
    TestMesh current;
    MakeStoredMesh(current, true);
    // Set by hand after the grid was built. A read that recomputed ranges for version 5 would
    // overwrite this 3.
    current.m_SubMeshes[0].firstVertex = 3;
    TestMesh read;
    const TypeTree tree = GenerateTestTypeTree(current);
    EXPECT_FALSE(ReadTolerantly(read, &tree, WriteTestObject(current)).failed);
    EXPECT_EQ(read.GetSubMesh(0).firstVertex, 3u);
}

TEST(MeshTransfer, VersionThreeHasNoCompressionField)
{
    OldMeshLayout old;
    old.version = 3;
    SetIndexBytes(old, {0, 1, 2});
    old.m_SubMeshes = {SubMesh()};
    old.m_SubMeshes[0].indexCount = 3;
    old.m_Normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}};
    TestMesh mesh;
    // Preset to a nonzero level because the stored layout has no such field. The read has to end
    // with 0; a leftover 3 would mark a plain mesh as compressed.
    mesh.m_MeshCompression = 3;
    ReadOldLayout(old, mesh);
    EXPECT_EQ(mesh.m_MeshCompression, 0);
    EXPECT_EQ(mesh.m_Vertices, old.m_Vertices);
    EXPECT_EQ(mesh.m_Normals, old.m_Normals);
    EXPECT_EQ(mesh.m_IndexBuffer, old.m_IndexBuffer);
}

// Each tangent-space entry splits in two: its normal goes to m_Normals, and its tangent to
// m_Tangents with the handedness as w. Entry 1, with normal (0, 0, 1), tangent (1, 1, 0) and
// handedness -1, becomes (0, 0, 1) and (1, 1, 0, -1). Three entries for four vertices come through
// as three, with no filling up.
TEST(MeshTransfer, VersionTwoTangentSpaceBecomesNormalsAndTangents)
{
    OldMeshLayout old;
    old.version = 2;
    for (int i = 0; i < 3; ++i)
    {
        Tangent t;
        t.normal = Vector3f(0, 0, static_cast<float>(i));
        t.tangent = Vector3f(1, static_cast<float>(i), 0);
        t.handedness = i == 1 ? -1.0f : 1.0f;
        old.m_TangentSpace.push_back(t);
    }
    TestMesh mesh;
    ReadOldLayout(old, mesh);
    EXPECT_EQ(mesh.m_Normals, (std::vector<Vector3f>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));
    EXPECT_EQ(mesh.m_Tangents, (std::vector<Vector4f>{{1, 0, 0, 1}, {1, 1, 0, -1}, {1, 2, 0, 1}}));
}

// Each MeshData of the first level becomes one sub-mesh, in order. The three cases are a triangle
// list, a strip, and a face that names vertex 9 where only four exist.
TEST(MeshTransfer, VersionOneLevelOfDetailDataBecomesSubMeshes)
{
    OldMeshLayout old;
    old.version = 1;
    MeshData list;
    list.faces = {{0, 1, 2}, {1, 3, 2}};
    // A wrong stored count: the sub-mesh must report 2, the number of faces, and not 77.
    list.triangleCount = 77;
    MeshData strip;
    strip.strips = {0, 1, 2, 3};
    MeshData beyond;
    beyond.faces = {{0, 1, 9}};
    // Only the first level counts.
    old.m_LODData = {LOD{{list, strip, beyond}}, LOD{{strip}}};
    TestMesh mesh;
    mesh.m_Use16BitIndices = 0;
    // Must exist before the read, since the message about the bad face is logged during the
    // conversion.
    LogCapture log;
    ReadOldLayout(old, mesh);
    EXPECT_TRUE(
        log.Contains("Failed setting triangles. Some indices are referencing out of bounds vertices."));
    EXPECT_EQ(mesh.m_Use16BitIndices, 1);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3u);
    std::vector<UInt32> triangles;
    mesh.GetTriangles(triangles, 0);
    EXPECT_EQ(triangles, (std::vector<UInt32>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(mesh.GetSubMesh(0).isTriStrip, 0u);
    EXPECT_EQ(mesh.GetSubMesh(0).triangleCount, 2u);
    EXPECT_EQ(mesh.GetSubMesh(1).isTriStrip, 2u);
    // The list before it holds 6 indices of 2 bytes, so the strip starts at byte 12. This also
    // shows that the buffer was built at 16 bits although the mesh was preset to 32.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    mesh.GetTriangles(triangles, 1);
    // The strip 0, 1, 2, 3 unrolls into two triangles, and the second has its first two indices
    // exchanged to keep the winding: 2, 1, 3 instead of 1, 2, 3.
    EXPECT_EQ(triangles, (std::vector<UInt32>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(mesh.GetSubMesh(1).localAABB, AABB(Vector3f(0.5f, 1, 1.5f), Vector3f(0.5f, 1, 1.5f)));
    // The rejected face leaves an empty sub-mesh behind instead of dropping it, so the sub-mesh
    // count still matches the stored data.
    EXPECT_EQ(mesh.GetSubMesh(2).indexCount, 0u);

    // Without level-of-detail data there is no sub-mesh at all.
    old.withLODData = false;
    TestMesh bare;
    ReadOldLayout(old, bare);
    EXPECT_EQ(bare.GetSubMeshCount(), 0u);
}

namespace
{
// A compressed record that stores only positions and indices.
struct PartialCompressedMesh
{
    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_Triangles, "m_Triangles");
    }
    PackedFloatVector m_Vertices;
    PackedBitVector m_Triangles;
};

// A current-version mesh with most of its fields left out. Declaring version 5 keeps the
// conversions for older versions out of the way, so only the missing members are tested.
struct PartiallyCompressedLayout
{
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_MeshCompression, "m_MeshCompression");
        transfer.Align();
        transfer.Transfer(m_CompressedMesh, "m_CompressedMesh");
    }
    std::string m_Name = "partial";
    UInt8 m_MeshCompression = 3;
    PartialCompressedMesh m_CompressedMesh;
};
} // namespace

// The stored record brings positions and indices but no texture coordinates. Those of the mesh
// being read into must survive decompression, which works only because both grids have the same
// number of vertices.
TEST(MeshTransfer, PackedMembersTheStoredRecordLacksKeepTheMeshsChannels)
{
    TestMesh source;
    MakeGrid(source, 3, kGridUV);
    CompressedMesh packed;
    packed.Compress(source, 3);
    PartiallyCompressedLayout stored;
    stored.m_CompressedMesh.m_Vertices = packed.m_Vertices;
    stored.m_CompressedMesh.m_Triangles = packed.m_Triangles;

    // The mesh read into already holds texture coordinates for as many vertices.
    TestMesh mesh;
    MakeGrid(mesh, 3, kGridUV);
    // Marks one vertex of the receiving mesh, so the check can tell its own coordinates from
    // cleared ones.
    mesh.m_UV[4] = Vector2f(0.25f, 0.75f);
    const TypeTree tree = GenerateTestTypeTree(stored);
    EnsureSafeBinaryReadConversions();
    EXPECT_FALSE(ReadTolerantly(mesh, &tree, WriteTestObject(stored), 0, MemoryCacherRead::kDefaultBlockSize,
                                Mesh::kClassName)
                     .failed);
    EXPECT_EQ(mesh.m_MeshCompression, 3);
    EXPECT_EQ(mesh.m_IndexBuffer, source.m_IndexBuffer);
    ASSERT_EQ(mesh.m_UV.size(), 9u);
    // The tolerance is one quantisation step of the source's packed coordinates: a kept value may
    // come back rounded as by packing, but not reset.
    EXPECT_NEAR(mesh.m_UV[4].x, 0.25f, QuantisationStep(packed.m_UV));
    EXPECT_NEAR(mesh.m_UV[4].y, 0.75f, QuantisationStep(packed.m_UV));
}

// Overwrites up to four bytes per round and reads the result with both native-order readers. A
// round may still read successfully; what counts is that the indices stay in range and that a
// failure is logged.
TEST(MeshTransfer, DamagedCompressedStreamsAreReportedNeverOverread)
{
    TestMesh mesh;
    MakeStoredMesh(mesh, true);
    mesh.m_MeshCompression = 1;
    const std::vector<UInt8> stored = WriteTestObject(mesh);
    const TypeTree tree = GenerateTestTypeTree(mesh);
    EnsureSafeBinaryReadConversions();
    // A fixed seed makes a failing round repeatable. The raw generator output is used without a
    // distribution, so the sequence is the same with any standard library.
    std::mt19937 random(77);
    for (int round = 0; round < 400; ++round)
    {
        std::vector<UInt8> damaged = stored;
        // Bytes of the packed record and what follows it.
        for (int change = 0; change < 4; ++change)
            damaged[200 + random() % (damaged.size() - 200)] = static_cast<UInt8>(random());
        LogCapture log;
        TestMesh read;
        const bool streamRead = ReadTestObject<StreamReadTransfer>(read, damaged);
        TestMesh tolerant;
        const bool tolerantRead = !ReadTolerantly(tolerant, &tree, damaged).failed;
        for (const Mesh* m : {static_cast<const Mesh*>(&read), static_cast<const Mesh*>(&tolerant)})
        {
            // Checked even when the read failed, since a mesh left behind by a failed read must
            // not hold an index past its vertices either. A mesh without indices passes.
            for (size_t i = 0; i < m->GetIndexCount(); ++i)
                ASSERT_LT(m->GetIndex(i), m->GetVertexCount());
        }
        // Works in one direction only: a failed read must have logged something, while a
        // successful one may log or stay silent. The capture covers both readers, so it does not
        // tell which of them logged.
        if (!streamRead || !tolerantRead)
        {
            EXPECT_GT(log.Count(), 0u);
        }
    }
}
