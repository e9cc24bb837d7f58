#pragma once
// What a render texture's colour and depth surfaces hold.

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
};

// 16-bit; 24-bit, with stencil where the device packs them.
enum RenderDepthFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16,
    kDepthFormat24Stencil8,
};

// Depth and shadow maps have no colour.
inline bool IsDepthRenderTextureFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}
