#pragma once
// The compressed form of a mesh: its channels, skin and triangles as packed
// vectors. Stored in a fixed order that differs from the members' order.

#include "Runtime/Filters/Mesh/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_BindPoses;
    PackedFloatVector m_Normals;
    PackedBitVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedBitVector m_TangentSigns;
    PackedBitVector m_Weights;
    PackedBitVector m_BoneIndices;
    PackedBitVector m_Triangles;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
    }

    // Packs the mesh's positions, texture coordinates, normals, tangents,
    // skin and indices into this empty record; every level packs alike.
    void Compress(const Mesh& mesh, int level);
    // Writes the mesh's index buffer and the packed channels. Data that does
    // not fit together (counts, bit sizes, indices beyond the vertices) is
    // reported and leaves the mesh without geometry; false then.
    bool Decompress(Mesh& mesh) const;

    friend bool operator==(const CompressedMesh&, const CompressedMesh&) = default;
};
