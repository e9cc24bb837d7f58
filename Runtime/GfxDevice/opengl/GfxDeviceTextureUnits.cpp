// Texture units and texture combiners, through the per-unit cache: GL hears
// only of values that changed.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Indexed by the kTexDim values, so the order must match theirs. Slot 0 names no GL target;
// callers rule it out before they use the table.
const GLenum kTextureTargetGL[] = {0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};

bool IsTextureDimension(int dimension)
{
    return dimension >= kTexDim1D && dimension <= kTexDimCube;
}

// GL raises an error when asked to enable or disable a target it does not know, so optional
// targets are checked first.
bool HasTarget(int dimension)
{
    if (dimension == kTexDim3D)
        return gGraphicsCaps.has3DTextures;
    if (dimension == kTexDimCube)
        return gGraphicsCaps.hasCubeMaps;
    return true;
}

// Every target this GL has but the one given (0: all of them).
void DisableOtherTargets(int keep)
{
    for (int dimension = kTexDim1D; dimension <= kTexDimCube; ++dimension)
    {
        if (dimension != keep && HasTarget(dimension))
            gGL->Disable(kTextureTargetGL[dimension]);
    }
}

// -1 stands for no program in the slot. While a fragment program is bound GL ignores the target
// enables, so SetTexture and DisableTextureUnit leave them alone and mark them as unknown.
bool IsFragmentProgramBound(const DeviceStateGL& state)
{
    return state.activeGpuProgramKind[2] != -1;
}

// Indexed by the two-bit source fields of a combiner word, which cannot run past the four entries.
const GLenum kCombineSourceGL[] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// The alpha variants sit at the odd places, so operand | 1 turns a colour operand into its alpha
// counterpart: 0 becomes 1, and 2 becomes 3. SetArgumentGL and ApplyCombinerWordGL depend on this
// order.
const GLenum kCombineOperandGL[] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_ALPHA};
const GLenum kCombineOpGL[kCombineOpCount] = {GL_REPLACE,  GL_MODULATE,    GL_ADD,      GL_ADD_SIGNED,
                                              GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};
const GLenum kCombineModeGL[] = {GL_INTERPOLATE, GL_MODULATE_ADD_ATI, GL_MODULATE_SIGNED_ADD_ATI,
                                 GL_MODULATE_SUBTRACT_ATI};

// One combiner word taken apart.
struct CombinerWord
{
    // Bits 8 to 15 are read in two ways, as op or as source2, operand2 and mode, and threeOperand
    // tells which reading counts. In the two-operand word 0x01040101, scale is 1, source0 is 0
    // (GL_PREVIOUS), operand0 is 1 (GL_SRC_ALPHA), op is 1 (GL_MODULATE), source1 is 1
    // (GL_TEXTURE) and operand1 is 0 (GL_SRC_COLOR).
    explicit CombinerWord(std::uint32_t word)
        : source1(word & 3), operand1((word >> 2) & 63), threeOperand((word & kCombinerThreeOperandBit) != 0),
          op((word >> 8) & 255), source2((word >> 8) & 3), operand2((word >> 10) & 7), mode((word >> 13) & 3),
          source0((word >> 16) & 3), operand0((word >> 18) & 63), scale(word >> 24)
    {
    }

    // Keeps every table index in range. The operand fields are wider than the four-entry table and
    // need a test, while sources and mode have two bits and always fit. GL accepts no scale but 1,
    // 2 and 4.
    bool IsValid() const
    {
        const bool scaleValid = scale == 1 || scale == 2 || scale == 4;
        if (!scaleValid || operand0 > 3 || operand1 > 3)
            return false;
        return threeOperand ? operand2 <= 3 : op < kCombineOpCount;
    }
    bool IsDot3() const { return !threeOperand && (op == kCombineDot3 || op == kCombineDot3RGBA); }

    unsigned source1, operand1;
    bool threeOperand;
    unsigned op, source2, operand2, mode, source0, operand0, scale;
};

// Names of the colour or the alpha half of the combiner state.
struct CombinerNamesGL
{
    // Colour and alpha take the same steps under different GL names, so one set of functions
    // serves both, given the matching table.
    GLenum combine;
    GLenum source[4];
    GLenum operand[4];
    GLenum scale;
    // The fourth argument of combine4 contributes nothing: zero times (1 - 0).
    GLenum zeroOperand;
    // Alpha operands are always the alpha variant.
    unsigned operandMask;
};

const CombinerNamesGL kColorNames = {GL_COMBINE_RGB,
                                     {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB, GL_SOURCE3_RGB_NV},
                                     {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB, GL_OPERAND3_RGB_NV},
                                     GL_RGB_SCALE,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     0};
const CombinerNamesGL kAlphaNames = {
    GL_COMBINE_ALPHA,
    {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA, GL_SOURCE3_ALPHA_NV},
    {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA, GL_OPERAND3_ALPHA_NV},
    GL_ALPHA_SCALE,
    GL_ONE_MINUS_SRC_ALPHA,
    1};

// Looks the values up without a range check, so the word must have passed CombinerWord::IsValid,
// as CreateTextureCombiners ensures. For alpha the mask of 1 turns operand 2 into 3; for colour
// the mask of 0 changes nothing.
void SetArgumentGL(const CombinerNamesGL& names, int slot, unsigned source, unsigned operand)
{
    gGL->TexEnvi(GL_TEXTURE_ENV, names.source[slot], kCombineSourceGL[source]);
    gGL->TexEnvi(GL_TEXTURE_ENV, names.operand[slot], kCombineOperandGL[operand | names.operandMask]);
}

// Acts on the active texture unit and writes one half of its combiner. The environment mode is
// shared by both halves, so the half applied last decides it.
void ApplyCombinerWordGL(const CombinerNamesGL& names, const CombinerWord& word)
{
    gGL->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Argument 2 of the three-operand form weighs with alpha only.
    const unsigned operand2 = word.operand2 | 1;
    if (!word.threeOperand)
    {
        // The two-operand operations ignore argument 2, so whatever it held before may stay.
        gGL->TexEnvi(GL_TEXTURE_ENV, names.combine, kCombineOpGL[word.op]);
        SetArgumentGL(names, 0, word.source0, word.operand0);
        SetArgumentGL(names, 1, word.source1, word.operand1);
    }
    else if (word.mode != kCombineModeInterpolate && !gGraphicsCaps.hasTextureEnvCombine3)
    {
        // a0 x a2 + a1 (x 1) as combine4's a0 x a1 + a2 x a3.
        gGL->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        // With a0 = 0.5, a1 = 0.3 and a2 = 0.4 the sum is 0.5 * 0.4 + 0.3 * 1 = 0.5, and
        // GL_ADD_SIGNED takes another 0.5 off. The subtracting mode has no counterpart here, and
        // CanRunCombiner refuses it on such a GL.
        gGL->TexEnvi(GL_TEXTURE_ENV, names.combine,
                     word.mode == kCombineModeMultiplyAdd ? GL_ADD : GL_ADD_SIGNED);
        SetArgumentGL(names, 0, word.source0, word.operand0);
        SetArgumentGL(names, 2, word.source1, word.operand1);
        SetArgumentGL(names, 1, word.source2, operand2);
        // A zero source read through a one-minus operand yields the factor 1, so the second
        // product is source1 unchanged.
        gGL->TexEnvi(GL_TEXTURE_ENV, names.source[3], GL_ZERO);
        gGL->TexEnvi(GL_TEXTURE_ENV, names.operand[3], names.zeroOperand);
    }
    else
    {
        // Interpolation computes a0 * a2 + a1 * (1 - a2): 0.8 and 0.2 weighted by 0.25 give 0.2 +
        // 0.15 = 0.35. The other modes compute a0 * a2 and then add or subtract a1.
        gGL->TexEnvi(GL_TEXTURE_ENV, names.combine, kCombineModeGL[word.mode]);
        SetArgumentGL(names, 0, word.source0, word.operand0);
        SetArgumentGL(names, 1, word.source1, word.operand1);
        SetArgumentGL(names, 2, word.source2, operand2);
    }
    gGL->TexEnvf(GL_TEXTURE_ENV, names.scale, float(word.scale));
}

// Whether the word runs on NV's combine4, which is the mode of the unit as a
// whole rather than of its colour or alpha half.
bool NeedsCombine4(const CombinerWord& word)
{
    return word.threeOperand && word.mode != kCombineModeInterpolate && !gGraphicsCaps.hasTextureEnvCombine3;
}

// Whether this GL has a combiner for the word.
bool CanRunCombiner(const CombinerWord& word)
{
    // Interpolation needs neither extension and falls through to the end. The NV path can add but
    // not subtract, hence the exception for that mode.
    if (word.threeOperand && word.mode != kCombineModeInterpolate)
        return gGraphicsCaps.hasTextureEnvCombine3 ||
               (gGraphicsCaps.hasNVTextureEnvCombine4 && word.mode != kCombineModeMultiplySubtract);
    if (word.IsDot3())
        return gGraphicsCaps.hasDot3;
    return true;
}
} // namespace

void ActivateTextureUnitGL(int unit)
{
    // A GL with a single unit may lack the multitexture entry point, and its only unit is active
    // anyway.
    if (gGraphicsCaps.maxTexUnits > 1)
        gGL->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// The bound is that of the per-unit cache, which the callers index right after this check, not the
// number of units GL reports.
bool GfxDevice::CheckTextureUnit(int unit) const
{
    if (unit >= 0 && unit < kMaxSupportedTextureUnits)
        return true;
    ErrorString(FormatString("Texture unit %d is out of range", unit));
    return false;
}

void GfxDevice::ActivateTextureUnit(int unit)
{
    if (CheckTextureUnit(unit))
        ActivateTextureUnitGL(unit);
}

// Brings the target enables and then the binding of a unit up to date, and leaves that unit
// active. Binding is skipped when the cached texture is the same, while the enables are compared
// on their own, since DisableTextureUnit changes them without unbinding.
void GfxDevice::SetTexture(int unit, int textureID, int dimension, bool keepOwnerStamp)
{
    if (!CheckTextureUnit(unit))
        return;
    if (!IsTextureDimension(dimension))
    {
        ErrorString(FormatString("Invalid texture dimension %d", dimension));
        return;
    }
    TextureUnitStateGL& state = m_State->textures[unit];
    ActivateTextureUnitGL(unit);
    if (!keepOwnerStamp)
        m_TextureOwnerStamps[unit] = OwnerStamp();
    const GLenum target = kTextureTargetGL[dimension];
    // -1 records that the enables are unknown. The first call after the program is gone then sets
    // them all afresh.
    if (IsFragmentProgramBound(*m_State))
        state.texDim = -1;
    else if (state.texDim != dimension)
    {
        // Fixed-function texturing uses the highest enabled target, cube before 3D before 2D
        // before 1D. A cube map left enabled would hide a new 2D texture, so with an unknown state
        // all other targets go off, and otherwise just the previous one.
        if (state.texDim == -1)
            DisableOtherTargets(dimension);
        else if (state.texDim != kTexDimNone)
            gGL->Disable(kTextureTargetGL[state.texDim]);
        gGL->Enable(target);
        state.texDim = dimension;
    }
    if (state.texID != textureID)
    {
        gGL->BindTexture(target, textureID);
        state.texID = textureID;
        m_Stats.AddStateChange(GfxDeviceStats::kTextureBinds);
    }
    else
        m_Stats.AddRedundantStateChange(GfxDeviceStats::kTextureBinds);
}

// Leaves texID as it is, because the texture stays bound: setting the same one again costs an
// enable but no new bind.
void GfxDevice::DisableTextureUnit(int unit)
{
    if (!CheckTextureUnit(unit))
        return;
    TextureUnitStateGL& state = m_State->textures[unit];
    if (state.texDim == kTexDimNone)
    {
        m_Stats.AddRedundantStateChange(GfxDeviceStats::kTextureBinds);
        return;
    }
    // Under a fragment program no GL call is made. The unit is marked unknown instead, so a later
    // call without a program still switches the targets off.
    if (!IsFragmentProgramBound(*m_State))
    {
        ActivateTextureUnitGL(unit);
        if (state.texDim == -1)
            DisableOtherTargets(kTexDimNone);
        else
            gGL->Disable(kTextureTargetGL[state.texDim]);
        state.texDim = kTexDimNone;
    }
    else
        state.texDim = -1;
    m_TextureOwnerStamps[unit] = OwnerStamp();
    m_Stats.AddStateChange(GfxDeviceStats::kTextureBinds);
}

void GfxDevice::SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                                 bool hasMipMaps)
{
    if (!IsTextureDimension(dimension))
    {
        ErrorString(FormatString("Invalid texture dimension %d", dimension));
        return;
    }
    // Bound without enabling the target: a texture that has just been made
    // or changed must not be sampled by the next draw (a render texture would
    // then read itself while it is drawn into).
    const GLenum target = kTextureTargetGL[dimension];
    BindTextureForUpload(target, textureID);
    // The upper bound is at least 1, as std::clamp requires low <= high. A request of 16 on a GL
    // with a maximum of 8 gives 8, and a request of 0 gives 1.
    if (gGraphicsCaps.hasAnisoFilter && target != GL_TEXTURE_3D)
        gGL->TexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           std::clamp(anisotropy, 1, std::max(gGraphicsCaps.maxAnisoLevel, 1)));
    // GL_CLAMP can blend the border colour into the edge texels, so it serves only where edge
    // clamping is missing.
    const GLint clamp = gGraphicsCaps.hasEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    const GLint wrap = wrapMode == kTexWrapClamp ? clamp : GL_REPEAT;
    gGL->TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    gGL->TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    // The third coordinate matters only to volumes and cube maps.
    if (dimension == kTexDim3D || dimension == kTexDimCube)
        gGL->TexParameteri(target, GL_TEXTURE_WRAP_R, wrap);

    if (filterMode == kTexFilterTrilinear && !hasMipMaps)
        filterMode = kTexFilterBilinear;
    const bool point = filterMode == kTexFilterNearest;
    gGL->TexParameteri(target, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    GLint minFilter = point ? GL_NEAREST : GL_LINEAR;
    // A mipmapped filter on a texture without its smaller levels makes it incomplete, and GL then
    // samples it as if texturing were off. These filters are therefore chosen only when hasMipMaps
    // is set.
    if (hasMipMaps)
        minFilter =
            point ? GL_NEAREST_MIPMAP_NEAREST
                  : (filterMode == kTexFilterTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    gGL->TexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
}

// Does not activate the unit: the bias goes to the one active in GL, so the caller must have
// selected it. The cache entry is updated even where GL has no bias, and repeated calls then end
// early.
void GfxDevice::SetTextureBias(int unit, float bias)
{
    if (!CheckTextureUnit(unit))
        return;
    TextureUnitStateGL& state = m_State->textures[unit];
    // A NaN never equals the cache, so it is always sent.
    if (bias == state.bias)
        return;
    if (gGraphicsCaps.hasMipLevelBias)
        gGL->TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
    state.bias = bias;
}

// Like SetTextureBias, this relies on the caller having activated the unit. The matrix is sent on
// every call; only the coordinate generation goes through the cache.
void GfxDevice::SetTextureTransform(int unit, int /*dimension*/, int texGen, bool /*identity*/,
                                    const Matrix4x4f& matrix)
{
    if (!CheckTextureUnit(unit))
        return;
    if (unit < gGraphicsCaps.maxTexUnits)
    {
        gGL->MatrixMode(GL_TEXTURE);
        gGL->LoadMatrixf(matrix.m_Data);
        // The matrix mode is global. Left on GL_TEXTURE, it would send later modelview loads into
        // the texture matrix.
        gGL->MatrixMode(GL_MODELVIEW);
    }
    if (texGen < kTexGenModeNone || texGen >= kTexGenModeCount)
    {
        ErrorString(FormatString("Invalid texture coordinate generation %d", texGen));
        texGen = kTexGenModeNone;
    }
    // With a program in slot 1 generation counts as off whatever was asked. The cache keeps this
    // effective mode, not the request, so once the program is gone the same request differs from
    // the cache and is applied.
    const int mode = m_State->activeGpuProgramKind[1] != -1 ? int(kTexGenModeNone) : texGen;
    TextureUnitStateGL& state = m_State->textures[unit];
    if (mode == state.texGen)
        return;
    state.texGen = mode;
    auto setGeneration = [](GLint generation, bool withR)
    {
        gGL->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, generation);
        gGL->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, generation);
        gGL->Enable(GL_TEXTURE_GEN_S);
        gGL->Enable(GL_TEXTURE_GEN_T);
        // Sphere mapping is defined for S and T only. R must then be switched off, or it would
        // keep generating by the mode of an earlier call.
        if (withR)
        {
            gGL->TexGeni(GL_R, GL_TEXTURE_GEN_MODE, generation);
            gGL->Enable(GL_TEXTURE_GEN_R);
        }
        else
            gGL->Disable(GL_TEXTURE_GEN_R);
    };
    switch (mode)
    {
    case kTexGenModeNone:
        gGL->Disable(GL_TEXTURE_GEN_S);
        gGL->Disable(GL_TEXTURE_GEN_T);
        gGL->Disable(GL_TEXTURE_GEN_R);
        break;
    case kTexGenModeSphereMap:
        setGeneration(GL_SPHERE_MAP, false);
        break;
    case kTexGenModeObjectLinear:
    {
        const GLfloat rPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        // GL starts with an all-zero R plane, which would make R always 0. This one passes the
        // object's z through: the point (2, 3, 4) gets R = 4.
        gGL->TexGenfv(GL_R, GL_OBJECT_PLANE, rPlane);
        setGeneration(GL_OBJECT_LINEAR, true);
        break;
    }
    case kTexGenModeEyeLinear:
        setGeneration(GL_EYE_LINEAR, true);
        break;
    case kTexGenModeCubeReflect:
        setGeneration(GL_REFLECTION_MAP, true);
        break;
    default:
        setGeneration(GL_NORMAL_MAP, true);
        break;
    }
}

// Checks every stage up front, so that SetTextureCombiners can apply the words without checking
// them again. Malformed words are logged, while a combination this GL cannot run or an unusable
// texture returns null silently. Zero stages are valid.
TextureCombinersGL* GfxDevice::CreateTextureCombiners(int stageCount, const TextureCombinerStages& stages,
                                                      const ShaderLang::PropertySheet* properties)
{
    if (stageCount < 0 || stageCount > gGraphicsCaps.maxTexUnits)
        return nullptr;
    for (int stage = 0; stage < stageCount; ++stage)
    {
        const CombinerWord color(stages.GetColorCombiner(stage));
        const CombinerWord alpha(stages.GetAlphaCombiner(stage));
        if (!color.IsValid() || !alpha.IsValid())
        {
            ErrorString(FormatString("Invalid texture combiner in stage %d", stage));
            return nullptr;
        }
        // A dot3 colour stage leaves its alpha word unused; elsewhere GL has
        // no alpha form of dot3.
        if (alpha.IsDot3() && !color.IsDot3())
        {
            ErrorString(FormatString("Invalid texture combiner in stage %d: dot3 has no alpha form", stage));
            return nullptr;
        }
        const bool alphaUsed = !color.IsDot3();
        // Both halves of a unit must agree on combine4, because they share one environment mode
        // and the alpha half, applied second, would change it under the colour half. A dot3 colour
        // stage is exempt, as its alpha word is not used.
        if (!CanRunCombiner(color) || (alphaUsed && !CanRunCombiner(alpha)) ||
            (alphaUsed && NeedsCombine4(color) != NeedsCombine4(alpha)) ||
            !stages.IsTextureUsable(stage, properties))
            return nullptr;
    }
    // Stores the address of the stages, not a copy, so they must outlive the returned object.
    return new TextureCombinersGL{stageCount, &stages};
}

// Null is allowed, since deleting it does nothing, and the cleared pointer makes a repeated call
// harmless.
void GfxDevice::DeleteTextureCombiners(TextureCombinersGL*& combiners)
{
    delete combiners;
    combiners = nullptr;
}

// Null combiners count as zero stages, which switches all units off.
void GfxDevice::SetTextureCombiners(const TextureCombinersGL* combiners,
                                    const ShaderLang::PropertySheet* properties)
{
    // GL may report more units than the cache has entries, so the smaller number limits both
    // loops.
    const int unitCount = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnits);
    const int stageCount = combiners != nullptr ? std::min(combiners->stageCount, unitCount) : 0;
    for (int stage = 0; stage < stageCount; ++stage)
    {
        const TextureCombinerStages& stages = *combiners->stages;
        stages.ApplyTexture(stage, properties);
        // The environment binds through the unit, but may have had nothing to bind.
        ActivateTextureUnitGL(stage);
        TextureUnitStateGL& unit = m_State->textures[stage];
        const ColorRGBAf color = stages.GetConstantColor(stage, properties);
        unit.color[0] = color.r;
        unit.color[1] = color.g;
        unit.color[2] = color.b;
        unit.color[3] = color.a;
        // The constant colour is sent each time without a comparison, since it may change with the
        // properties while the combiner words stay the same.
        gGL->TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, unit.color);
        ApplyTextureCombinerStageGL(unit, stages.GetColorCombiner(stage), stages.GetAlphaCombiner(stage));
    }
    // A unit left enabled by an earlier set of combiners would go on blending its texture in. With
    // 2 stages and 4 units, units 2 and 3 are switched off.
    for (int unit = stageCount; unit < unitCount; ++unit)
        DisableTextureUnit(unit);
    // Both loops may leave a higher unit active, so unit 0 is selected again for whatever follows.
    if (unitCount > 1)
        ActivateTextureUnitGL(0);
}

// Expects the unit to be active in GL already, as SetTextureCombiners arranges. Each half is
// compared as a whole packed word, so one changed field sends that half again in full.
void GfxDevice::ApplyTextureCombinerStageGL(TextureUnitStateGL& unit, std::uint32_t color,
                                            std::uint32_t alpha)
{
    if (color != unit.combColor)
    {
        const CombinerWord word(color);
        ApplyCombinerWordGL(kColorNames, word);
        unit.combColor = color;
        // The dot3 operations set alpha too, so the alpha word is not
        // applied; GL then holds no known alpha word, and the next stage
        // applies its own whatever it is.
        if (word.IsDot3())
        {
            unit.combAlpha = TextureUnitStateGL().combAlpha;
            return;
        }
    }
    if (alpha != unit.combAlpha)
    {
        ApplyCombinerWordGL(kAlphaNames, CombinerWord(alpha));
        unit.combAlpha = alpha;
    }
}
