/*
 * Packs several textures into one atlas and reports where each one landed. PackTextureAtlas folds
 * repeated entries, skips null ones and hands the distinct textures to PackTextureAtlasUnique.
 * That picks a format, estimates an atlas size and inserts the images into a fresh AtlasPackNode
 * tree, growing the atlas or shrinking the images until one pass places them all. Only then is the
 * atlas initialised and filled. The nodes belong to the tree of the last pass, which has to
 * outlive the filling.
 */
#include "Runtime/Graphics/TextureAtlas.h"

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/PowerOfTwo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
enum PackMode
{
    kPackUncompressed = 0,
    kPackDXT1 = 1,
    kPackDXT5 = 2,
};

// Bounds the loop in PackTextureAtlasUnique: an image with a side of 4 or less is not shrunk
// there, so a set of such images could fail to fit on every pass.
constexpr int kMaxShrinkPasses = 100;

int RoundUpTo4(int value)
{
    return (value + 3) / 4 * 4;
}

struct PackSize
{
    int width, height;
};

// The smallest power of two not below the value, at most the maximum.
int LimitedPowerOfTwo(std::int64_t value, int maximum)
{
    return value >= maximum ? maximum : std::max(1, std::min(NextPowerOfTwo(int(value)), maximum));
}

void BlitIntoAtlas(const ImageReference& atlasImage, const Texture2D& texture, const Rectf& node,
                   PackSize size)
{
    // The clipped view is as large as the image, not as the padded node, so the padding stays as
    // the atlas was cleared.
    ImageReference destination = atlasImage.ClipImage(int(node.x), int(node.y), size.width, size.height);
    ImageReference source;
    if (texture.GetImageReference(&source, 0, 0))
    {
        destination.BlitImage(source, kImageBlitBilinearScale);
        return;
    }
    Image extracted(size.width, size.height, kTexFormatRGBA32);
    // A texture without pixels leaves its area transparent black.
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    extracted.ClearImage(clear);
    texture.ExtractImage(&extracted, 0);
    destination.BlitImage(extracted, kImageBlitCopy);
}

void CopyBlocksIntoAtlas(Texture2D& atlas, const Texture2D& texture, const Rectf& node, PackSize size)
{
    const std::uint8_t* source = texture.GetRawImageData();
    if (source == nullptr)
        return;
    const int atlasFormat = atlas.GetTextureFormat();
    const int format = texture.GetTextureFormat();
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int levels = std::min(atlas.GetMipmapCount(), texture.GetMipmapCount());
    int x = int(node.x), y = int(node.y), nw = int(node.width), nh = int(node.height);
    int w = size.width, h = size.height;
    int aw = atlas.GetDataWidth(), ah = atlas.GetDataHeight();
    std::uint8_t* levelStart = atlas.GetRawImageData();
    for (int level = 0; level < levels; ++level)
    {
        // Level 0 starts on a block because the nodes were inserted with align. Halving can break
        // that: x = 8 becomes 4 at level 1 and 2 at level 2, where a 4x4 block cannot start, so
        // copying ends.
        if (level > 0 && (x % 4 != 0 || y % 4 != 0 || nw < 4 || nh < 4))
            break;
        // Offsets count blocks: x = 8, y = 4 in an atlas 64 wide is block 2 + 16 = 18, which is
        // byte 144 for DXT1 and 288 for DXT5.
        std::uint8_t* destination = levelStart + std::size_t(x / 4 + (y / 4) * aw / 4) * blockBytes;
        if (format == atlasFormat)
            CopyCompressedImageBlocks(atlasFormat, source, w, h, destination, aw, ah, false);
        else
            ConvertDXT1ToDXT5Blocks(source, w, h, destination, aw);
        // Each pointer advances by its own format, since DXT1 input in a DXT5 atlas has half the
        // bytes per block.
        source += CalculateImageSize(w, h, format);
        levelStart += CalculateImageSize(aw, ah, atlasFormat);
        x /= 2;
        y /= 2;
        nw /= 2;
        nh /= 2;
        aw = std::max(aw / 2, 4);
        ah = std::max(ah / 2, 4);
        w = std::max(w / 2, 4);
        h = std::max(h / 2, 4);
    }
}
} // namespace

// Descends to a free leaf and cuts it at most once per axis before taking it. For 64 x 32 with
// padding 2 and align in a free 256 x 256, the first cut leaves a strip 34 high with the rest
// starting at y = 36, the second a 66 x 34 leaf with the rest starting at x = 68.
AtlasPackNode* AtlasPackNode::Insert(float width, float height, float padding, bool align)
{
    if (m_Left != nullptr)
    {
        if (AtlasPackNode* node = m_Left->Insert(width, height, padding, align))
            return node;
        return m_Right->Insert(width, height, padding, align);
    }
    if (m_Taken || width > m_Rect.width || height > m_Rect.height)
        return nullptr;
    const float dw = m_Rect.width - width;
    const float dh = m_Rect.height - height;
    if ((2.0f * padding >= dw && 2.0f * padding >= dh) || (align && dw < 4.0f && dh < 4.0f))
    {
        m_Taken = true;
        return this;
    }
    const Rectf& r = m_Rect;
    // The cut follows the axis with more slack. That slack exceeds twice the padding here, so the
    // left child, image plus padding, is smaller than this node.
    if (dw > dh)
    {
        int step = int(width + padding);
        if (align)
            step = RoundUpTo4(step);
        m_Left = std::make_unique<AtlasPackNode>(Rectf(r.x, r.y, width + padding, r.height));
        m_Right = std::make_unique<AtlasPackNode>(Rectf(r.x + step, r.y, r.width - step, r.height));
    }
    else
    {
        int step = int(height + padding);
        if (align)
            step = RoundUpTo4(step);
        m_Left = std::make_unique<AtlasPackNode>(Rectf(r.x, r.y, r.width, height + padding));
        m_Right = std::make_unique<AtlasPackNode>(Rectf(r.x, r.y + step, r.width, r.height - step));
    }
    return m_Left->Insert(width, height, padding, align);
}

bool PackTextureAtlasUnique(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures,
                            Rectf* rects, int padding, int initFlags)
{
    const int maximum = std::max(maximumSize, 8);
    // A negative padding would make every image wider than its own leaf.
    const float pad = float(std::max(padding, 0));
    std::vector<PackSize> sizes(count);
    int mode = kPackDXT1;
    bool anyMipMaps = false, anyWithout = false;
    for (int i = 0; i < count; ++i)
    {
        PackSize& size = sizes[i];
        size = {textures[i]->GetDataWidth(), textures[i]->GetDataHeight()};
        // Each side is halved on its own: 4096 x 512 under a maximum of 1024 becomes 1024 x 512. A
        // scaled image has to be resampled, which rules out copying blocks.
        while (size.width > maximum && size.width > 4)
        {
            size.width /= 2;
            mode = kPackUncompressed;
        }
        while (size.height > maximum && size.height > 4)
        {
            size.height /= 2;
            mode = kPackUncompressed;
        }
        const int format = textures[i]->GetTextureFormat();
        if (format == kTexFormatDXT5 && mode == kPackDXT1)
            mode = kPackDXT5;
        else if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            mode = kPackUncompressed;
        (textures[i]->HasMipMap() ? anyMipMaps : anyWithout) = true;
    }
    // Block levels are copied from the inputs, so a mix with and without mip maps goes
    // uncompressed, where PackTextureAtlas rebuilds the levels from the blitted pixels.
    if (anyMipMaps && anyWithout)
        mode = kPackUncompressed;

    // Largest first; equal areas keep their input order, so layouts repeat.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const auto area = [&](int i) { return std::int64_t(sizes[i].width) * sizes[i].height; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });

    std::int64_t totalArea = 0;
    for (int i = 0; i < count; ++i)
        totalArea += area(i);
    // Starts near a square of the total area: three 64 x 64 images cover 12288, giving width 128
    // from a root of 110 and height 128 from 96.
    int width = LimitedPowerOfTwo(std::int64_t(std::sqrt(double(totalArea))), maximum);
    int height = LimitedPowerOfTwo(totalArea / width, maximum);

    std::unique_ptr<AtlasPackNode> root;
    std::vector<AtlasPackNode*> nodes(count);
    for (int shrinkPasses = 0;;)
    {
        root = std::make_unique<AtlasPackNode>(Rectf(0.0f, 0.0f, float(width), float(height)));
        bool placed = true;
        for (const int i : order)
        {
            nodes[i] =
                root->Insert(float(sizes[i].width), float(sizes[i].height), pad, mode != kPackUncompressed);
            if (nodes[i] == nullptr)
            {
                placed = false;
                break;
            }
        }
        if (placed)
            break;
        // With both sides at the limit the images shrink to three quarters, 100 x 60 to 75 x 45.
        // Otherwise the shorter side doubles, height first when equal, so 128 x 128 grows to 128 x
        // 256 and then to 256 x 256.
        if (width == maximum && height == maximum)
        {
            for (PackSize& size : sizes)
                if (size.width > 4 && size.height > 4)
                    size = {size.width * 3 / 4, size.height * 3 / 4};
            mode = kPackUncompressed;
            if (++shrinkPasses >= kMaxShrinkPasses)
                return false;
        }
        else if (width == maximum || (height != maximum && width >= height))
            height = std::min(height * 2, maximum);
        else
            width = std::min(width * 2, maximum);
    }

    for (int i = 0; i < count; ++i)
    {
        // The rectangle covers the image without its padding: x = 64 and width 64 in an atlas 256
        // wide give 0.25 and 0.25.
        const Rectf& node = nodes[i]->GetRect();
        const float x = node.x / width;
        const float y = node.y / height;
        rects[i] =
            Rectf(x, y, (node.x + sizes[i].width) / width - x, (node.y + sizes[i].height) / height - y);
    }
    const int atlasFormat = mode == kPackDXT1   ? kTexFormatDXT1
                            : mode == kPackDXT5 ? kTexFormatDXT5
                                                : kTexFormatARGB32;
    if (!atlas.InitTexture(width, height, atlasFormat, (anyMipMaps ? Texture2D::kMipMapFlag : 0) | initFlags,
                           1))
        return false;
    if (mode == kPackUncompressed)
    {
        ImageReference atlasImage;
        if (!atlas.GetImageReference(&atlasImage, 0, 0))
            return false;
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        atlasImage.ClearImage(clear, 3);
        for (int i = 0; i < count; ++i)
            BlitIntoAtlas(atlasImage, *textures[i], nodes[i]->GetRect(), sizes[i]);
        return true;
    }
    std::memset(atlas.GetRawImageData(), 0, std::size_t(atlas.GetCompleteImageSize()));
    for (int i = 0; i < count; ++i)
        CopyBlocksIntoAtlas(atlas, *textures[i], nodes[i]->GetRect(), sizes[i]);
    return true;
}

bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rects,
                      int padding, bool upload)
{
    const int maximum = std::min(maximumSize, GetTextureDevice().GetTextureCaps().maxTextureSize);
    std::vector<Texture2D*> distinct;
    std::vector<int> slots(std::max(count, 0), -1);
    for (int i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            rects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        // For a new texture the search stops at end(), whose index is the position push_back then
        // fills. The iterator has to be used before that call, which can invalidate it.
        slots[i] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    const bool blocks = IsBlockTextureFormat(atlas.GetTextureFormat());
    if (distinct.empty())
    {
        if (upload)
            blocks ? atlas.Apply() : atlas.ApplyRebuildingMipMaps();
        return true;
    }
    // Collected apart, so a failed pack leaves the caller's non-null entries untouched.
    std::vector<Rectf> distinctRects(distinct.size());
    if (!PackTextureAtlasUnique(atlas, maximum, int(distinct.size()), distinct.data(), distinctRects.data(),
                                padding, upload ? 0 : Texture2D::kKeepDeviceTexturesFlag))
        return false;
    for (int i = 0; i < count; ++i)
        if (slots[i] >= 0)
            rects[i] = distinctRects[slots[i]];
    // Asked again because packing may have changed the atlas format; a block atlas already carries
    // the levels copied from its inputs.
    if (!IsBlockTextureFormat(atlas.GetTextureFormat()))
        atlas.RebuildMipMaps();
    if (upload)
        atlas.Apply();
    return true;
}
