#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDitherMatrix[8][8] = {{1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32},
                                     {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
                                     {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
                                     {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22}};
constexpr int kMeshCreatedByCode = 4;

float Dither(int i, int j)
{
    return (float(kDitherMatrix[i % 8][j % 8]) - 0.5f) / 64.0f;
}

UInt8 ColorByte(float value)
{
    return UInt8(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

void DetailDatabase::CountPatchGeometry(const DetailPatch& patch, int mode, float density, int& vertexCount,
                                        int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const int s = m_PatchSamples;
    for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const int layer = patch.layerIndices[k];
        if (layer >= int(m_DetailPrototypes.size()) || m_DetailPrototypes[layer].renderMode != mode)
            continue;
        const DetailTemplate& geometry = GetTemplate(std::size_t(layer));
        const int pv = int(geometry.vertices.size());
        if (pv == 0)
            continue;
        const UInt8* densities = patch.numberOfObjects.data() + k * std::size_t(s * s);
        int n = 0;
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i)
                if (const int d = densities[j * s + i]; d > 0)
                    n += int(float(d) * density + Dither(i, j));
        n = std::min(n, (kMaxPatchVertices - vertexCount) / pv);
        vertexCount += n * pv;
        indexCount += n * int(geometry.triangles.size());
    }
}

Mesh* DetailDatabase::CreatePatchMesh(int patchX, int patchY, const Vector3f& terrainSize, int, int mode,
                                      float density, Mesh* spare)
{
    const DetailPatch* patch = FindPatch(patchX, patchY);
    if (patch == nullptr)
        return nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    CountPatchGeometry(*patch, mode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    if (spare != nullptr)
    {
        FillPatchMesh(*spare, patchX, patchY, terrainSize, mode, density, vertexCount, indexCount);
        return spare;
    }
    Mesh* mesh =
        static_cast<Mesh*>(Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->OnAfterLoad(kMeshCreatedByCode);
    mesh->SetHideFlags(Object::kHideAndDontSave);
    FillPatchMesh(*mesh, patchX, patchY, terrainSize, mode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::FillPatchMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& size, int mode,
                                   float density, int vertexCount, int indexCount)
{
    const DetailPatch& patch = *FindPatch(patchX, patchY);
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const int n = m_PatchCount;
    const int s = m_PatchSamples;
    const bool billboards = mode == kBillboards;
    const std::size_t vertices = std::size_t(vertexCount);
    FillBuffers& buffers = m_FillBuffers;
    buffers.positions.resize(vertices);
    buffers.normals.resize(vertices);
    buffers.colors.resize(vertices);
    buffers.uvs.resize(vertices);
    buffers.uvs1.resize(vertices);
    buffers.tangents.resize(billboards ? vertices : 0);
    buffers.indices.resize(std::size_t(indexCount));
    Vector3f* positions = buffers.positions.data();
    Vector3f* normals = buffers.normals.data();
    ColorRGBA32* colors = buffers.colors.data();
    Vector2f* uvs = buffers.uvs.data();
    Vector2f* uvs1 = buffers.uvs1.data();
    Vector4f* tangents = buffers.tangents.data();
    UInt16* indices = buffers.indices.data();
    int vc = 0;
    int ic = 0;
    float halfWidthMax = 0.0f;
    float heightMax = 0.0f;
    const float cell = 1.0f / float(s * n);
    for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const int layer = patch.layerIndices[k];
        if (layer >= int(m_DetailPrototypes.size()) || m_DetailPrototypes[layer].renderMode != mode)
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const DetailTemplate& geometry = GetTemplate(std::size_t(layer));
        const int pv = int(geometry.vertices.size());
        const int pi = int(geometry.triangles.size());
        if (pv == 0)
            continue;
        const UInt8* densities = patch.numberOfObjects.data() + k * std::size_t(s * s);
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i)
            {
                const int d = densities[j * s + i];
                if (d == 0)
                    continue;
                const float bx = float(patchX) / float(n) + float(i) / float(s * n);
                const float by = float(patchY) / float(n) + float(j) / float(s * n);
                m_Random.SetSeed(UInt32((patchX * n + patchY) * 1013 + (int(k) * s + j) * s + i));
                const int c = std::min(d, (kMaxPatchVertices - vc) / pv);
                const int count = int(float(c) * density + Dither(i, j));
                for (int instance = 0; instance < count; ++instance)
                {
                    // The count sized the buffers: the fill stops at it.
                    if (vc + pv > vertexCount || ic + pi > indexCount)
                        break;
                    const float u = bx + m_Random.GetFloat() * cell;
                    const float v = by + m_Random.GetFloat() * cell;
                    const Vector3f position(u * size.x, heightmap.GetInterpolatedHeight(u, v), v * size.z);
                    const float t =
                        PerlinNoise2D(position.x * prototype.noiseSpread, position.z * prototype.noiseSpread);
                    const ColorRGBAf& dry = prototype.dryColor;
                    const ColorRGBAf& healthy = prototype.healthyColor;
                    const ColorRGBA32 tint(ColorByte(dry.r * (1 - t) + healthy.r * t),
                                           ColorByte(dry.g * (1 - t) + healthy.g * t),
                                           ColorByte(dry.b * (1 - t) + healthy.b * t),
                                           ColorByte(dry.a * (1 - t) + healthy.a * t));
                    for (int m = 0; m < pv; ++m)
                        uvs1[vc + m] = Vector2f(u, v);
                    if (billboards)
                    {
                        const float hw =
                            0.5f * prototype.minWidth + 0.5f * (prototype.maxWidth - prototype.minWidth) * t;
                        const float h = prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * t;
                        halfWidthMax = std::max(halfWidthMax, hw);
                        heightMax = std::max(heightMax, h);
                        const Vector2f corners[4] = {{-hw, 0}, {-hw, h}, {hw, h}, {hw, 0}};
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
                        for (int m = 0; m < pv; ++m)
                        {
                            const Vector2f& corner = corners[m % 4];
                            tangents[vc + m] = Vector4f(corner.x, corner.y, 0, 0);
                            positions[vc + m] = position;
                            normals[vc + m] = normal;
                        }
                    }
                    else
                    {
                        const float angle = m_Random.GetFloat() * 6.2831850f * 0.5f;
                        const Quaternionf q(0, std::sin(angle), 0, std::cos(angle));
                        const float w = t * prototype.maxWidth + (1 - t) * prototype.minWidth;
                        const float h = t * prototype.maxHeight + (1 - t) * prototype.minHeight;
                        Matrix4x4f matrix;
                        matrix.SetTRS(position, q, Vector3f(w, h, w));
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
                        for (int m = 0; m < pv; ++m)
                        {
                            positions[vc + m] = matrix.MultiplyPoint3(geometry.vertices[m]);
                            normals[vc + m] =
                                mode == kWavingMeshes || geometry.normals.size() != std::size_t(pv)
                                    ? normal
                                    : RotateVectorByQuat(q, geometry.normals[m]);
                        }
                    }
                    for (int m = 0; m < pv; ++m)
                    {
                        uvs[vc + m] = geometry.uvs[m];
                        const ColorRGBA32& from = geometry.colors[m];
                        colors[vc + m] =
                            ColorRGBA32(UInt8(from.r * tint.r / 255), UInt8(from.g * tint.g / 255),
                                        UInt8(from.b * tint.b / 255), UInt8(from.a * tint.a / 255));
                    }
                    for (int e = 0; e < pi; ++e)
                        indices[ic + e] = UInt16(vc + geometry.triangles[e]);
                    vc += pv;
                    ic += pi;
                }
            }
    }
    mesh.Clear();
    // Vertices set on an empty mesh give it their bounds.
    mesh.SetVertices(positions, std::size_t(vc));
    mesh.SetColorsRGBA32(colors, std::size_t(vc));
    mesh.SetNormals(normals, std::size_t(vc));
    mesh.SetUV(uvs, std::size_t(vc));
    mesh.SetUV1(uvs1, std::size_t(vc));
    if (billboards)
        mesh.SetTangents(tangents, std::size_t(vc));
    AABB bounds = vc > 0 ? mesh.m_LocalAABB : AABB(Vector3f::zero, Vector3f::zero);
    if (billboards)
    {
        bounds.m_Center.y += heightMax * 0.5f;
        bounds.m_Extent.y += heightMax * 0.5f;
        const float widen = std::max(heightMax, halfWidthMax);
        bounds.m_Extent.x += widen;
        bounds.m_Extent.z += widen;
    }
    mesh.SetBounds(bounds);
    // The fill made every index from its own vertex count: no check needed.
    if (mesh.SetIndices(nullptr, std::size_t(ic), 0,
                        Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds |
                            Mesh::kIndicesWrittenByCaller))
        std::copy(indices, indices + ic,
                  reinterpret_cast<UInt16*>(mesh.m_IndexBuffer.data() + mesh.GetSubMesh(0).firstByte));
}
