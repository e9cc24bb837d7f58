#pragma once
// The device's record of GL state: every setter compares with the value
// cached here and calls GL only on a difference. The reset values are chosen
// so that no real value equals them, and the first real one reaches GL.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/Math/Matrix4x4.h"

#include <array>
#include <atomic>
#include <map>

// Raised whenever what applying a pass sets may have changed (fog, programs
// and their values, lighting, material, colour, the three blocks, the colour
// writes allowed), so that a pass applied again with nothing changed can skip
// its work.
inline std::uint64_t g_PassStateStampGL = 1;
inline void MarkPassStateChangedGL()
{
    ++g_PassStateStampGL;
}

// A cached value of that state: every change of it raises the stamp, so that
// no setter can change it and leave a repeated pass skipped.
template <typename T> class PassStateGL
{
public:
    PassStateGL(const T& value) : m_Value(value) {}
    PassStateGL(const PassStateGL&) = default;
    PassStateGL& operator=(const PassStateGL& other) { return *this = other.m_Value; }
    PassStateGL& operator=(const T& value)
    {
        // A NaN never equals the cached value: it counts as a change.
        if (!(value == m_Value))
        {
            MarkPassStateChangedGL();
            m_Value = value;
        }
        return *this;
    }
    operator const T&() const { return m_Value; }
    const T& Get() const { return m_Value; }

private:
    T m_Value;
};

// Four floats as GL takes them; -1 each while unknown.
using ColorValueGL = std::array<float, 4>;
constexpr ColorValueGL kUnknownColorGL = {-1.0f, -1.0f, -1.0f, -1.0f};

// The state blocks: one per distinct description, owned by the device's maps
// for its whole life, compared by pointer.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
    std::uint8_t renderTargetWriteMask = kColorWriteAll;
    GLenum alphaFunc = GL_NEVER;
    // The four factors as GL takes them, looked up once.
    GLenum srcBlend = GL_ONE;
    GLenum dstBlend = GL_ZERO;
    GLenum srcBlendAlpha = GL_ONE;
    GLenum dstBlendAlpha = GL_ZERO;
};

struct DeviceDepthState
{
    DepthStateDesc sourceState;
    GLenum depthFunc = GL_NEVER;
};

struct DeviceStencilState
{
    StencilStateDesc sourceState;
    GLenum stencilFuncFront = GL_ALWAYS;
    GLenum stencilFailOpFront = GL_KEEP;
    GLenum depthFailOpFront = GL_KEEP;
    GLenum depthPassOpFront = GL_KEEP;
    GLenum stencilFuncBack = GL_ALWAYS;
    GLenum stencilFailOpBack = GL_KEEP;
    GLenum depthFailOpBack = GL_KEEP;
    GLenum depthPassOpBack = GL_KEEP;
};

struct DeviceRasterState
{
    RasterStateDesc sourceState;
    // What glPolygonOffset gets as units and factor.
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;
};

enum
{
    kMaxSupportedTextureUnits = 16,
    kMaxSupportedLights = 8,
};

struct TextureUnitStateGL
{
    int texID = -1;
    // -1 unknown, 0 no texture dimension enabled.
    int texDim = -1;
    std::uint32_t combColor = 0xFFFFFFFF;
    std::uint32_t combAlpha = 0xFFFFFFFF;
    float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int texGen = -1;
    float bias = 1000000.0f;
};

struct LightStateGL
{
    int enabled = -1;
    float attenQuad = -1.0f;
    float spotAngle = -1000.0f;
};

struct DeviceStateGL
{
    GLuint framebuffer = 0;
    // The one value raised from any thread (texture IDs).
    std::atomic<int> textureIDGenerator = 0;

    PassStateGL<int> depthFunc = -1;
    PassStateGL<int> depthWrite = -1;
    PassStateGL<int> blending = -1;
    PassStateGL<GLenum> srcBlend = GLenum(-1);
    PassStateGL<GLenum> destBlend = GLenum(-1);
    PassStateGL<GLenum> srcBlendAlpha = GLenum(-1);
    PassStateGL<GLenum> destBlendAlpha = GLenum(-1);
    PassStateGL<int> alphaFunc = -1;
    PassStateGL<float> alphaValue = -1.0f;
    PassStateGL<int> culling = -1;
    bool normalsBackfaceFlip = false;
    bool userBackfaceFlip = false;
    bool invertProjection = false;
    // 0 none, 1 normalize, 2 rescale.
    int normalization = -1;
    int scissor = -1;
    PassStateGL<int> lighting = -1;
    PassStateGL<ColorValueGL> matDiffuse = kUnknownColorGL;
    PassStateGL<ColorValueGL> matAmbient = kUnknownColorGL;
    PassStateGL<ColorValueGL> matSpecular = kUnknownColorGL;
    PassStateGL<ColorValueGL> matEmissive = kUnknownColorGL;
    // The light model's, which no pass sets.
    ColorValueGL ambient = kUnknownColorGL;
    // The current vertex colour (glColor).
    PassStateGL<ColorValueGL> color = kUnknownColorGL;
    PassStateGL<float> matShininess = -1.0f;
    // 0 none, 1 emission, 2 ambient and diffuse.
    PassStateGL<int> colorMaterial = -1;
    PassStateGL<float> offsetFactor = -1000.0f;
    PassStateGL<float> offsetUnits = -1000.0f;
    // Per stage 0, 1 (vertex), 2 (fragment): -1 none, 0 ARB vertex program,
    // 1 ARB fragment program, 2 GLSL program.
    PassStateGL<int> activeGpuProgramKind[3] = {-1, -1, -1};
    PassStateGL<int> activeGpuProgramName[3] = {-1, -1, -1};
    PassStateGL<int> separateSpecular = -1;
    // Bit 3 red, 2 green, 1 blue, 0 alpha.
    PassStateGL<int> colorWriteMask = -1;
    TextureUnitStateGL textures[kMaxSupportedTextureUnits];
    LightStateGL lights[kMaxSupportedLights];
    int viewport[4] = {};
    int scissorRect[4] = {};
    int immediatePrimitive = 0;
    int immediateVertexCount = 0;

    std::map<BlendStateDesc, DeviceBlendState> blendStates;
    std::map<DepthStateDesc, DeviceDepthState> depthStates;
    std::map<StencilStateDesc, DeviceStencilState> stencilStates;
    std::map<RasterStateDesc, DeviceRasterState> rasterStates;
    PassStateGL<const DeviceBlendState*> currBlendState = nullptr;
    PassStateGL<const DeviceDepthState*> currDepthState = nullptr;
    const DeviceStencilState* currStencilState = nullptr;
    int stencilRef = -1;
    PassStateGL<const DeviceRasterState*> currRasterState = nullptr;

    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
};

// Puts every cached value back to its reset value and GL to the device's
// defaults; the blocks themselves are kept.
void ResetGLStateDefaults(DeviceStateGL& state);
// The front-face winding that the three flip flags give.
void ApplyFrontFaceGL(const DeviceStateGL& state);

// False while the active colour target is a depth-only render texture: blend
// blocks then write no colour and clears leave colour alone. The render-target
// code sets it when it switches targets; a change makes the next blend block
// apply its mask again.
bool IsColorWriteAllowedGL();
void SetColorWriteAllowedGL(bool allowed);
