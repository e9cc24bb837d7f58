#pragma once
// Packing textures into one atlas texture: a binary tree splits the atlas
// into free rectangles, the atlas grows and the images shrink until all fit,
// and the pixels are blitted, or DXT blocks copied level by level when every
// input is DXT and nothing was scaled.

#include "Runtime/Math/Rect.h"

#include <memory>

class Texture2D;

class AtlasPackNode
{
public:
    explicit AtlasPackNode(const Rectf& rect) : m_Rect(rect) {}

    // The leaf that takes an image of w x h (plus padding), splitting free
    // leaves on the way; null when it does not fit. With align, the areas
    // beside and after an image start on multiples of 4.
    AtlasPackNode* Insert(float width, float height, float padding, bool align);
    const Rectf& GetRect() const { return m_Rect; }

private:
    std::unique_ptr<AtlasPackNode> m_Left;
    std::unique_ptr<AtlasPackNode> m_Right;
    Rectf m_Rect;
    bool m_Taken = false;
};

// One rectangle per entry, in atlas texture coordinates; entries may repeat
// (they share a rectangle) or be null ((0, 0, 0, 0)). False when the images
// cannot be made to fit; the atlas and the rectangles of the other entries
// are then unchanged.
bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* rects,
                      int padding, bool upload);
// The pass itself, over distinct textures; init flags go to the atlas's InitTexture.
bool PackTextureAtlasUnique(Texture2D& atlas, int maximumSize, int count, Texture2D* const* textures,
                            Rectf* rects, int padding, int initFlags);
