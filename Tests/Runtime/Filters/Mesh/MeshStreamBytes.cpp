/*
 * Builds, by chained stream calls, the bytes expected for packed mesh vectors, where the
 * compressed mesh overload runs the smaller overloads one after another, so the order of calls is
 * the order of bytes.
 */
#include "Tests/Runtime/Filters/Mesh/MeshStreamBytes.h"

namespace meshtest
{
namespace
{
void PutBytes(serializetest::StreamBytes& s, const PackedBytes& bytes)
{
    s.S32(static_cast<SInt32>(bytes.size()));
    for (UInt8 b : bytes)
        s.U8(b);
    // Aligned here because the data length varies; the one-byte bit size that follows the data is
    // aligned again by the callers.
    s.Align();
}
} // namespace

void PutPacked(serializetest::StreamBytes& s, const PackedBitVector& v)
{
    s.U32(v.m_NumItems);
    PutBytes(s, v.m_Data);
    s.U8(v.m_BitSize).Align();
}

void PutPacked(serializetest::StreamBytes& s, const PackedFloatVector& v)
{
    s.U32(v.m_NumItems).F32(v.m_Range).F32(v.m_Start);
    PutBytes(s, v.m_Data);
    s.U8(v.m_BitSize).Align();
}

void PutPacked(serializetest::StreamBytes& s, const CompressedMesh& m)
{
    PutPacked(s, m.m_Vertices);
    PutPacked(s, m.m_UV);
    PutPacked(s, m.m_BindPoses);
    PutPacked(s, m.m_Normals);
    PutPacked(s, m.m_Tangents);
    PutPacked(s, m.m_Weights);
    PutPacked(s, m.m_NormalSigns);
    PutPacked(s, m.m_TangentSigns);
    PutPacked(s, m.m_BoneIndices);
    PutPacked(s, m.m_Triangles);
}
} // namespace meshtest
