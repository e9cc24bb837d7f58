#pragma once
// Processor skinning: blends up to four bone matrices per vertex and moves
// positions (and normals and tangents) from an undeformed source into a
// destination buffer of the same layout, copying the other channels through.
// Common 32-byte layouts go through SSE2 loops; everything else through one
// specialised kernel per combination of bones, channels, layout and bounds.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"

class SkinnedMeshRenderer;

struct SkinningJob
{
    Matrix4x4f rootMatrix;
    // One world matrix per bone; owned by the job until it is finished.
    Matrix4x4f* boneMatrices = nullptr;
    const Matrix4x4f* bindPoses = nullptr;
    // 1, 2 or 4; selects the influence record format and the kernel.
    SInt32 bonesPerVertex = 0;
    // Per vertex: SInt32 (1 bone), BoneInfluence2 (2) or BoneInfluence (4).
    // Every bone index must be below boneCount; the kernels do not check.
    const void* influences = nullptr;
    SInt32 boneCount = 0;
    const UInt8* source = nullptr;
    UInt8* destination = nullptr;
    SInt32 sourceStride = 0;
    SInt32 destinationStride = 0;
    // Where the copied bytes start: after the position or after the normal.
    SInt32 skinnedBytes = 0;
    SInt32 copyBytes = 0;
    SInt32 normalOffset = 0;
    SInt32 tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    bool writesVertexBuffer = false;
    // Null: no bounds wanted.
    AABB* boundsOut = nullptr;
    SInt32 vertexCount = 0;
    // Scratch of SkinMesh's own copy: the final per-bone matrices.
    Matrix4x4f* skinMatrices = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

void SkinMesh(SkinningJob job);
// The job scheduler's entry: runs a copy of the record.
void* SkinMeshJob(void* job);
// The kernels only; skinMatrices must be set.
void DispatchSkinKernel(SkinningJob& job);

// Whether the SSE2 loops may be taken; tested once per process.
bool HasSSE2();
// Tests and benchmarks turn the SSE2 loops off to compare with the kernels.
void SetSkinningFastPathEnabled(bool enabled);
