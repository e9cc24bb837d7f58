/*
 * Turns a terrain patch's density map into one mesh for a given render mode. CreatePatchMesh first
 * lets CountPatchGeometry size the result, then hands the caller's spare mesh or a new one to
 * FillPatchMesh. That writes the vertices layer by layer straight into the mesh's channels, and
 * the 16-bit indices last, from a list of runs kept along the way. Counting and filling must use
 * the same density and dither, since the count fixes how much the fill may write. Random draws
 * come from the shared m_Random, reseeded for each occupied sample, so a rebuilt patch puts its
 * objects in the same places.
 */
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace
{
// Holds 1 to 64, each once, spread so that neighbouring samples get thresholds far apart.
constexpr int kDitherMatrix[8][8] = {{1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32},
                                     {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
                                     {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
                                     {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22}};
constexpr int kMeshCreatedByCode = 4;

// What one instance draws and finds at its place before its vertices are made.
struct Placement
{
    // The angle is half the turn about y. It and rotation are set only for meshes, and normal only
    // for billboards or where the terrain's normals are used, so read them under the same
    // conditions.
    float u, v, angle;
    Vector3f position, normal;
    Quaternionf rotation;
};
// Must stay a multiple of 4, since the noise is written four values at a time into arrays of this
// length.
constexpr int kPlacementBatch = 16;

// A threshold from 0.5/64 to 63.5/64, added to a count before it is truncated. A sample of 1 at
// density 0.5 yields an object where the matrix holds 33 or more, which is 32 samples of 64. Being
// below 1, it leaves whole counts as they are. Neither i nor j may be negative.
float Dither(int i, int j)
{
    return (float(kDitherMatrix[i % 8][j % 8]) - 0.5f) / 64.0f;
}

// The colour between dry and healthy at noise t, each channel clamped to
// [0, 1] as std::clamp does (not-a-number stays, and converts to 0) and
// rounded to a byte, all four in lanes.
ColorRGBA32 NoiseTint(const ColorRGBAf& dry, const ColorRGBAf& healthy, float t)
{
    // Loads four floats from the address of r, so the channels must lie together in memory.
    const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&dry.r), _mm_set1_ps(1 - t)),
                                    _mm_mul_ps(_mm_loadu_ps(&healthy.r), _mm_set1_ps(t)));
    // The operand order matters: both instructions return their second operand when one is not a
    // number, which carries it through to the conversion.
    const __m128 clamped = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), mixed));
    // Adding 0.5 makes the truncation round: 0.5 * 255 + 0.5 is 128. Not-a-number converts to
    // 0x80000000, whose low byte is 0.
    const __m128i words = _mm_and_si128(
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f))),
        _mm_set1_epi32(255));
    // The two packs narrow the lanes to 16 and then 8 bits, which leaves the colour in the low 32
    // bits in its channel order.
    const __m128i halves = _mm_packs_epi32(words, words);
    const int bits = _mm_cvtsi128_si32(_mm_packus_epi16(halves, halves));
    ColorRGBA32 tint;
    std::memcpy(&tint, &bits, sizeof tint);
    return tint;
}

// Each channel of the template colours times the tint's, divided by 255
// rounding down. Four colours per step; a last step overlapping the one
// before rewrites the same values, and fewer than four go one by one.
void WriteTintedColors(const ColorRGBA32* from, ColorRGBA32 tint, ColorRGBA32* to, int count)
{
    int tintBits;
    std::memcpy(&tintBits, &tint, sizeof tint);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i tints = _mm_unpacklo_epi8(_mm_set1_epi32(tintBits), zero);
    // x / 255 for x up to 255 * 255 is (x + 1 + (x >> 8)) >> 8.
    const auto tinted = [&](__m128i colors)
    {
        // The product is at most 65025 and the sum below at most 65025 + 1 + 254 = 65280, so
        // nothing wraps in an unsigned 16-bit lane. For 160 * 128 = 20480 the result is (20480 + 1
        // + 80) >> 8 = 80.
        const __m128i x = _mm_mullo_epi16(colors, tints);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    if (count < 4)
    {
        for (int m = 0; m < count; ++m)
        {
            int bits;
            std::memcpy(&bits, from + m, sizeof bits);
            const __m128i words = tinted(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero));
            bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(to + m, &bits, sizeof bits);
        }
        return;
    }
    // With a count of 10 the steps start at 0, 4 and 6. The two arrays must be separate, or the
    // overlapped colours would be tinted twice.
    for (int m = 0;; m = std::min(m + 4, count - 4))
    {
        const __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + m));
        const __m128i low = tinted(_mm_unpacklo_epi8(colors, zero));
        const __m128i high = tinted(_mm_unpackhi_epi8(colors, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + m), _mm_packus_epi16(low, high));
        if (m == count - 4)
            return;
    }
}

// count copies of a value of one to three floats' size, as whole 16-byte
// stores of their repeating pattern where they fit. The bits only move.
template <class T> void FillRepeated(T* to, int count, const T& value)
{
    constexpr int kFloats = int(sizeof(T) / sizeof(float));
    static_assert(sizeof(T) % sizeof(float) == 0 && kFloats >= 1 && kFloats <= 3);
    // The fewest values whose floats fill whole 16-byte lanes: four of three floats take three
    // lanes, while two pairs or four singles take one.
    constexpr int kPerPattern = kFloats == 2 ? 2 : 4;
    constexpr int kLanes = kFloats * kPerPattern / 4;
    float f[kFloats];
    std::memcpy(f, &value, sizeof(T));
    __m128 lanes[kLanes];
    for (int k = 0; k < kLanes; ++k)
        lanes[k] = _mm_setr_ps(f[(4 * k) % kFloats], f[(4 * k + 1) % kFloats], f[(4 * k + 2) % kFloats],
                               f[(4 * k + 3) % kFloats]);
    int m = 0;
    // Unrolled: for a template's few dozen vertices the loop's own count and
    // jump would be a large share of its work.
#pragma GCC unroll 4
    for (; m + kPerPattern <= count; m += kPerPattern)
        for (int k = 0; k < kLanes; ++k)
            _mm_storeu_ps(reinterpret_cast<float*>(to + m) + 4 * k, lanes[k]);
    // Writes the values that do not fill a pattern, so that nothing lands past the count: of 10
    // positions the loop makes 8 and this makes 2.
    std::fill(to + m, to + count, value);
}

// An instance's indices: the template's moved on to its first vertex, eight
// per step, overlapping at the end as above.
void WriteInstanceIndices(const UInt16* triangles, int count, int firstVertex, UInt16* to)
{
    // A full step would read and write past the end of fewer than eight indices.
    if (count < 8)
    {
        for (int e = 0; e < count; ++e)
            to[e] = UInt16(firstVertex + triangles[e]);
        return;
    }
    // The offset may be more than a short holds: 40000 turns into -25536, and adding that to index
    // 3 modulo 65536 still gives 40003. The sum itself has to fit 16 bits.
    const __m128i first = _mm_set1_epi16(short(firstVertex));
    for (int e = 0;; e = std::min(e + 8, count - 8))
    {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(triangles + e));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + e), _mm_add_epi16(indices, first));
        if (e == count - 8)
            return;
    }
}

// The template's positions by the matrix, each distinct one moved once into
// moved and copied to its vertices; the box grows as by all of them, as the
// repeats are the same bits. Each copy but the last is a whole 16-byte store
// that the next one overwrites past its 12 bytes.
void MoveDistinct(const DetailTemplate& geometry, const Matrix4x4f& matrix, Vector3f* moved, Vector3f* to,
                  MinMaxBox& box)
{
    const std::size_t distinct = geometry.distinctVertices.size();
    matrix.TransformPoints(geometry.distinctVertices.data(), moved, distinct, box.m_Min, box.m_Max);
    // The offsets count floats, not positions, hence the float pointer. There must be at least one
    // offset, because the last one is read after the loop.
    const float* from = &moved->x;
    const int* offsets = geometry.distinctOffsets.data();
    const int count = int(geometry.distinctOffsets.size());
    float* out = &to->x;
    // Unrolled as the fills are.
#pragma GCC unroll 4
    for (int m = 0; m < count - 1; ++m, out += 3)
        _mm_storeu_ps(out, _mm_loadu_ps(from + offsets[m]));
    // A 16-byte store here could run past the end of the mesh's positions, so the last copy is
    // exactly 12 bytes.
    std::memcpy(out, from + offsets[count - 1], sizeof(Vector3f));
}
} // namespace

// Adds up the whole instances that fit under kMaxPatchVertices, over the patch's layers of this
// mode. FillPatchMesh treats the result as an upper limit and can end below it, as it cuts a
// sample's value to the room left before applying density and dither.
void DetailDatabase::CountPatchGeometry(const DetailPatch& patch, int mode, float density, int& vertexCount,
                                        int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const int s = m_PatchSamples;
    for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const int layer = patch.layerIndices[k];
        // A layer index past the current prototypes is skipped before it is used, here and in the
        // fill alike.
        if (layer >= int(m_DetailPrototypes.size()) || m_DetailPrototypes[layer].renderMode != mode)
            continue;
        const DetailTemplate& geometry = GetTemplate(std::size_t(layer));
        const int pv = int(geometry.vertices.size());
        if (pv == 0)
            continue;
        // The layers' samples lie one block of s * s bytes after another, in the order of
        // layerIndices and not of the layer numbers.
        const UInt8* densities = patch.numberOfObjects.data() + k * std::size_t(s * s);
        // A sample of 3 at density 0.5 comes to 1.5, which the dither makes 1 in half of an 8 x 8
        // block and 2 in the other half.
        int n = 0;
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i)
                if (const int d = densities[j * s + i]; d > 0)
                    n += int(float(d) * density + Dither(i, j));
        // Cuts to whole instances: with room for 100 vertices and 24 per template, at most 4 fit.
        // A template larger than the room left adds none, though a smaller one in a later layer
        // still may.
        n = std::min(n, (kMaxPatchVertices - vertexCount) / pv);
        vertexCount += n * pv;
        indexCount += n * int(geometry.triangles.size());
    }
}

// Returns null when the patch does not exist or has nothing to draw in this mode, and then leaves
// the spare untouched. Otherwise a given spare is refilled and returned itself, so a caller learns
// whether it was used by comparing pointers. The unnamed int has no effect.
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
    // A mesh created by class ID has not been through loading, so its defaults and its after-load
    // step are run here before it is filled.
    mesh->ResetToDefaults();
    mesh->OnAfterLoad(kMeshCreatedByCode);
    mesh->SetHideFlags(Object::kHideAndDontSave);
    FillPatchMesh(*mesh, patchX, patchY, terrainSize, mode, density, vertexCount, indexCount);
    return mesh;
}

// The counts must come from CountPatchGeometry for the same patch, mode and density, and the patch
// must exist, as CreatePatchMesh has made sure. The order is fixed: channels opened, vertices
// written, channels closed with the real count and bounds, then indices.
void DetailDatabase::FillPatchMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& size, int mode,
                                   float density, int vertexCount, int indexCount)
{
    const DetailPatch& patch = *FindPatch(patchX, patchY);
    HeightmapCellCache heightmap(m_Owner->GetHeightmap());
    const int n = m_PatchCount;
    const int s = m_PatchSamples;
    const bool billboards = mode == kBillboards;
    // Written in place: a refilled mesh keeps its channels' memory.
    mesh.BeginChannelWrite(kMeshChannelVertex | kMeshChannelNormal | kMeshChannelColor | kMeshChannelUV |
                               kMeshChannelUV1 | (billboards ? UInt32(kMeshChannelTangent) : 0u),
                           std::size_t(vertexCount));
    // Taken once the channels have their size. Nothing may resize them before EndChannelWrite, or
    // these pointers dangle. The tangents are written for billboards only.
    Vector3f* positions = mesh.m_Vertices.data();
    Vector3f* normals = mesh.m_Normals.data();
    ColorRGBA32* colors = mesh.m_Colors.data();
    Vector2f* uvs = mesh.m_UV.data();
    Vector2f* uvs1 = mesh.m_UV1.data();
    Vector4f* tangents = mesh.m_Tangents.data();
    // Each layer's instances follow one another: their indices are written
    // once the vertices have sized the mesh.
    struct Run
    {
        const DetailTemplate* geometry;
        int firstVertex;
        int instances;
    };
    std::vector<Run> runs;
    MinMaxBox box;
    int vc = 0;
    int ic = 0;
    float halfWidthMax = 0.0f;
    float heightMax = 0.0f;
    // The width of one density sample as a share of the terrain: 4 patches of 8 samples give 1/32.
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
        // Waving meshes take the ground's normal even if their template has its own. So does a
        // template without one normal per vertex, such as the plain quad.
        const bool terrainNormals = mode == kWavingMeshes || geometry.normals.size() != std::size_t(pv);
        // A template of one colour (white when the mesh has none) tints to
        // one colour per instance.
        const bool oneColor = std::all_of(geometry.colors.begin(), geometry.colors.end(),
                                          [&](const ColorRGBA32& c) { return c == geometry.colors[0]; });
        // Room for a 16-byte load of the last distinct position.
        std::vector<Vector3f> moved(geometry.distinctVertices.size() + 1);
        // Counts instances as they are written, so the indices follow what was filled and not what
        // was planned. It keeps a pointer to the template, which must stay in place until the
        // indices are done.
        Run run{&geometry, vc, 0};
        const UInt8* densities = patch.numberOfObjects.data() + k * std::size_t(s * s);
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i)
            {
                const int d = densities[j * s + i];
                if (d == 0)
                    continue;
                // The sample's low corner as a share of the terrain: patch 1 of 4 with sample 3 of
                // 8 gives 0.25 + 3/32 = 0.34375.
                const float bx = float(patchX) / float(n) + float(i) / float(s * n);
                const float by = float(patchY) / float(n) + float(j) / float(s * n);
                // The seed depends only on the patch, the layer's place in its list and the
                // sample. Editing one sample therefore does not move the objects of the others.
                m_Random.SetSeed(UInt32((patchX * n + patchY) * 1013 + (int(k) * s + j) * s + i));
                // Near the vertex limit the sample's value itself is cut, before density and
                // dither are applied.
                const int c = std::min(d, (kMaxPatchVertices - vc) / pv);
                const int count = int(float(c) * density + Dither(i, j));
                // The count sized the buffers: the fill stops at what fits.
                const int fits =
                    std::min({count, (vertexCount - vc) / pv, pi > 0 ? (indexCount - ic) / pi : count});
                for (int first = 0; first < fits; first += kPlacementBatch)
                {
                    // A few instances' draws and places, then their noise,
                    // normals and turns, then their vertices: the latencies of
                    // one instance's chains overlap the next one's.
                    const int batch = std::min(kPlacementBatch, fits - first);
                    Placement placements[kPlacementBatch];
                    // The noise's points, four at a time; lanes past the
                    // batch are left at 0.
                    float noiseX[kPlacementBatch] = {}, noiseZ[kPlacementBatch] = {}, noise[kPlacementBatch];
                    for (int b = 0; b < batch; ++b)
                    {
                        Placement& p = placements[b];
                        // Draws run in a fixed order, u, v and for meshes the angle, one instance
                        // after another. A lower density thus keeps the first of the same
                        // instances, and moving a draw to another loop would shift objects to new
                        // places.
                        p.u = bx + m_Random.GetFloat() * cell;
                        p.v = by + m_Random.GetFloat() * cell;
                        p.position =
                            Vector3f(p.u * size.x, heightmap.GetInterpolatedHeight(p.u, p.v), p.v * size.z);
                        // Half of the drawn turn, because the quaternion takes the sine and cosine
                        // of half the angle: a draw of 0.5 gives about 1.5708 and the rotation (0,
                        // 1, 0, 0), half a turn about y.
                        if (!billboards)
                            p.angle = m_Random.GetFloat() * 6.2831850f * 0.5f;
                        // Sampled at the place on the terrain, not within the patch, so colour and
                        // size run on across patch borders.
                        noiseX[b] = p.position.x * prototype.noiseSpread;
                        noiseZ[b] = p.position.z * prototype.noiseSpread;
                    }
                    // A batch of 5 makes two calls, of which lanes 0 to 4 are used.
                    for (int b = 0; b < batch; b += 4)
                        PerlinNoise2D4(noiseX + b, noiseZ + b, noise + b);
                    if (billboards || terrainNormals)
                        for (int b = 0; b < batch; ++b)
                            placements[b].normal =
                                heightmap.GetInterpolatedNormal(placements[b].u, placements[b].v);
                    if (!billboards)
                        for (int b = 0; b < batch; ++b)
                            placements[b].rotation = Quaternionf(0, std::sin(placements[b].angle), 0,
                                                                 std::cos(placements[b].angle));
                    for (int b = 0; b < batch; ++b)
                    {
                        const Placement& p = placements[b];
                        const float t = noise[b];
                        const ColorRGBA32 tint = NoiseTint(prototype.dryColor, prototype.healthyColor, t);
                        FillRepeated(uvs1 + vc, pv, Vector2f(p.u, p.v));
                        if (billboards)
                        {
                            // One noise value drives both colour and size, so the healthiest
                            // colour goes with the largest size. Widths from 1 to 2 at noise 0.5
                            // give a half width of 0.75.
                            const float hw = 0.5f * prototype.minWidth +
                                             0.5f * (prototype.maxWidth - prototype.minWidth) * t;
                            const float h =
                                prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * t;
                            halfWidthMax = std::max(halfWidthMax, hw);
                            heightMax = std::max(heightMax, h);
                            // In the order of the quad template's vertices: low left, high left,
                            // high right, low right. The vertices all share one position, and the
                            // tangent carries each corner's offset from it.
                            const Vector2f corners[4] = {{-hw, 0}, {-hw, h}, {hw, h}, {hw, 0}};
                            for (int m = 0; m < pv; ++m)
                                tangents[vc + m] = Vector4f(corners[m % 4].x, corners[m % 4].y, 0, 0);
                            FillRepeated(positions + vc, pv, p.position);
                            box.Encapsulate(p.position);
                        }
                        else
                        {
                            const Quaternionf& q = p.rotation;
                            const float w = t * prototype.maxWidth + (1 - t) * prototype.minWidth;
                            const float h = t * prototype.maxHeight + (1 - t) * prototype.minHeight;
                            Matrix4x4f matrix;
                            matrix.SetTRS(p.position, q, Vector3f(w, h, w));
                            // No distinct positions are stored for the quad, nor for a mesh in
                            // which too few repeat.
                            if (geometry.distinctVertices.empty())
                                matrix.TransformPoints(geometry.vertices.data(), positions + vc,
                                                       std::size_t(pv), box.m_Min, box.m_Max);
                            else
                                MoveDistinct(geometry, matrix, moved.data(), positions + vc, box);
                            if (!terrainNormals)
                            {
                                // Normals get the rotation alone, without the scale, so they keep
                                // the template's length.
                                Matrix3x3f turn;
                                QuaternionToMatrix3x3(q, turn);
                                for (int m = 0; m < pv; ++m)
                                    normals[vc + m] = turn.MultiplyVector3(geometry.normals[m]);
                            }
                        }
                        if (billboards || terrainNormals)
                            FillRepeated(normals + vc, pv, p.normal);
                        std::copy_n(geometry.uvs.data(), pv, uvs + vc);
                        if (oneColor)
                        {
                            ColorRGBA32 tinted;
                            WriteTintedColors(geometry.colors.data(), tint, &tinted, 1);
                            FillRepeated(colors + vc, pv, tinted);
                        }
                        else
                            WriteTintedColors(geometry.colors.data(), tint, colors + vc, pv);
                        ++run.instances;
                        vc += pv;
                        ic += pi;
                    }
                }
            }
        if (run.instances > 0)
            runs.push_back(run);
    }
    // Without vertices nothing has grown the box, so zero bounds are used instead.
    AABB bounds = vc > 0 ? AABB(box) : AABB(Vector3f::zero, Vector3f::zero);
    if (billboards)
    {
        // The box grew by the billboards' foot points alone. Adding the same half height to centre
        // and extent keeps the bottom and lifts the top: 10 to 12 with a height of 2 becomes 10 to
        // 14.
        bounds.m_Center.y += heightMax * 0.5f;
        bounds.m_Extent.y += heightMax * 0.5f;
        // Sideways a quad reaches by its half width, or by up to its height when the camera's up
        // vector leans, so the larger of the two is added.
        const float widen = std::max(heightMax, halfWidthMax);
        bounds.m_Extent.x += widen;
        bounds.m_Extent.z += widen;
    }
    // Closes with the vertices really written, which can be fewer than were planned.
    mesh.EndChannelWrite(std::size_t(vc), bounds);
    // The fill made every index from its own vertex count: no check needed.
    if (!mesh.SetIndices(nullptr, std::size_t(ic), 0,
                         Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds |
                             Mesh::kIndicesWrittenByCaller))
        return;
    // Looked up only now, as the buffer gets its size from SetIndices.
    UInt16* indices = reinterpret_cast<UInt16*>(mesh.m_IndexBuffer.data() + mesh.GetSubMesh(0).firstByte);
    for (const Run& run : runs)
    {
        // A run's instances lie pv vertices apart: with 4 vertices each and a first vertex of 8,
        // the third instance starts at 16.
        const int pv = int(run.geometry->vertices.size());
        const int pi = int(run.geometry->triangles.size());
        for (int instance = 0; instance < run.instances; ++instance, indices += pi)
            WriteInstanceIndices(run.geometry->triangles.data(), pi, run.firstVertex + instance * pv,
                                 indices);
    }
}
