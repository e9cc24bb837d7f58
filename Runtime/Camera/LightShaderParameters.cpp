/*
 * Turns the chosen lights into the global state that shaders read: the device's built-in vectors,
 * the global property sheet and the keyword bits. SetupForwardVertexLightParams prepares a base
 * pass from a whole ForwardLightsBlock, while SetupForwardPixelLight prepares the pass of one
 * further light. Both write the pass light through the same helper, so each call replaces the
 * light set before it and has to come right before the draws that use it.
 * SetupShadowReceiverParams fills the separate set of shadow values.
 */
#include "Runtime/Camera/LightShaderParameters.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowFadeParams.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"

#include <cstring>

namespace
{
void WriteVector(float (&vector)[4], float x, float y, float z, float w)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
}

// Four float lanes; the compiler maps them onto SIMD registers. A lane takes
// the same single multiply (or subtraction) as a lone float would.
typedef float Lanes __attribute__((vector_size(16)));

// Copies bytes because a plain float array need not have the 16-byte alignment of a Lanes value.
void StoreLanes(float (&vector)[4], Lanes lanes)
{
    std::memcpy(vector, &lanes, sizeof(lanes));
}

// The first three lanes of x, y, z and w, as three vectors of (x, y, z, w).
void StoreTransposed(float (*out)[4], Lanes x, Lanes y, Lanes z, Lanes w)
{
    // Indices 0 to 3 pick from the first operand and 4 to 7 from the second. So xy01 holds x0 y0
    // x1 y1 and zw01 holds z0 w0 z1 w1, and their front halves join to x0 y0 z0 w0 in out[0]. The
    // back halves of the last pair, which hold lane 3, are left unused.
    const Lanes xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);
    const Lanes zw01 = __builtin_shufflevector(z, w, 0, 4, 1, 5);
    const Lanes xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    const Lanes zw23 = __builtin_shufflevector(z, w, 2, 6, 3, 7);
    StoreLanes(out[0], __builtin_shufflevector(xy01, zw01, 0, 1, 4, 5));
    StoreLanes(out[1], __builtin_shufflevector(xy01, zw01, 2, 3, 6, 7));
    StoreLanes(out[2], __builtin_shufflevector(xy23, zw23, 0, 1, 4, 5));
}

void SetBuiltinVector(int builtin, float x, float y, float z, float w)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        WriteVector(device->GetBuiltinVectors()[builtin], x, y, z, w);
}

// The w component tells the two cases apart: 0 marks a direction towards the light, 1 a position.
void SetLightPosition(const Light& light)
{
    if (light.GetType() == kLightDirectional)
    {
        const Vector3f axis = light.GetWorldAxis(Vector3f(0, 0, -1));
        SetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0, axis.x, axis.y, axis.z, 0.0f);
    }
    else
    {
        const Vector3f position = light.GetWorldPosition();
        SetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0, position.x, position.y, position.z, 1.0f);
    }
}

// Position, matrix, keyword and textures of the light one pass draws with.
void SetupPassLight(const Light& light, float fade)
{
    SetLightPosition(light);
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
    {
        // The matrix is written straight into the sheet's slot. Without a sheet or a slot only
        // this step is skipped; the keyword and the textures are still set.
        if (Matrix4x4f* matrix = sheet->GetDirectMatrixSlot(ShaderLang::kLightMatrixSlot))
            light.CalculateLightMatrix(*matrix);
    }
    light.SetLightKeyword();
    light.SetLightTextureParams(fade);
}
} // namespace

void SetupForwardPixelLight(const Light& light, float fade)
{
    SetupPassLight(light, fade);
}

// Folds the nine coefficients per channel into seven consecutive vectors: three with the linear
// and constant terms, three with four of the quadratic terms, and one with the last quadratic term
// of all channels. The minus signs cancel those of the basis in AddLightToSH.
void ConvertSHToShaderParams(const float sh[9][3])
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // Fetched once: this runs for every object a base pass draws.
    float(&vectors)[kBuiltinVectorCount][4] = device->GetBuiltinVectors();
    // A band's three channels at once (the fourth lane, the next band's
    // first value, is dropped); each output vector is one channel.
    const auto band = [&](int k)
    {
        Lanes lanes;
        // Reads four floats from a row of three, so it is valid only up to band 7. Band 8 has no
        // row after it, which is why the last vector is written from single values.
        std::memcpy(&lanes, sh[k], sizeof(lanes));
        return lanes;
    };
    // The w lane gathers everything that does not depend on direction. Band 6 stands for z * z -
    // 1/3, so its constant third is subtracted here (0.2365 / 3 = 0.0788) while its z * z part
    // goes into the next three vectors. The ambient passes through unchanged, as 3.5449 * 0.28209
    // is 1.
    StoreTransposed(vectors + kBuiltinVectorSHAr, band(3) * -0.32573497f, band(1) * -0.32573497f,
                    band(2) * 0.32573497f, band(0) * 0.28209478f - band(6) * 0.078847893f);
    StoreTransposed(vectors + kBuiltinVectorSHAr + 3, band(4) * 0.27313709f, band(5) * -0.27313709f,
                    band(6) * 0.23654369f, band(7) * -0.27313709f);
    WriteVector(vectors[kBuiltinVectorSHAr + 6], 0.13656855f * sh[8][0], 0.13656855f * sh[8][1],
                0.13656855f * sh[8][2], 1.0f);
}

// Prepares the base pass: SH, up to four vertex lights, then the base light. The vertex lights are
// laid out by component, so one vector holds the x of all four positions. The block must still be
// followed by its light pointers in the buffer.
void SetupForwardVertexLightParams(const ForwardLightsBlock& block)
{
    ConvertSHToShaderParams(block.sh);

    constexpr int kSlots = 4;
    float x[kSlots] = {}, y[kSlots] = {}, z[kSlots] = {};
    // Slots without a light keep this value and a position of zero.
    float attenuation[kSlots] = {1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf colors[kSlots] = {};
    const int count = block.vertexLightCount < kSlots ? block.vertexLightCount : kSlots;
    Light* const* lights = block.GetLights() + block.pixelLightCount;
    for (int i = 0; i < count; ++i)
    {
        const Light& light = *lights[i];
        const Vector3f position = light.GetWorldPosition();
        float scale = 2.0f * light.GetIntensity();
        // When slot 0 holds the pixel light that FindForwardLightsForObject repeated, the two
        // shares add up to one: a pixel fade of 0.7 leaves 0.3 here. The else keeps a single
        // vertex light from being scaled by both fades.
        if (i == 0 && block.pixelLightFade != 1.0f)
            scale *= 1.0f - block.pixelLightFade;
        else if (i == block.vertexLightCount - 1)
            scale *= block.vertexLightFade;
        const ColorRGBAf& color = light.GetColor();
        colors[i] = ColorRGBAf(scale * color.r, scale * color.g, scale * color.b, scale * color.a);
        // Scaled so that the squared distance times this value is 25 at the edge of the range: a
        // range of 5 gives 1, a range of 10 gives 0.25.
        attenuation[i] = 25.0f / (light.GetRange() * light.GetRange());
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
    }

    static const std::uint32_t vertexLightBit = 1u << GetShaderKeywordIndex("VERTEXLIGHT_ON");
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    // The keyword follows the count for each object. Without vertex lights the sheet keeps the
    // values of an earlier object, and only the cleared bit tells that they do not apply.
    if (count > 0)
    {
        if (sheet != nullptr)
        {
            // Registered once: a name keeps its index for the whole run, and
            // the registry's lock would otherwise be taken per object drawn.
            static const FastPropertyName posX = MakePropertyName("mivra_4LightPosX0");
            static const FastPropertyName posY = MakePropertyName("mivra_4LightPosY0");
            static const FastPropertyName posZ = MakePropertyName("mivra_4LightPosZ0");
            static const FastPropertyName atten = MakePropertyName("mivra_4LightAtten0");
            static const FastPropertyName colorNames[kSlots] = {
                MakePropertyName("mivra_LightColor0"), MakePropertyName("mivra_LightColor1"),
                MakePropertyName("mivra_LightColor2"), MakePropertyName("mivra_LightColor3")};
            sheet->SetVector(posX, Vector4f(x[0], x[1], x[2], x[3]));
            sheet->SetVector(posY, Vector4f(y[0], y[1], y[2], y[3]));
            sheet->SetVector(posZ, Vector4f(z[0], z[1], z[2], z[3]));
            sheet->SetVector(atten, Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
            for (int i = 0; i < kSlots; ++i)
                sheet->SetVector(colorNames[i], Vector4f(colors[i].r, colors[i].g, colors[i].b, colors[i].a));
        }
        gShaderKeywords |= vertexLightBit;
    }
    else
        gShaderKeywords &= ~vertexLightBit;

    // The base light is drawn at full strength, without a fade. If there is none, only the colour
    // is set to zero; position, matrix and light keyword keep their earlier values.
    if (block.mainLight != nullptr)
        SetupPassLight(*block.mainLight, 1.0f);
    else
        SetBuiltinVector(kBuiltinVectorLightColor0, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The arrays are read in full, so the caller must supply all four matrices and all five split
// distances. The built-in vectors are written even when there is no property sheet.
void SetupShadowReceiverParams(const Light& light, Texture& shadowMap, const Matrix4x4f matrices[4],
                               const float splits[5], float shadowDistance)
{
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
    {
        static const FastPropertyName worldToShadow[4] = {
            MakePropertyName("_World2Shadow"), MakePropertyName("_World2Shadow1"),
            MakePropertyName("_World2Shadow2"), MakePropertyName("_World2Shadow3")};
        static const FastPropertyName shadowMapTexture = MakePropertyName("_ShadowMapTexture");
        static const FastPropertyName offsets[4] = {
            MakePropertyName("_ShadowOffsets0"), MakePropertyName("_ShadowOffsets1"),
            MakePropertyName("_ShadowOffsets2"), MakePropertyName("_ShadowOffsets3")};
        for (int i = 0; i < 4; ++i)
            sheet->SetMatrix(worldToShadow[i], matrices[i]);
        sheet->SetTexture(shadowMapTexture, &shadowMap);
        // Half a texel in texture coordinates, about 0.00049 for a width of 1024. The four sign
        // combinations below give the corners of a one-texel square around a sample.
        const float hx = 0.5f / float(shadowMap.GetGLWidth());
        const float hy = 0.5f / float(shadowMap.GetGLHeight());
        sheet->SetVector(offsets[0], Vector4f(-hx, -hy, 0.0f, 0.0f));
        sheet->SetVector(offsets[1], Vector4f(hx, -hy, 0.0f, 0.0f));
        sheet->SetVector(offsets[2], Vector4f(-hx, hy, 0.0f, 0.0f));
        sheet->SetVector(offsets[3], Vector4f(hx, hy, 0.0f, 0.0f));
    }
    const Vector4f fade =
        CalculateShadowFadeParams(1.0f, shadowDistance, light.GetShadowSettings().m_Strength);
    SetBuiltinVector(kBuiltinVectorLightShadowData, fade.x, fade.y, fade.z, fade.w);
    // Cascade i reaches from splits[i] to splits[i + 1], so the far vector is the near one moved
    // on by one: splits of 0, 10, 20, 40 and 80 give near 0, 10, 20, 40 and far 10, 20, 40, 80.
    SetBuiltinVector(kBuiltinVectorLightSplitsNear, splits[0], splits[1], splits[2], splits[3]);
    SetBuiltinVector(kBuiltinVectorLightSplitsFar, splits[1], splits[2], splits[3], splits[4]);
}
