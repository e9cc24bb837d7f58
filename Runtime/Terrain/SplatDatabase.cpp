/*
 * Keeps a terrain's layer weights in ARGB32 textures, four layers to a texture, and mixes layers
 * and weights into one RGBA32 base map on the CPU. Changes to layers or resolutions rebuild the
 * base map at once, while weight edits only mark it dirty for a later RecalculateBasemapIfDirty. A
 * rebuild sets up one sampler per layer, fetches the weights as bytes, sums the weighted texels
 * row by row, then rebuilds the mip levels. Without an upload the result stays on the CPU side
 * until UploadBasemap registers and applies it.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Terrain/LoadingThreadTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A bit of the mode given to OnAfterLoad, tested with a mask, so mode 3 counts as the loading
// thread too.
constexpr int kLoadingThreadMode = 2;
// One whole texel in 16.16 fixed point: the upper bits hold the texel index and the lower 16 the
// fraction, so 98304 is 1.5.
constexpr int kFixedOne = 65536;

// Rounds up to whole groups of four: 0 layers need no texture, 4 need one, 5 need two.
int AlphaTextureCountFor(int layers)
{
    return (layers + 3) / 4;
}

// Gives the first layer full weight and all others none, so fresh weights still add up to one per
// texel.
ColorRGBAf DefaultWeightColor(int alphaTextureIndex)
{
    return alphaTextureIndex == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0);
}

// Lets callers index channels by layer number modulo 4; this relies on ColorRGBAf holding r, g, b
// and a next to each other in that order.
float* Channels(ColorRGBAf& color)
{
    return &color.r;
}

// A float of 16.16 fixed point; values no sampler can use (an infinite or
// NaN repeat from a zero tile size) are held to a range that cannot overflow.
int ToFixed(float value)
{
    if (std::isnan(value))
        return 0;
    // Nothing is scaled here: callers wanting fixed point multiply by 65536 first, while
    // SetUpSampler also passes plain texel counts. The limit is 2^30, so a clamped start plus half
    // a clamped step still fits an int.
    return int(std::clamp(value, -1073741824.0f, 1073741824.0f));
}

// Nearest-texel walk over one mip level of a layer texture, 16.16 fixed
// point; the masks keep the walk inside the level. The texels are the
// texture's own when it stores RGBA32, else a converted copy.
struct LayerSampler
{
    // Backs texels when the texture cannot be read in place. A copied sampler would still point
    // into the source's buffer, so samplers stay where they were set up.
    std::vector<UInt8> copy;
    const UInt32* texels = nullptr;
    int width = 1;
    // Width times 65536, less one. For a power-of-two width this is all ones and wraps like a
    // repeating texture: at width 256 a position of column 256 comes back to column 0.
    int uMask = kFixedOne - 1;
    int vMask = kFixedOne - 1;
    int du = 0;
    int dv = 0;
    // The start column is kept because each row begins from it again, whereas v is running state
    // that moves on from row to row.
    int u0 = 0;
    int v = 0;

    // A single white texel with zero steps, so every lookup hits it and the layer adds its bare
    // weight as grey.
    void MakeWhite()
    {
        copy.assign(4, 255);
        texels = reinterpret_cast<const UInt32*>(copy.data());
        width = 1;
        uMask = vMask = kFixedOne - 1;
        du = dv = u0 = v = 0;
    }
    // Adds the weighted texels of the current row to the sums, the weights
    // of column x at weights[columns[x]].
    void AddRow(UInt32* sums, int count, const UInt8* weights, const int* columns) const;
    // Must run once per base map row, after AddRow, or the next row would read the same texture
    // row again.
    void EndRow() { v = (v + dv) & vMask; }
};

// Chooses the mip level whose texels come closest to base map texels in size, points the sampler
// at its pixels and derives the start and step of the walk. A missing or empty texture is reported
// and replaced by white, so the mix can go on.
void SetUpSampler(LayerSampler& sampler, const SplatPrototype& splat, int layer, const Vector3f& size,
                  int resolution, int ownerID)
{
    Texture2D* texture = splat.texture;
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
    {
        ErrorStringWithInstanceID(FormatString("Terrain splat %d is null.", layer), ownerID);
        sampler.MakeWhite();
        return;
    }
    const int W = texture->GetDataWidth();
    const int H = texture->GetDataHeight();
    // How often the texture repeats across the terrain: a size of 80 with tiles of 10 gives 8.
    const float sx = size.x / splat.tileSize.x;
    const float sz = size.z / splat.tileSize.y;
    // Base map texels covered by one tile, at least 1 so that the division below never has a zero
    // divisor.
    const int a = std::max(ToFixed(float(resolution) / sx), 1);
    const int b = std::max(ToFixed(float(resolution) / sz), 1);
    const long long perTexel = (long long)W * H / ((long long)a * b);
    // Half the log2 of an area ratio is the log2 of the side ratio. With a 256 x 256 texture, 8
    // repeats and a base map of 512, a and b are 64, perTexel is 16 and the level is 2, which is
    // 64 texels wide. A magnified texture gives perTexel 0 and stays at level 0.
    int level = perTexel > 0 ? int(0.5f * std::log2(float(perTexel))) : 0;
    level = std::clamp(level, 0, std::max(texture->GetMipmapCount() - 1, 0));
    const int minimum = GetMinimumTextureSize(texture->GetTextureFormat());
    // Small levels are held at the least size the format allows, so the size used here can be
    // larger than the plain shift gives.
    const int w = std::max(W >> level, minimum);
    const int h = std::max(H >> level, minimum);
    // Reading in place needs tightly packed rows of exactly w texels, because AddRow finds a row
    // by multiplying its index by the width.
    ImageReference image;
    if (texture->GetTextureFormat() == kTexFormatRGBA32 && texture->GetImageReference(&image, 0, level) &&
        image.GetWidth() == w && image.GetHeight() == h && image.GetRowBytes() == w * 4)
        sampler.texels = reinterpret_cast<const UInt32*>(image.GetImageData());
    else
    {
        // Zeroed first, so texels that a failed read leaves unwritten add black instead of stray
        // memory.
        sampler.copy.assign(std::size_t(w) * h * 4, 0);
        if (!texture->GetMipLevelRGBA32(level, sampler.copy.data()))
            ErrorStringWithInstanceID("Failed to get pixels of splat texture", ownerID);
        sampler.texels = reinterpret_cast<const UInt32*>(sampler.copy.data());
    }
    sampler.width = w;
    sampler.uMask = w * kFixedOne - 1;
    sampler.vMask = h * kFixedOne - 1;
    // Texels to advance per base map column: 8 repeats of a 64 texel level over 512 columns give
    // 65536, exactly one texel.
    sampler.du = ToFixed(65536.0f * (sx * float(w) / float(resolution)));
    sampler.dv = ToFixed(65536.0f * (sz * float(h) / float(resolution)));
    sampler.u0 = ToFixed(65536.0f * (float(w) * (sx * (splat.tileOffset.x / size.x))));
    // Half a step is added so that samples fall in the middle of each base map row; AddRow does
    // the same for columns.
    sampler.v = (ToFixed(65536.0f * (float(h) * (sz * (splat.tileOffset.y / size.z)))) + sampler.dv / 2) &
                sampler.vMask;
}

// The colour channels of a packed texel times a weight byte, each over 256.
inline UInt32 Weighted(UInt32 texel, UInt32 weight)
{
    // Two channels share one multiplication. Their bytes lie 16 bits apart and 255 * 255 is below
    // 65536, so the lower product cannot run into the upper one. A channel of 200 at weight 128
    // becomes 100. The texel's alpha is dropped.
    const UInt32 redBlue = (((texel & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const UInt32 green = (((texel & 0x0000FF00u) * weight) >> 8) & 0x0000FF00u;
    return redBlue + green;
}

// Sums are added as packed words, so the channels stay apart only while the weights of one texel
// total no more than 256 over all layers.
void LayerSampler::AddRow(UInt32* sums, int count, const UInt8* weights, const int* columns) const
{
    const UInt32* row = texels + std::size_t(v >> 16) * width;
    int u = (du / 2 + u0) & uMask;
    for (int x = 0; x < count; ++x)
    {
        sums[x] += Weighted(row[u >> 16], weights[columns[x]]);
        u = (u + du) & uMask;
    }
}

// Each level the 2 x 2 mean of the one above, rounded.
void RebuildRGBA32MipMaps(Texture2D& texture)
{
    // Works from level 0 down, each finished level becoming the source of the next. If a level
    // cannot be accessed the rest are left as they were.
    ImageReference above;
    if (!texture.GetImageReference(&above, 0, 0))
        return;
    for (int level = 1; level < texture.GetMipmapCount(); ++level)
    {
        ImageReference below;
        if (!texture.GetImageReference(&below, 0, level))
            return;
        for (int y = 0; y < below.GetHeight(); ++y)
        {
            // The clamp repeats the last row or column when the level above is only one texel high
            // or wide.
            const UInt8* top = above.GetRowPtr(std::min(2 * y, above.GetHeight() - 1));
            const UInt8* bottom = above.GetRowPtr(std::min(2 * y + 1, above.GetHeight() - 1));
            UInt8* out = below.GetRowPtr(y);
            for (int x = 0; x < below.GetWidth(); ++x)
            {
                const int left = 4 * std::min(2 * x, above.GetWidth() - 1);
                const int right = 4 * std::min(2 * x + 1, above.GetWidth() - 1);
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = UInt8(
                        (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) >> 2);
            }
        }
        above = below;
    }
}
} // namespace

// Accepts only ARGB32, since the bytes are written straight into the raw data; anything else is
// reported and left unchanged.
void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color)
{
    UInt8* data = texture.GetRawImageData();
    if (data == nullptr || texture.GetTextureFormat() != kTexFormatARGB32)
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    const ColorRGBA32 bytes(color);
    // Memory order of ARGB32, alpha first; GetAlphamapBytes undoes the same order when it reads
    // the weights.
    const UInt8 texel[4] = {bytes.a, bytes.r, bytes.g, bytes.b};
    const std::size_t count = std::size_t(texture.GetDataWidth()) * texture.GetDataHeight();
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(data + 4 * i, texel, 4);
    texture.ApplyRebuildingMipMaps();
}

SplatDatabase::SplatDatabase(TerrainData& owner) : m_Owner(&owner) {}

SplatDatabase::~SplatDatabase()
{
    // Only the base map is destroyed here; the weight textures are merely referenced and are left
    // alone.
    if (m_BaseMap != nullptr)
        DestroyObjectLocked(m_BaseMap);
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return m_AlphaTextures[index];
}

// Makes the texture but does not store it: the caller puts it in the list. The number in the name
// is the list's size at the time of the call.
Texture2D* SplatDatabase::AddAlphaTexture(const ColorRGBAf& color)
{
    Texture2D* texture = CreateTextureObject<Texture2D>(0);
    if (texture == nullptr)
        return nullptr;
    texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(kTexWrapClamp);
    FillTextureWithColor(*texture, color);
    texture->SetName(FormatString("SplatAlpha %d", int(m_AlphaTextures.size())).c_str());
    return texture;
}

// Textures that stay keep their painted weights; only added groups start from defaults. Going from
// 4 to 5 layers adds a second, all-zero texture, and going back destroys it.
void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& splats)
{
    const std::size_t needed = std::size_t(AlphaTextureCountFor(int(splats.size())));
    while (m_AlphaTextures.size() < needed)
    {
        const ColorRGBAf color = m_AlphaTextures.empty() ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0);
        Texture2D* texture = AddAlphaTexture(color);
        // Stored even when null, so the list grows and the loop ends.
        m_AlphaTextures.push_back(PPtr<Texture2D>(texture));
    }
    for (std::size_t i = needed; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* texture = m_AlphaTextures[i])
            DestroyObjectLocked(texture);
    // Shrinks only after the surplus textures are destroyed, as the list is what finds them. List
    // and layers must both be in place before the rebuild, which reads them together.
    m_AlphaTextures.resize(needed);
    m_Splats = splats;
    RecalculateBasemap(true);
    m_Owner->SetDirty();
}

void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = std::clamp(resolution, kMinResolution, kMaxResolution);
    for (std::size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = m_AlphaTextures[i];
        if (texture == nullptr)
            continue;
        // Contents are not resampled: the fill below overwrites them, leaving the first layer at
        // full weight everywhere.
        texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
        FillTextureWithColor(*texture, DefaultWeightColor(int(i)));
    }
    RecalculateBasemap(true);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::clamp(resolution, kMinResolution, kMaxResolution);
    // The rebuild notices the size mismatch and resizes the texture itself.
    RecalculateBasemap(true);
}

bool SplatDatabase::IsRectangleInside(int x, int y, int width, int height) const
{
    const int A = m_AlphamapResolution;
    // Subtracting from A instead of adding to x cannot overflow once width and height are known
    // not to be negative. An empty rectangle passes.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= A - width && y <= A - height;
}

// Spreads each texture's channels into the interleaved output: with 5 layers, layer 4 is channel 0
// of texture 1, the only channel read from it. A rectangle outside leaves the output untouched,
// while a texture that is missing or cannot be read gives zeros.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* weights) const
{
    const int depth = GetDepth();
    const std::size_t texels = std::size_t(width) * height;
    if (!IsRectangleInside(x, y, width, height) || texels == 0 || depth == 0)
        return;
    std::vector<ColorRGBAf> colors(texels);
    for (int t = 0; t < AlphaTextureCountFor(depth); ++t)
    {
        const int channels = std::min(4, depth - 4 * t);
        Texture2D* texture = GetAlphaTexture(t);
        const bool read = texture != nullptr && texture->GetPixels(x, y, width, height, 0, colors.data());
        if (texture == nullptr)
            ErrorStringWithInstanceID(FormatString("splatdatabase alphamap %d is null", t),
                                      m_Owner->GetInstanceID());
        for (std::size_t p = 0; p < texels; ++p)
            for (int j = 0; j < channels; ++j)
                weights[p * depth + 4 * t + j] = read ? Channels(colors[p])[j] : 0.0f;
    }
}

// Writes the weights as given, without bringing their sum to one. Layers whose texture is missing
// are reported and skipped.
void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* weights)
{
    const int depth = GetDepth();
    const std::size_t texels = std::size_t(width) * height;
    if (!IsRectangleInside(x, y, width, height))
        return;
    std::vector<ColorRGBAf> colors(texels);
    for (int t = 0; t < AlphaTextureCountFor(depth) && texels != 0; ++t)
    {
        Texture2D* texture = GetAlphaTexture(t);
        if (texture == nullptr)
        {
            ErrorStringWithInstanceID(FormatString("splatdatabase alphamap %d is null", t),
                                      m_Owner->GetInstanceID());
            continue;
        }
        const int channels = std::min(4, depth - 4 * t);
        for (std::size_t p = 0; p < texels; ++p)
        {
            float* color = Channels(colors[p]);
            // Channels beyond the last layer are cleared, so a layer added later in the same group
            // starts without weight.
            for (int j = 0; j < 4; ++j)
                color[j] = j < channels ? weights[p * depth + 4 * t + j] : 0.0f;
        }
        texture->SetPixels(x, y, width, height, int(texels), colors.data(), 0);
        texture->ApplyRebuildingMipMaps();
    }
    // Defers the costly rebuild, so many edits in a row can share one.
    m_BaseMapDirty = true;
}

void SplatDatabase::GetAlphamapBytes(std::vector<UInt8>& bytes) const
{
    const int depth = GetDepth();
    const std::size_t A = std::size_t(m_AlphamapResolution);
    // Layers whose texture is missing or unreadable keep these zeros and add nothing to the base
    // map.
    bytes.assign(A * A * depth, 0);
    std::vector<UInt8> level;
    for (int t = 0; t < AlphaTextureCountFor(depth); ++t)
    {
        Texture2D* texture = GetAlphaTexture(t);
        if (texture == nullptr)
        {
            ErrorStringWithInstanceID(FormatString("splatdatabase alphamap %d is null", t),
                                      m_Owner->GetInstanceID());
            continue;
        }
        // A weight texture of another size is read at its own size and
        // sampled to the nearest of its texels. Weight textures store ARGB32,
        // read in place; any other format is converted first.
        const std::size_t w = std::size_t(std::max(texture->GetDataWidth(), 1));
        const std::size_t h = std::size_t(std::max(texture->GetDataHeight(), 1));
        ImageReference image;
        const UInt8* texels = nullptr;
        int order[4] = {0, 1, 2, 3};
        if (texture->GetTextureFormat() == kTexFormatARGB32 && texture->GetImageReference(&image, 0, 0) &&
            image.GetRowBytes() == int(w * 4))
        {
            texels = image.GetImageData();
            // Maps channel j to its byte in ARGB32: red is byte 1 and alpha byte 0. The converted
            // copy is RGBA and keeps the identity order.
            order[0] = 1, order[1] = 2, order[2] = 3, order[3] = 0;
        }
        else
        {
            level.assign(w * h * 4, 0);
            if (!texture->GetMipLevelRGBA32(0, level.data()))
                continue;
            texels = level.data();
        }
        const int channels = std::min(4, depth - 4 * t);
        for (std::size_t y = 0; y < A; ++y)
        {
            // Scales the row index down without leaving the texture: with h 256 and A 512, row 511
            // reads row 255.
            const UInt8* row = texels + (y * h / A) * w * 4;
            UInt8* out = bytes.data() + y * A * depth + 4 * t;
            for (std::size_t x = 0; x < A; ++x, out += depth)
            {
                const UInt8* texel = w == A ? row + x * 4 : row + (x * w / A) * 4;
                for (int j = 0; j < channels; ++j)
                    out[j] = texel[order[j]];
            }
        }
    }
}

// Mixes every layer into level 0 and then rebuilds the smaller levels. The early returns leave the
// dirty flag as it was.
void SplatDatabase::RecalculateBasemap(bool upload)
{
    const int R = m_BaseMapResolution;
    const int A = m_AlphamapResolution;
    const int depth = GetDepth();
    if (m_BaseMap == nullptr)
    {
        // Only the database holds it: it is hidden and never saved.
        // Without an upload this runs on the loading thread.
        m_BaseMap = MakeLoadingThreadTexture();
        if (m_BaseMap == nullptr)
            return;
        if (upload)
            RegisterLoadingThreadTexture(*m_BaseMap);
        m_BaseMap->InitTexture(R, R, kTexFormatRGBA32,
                               Texture2D::kMipMapFlag | Texture2D::kKeepDeviceTexturesFlag);
    }
    else if (m_BaseMap->GetDataWidth() != R || m_BaseMap->GetDataHeight() != R ||
             m_BaseMap->GetTextureFormat() != kTexFormatRGBA32 || !m_BaseMap->HasMipMap())
        m_BaseMap->Resize(R, R, kTexFormatRGBA32, true);
    m_BaseMap->SetWrapMode(kTexWrapClamp);
    UInt32* out = reinterpret_cast<UInt32*>(m_BaseMap->GetRawImageData());
    if (out == nullptr)
        return;
    if (depth == 0)
        std::fill(out, out + std::size_t(R) * R, 0xFFFFFFFFu);
    else
    {
        const Vector3f size = m_Owner->GetHeightmap().GetSize();
        std::vector<LayerSampler> samplers(depth);
        for (int i = 0; i < depth; ++i)
            SetUpSampler(samplers[i], m_Splats[i], i, size, R, m_Owner->GetInstanceID());
        std::vector<UInt8> weights;
        GetAlphamapBytes(weights);
        // Weight texels per base map texel in 16.16. With A 512 and R 1024 it is 32768, so column
        // 3 reads weight column 1. Rounding down keeps the last index below A.
        const int step = (A * kFixedOne) / R;
        // The weights of base map column x start at columns[x] of a weight row;
        // layer i adds its own offset.
        std::vector<int> columns(R);
        for (int x = 0; x < R; ++x)
            columns[x] = ((x * step) >> 16) * depth;
        for (int y = 0; y < R; ++y, out += R)
        {
            const UInt8* weightRow = weights.data() + std::size_t((y * step) >> 16) * A * depth;
            // AddRow only adds, so each row must start from zero.
            std::fill(out, out + R, 0u);
            for (int i = 0; i < depth; ++i)
                samplers[i].AddRow(out, R, weightRow + i, columns.data());
            for (LayerSampler& sampler : samplers)
                sampler.EndRow();
        }
    }
    RebuildRGBA32MipMaps(*m_BaseMap);
    if (upload)
        UploadBasemap();
    // Cleared even without an upload, so after such a build RecalculateBasemapIfDirty does nothing
    // and UploadBasemap has to be called.
    m_BaseMapDirty = false;
}

void SplatDatabase::UploadBasemap()
{
    if (m_BaseMap == nullptr)
        return;
    RegisterLoadingThreadTexture(*m_BaseMap);
    m_BaseMap->SetWrapMode(kTexWrapClamp);
    m_BaseMap->Apply();
}

// True means a rebuild was run, not that it succeeded.
bool SplatDatabase::RecalculateBasemapIfDirty()
{
    if (!m_BaseMapDirty)
        return false;
    RecalculateBasemap(true);
    return true;
}

void SplatDatabase::RepairAfterLoad()
{
    m_AlphamapResolution = std::clamp(m_AlphamapResolution, kMinResolution, kMaxResolution);
    m_BaseMapResolution = std::clamp(m_BaseMapResolution, kMinResolution, kMaxResolution);
    const std::size_t needed = std::size_t(AlphaTextureCountFor(GetDepth()));
    // Only ever grows the list, with empty references that OnAfterLoad later fills; surplus
    // textures are kept.
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize(needed);
}

// The repair runs in either mode and comes first, since the loop below indexes the list by layer
// group and needs a slot for each.
void SplatDatabase::OnAfterLoad(int mode)
{
    RepairAfterLoad();
    if ((mode & kLoadingThreadMode) != 0)
        return;
    for (int s = 0; s < AlphaTextureCountFor(GetDepth()); ++s)
        if (GetAlphaTexture(s) == nullptr)
            m_AlphaTextures[s] = PPtr<Texture2D>(AddAlphaTexture(DefaultWeightColor(s)));
    m_BaseMapDirty = true;
}
