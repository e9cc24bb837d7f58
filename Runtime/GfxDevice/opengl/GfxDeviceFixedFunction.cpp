// The fixed-function pipeline: lights and material, fog, and immediate-mode
// batches for lines, GUI quads and blits. Cached values reach GL only when
// they change.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Indexed by fog mode. Entry 0 only fills the place of disabled fog, which EnableFog turns away
// before it reads the table.
const GLenum kFogModeGL[kFogModeCount] = {GL_LINEAR, GL_LINEAR, GL_EXP, GL_EXP2};

// Copies the colour into the cache when it differs from the cached one;
// true when it did.
template <typename Cache> bool UpdateCachedColor(Cache& cached, const ColorRGBAf& color)
{
    const ColorValueGL value = {color.r, color.g, color.b, color.a};
    // The conversion lets one template serve cache fields read directly, such as the ambient
    // colour, and those read through Get().
    if (value == ColorValueGL(cached))
        return false;
    cached = value;
    return true;
}

// Marks GL's value as unknown, so that the next colour is sent even if it equals the one sent
// last.
void ForgetColor(PassStateGL<ColorValueGL>& cached)
{
    cached = kUnknownColorGL;
}

void SetMaterialColorGL(GLenum name, PassStateGL<ColorValueGL>& cached, const ColorRGBAf& color)
{
    if (UpdateCachedColor(cached, color))
        gGL->Materialfv(GL_FRONT, name, cached.Get().data());
}
} // namespace

// Keeps indices outside 0 to kMaxSupportedLights - 1 away from the light arrays and from the
// GL_LIGHT0 + light names. Callers return on false, so a bad index changes no state.
bool GfxDevice::CheckLight(int light) const
{
    if (light >= 0 && light < kMaxSupportedLights)
        return true;
    ErrorString(FormatString("Light index %d is out of range", light));
    return false;
}

void GfxDevice::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    DeviceStateGL& gl = *m_State;
    const int lighting = on ? 1 : 0;
    if (lighting != gl.lighting)
    {
        if (on)
            gGL->Enable(GL_LIGHTING);
        else
            gGL->Disable(GL_LIGHTING);
        gl.lighting = lighting;
    }
    const int specular = separateSpecular ? 1 : 0;
    if (gGraphicsCaps.hasSeparateSpecular && specular != gl.separateSpecular)
    {
        gGL->LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                         separateSpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
        // With lighting on, GL adds the separate specular colour by itself; GL_COLOR_SUM extends
        // the sum to drawing with lighting off.
        if (separateSpecular)
            gGL->Enable(GL_COLOR_SUM);
        else
            gGL->Disable(GL_COLOR_SUM);
        gl.separateSpecular = specular;
    }
    // A bad mode is reported and then handled as disabled, so GL and the cache still end up in
    // agreement.
    if (colorMaterial < kColorMatDisabled || colorMaterial >= kColorMatCount)
    {
        ErrorString(FormatString("Invalid colour material mode %d", colorMaterial));
        colorMaterial = kColorMatDisabled;
    }
    if (colorMaterial == gl.colorMaterial)
        return;
    if (colorMaterial != kColorMatDisabled)
    {
        // The tracked property is chosen before the enable. Enabling first would let GL copy the
        // current colour at once into whatever property was tracked before.
        gGL->ColorMaterial(GL_FRONT_AND_BACK,
                           colorMaterial == kColorMatEmission ? GL_EMISSION : GL_AMBIENT_AND_DIFFUSE);
        gGL->Enable(GL_COLOR_MATERIAL);
    }
    else
    {
        gGL->Disable(GL_COLOR_MATERIAL);
        // The vertex colours overwrote the material: send the next one whole.
        ForgetColor(gl.matAmbient);
        ForgetColor(gl.matDiffuse);
        ForgetColor(gl.matSpecular);
        ForgetColor(gl.matEmissive);
    }
    gl.colorMaterial = colorMaterial;
}

void GfxDevice::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                            const ColorRGBAf& emission, float shininess)
{
    DeviceStateGL& gl = *m_State;
    SetMaterialColorGL(GL_AMBIENT, gl.matAmbient, ambient);
    SetMaterialColorGL(GL_DIFFUSE, gl.matDiffuse, diffuse);
    SetMaterialColorGL(GL_SPECULAR, gl.matSpecular, specular);
    SetMaterialColorGL(GL_EMISSION, gl.matEmissive, emission);
    // The cache keeps the value as given, not the clamped one: 1.5 is sent as 128, and a following
    // 1.0 is sent as 128 again because it differs from 1.5.
    if (shininess != gl.matShininess)
    {
        gGL->Materialf(GL_FRONT, GL_SHININESS, std::clamp(shininess, 0.0f, 1.0f) * 128.0f);
        gl.matShininess = shininess;
    }
    // Colour material overrides these colours whatever the cache says, and
    // the material just sent replaced the tracked colour until the next one.
    if (gl.colorMaterial == kColorMatEmission)
        ForgetColor(gl.matEmissive);
    else if (gl.colorMaterial == kColorMatAmbientAndDiffuse)
    {
        ForgetColor(gl.matAmbient);
        ForgetColor(gl.matDiffuse);
    }
    if (gl.colorMaterial > kColorMatDisabled)
        ForgetColor(gl.color);
}

void GfxDevice::SetAmbient(const ColorRGBAf& ambient)
{
    if (UpdateCachedColor(m_State->ambient, ambient))
        gGL->LightModelfv(GL_LIGHT_MODEL_AMBIENT, m_State->ambient.data());
}

void GfxDevice::SetColor(const ColorRGBAf& color)
{
    // Drawing with a colour array leaves GL's current colour undefined, so after that the cached
    // colour no longer tells what GL holds.
    if (TakeColorArrayAppliedGL())
        ForgetColor(m_State->color);
    if (UpdateCachedColor(m_State->color, color))
        gGL->Color4fv(m_State->color.Get().data());
}

void GfxDevice::EnableLight(int light)
{
    if (!CheckLight(light))
        return;
    LightStateGL& state = m_State->lights[light];
    // Only a cached 1 counts as on here, and only a cached 0 as off in DisableLights. With any
    // other value the call goes through to GL.
    if (state.enabled == 1)
    {
        m_Stats.AddRedundantStateChange(GfxDeviceStats::kLightEnables);
        return;
    }
    gGL->Enable(GL_LIGHT0 + light);
    state.enabled = 1;
    // Switching a light on or off resets its stamp, so that the stamp of an earlier owner does not
    // outlast the switch.
    m_LightOwnerStamps[light] = OwnerStamp();
    m_Stats.AddStateChange(GfxDeviceStats::kLightEnables);
}

// Position and direction are sent on each call, because the same world position gives another eye
// position once the view changes. Attenuation and spot shape do not depend on the view and are
// cached. The light is not switched on here; that takes EnableLight.
void GfxDevice::SetLight(int light, const GfxVertexLight& data)
{
    if (!CheckLight(light))
        return;
    const GLenum name = GL_LIGHT0 + light;
    LightStateGL& state = m_State->lights[light];
    // GL keeps the position and direction in the eye space of the matrix
    // current now: that of the view alone, whatever object is being drawn.
    gGL->MatrixMode(GL_MODELVIEW);
    gGL->LoadMatrixf(m_State->viewMatrix.m_Data);
    // A fourth component of 0 marks a directional light, whose other three give the way the light
    // travels: one shining down, with y = -1, is sent with y = 1.
    if (data.position[3] == 0.0f)
    {
        // GL's directional position points towards the light.
        const GLfloat towards[4] = {-data.position[0], -data.position[1], -data.position[2], 0.0f};
        gGL->Lightfv(name, GL_POSITION, towards);
    }
    else
        gGL->Lightfv(name, GL_POSITION, data.position);
    // A spot angle of exactly -1 means no cone. The direction can then be left out, as GL ignores
    // it at the cutoff of 180 set below.
    if (data.spotAngle != -1.0f)
        gGL->Lightfv(name, GL_SPOT_DIRECTION, data.spotDirection);
    // Restores the product of view and world that SetWorldMatrix loads; without it the current
    // object would be drawn with the view alone.
    gGL->MultMatrixf(m_State->worldMatrix.m_Data);
    const GLfloat color[4] = {data.color.r, data.color.g, data.color.b, data.color.a};
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gGL->Lightfv(name, GL_DIFFUSE, color);
    gGL->Lightfv(name, GL_SPECULAR, color);
    // Ambient light comes from the light model through SetAmbient, so the single lights add none.
    gGL->Lightfv(name, GL_AMBIENT, black);
    // While the linear term has GL's default of 0, the factor is 1 / (1 + q * d * d): with q =
    // 0.25 at distance 2 it is 1 / 2.
    if (data.quadAtten != state.attenQuad)
    {
        gGL->Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        gGL->Lightf(name, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        state.attenQuad = data.quadAtten;
    }
    if (data.spotAngle != state.spotAngle)
    {
        if (data.spotAngle != -1.0f)
        {
            // The angle spans the full cone, while GL measures the cutoff from the axis: 60
            // degrees gives a cutoff of 30 and an exponent of 18 - 6 = 12. Angles must stay within
            // 0 to 180, where the cutoff runs from 0 to 90 and the exponent from 18 to 0, both in
            // GL's range.
            gGL->Lightf(name, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            gGL->Lightf(name, GL_SPOT_EXPONENT, 18.0f - 0.1f * data.spotAngle);
        }
        else
            gGL->Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        state.spotAngle = data.spotAngle;
    }
}

// Switches off the lights from firstLight upwards: with 8 lights, 3 turns off 3 to 7. A negative
// value starts at 0, and one past the last light does nothing.
void GfxDevice::DisableLights(int firstLight)
{
    const int count = std::min<int>(gGraphicsCaps.maxLights, kMaxSupportedLights);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int light = std::max(firstLight, 0); light < count; ++light)
    {
        LightStateGL& state = m_State->lights[light];
        if (state.enabled == 0)
        {
            m_Stats.AddRedundantStateChange(GfxDeviceStats::kLightEnables);
            continue;
        }
        // Disabling a light leaves its colour in GL state, where a vertex program can still read
        // it; black makes it add nothing there. SetLight sends the colour on each call, so no
        // cache has to know of this.
        gGL->Lightfv(GL_LIGHT0 + light, GL_DIFFUSE, black);
        gGL->Disable(GL_LIGHT0 + light);
        state.enabled = 0;
        m_LightOwnerStamps[light] = OwnerStamp();
        m_Stats.AddStateChange(GfxDeviceStats::kLightEnables);
    }
}

void GfxDevice::EnableFog(const GfxFogParams& fog)
{
    // Mode 0 is no fog: enabling GL fog for it would leave fog on that
    // DisableFog, seeing mode 0, never turns off.
    if (fog.mode <= kFogDisabled || fog.mode >= kFogModeCount)
    {
        if (fog.mode != kFogDisabled)
            ErrorString(FormatString("Invalid fog mode %d", fog.mode));
        DisableFog();
        return;
    }
    // This also covers switching fog on, because DisableFog leaves kFogDisabled in the cache,
    // which differs from each mode that gets here.
    if (fog.mode != m_Fog.mode)
    {
        gGL->Fogi(GL_FOG_MODE, kFogModeGL[fog.mode]);
        gGL->Enable(GL_FOG);
        m_Fog.mode = fog.mode;
    }
    const auto setFloat = [](GLenum name, PassStateGL<float>& cached, float value)
    {
        if (value == cached)
            return;
        gGL->Fogf(name, value);
        cached = value;
    };
    setFloat(GL_FOG_START, m_Fog.start, fog.start);
    setFloat(GL_FOG_END, m_Fog.end, fog.end);
    setFloat(GL_FOG_DENSITY, m_Fog.density, fog.density);
    if (UpdateCachedColor(m_Fog.color, fog.color))
        gGL->Fogfv(GL_FOG_COLOR, m_Fog.color.Get().data());
}

void GfxDevice::DisableFog()
{
    if (m_Fog.mode == kFogDisabled)
        return;
    // A program can read the density from GL state even with GL_FOG off. Density 0 gives
    // exponential fog a factor of exp(0) = 1, which is no fog. The cache takes the same 0, so the
    // next EnableFog sends its own density.
    gGL->Fogf(GL_FOG_DENSITY, 0.0f);
    gGL->Disable(GL_FOG);
    m_Fog.mode = kFogDisabled;
    m_Fog.density = 0.0f;
}

void GfxDevice::ImmediateBegin(int primitiveType)
{
    if (m_ImmediateOpen)
    {
        ErrorString("ImmediateBegin while a batch is open");
        return;
    }
    // No batch is open after this refusal, so the matching ImmediateEnd reports an error as well.
    if (primitiveType < 0 || primitiveType >= kPrimitiveTypeCount)
    {
        ErrorString(FormatString("Invalid immediate-mode primitive %d", primitiveType));
        return;
    }
    // All state has to be settled before Begin, since GL accepts little but vertex data until End.
    // Clearing the mask before applying it turns off arrays left on by an earlier draw, and
    // BeforeDrawCall uploads the program values.
    UnbindVertexBuffersARB();
    ClearVertexArrayMaskGL();
    ApplyVertexArrayStatesGL();
    BeforeDrawCall();
    m_State->immediateVertexCount = 0;
    m_State->immediatePrimitive = primitiveType;
    m_ImmediateOpen = true;
    gGL->Begin(GetPrimitiveModeGL(primitiveType));
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    gGL->Vertex3f(x, y, z);
    // ImmediateEnd passes this count to the statistics.
    ++m_State->immediateVertexCount;
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    gGL->Normal3f(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    gGL->Color4f(r, g, b, a);
    // The colour went past the cache. If the old entry stayed, a SetColor with that older colour
    // would be skipped while GL holds this one.
    ForgetColor(m_State->color);
}

// Like normals and colours, coordinates must be given before the ImmediateVertex they belong to,
// as GL attaches the current values when the vertex is issued.
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!gGraphicsCaps.hasMultitexture)
    {
        gGL->TexCoord3f(x, y, z);
        return;
    }
    const int count = std::clamp<int>(gGraphicsCaps.maxTexCoords, 1, kMaxSupportedTextureUnits);
    for (int unit = count - 1; unit >= 0; --unit)
    {
        // Generated coordinates ignore what is given here.
        if (m_State->textures[unit].texGen < 1)
            gGL->MultiTexCoord3fARB(GL_TEXTURE0_ARB + unit, x, y, z);
    }
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // Without multitexture this does nothing, even for unit 0; only ImmediateTexCoordAll falls
    // back to the plain call.
    if (gGraphicsCaps.hasMultitexture && CheckTextureUnit(unit))
        gGL->MultiTexCoord3fARB(GL_TEXTURE0_ARB + unit, x, y, z);
}

void GfxDevice::ImmediateEnd()
{
    if (!m_ImmediateOpen)
    {
        ErrorString("ImmediateEnd without ImmediateBegin");
        return;
    }
    gGL->End();
    m_ImmediateOpen = false;
    m_Stats.AddImmediateDrawCall(m_State->immediatePrimitive, m_State->immediateVertexCount);
}
