#pragma once
// The small records a mesh stores its arrays of: submeshes and per-vertex
// skin weights. Both are plain runs of 4-byte values, laid out in memory as
// in files, so their arrays are read in one piece.

#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTypes.h"

// One part of the mesh drawn with one material.
struct SubMesh
{
    // Byte offset of the first index inside the mesh's index bytes.
    UInt32 firstByte = 0;
    UInt32 indexCount = 0;
    // 0: a triangle list; otherwise one triangle strip.
    UInt32 isTriStrip = 0;
    UInt32 triangleCount = 0;
    // The smallest vertex index used, and the count from it to the largest.
    UInt32 firstVertex = 0;
    UInt32 vertexCount = 0;
    AABB localAABB = AABB(Vector3f::zero, Vector3f::zero);

    using BulkSerializeScalar = UInt32;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(triangleCount, "triangleCount");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }

    friend bool operator==(const SubMesh&, const SubMesh&) = default;
};
static_assert(sizeof(SubMesh) == 48);

// The skin of one vertex: up to four bones and their weights.
struct BoneInfluence
{
    float weight[4] = {};
    SInt32 boneIndex[4] = {};

    using BulkSerializeScalar = UInt32;
    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBoneNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]",
                                                  "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeightNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.TransferWithTypeString(boneIndex[i], kBoneNames[i], "int");
    }

    friend bool operator==(const BoneInfluence&, const BoneInfluence&) = default;
};
static_assert(sizeof(BoneInfluence) == 32);
