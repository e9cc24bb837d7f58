/*
 * Switches the shadow bits in the global keyword mask and softens a screen-space shadow texture.
 * Both keyword setters clear the whole shadow group before they set their choice, so that no bit
 * of an earlier light survives, and they leave unrelated keywords alone. The blur draws one quad
 * from the source into a pooled texture with eight tap offsets, then trades textures: the source
 * goes back to the pool and the caller holds the result.
 */
#include "Runtime/Camera/RenderLoops/ShadowKeywords.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <string>

namespace
{
struct ShadowKeywordBits
{
    // The index must lie in 0 to 31, here and below, since the mask has 32 bits and a wider shift
    // is undefined.
    std::uint32_t off = 1u << GetShaderKeywordIndex("SHADOWS_OFF");
    std::uint32_t depth = 1u << GetShaderKeywordIndex("SHADOWS_DEPTH");
    std::uint32_t screen = 1u << GetShaderKeywordIndex("SHADOWS_SCREEN");
    std::uint32_t cube = 1u << GetShaderKeywordIndex("SHADOWS_CUBE");
    std::uint32_t soft = 1u << GetShaderKeywordIndex("SHADOWS_SOFT");
    std::uint32_t native = 1u << GetShaderKeywordIndex("SHADOWS_NATIVE");

    std::uint32_t All() const { return off | depth | screen | cube | soft | native; }
};

const ShadowKeywordBits& Bits()
{
    // Built on the first call and not at program start, so the keyword indices are looked up once,
    // when first needed.
    static const ShadowKeywordBits bits;
    return bits;
}

BuiltinShaderMaterial gBlurMaterial("Shadow-ScreenBlur.shader");

constexpr float kTaps[8][2] = {{-0.957152f, -0.387798f}, {-0.799006f, 0.953368f},  {0.940856f, 0.726248f},
                               {0.599230f, -0.881100f},  {-0.288248f, -0.855525f}, {0.038728f, 0.890072f},
                               {0.954100f, -0.130284f},  {-0.455428f, 0.317178f}};
} // namespace

void SetNoShadowKeywords()
{
    const ShadowKeywordBits& bits = Bits();
    gShaderKeywords = (gShaderKeywords & ~bits.All()) | bits.off;
}

void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const ShadowKeywordBits& bits = Bits();
    std::uint32_t keywords = gShaderKeywords & ~bits.All();
    if (shadowType == 2 && softAllowed)
        keywords |= bits.soft;
    // Screen space wins over the light type, so a type 2 light gets the cube bit just when screen
    // space is off. Type 2 with shadow type 2, soft allowed and no screen space gives soft plus
    // cube.
    if (screenSpace)
        keywords |= bits.screen;
    else if (lightType == 2)
        keywords |= bits.cube;
    else
        keywords |= bits.depth;
    gShaderKeywords = keywords;
}

// The two factors are 1/640 and 1/480, so q is the window's area relative to 640 by 480. The
// result is 4 up to q 1, 8 from q 2 and 4q between, with no jump at either end: 800 by 600 gives q
// 1.5625 and a scale of 6.25.
float CalculateShadowBlurTapScale(float windowWidth, float windowHeight)
{
    const float q = ((windowWidth * 0.0015625f) * windowHeight) * 0.0020833334f;
    if (q < 1.0f)
        return 4.0f;
    if (q > 2.0f)
        return 8.0f;
    return 4.0f * q;
}

RenderTexture* BlurScreenSpaceShadows(RenderTexture& source, float farClip)
{
    static const FastPropertyName blurParams = MakePropertyName("mivra_ShadowBlurParams");
    static const FastPropertyName mainTexture = MakePropertyName("_MainTex");
    static const FastPropertyName offsetNames[8] = {
        MakePropertyName("_BlurOffsets0"), MakePropertyName("_BlurOffsets1"),
        MakePropertyName("_BlurOffsets2"), MakePropertyName("_BlurOffsets3"),
        MakePropertyName("_BlurOffsets4"), MakePropertyName("_BlurOffsets5"),
        MakePropertyName("_BlurOffsets6"), MakePropertyName("_BlurOffsets7")};
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        sheet->SetVector(blurParams, Vector4f(0.2f / farClip, 4.0f / farClip, 0.0f, 0.0f));
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* blurred = pool.GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, false, false);
    Material* material = gBlurMaterial.Get();
    if (blurred == nullptr || material == nullptr)
    {
        pool.ReleaseTempBuffer(blurred);
        // The source is not released on this path, since it is itself the result.
        return &source;
    }
    RenderTexture::SetActive(blurred);
    const CameraManager* cameras = GetCameraManager();
    const Rectf window = cameras != nullptr ? cameras->GetWindowRect() : Rectf(0, 0, 0, 0);
    const float tapScale = CalculateShadowBlurTapScale(window.width, window.height);
    // From texels to texture coordinates: a scale of 4 on a source 1024 wide gives 0.00390625, and
    // a tap x of -0.957152 becomes about -0.0037.
    const float sx = tapScale * source.GetTexelSize().x;
    const float sy = tapScale * source.GetTexelSize().y;

    GfxDevice& device = GetGfxDevice();
    // The quad needs matrices of its own; the caller's three are kept here and put back after it.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    LoadOrthoMatrix(device, -1.0f, 100.0f);
    for (int i = 0; i < 8; ++i)
        material->SetColor(offsetNames[i], ColorRGBAf(kTaps[i][0] * sx, kTaps[i][1] * sy, 0.0f, 0.0f));
    material->SetTexture(mainTexture, &source);
    if (material->SetPass(0) != nullptr)
    {
        static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Drawn upside down into a render texture: read the source the same
        // way, so that the result keeps its orientation.
        const bool inverted = device.GetInvertProjectionMatrix();
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& corner : kCorners)
        {
            device.ImmediateTexCoord(0, corner[0], inverted ? 1.0f - corner[1] : corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
    // Released after the quad, which still reads from it.
    pool.ReleaseTempBuffer(&source);
    return blurred;
}
