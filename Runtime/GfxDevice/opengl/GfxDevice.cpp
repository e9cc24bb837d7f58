/*
 * Turns render state descriptions into cached blocks and sends GL only what differs from the
 * values it is believed to hold. A description is checked, looked up in a map keyed by its
 * contents and translated to GL words once; the setters then compare the block pointer first and
 * the single values second. That second comparison uses the cache in DeviceStateGL, so code that
 * changes GL by another route must update the cache or drop the current block, as the clear and
 * the colour write switch do. After a context switch the cache is reset to unknown values and GL
 * is put back to known defaults, so the next block of each sort is applied again. These calls need
 * the device's context to be current.
 */
#include "Runtime/GfxDevice/opengl/GfxDevice.h"

#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"
#include "Runtime/GfxDevice/opengl/GLAssert.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Indexed by compare function number, so the order must follow the enumeration. The first two
// entries are both GL_NEVER. The alpha and depth setters turn their test off for kFuncDisabled and
// do not send its entry, while the stencil setter sends whatever the table gives.
const GLenum kCompareFunctionGL[kFuncCount] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// The order must follow the blend mode numbers. A mode added to the enumeration but not here would
// still compile: the missing entry is zero-filled, which is the value of GL_ZERO.
const GLenum kBlendModeGL[kBlendCount] = {GL_ZERO,
                                          GL_ONE,
                                          GL_DST_COLOR,
                                          GL_SRC_COLOR,
                                          GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_COLOR,
                                          GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA,
                                          GL_SRC_ALPHA_SATURATE,
                                          GL_ONE_MINUS_SRC_ALPHA,
                                          GL_CONSTANT_COLOR,
                                          GL_ONE_MINUS_CONSTANT_COLOR,
                                          GL_CONSTANT_ALPHA,
                                          GL_ONE_MINUS_CONSTANT_ALPHA};
const GLenum kStencilOpGL[kStencilOpCount] = {GL_KEEP, GL_ZERO,   GL_REPLACE,       GL_INCR,
                                              GL_DECR, GL_INVERT, GL_INCR_WRAP_EXT, GL_DECR_WRAP_EXT};

// Shared by the whole file rather than held in a device: it masks the colour write mask of blend
// blocks and makes a clear leave colour out.
PassStateGL<bool> s_ColorWriteAllowed = true;

// A value outside its enumeration would index past the GL tables: it is
// reported and the description's default takes its place.
void SanitizeField(int& value, int count, int fallback, const char* what)
{
    if (value >= 0 && value < count)
        return;
    ErrorString(FormatString("Invalid %s %d in a render state", what, value));
    value = fallback;
}

// Enables or disables a GL capability whose known state is cached as -1
// (unknown), 0 or 1, calling GL only on a change.
void SetCapabilityGL(GLenum capability, PassStateGL<int>& cached, bool on)
{
    if (cached == (on ? 1 : 0))
        return;
    if (on)
        gGL->Enable(capability);
    else
        gGL->Disable(capability);
    cached = on ? 1 : 0;
}

// Whether a cached compare or cull word says the GL capability is on: -1 is
// unknown, 0 off.
bool IsKnownOn(int cached)
{
    return cached > 0;
}
} // namespace

bool IsColorWriteAllowedGL()
{
    return s_ColorWriteAllowed;
}

// Makes no GL call itself. The new mask reaches GL with the next blend block: one that writes red
// only sends an all-false mask while writes are disallowed, and red again once they are allowed.
void SetColorWriteAllowedGL(bool allowed)
{
    if (allowed == s_ColorWriteAllowed)
        return;
    s_ColorWriteAllowed = allowed;
    // The block applied last set the other mask: the next one must re-apply.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->GetStateGL().currBlendState = nullptr;
}

// Needs a current context with its entry points loaded and capabilities probed, because
// InvalidateState calls GL and reads the texture unit count. The state record must be allocated
// before that call, which writes into it.
GfxDevice::GfxDevice()
{
    m_Stats.ResetScreenParams();
    m_State = std::make_unique<DeviceStateGL>();
    for (TextureUnitStateGL& unit : m_State->textures)
        unit.texID = 0;
    InvalidateState();
    m_Stats.ResetFrame();
}

GfxDevice::~GfxDevice()
{
    // The next device starts on the window, where colour writes are allowed.
    SetColorWriteAllowedGL(true);
    // Zero means no framebuffer object was made. The name belongs to the context, which must
    // therefore still be current here.
    if (m_State->framebuffer != 0)
        gGL->DeleteFramebuffersEXT(1, &m_State->framebuffer);
}

// The sanitized copy is both the map key and the source of the GL words, so a description with a
// bad value shares the block of the one with the default in its place. Callers keep the returned
// pointer and the setters compare it for identity, so entries must not move or be erased while the
// device lives.
const DeviceBlendState* GfxDevice::CreateBlendState(const BlendStateDesc& desc)
{
    BlendStateDesc valid = desc;
    const BlendStateDesc defaults;
    SanitizeField(valid.srcBlend, kBlendCount, defaults.srcBlend, "blend mode");
    SanitizeField(valid.dstBlend, kBlendCount, defaults.dstBlend, "blend mode");
    SanitizeField(valid.srcBlendAlpha, kBlendCount, defaults.srcBlendAlpha, "blend mode");
    SanitizeField(valid.dstBlendAlpha, kBlendCount, defaults.dstBlendAlpha, "blend mode");
    SanitizeField(valid.alphaTest, kFuncCount, defaults.alphaTest, "alpha test function");
    // Stray bits are dropped before the lookup; otherwise two descriptions with the same effective
    // mask would get different blocks and defeat the pointer comparison in SetBlendState.
    valid.renderTargetWriteMask &= kColorWriteAll;
    auto [it, inserted] = m_State->blendStates.try_emplace(valid);
    if (inserted)
    {
        DeviceBlendState& state = it->second;
        state.sourceState = valid;
        state.renderTargetWriteMask = static_cast<std::uint8_t>(valid.renderTargetWriteMask);
        state.alphaFunc = kCompareFunctionGL[valid.alphaTest];
        state.srcBlend = kBlendModeGL[valid.srcBlend];
        state.dstBlend = kBlendModeGL[valid.dstBlend];
        state.srcBlendAlpha = kBlendModeGL[valid.srcBlendAlpha];
        state.dstBlendAlpha = kBlendModeGL[valid.dstBlendAlpha];
    }
    return &it->second;
}

const DeviceDepthState* GfxDevice::CreateDepthState(const DepthStateDesc& desc)
{
    DepthStateDesc valid = desc;
    // Must run before the lookup and the table access below, since depthFunc is used there as an
    // unchecked index.
    SanitizeField(valid.depthFunc, kFuncCount, DepthStateDesc().depthFunc, "depth function");
    auto [it, inserted] = m_State->depthStates.try_emplace(valid);
    if (inserted)
    {
        it->second.sourceState = valid;
        it->second.depthFunc = kCompareFunctionGL[valid.depthFunc];
    }
    return &it->second;
}

const DeviceStencilState* GfxDevice::CreateStencilState(const StencilStateDesc& desc)
{
    StencilStateDesc valid = desc;
    const StencilStateDesc defaults;
    SanitizeField(valid.stencilFuncFront, kFuncCount, defaults.stencilFuncFront, "stencil function");
    SanitizeField(valid.stencilFailOpFront, kStencilOpCount, defaults.stencilFailOpFront,
                  "stencil operation");
    SanitizeField(valid.depthFailOpFront, kStencilOpCount, defaults.depthFailOpFront, "stencil operation");
    SanitizeField(valid.stencilPassOpFront, kStencilOpCount, defaults.stencilPassOpFront,
                  "stencil operation");
    SanitizeField(valid.stencilFuncBack, kFuncCount, defaults.stencilFuncBack, "stencil function");
    SanitizeField(valid.stencilFailOpBack, kStencilOpCount, defaults.stencilFailOpBack, "stencil operation");
    SanitizeField(valid.depthFailOpBack, kStencilOpCount, defaults.depthFailOpBack, "stencil operation");
    SanitizeField(valid.stencilPassOpBack, kStencilOpCount, defaults.stencilPassOpBack, "stencil operation");
    auto [it, inserted] = m_State->stencilStates.try_emplace(valid);
    if (inserted)
    {
        DeviceStencilState& state = it->second;
        state.sourceState = valid;
        state.stencilFuncFront = kCompareFunctionGL[valid.stencilFuncFront];
        state.stencilFailOpFront = kStencilOpGL[valid.stencilFailOpFront];
        state.depthFailOpFront = kStencilOpGL[valid.depthFailOpFront];
        // The description's pass operation is GL's third one, used when both the stencil and the
        // depth test pass; hence the different field name in the block.
        state.depthPassOpFront = kStencilOpGL[valid.stencilPassOpFront];
        state.stencilFuncBack = kCompareFunctionGL[valid.stencilFuncBack];
        state.stencilFailOpBack = kStencilOpGL[valid.stencilFailOpBack];
        state.depthFailOpBack = kStencilOpGL[valid.depthFailOpBack];
        state.depthPassOpBack = kStencilOpGL[valid.stencilPassOpBack];
    }
    return &it->second;
}

const DeviceRasterState* GfxDevice::CreateRasterState(const RasterStateDesc& desc)
{
    RasterStateDesc valid = desc;
    SanitizeField(valid.cullMode, kCullCount, RasterStateDesc().cullMode, "cull mode");
    auto [it, inserted] = m_State->rasterStates.try_emplace(valid);
    if (inserted)
    {
        it->second.sourceState = valid;
        // Stored as a float because SetRasterState passes it to glPolygonOffset as the units and
        // compares it with the cached float. The cull mode gets no GL word here; the setter
        // chooses it from sourceState.
        it->second.depthBias = static_cast<float>(valid.depthBias);
        it->second.slopeScaledDepthBias = valid.slopeScaledDepthBias;
    }
    return &it->second;
}

// Applies three groups in turn: colour mask, blending, alpha test. The reference is not part of
// the block, so the same block with another reference passes the first check, and then only the
// alpha test part finds a difference.
void GfxDevice::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    DeviceStateGL& gl = *m_State;
    // A NaN reference never equals the cached one, so it always reaches GL.
    if (state == gl.currBlendState && alphaRef == gl.alphaValue)
        return;
    // Null only forgets the block. The cached single values stay, as they still describe GL, so
    // the next block sends just what differs from them.
    gl.currBlendState = state;
    if (state == nullptr)
        return;
    const BlendStateDesc& desc = state->sourceState;

    // The cache holds the mask actually sent, not the block's own, so a change of the global
    // switch shows up as a difference here.
    const int mask = IsColorWriteAllowedGL() ? state->renderTargetWriteMask : 0;
    if (mask != gl.colorWriteMask)
    {
        gGL->ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0,
                       (mask & kColorWriteA) != 0);
        gl.colorWriteMask = mask;
    }

    const GLenum src = state->srcBlend;
    const GLenum dst = state->dstBlend;
    const GLenum srcAlpha = state->srcBlendAlpha;
    const GLenum dstAlpha = state->dstBlendAlpha;
    // One and zero for both colour and alpha copy the source unchanged, so blending is turned off
    // instead. The factors in GL and in the cache are left alone: going from an alpha-blended
    // block to an opaque one and back costs one disable and one enable, with no new blend
    // function.
    if (src == GL_ONE && dst == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO)
        SetCapabilityGL(GL_BLEND, gl.blending, false);
    else
    {
        if (src != gl.srcBlend || dst != gl.destBlend || srcAlpha != gl.srcBlendAlpha ||
            dstAlpha != gl.destBlendAlpha)
        {
            // Without separate alpha blending the colour factors also apply to alpha. The alpha
            // factors are still cached below; otherwise the comparison above could keep finding a
            // difference and send the same function again.
            if (gGraphicsCaps.hasSeparateAlphaBlend)
                gGL->BlendFuncSeparateEXT(src, dst, srcAlpha, dstAlpha);
            else
                gGL->BlendFunc(src, dst);
            gl.srcBlend = src;
            gl.destBlend = dst;
            gl.srcBlendAlpha = srcAlpha;
            gl.destBlendAlpha = dstAlpha;
        }
        SetCapabilityGL(GL_BLEND, gl.blending, true);
    }

    if (desc.alphaTest == gl.alphaFunc && alphaRef == gl.alphaValue)
        return;
    // With the test off the reference changes nothing in GL.
    if (desc.alphaTest != kFuncDisabled)
    {
        gGL->AlphaFunc(state->alphaFunc, alphaRef);
        // The enable is needed only when coming from off or unknown. Going from greater 0.5 to
        // greater 0.3 sends the function alone; going from disabled to greater 0.5 sends the
        // function and then the enable.
        if (!IsKnownOn(gl.alphaFunc))
            gGL->Enable(GL_ALPHA_TEST);
    }
    else if (gl.alphaFunc != kFuncDisabled)
        gGL->Disable(GL_ALPHA_TEST);
    gl.alphaFunc = desc.alphaTest;
    // Stored even with the test off, so that repeating the same call returns at the top. Nothing
    // is lost by it: turning the test on changes the function word, which sends the reference
    // along.
    gl.alphaValue = alphaRef;
}

void GfxDevice::SetDepthState(const DeviceDepthState* state)
{
    DeviceStateGL& gl = *m_State;
    if (state == gl.currDepthState)
        return;
    gl.currDepthState = state;
    if (state == nullptr)
        return;
    const DepthStateDesc& desc = state->sourceState;
    if (desc.depthFunc != gl.depthFunc)
    {
        // With GL_DEPTH_TEST off GL writes no depth either, whatever the depth mask says. The
        // cached function then becomes kFuncDisabled, so the next block with a real function sends
        // it and enables the test again.
        if (desc.depthFunc == kFuncDisabled)
            gGL->Disable(GL_DEPTH_TEST);
        else
        {
            gGL->DepthFunc(state->depthFunc);
            if (!IsKnownOn(gl.depthFunc))
                gGL->Enable(GL_DEPTH_TEST);
        }
        gl.depthFunc = desc.depthFunc;
    }
    const int write = desc.depthWrite ? 1 : 0;
    if (write != gl.depthWrite)
    {
        gGL->DepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
        gl.depthWrite = write;
    }
}

// Unlike the other setters this one filters only on the block and the reference together: when
// either differs, the enable, functions, operations and write mask are all sent again.
void GfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    DeviceStateGL& gl = *m_State;
    if (state == gl.currStencilState && stencilRef == gl.stencilRef)
        return;
    gl.currStencilState = state;
    if (state == nullptr)
        return;
    const StencilStateDesc& desc = state->sourceState;
    if (desc.stencilEnable)
        gGL->Enable(GL_STENCIL_TEST);
    else
        gGL->Disable(GL_STENCIL_TEST);
    // Without two-sided stencil the front values serve both faces and the block's back values go
    // unused.
    if (gGraphicsCaps.hasTwoSidedStencil)
    {
        gGL->StencilFuncSeparate(GL_FRONT, state->stencilFuncFront, stencilRef, desc.readMask);
        gGL->StencilOpSeparate(GL_FRONT, state->stencilFailOpFront, state->depthFailOpFront,
                               state->depthPassOpFront);
        gGL->StencilFuncSeparate(GL_BACK, state->stencilFuncBack, stencilRef, desc.readMask);
        gGL->StencilOpSeparate(GL_BACK, state->stencilFailOpBack, state->depthFailOpBack,
                               state->depthPassOpBack);
    }
    else
    {
        gGL->StencilFunc(state->stencilFuncFront, stencilRef, desc.readMask);
        gGL->StencilOp(state->stencilFailOpFront, state->depthFailOpFront, state->depthPassOpFront);
    }
    // This form of the call sets the write mask for front and back faces alike.
    gGL->StencilMask(desc.writeMask);
    gl.stencilRef = stencilRef;
}

void GfxDevice::SetRasterState(const DeviceRasterState* state)
{
    DeviceStateGL& gl = *m_State;
    if (state == gl.currRasterState)
        return;
    gl.currRasterState = state;
    if (state == nullptr)
        return;

    const int cull = state->sourceState.cullMode;
    if (cull != gl.culling)
    {
        // The cached mode is -1 when unknown, which equals no valid mode, so the first block after
        // a reset always sends its culling.
        if (cull == kCullOff)
            gGL->Disable(GL_CULL_FACE);
        else
        {
            gGL->CullFace(cull == kCullFront ? GL_FRONT : GL_BACK);
            if (!IsKnownOn(gl.culling))
                gGL->Enable(GL_CULL_FACE);
        }
        gl.culling = cull;
    }

    // Factor and units are compared as a pair because one GL call sets both, and the offset counts
    // as on when either is non-zero.
    const float factor = state->slopeScaledDepthBias;
    const float units = state->depthBias;
    if (factor == gl.offsetFactor && units == gl.offsetUnits)
        return;
    gGL->PolygonOffset(factor, units);
    const bool on = factor != 0.0f || units != 0.0f;
    // The reset value -1000 leaves GL's enable unknown.
    const bool known = gl.offsetFactor != -1000.0f;
    // From (0, 0) to (-1, -1) the enable is sent, from (-1, -1) to (-2, -2) only the new offset,
    // and back to (0, 0) the disable. For the reset value this reads as on, which is why the
    // unknown case is tested as well: without it the first block with an offset would seem already
    // enabled.
    const bool wasOn = gl.offsetFactor != 0.0f || gl.offsetUnits != 0.0f;
    if (!known || on != wasOn)
    {
        if (on)
            gGL->Enable(GL_POLYGON_OFFSET_FILL);
        else
            gGL->Disable(GL_POLYGON_OFFSET_FILL);
    }
    gl.offsetFactor = factor;
    gl.offsetUnits = units;
}

// GL's colour and depth masks also limit glClear, so each buffer to be cleared first gets its
// writes turned on. The current block is then dropped, as its mask is no longer the one in GL.
void GfxDevice::Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    DeviceStateGL& gl = *m_State;
    GLbitfield bits = 0;
    if ((clearFlags & kClearColor) != 0 && IsColorWriteAllowedGL())
    {
        if (gl.colorWriteMask != kColorWriteAll)
        {
            gGL->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.colorWriteMask = kColorWriteAll;
            // The next blend block puts its own mask back.
            gl.currBlendState = nullptr;
        }
        gGL->ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((clearFlags & kClearDepth) != 0)
    {
        if (gl.depthWrite != 1)
        {
            gGL->DepthMask(GL_TRUE);
            gl.depthWrite = 1;
            // Without this, setting the same depth block again would return early and leave depth
            // writes on for a block that turns them off.
            gl.currDepthState = nullptr;
        }
        gGL->ClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((clearFlags & kClearStencil) != 0)
    {
        gGL->ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gGL->Clear(bits);
}

void GfxDevice::EndFrame()
{
    CheckGLError("Drawing", __FILE__, __LINE__);
}

// The caches are forgotten first and GL is set afterwards, so what the last lines record about fog
// is true of the current context. Fog colour, start and end stay at their unknown values.
void GfxDevice::InvalidateState()
{
    m_Fog = FogState();
    ResetGLStateDefaults(*m_State);
    // The programs these belonged to are no longer bound.
    m_ParameterBindings.count = 0;
    m_VertexBuiltins = &kEmptyBuiltinParameters;
    m_FragmentBuiltins = &kEmptyBuiltinParameters;
    // A cleared stamp matches no earlier owner, so whoever set up the unit or light has to apply
    // it again.
    for (OwnerStamp& stamp : m_TextureOwnerStamps)
        stamp = OwnerStamp();
    for (OwnerStamp& stamp : m_LightOwnerStamps)
        stamp = OwnerStamp();
    gGL->Fogf(GL_FOG_DENSITY, 0.0f);
    gGL->Disable(GL_FOG);
    m_Fog.mode = 0;
    m_Fog.density = 0.0f;
}

// Copies the cached values one by one instead of assigning a whole new record, because the maps of
// state blocks must survive: callers still hold pointers into them. The projection and backface
// flip flags are kept too, and their winding is sent again near the end.
void ResetGLStateDefaults(DeviceStateGL& state)
{
    // Another context's GL may be current now, whatever the cache held.
    MarkPassStateChangedGL();
    const DeviceStateGL reset;
    state.depthFunc = reset.depthFunc;
    state.depthWrite = reset.depthWrite;
    state.blending = reset.blending;
    state.srcBlend = reset.srcBlend;
    state.destBlend = reset.destBlend;
    state.srcBlendAlpha = reset.srcBlendAlpha;
    state.destBlendAlpha = reset.destBlendAlpha;
    state.alphaFunc = reset.alphaFunc;
    state.alphaValue = reset.alphaValue;
    state.culling = reset.culling;
    state.normalization = reset.normalization;
    state.scissor = reset.scissor;
    state.lighting = reset.lighting;
    state.matDiffuse = reset.matDiffuse;
    state.matAmbient = reset.matAmbient;
    state.matSpecular = reset.matSpecular;
    state.matEmissive = reset.matEmissive;
    state.ambient = reset.ambient;
    state.color = reset.color;
    state.matShininess = reset.matShininess;
    state.colorMaterial = reset.colorMaterial;
    state.offsetFactor = reset.offsetFactor;
    state.offsetUnits = reset.offsetUnits;
    std::copy(std::begin(reset.activeGpuProgramKind), std::end(reset.activeGpuProgramKind),
              state.activeGpuProgramKind);
    std::copy(std::begin(reset.activeGpuProgramName), std::end(reset.activeGpuProgramName),
              state.activeGpuProgramName);
    state.separateSpecular = reset.separateSpecular;
    state.colorWriteMask = reset.colorWriteMask;
    std::copy(std::begin(reset.textures), std::end(reset.textures), state.textures);
    std::copy(std::begin(reset.lights), std::end(reset.lights), state.lights);
    // The blocks last applied went to another context's GL: forgetting them
    // makes the next application of each reach this one.
    state.currBlendState = nullptr;
    state.currDepthState = nullptr;
    state.currStencilState = nullptr;
    state.stencilRef = reset.stencilRef;
    state.currRasterState = nullptr;
    InvalidateVertexArrayStatesGL();

    UnbindGpuProgramsGL();
    InvalidateArbEnvParamCache();
    InvalidateBoundProgramValues(1);
    InvalidateBoundProgramValues(2);

    gGL->Hint(GL_FOG_HINT, GL_NICEST);
    gGL->LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    // Relies on the matrix mode being GL_MODELVIEW. It must come before the eye planes below,
    // because GL transforms an eye plane by the inverse of the modelview matrix current when the
    // plane is given.
    gGL->LoadIdentity();
    state.viewMatrix = Matrix4x4f::identity;
    state.worldMatrix = Matrix4x4f::identity;

    // With an identity modelview this plane makes eye-linear generation yield the eye-space z as
    // the R coordinate.
    const GLfloat rEyePlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Limited both by what GL offers and by the number of units the device supports.
    const int unitCount = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnits);
    for (int unit = 0; unit < unitCount; ++unit)
    {
        if (unitCount > 1)
            gGL->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        gGL->TexGenfv(GL_R, GL_EYE_PLANE, rEyePlane);
    }

    ApplyFrontFaceGL(state);
    UnbindVertexBuffersARB();
    state.immediatePrimitive = 0;
    state.immediateVertexCount = 0;
}

// Each of the three flags reverses the winding, so only whether their number is odd matters. With
// none set, sameFlip is true and differs from invertProjection, giving GL_CW; with one set the
// result is GL_CCW, with two GL_CW again, and with all three GL_CCW. Nothing is cached here, so it
// must be called after a change to any of them.
void ApplyFrontFaceGL(const DeviceStateGL& state)
{
    const bool sameFlip = state.normalsBackfaceFlip == state.userBackfaceFlip;
    gGL->FrontFace(state.invertProjection == sameFlip ? GL_CCW : GL_CW);
}
