/*
 * Fills a mesh with a repeatable grid whose values come from sines and simple index arithmetic, so
 * two calls with the same arguments give equal meshes. Vertices and the requested channels are
 * appended together, one entry per vertex, and the indices are set only afterwards because they
 * are checked against the vertices. The comparison reports differences as non-fatal expectations,
 * so one run shows every field that differs.
 */
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace meshtest
{
void MakeGrid(Mesh& mesh, int side, int channels)
{
    mesh.Clear();
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            mesh.m_Vertices.push_back(Vector3f(fx, std::sin(fx * 0.3f) * 2.0f, fy * 0.5f - 3.0f));
            const Vector3f n = Normalize(Vector3f(std::cos(fx * 0.3f), 1.0f, std::sin(fy * 0.7f) - 0.5f));
            if (channels & kGridNormals)
                mesh.m_Normals.push_back(n);
            if (channels & kGridTangents)
                mesh.m_Tangents.push_back(
                    Vector4f(Normalize(Vector3f(1.0f, -n.x, 0.3f - n.z)), (x + y) % 2 ? 1.0f : -1.0f));
            // The divisor makes the last column and row exactly 1, so side must be at least 2 when
            // UVs are requested.
            if (channels & kGridUV)
                mesh.m_UV.push_back(
                    Vector2f(fx / static_cast<float>(side - 1), fy / static_cast<float>(side - 1)));
            if (channels & kGridUV1)
                mesh.m_UV1.push_back(Vector2f(fx * 0.25f, -fy * 0.125f));
            if (channels & kGridColors)
                mesh.m_Colors.push_back(ColorRGBA32(static_cast<UInt8>(x), static_cast<UInt8>(y), 7, 255));
            if (channels & kGridSkin)
            {
                BoneInfluence b;
                // For x = 1, y = 2 this gives 1 + 5 % 4 = 2 bones, each weighted 0.5, with indices
                // 1 and 2.
                const int bones = 1 + (x + 2 * y) % 4;
                for (int k = 0; k < bones; ++k)
                {
                    b.weight[k] = 1.0f / static_cast<float>(bones);
                    b.boneIndex[k] = (x + k) % 5;
                }
                mesh.m_Skin.push_back(b);
            }
        }
    }
    std::vector<UInt16> indices;
    for (int y = 0; y + 1 < side; ++y)
    {
        for (int x = 0; x + 1 < side; ++x)
        {
            const UInt16 a = static_cast<UInt16>(y * side + x);
            const UInt16 b = static_cast<UInt16>(a + 1), c = static_cast<UInt16>(a + side),
                         d = static_cast<UInt16>(a + side + 1);
            // With side 3 the first cell has a = 0, b = 1, c = 3, d = 4 and gives triangles 0, 3,
            // 1 and 1, 3, 4.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    if (channels & kGridSkin)
    {
        // Five poses, because the bone indices above are taken modulo 5.
        for (int i = 0; i < 5; ++i)
            mesh.m_BindPose.push_back(Matrix4x4f::identity);
    }
    EXPECT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, Mesh::kIndicesAre16Bit));
    mesh.RecalculateBounds();
}

float QuantisationStep(const PackedFloatVector& v)
{
    // Eight bits give 255 steps across the range. The bit size must be at least 1, or the divisor
    // is zero.
    return v.m_Range / static_cast<float>((1ull << v.m_BitSize) - 1);
}

void ExpectSameGeometry(const Mesh& expected, const Mesh& actual)
{
    EXPECT_EQ(actual.m_Use16BitIndices, expected.m_Use16BitIndices);
    EXPECT_EQ(actual.m_IndexBuffer, expected.m_IndexBuffer);
    EXPECT_EQ(actual.m_SubMeshes, expected.m_SubMeshes);
    EXPECT_EQ(actual.m_Vertices, expected.m_Vertices);
    EXPECT_EQ(actual.m_Normals, expected.m_Normals);
    EXPECT_EQ(actual.m_Tangents, expected.m_Tangents);
    EXPECT_EQ(actual.m_UV, expected.m_UV);
    EXPECT_EQ(actual.m_UV1, expected.m_UV1);
    EXPECT_EQ(actual.m_Colors, expected.m_Colors);
    EXPECT_EQ(actual.m_Skin, expected.m_Skin);
    // Only the number of bind poses is compared, not the matrices.
    EXPECT_EQ(actual.m_BindPose.size(), expected.m_BindPose.size());
    EXPECT_EQ(actual.m_LocalAABB, expected.m_LocalAABB);
    EXPECT_EQ(actual.m_CollisionTriangles, expected.m_CollisionTriangles);
    EXPECT_EQ(actual.m_CollisionVertexCount, expected.m_CollisionVertexCount);
}
} // namespace meshtest
