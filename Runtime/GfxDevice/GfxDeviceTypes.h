#pragma once
// The device's render-state vocabulary: the enumerations and the plain
// descriptions from which the device makes its shared state blocks. Free of
// GL, so that shaders and materials can describe state without it.

#include "Runtime/GfxDevice/TextureDimension.h"
#include "Runtime/Math/Color.h"

#include <bit>
#include <compare>
#include <cstdint>

enum CompareFunction
{
    // The test is off; GL_NEVER where GL needs a value.
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendConstantColor,
    kBlendOneMinusConstantColor,
    kBlendConstantAlpha,
    kBlendOneMinusConstantAlpha,
    kBlendCount
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
    kCullCount
};

// Bits of a colour write mask.
enum ColorWriteMask
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15
};

// Bits of GfxDevice::Clear.
enum ClearFlags
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7
};

// The descriptions compare field by field in their order: equal ones share
// one block.
struct BlendStateDesc
{
    int srcBlend = kBlendOne;
    int dstBlend = kBlendZero;
    int srcBlendAlpha = kBlendOne;
    int dstBlendAlpha = kBlendZero;
    int renderTargetWriteMask = kColorWriteAll;
    int alphaTest = kFuncDisabled;
    // Part of the key; this device draws nothing differently for it.
    bool alphaToMask = false;

    auto operator<=>(const BlendStateDesc&) const = default;
};

struct DepthStateDesc
{
    bool depthWrite = true;
    int depthFunc = kFuncLess;

    auto operator<=>(const DepthStateDesc&) const = default;
};

struct StencilStateDesc
{
    bool stencilEnable = false;
    std::uint8_t readMask = 255;
    std::uint8_t writeMask = 255;
    int stencilFuncFront = kFuncAlways;
    int stencilFailOpFront = kStencilOpKeep;
    int depthFailOpFront = kStencilOpKeep;
    int stencilPassOpFront = kStencilOpKeep;
    int stencilFuncBack = kFuncAlways;
    int stencilFailOpBack = kStencilOpKeep;
    int depthFailOpBack = kStencilOpKeep;
    int stencilPassOpBack = kStencilOpKeep;

    auto operator<=>(const StencilStateDesc&) const = default;
};

struct RasterStateDesc
{
    int cullMode = kCullBack;
    // Polygon-offset units.
    int depthBias = 0;
    // Polygon-offset factor.
    float slopeScaledDepthBias = 0.0f;

    // The factor compares by its bits: a NaN still gives an ordered key, and
    // every distinct value its own block.
    std::strong_ordering operator<=>(const RasterStateDesc& other) const
    {
        if (auto order = cullMode <=> other.cullMode; order != 0)
            return order;
        if (auto order = depthBias <=> other.depthBias; order != 0)
            return order;
        return std::bit_cast<std::uint32_t>(slopeScaledDepthBias) <=>
               std::bit_cast<std::uint32_t>(other.slopeScaledDepthBias);
    }
    bool operator==(const RasterStateDesc& other) const { return (*this <=> other) == 0; }
};

// Primitives of immediate mode.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip,
    kPrimitiveQuads,
    kPrimitiveLines,
    kPrimitiveLineStrip,
    kPrimitiveTypeCount
};

// Texture-coordinate generation of a texture unit.
enum TexGenMode
{
    kTexGenModeNone = 0,
    kTexGenModeSphereMap,
    kTexGenModeObjectLinear,
    kTexGenModeEyeLinear,
    kTexGenModeCubeReflect,
    kTexGenModeCubeNormal,
    kTexGenModeCount
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp,
};

// 0 off, 1 linear, 2 exp, 3 exp2.
enum GfxFogMode
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2,
    kFogModeCount
};

struct GfxFogParams
{
    int mode = kFogDisabled;
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

// One fixed-function light as the light component hands it over.
struct GfxVertexLight
{
    // w = 0: a directional light, xyz the direction it shines towards.
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float spotDirection[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    // Already multiplied by the intensity.
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float quadAtten = 0.0f;
    // Degrees; -1 for a light that is not a spot.
    float spotAngle = -1.0f;
};

// 0 none, 1 emission, 2 ambient and diffuse.
enum ColorMaterialMode
{
    kColorMatDisabled = 0,
    kColorMatEmission,
    kColorMatAmbientAndDiffuse,
    kColorMatCount
};
