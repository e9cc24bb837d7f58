#pragma once
// The one graphics device through which the engine draws: plain member
// functions over one record of cached GL state. Render state goes through
// immutable state blocks, made once per distinct description and applied with
// redundancy filtering. Main thread only, with the device's context current.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ScreenPixelReader.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/DeviceStateGL.h"

#include <memory>

struct ColorRGBAf;
class VBO;
class DynamicVBO;
class GpuProgram;
class GpuProgramGL;

class GfxDevice : public ScreenPixelReader, public VertexBufferSource
{
public:
    // Who last set up a texture unit or a light: the owner re-applies when
    // the device has cleared its entry.
    struct OwnerStamp
    {
        int owner = 0;
        int stamp = 0;
    };
    enum
    {
        kTextureOwnerStampCount = 20,
    };

    GfxDevice();
    ~GfxDevice() override;
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Equal descriptions give the same block. Out-of-range values are
    // reported and replaced by the description's defaults.
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc);
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc);
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& desc);
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc);

    // Blending, colour mask and alpha test.
    void SetBlendState(const DeviceBlendState* state, float alphaRef);
    void SetDepthState(const DeviceDepthState* state);
    void SetStencilState(const DeviceStencilState* state, int stencilRef);
    // Culling and polygon offset; null only forgets the current block.
    void SetRasterState(const DeviceRasterState* state);

    // Flags of ClearFlags.
    void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil);

    // Forgets every cached value and puts GL back to the device's defaults;
    // runs after every switch of the current context.
    void InvalidateState();

    // The frame calls; this device does nothing at either end of a frame.
    void BeginFrame() {}
    void EndFrame() {}
    bool CanRenderFrame() const { return true; }
    // Shows the main context's frame; a pbuffer has nothing to show.
    void PresentFrame();
    void FinishRendering();
    // From the current context's frame buffer (the back buffer before the
    // swap, the pbuffer in batch mode); false on a GL error.
    bool ReadScreenPixels(int x, int y, int width, int height, unsigned char* rgba) override;
    // Renderers call the first after an object's property block, a render
    // loop the second after each batch; nothing to do on this device.
    void OnPropertyBlockApplied() {}
    void OnBatchDrawn() {}

    // Texture names, from any thread: the first is 1.
    int CreateTextureID();
    // Data holds the levels one after the other, level 0 first. Levels are
    // skipped, or the image scaled, to fit the maximum size and the video
    // memory budget; usage 2 is RGBM lightmap data.
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode);
    void UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width, int height,
                                const std::uint8_t* data, int format);
    // Six faces in the order +X, -X, +Y, -Y, +Z, -Z, bytesPerFace apart.
    void UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                           int format, int mipCount);
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         int format, int mipCount);
    bool IsTexture(int textureID) const;
    // Also forgets it on every texture unit that has it bound.
    void DeleteTexture(int textureID);

    // GL's model-view is view times world. Setting the view resets the world
    // to the identity.
    void SetViewMatrix(const Matrix4x4f& matrix);
    void SetWorldMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetViewMatrix() const { return m_State->viewMatrix; }
    const Matrix4x4f& GetWorldMatrix() const { return m_State->worldMatrix; }

    // An ARBVBO with GL buffer objects, a NullVBO in client memory otherwise.
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    // The one scratch vertex stream, made on first use.
    DynamicVBO& GetDynamicVBO();

    // Binds a pass's programs (null: the fixed-function stage) for the current
    // fog mode and uploads their material values. ARB programs read the
    // parameters of the pass; a GLSL vertex program holds both stages and its
    // own parameters, and leaves the fragment stage alone.
    void SetShaders(GpuProgram* vertex, const GpuProgramParameters* vertexParams, GpuProgram* fragment,
                    const GpuProgramParameters* fragmentParams, const GpuProgramProperties& properties);
    // Stage 1 vertex, 2 fragment.
    bool IsShaderActive(int stage) const { return m_State->activeGpuProgramKind[stage] != -1; }
    // Uploads the built-in values the bound programs read; runs before every draw.
    void BeforeDrawCall();
    // Something bound a program behind the device's back on the stage.
    void ForgetBoundProgram(int stage);
    // The program is going: no stage may take a later program with one of its
    // GL names as already bound.
    void ForgetDeletedProgram(const GpuProgramGL& program);
    // The current value of every built-in vector, by built-in number; their
    // owners (lights, cameras, shadows) write them before drawing.
    float (&GetBuiltinVectors())[kBuiltinVectorCount][4] { return m_BuiltinVectors; }
    GpuProgramParameterBindings& GetParameterBindings() { return m_ParameterBindings; }
    // The fog values GL has (-1 unknown); GLSL fog variants read them too.
    struct FogState
    {
        int mode = -1;
        float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        float start = -1.0f;
        float end = -1.0f;
        float density = -1.0f;
    };
    // 0 off, 1 linear, 2 exp, 3 exp2.
    int GetFogMode() const { return m_Fog.mode; }
    FogState& GetFogState() { return m_Fog; }

    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    DeviceStateGL& GetStateGL() { return *m_State; }
    const DeviceStateGL& GetStateGL() const { return *m_State; }

    OwnerStamp& GetTextureOwnerStamp(int unit) { return m_TextureOwnerStamps[unit]; }
    OwnerStamp& GetLightOwnerStamp(int light) { return m_LightOwnerStamps[light]; }

    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }

private:
    // Binds on unit 0 for an upload, with tightly packed rows.
    void BindTextureForUpload(GLenum target, int textureID);

    std::unique_ptr<DeviceStateGL> m_State;
    FogState m_Fog;
    OwnerStamp m_TextureOwnerStamps[kTextureOwnerStampCount];
    OwnerStamp m_LightOwnerStamps[kMaxSupportedLights];
    GfxDeviceStats m_Stats;
    bool m_UsesOpenGLTextureCoords = true;
    bool m_UsesHalfTexelOffset = false;
    int m_MaxBufferedFrames = -1;
    std::unique_ptr<DynamicVBO> m_DynamicVBO;
    float m_BuiltinVectors[kBuiltinVectorCount][4] = {};
    GpuProgramParameterBindings m_ParameterBindings;
    // What the bound programs read per draw; never null.
    const BuiltinParameters* m_VertexBuiltins = &kEmptyBuiltinParameters;
    const BuiltinParameters* m_FragmentBuiltins = &kEmptyBuiltinParameters;
    // The last (scaled) world matrix inverted, and its inverse; both zero at
    // first, as inverting the zero matrix gives.
    Matrix4x4f m_InverseWorldSource = {};
    Matrix4x4f m_InverseWorld = {};
};

// Binds the program's variant for the fog mode, or no program, on stage 1
// or 2, counting the bind in the statistics; a change of kind on stage 1
// clears the texture owner stamps.
void BindGpuProgramStageGL(DeviceStateGL& state, GfxDeviceStats& stats, GfxDevice::OwnerStamp* textureStamps,
                           int fogMode, int stage, GpuProgramGL* program);
// One vector of a program of the kind (0 ARB vertex, 1 ARB fragment, 2 GLSL);
// GLSL takes the component count, ARB always four.
void SetProgramParameterGL(int kind, int index, int components, const float value[4]);
void SetProgramMatrixParameterGL(int kind, int index, const Matrix4x4f& matrix);
// Turns every program kind this GL has off.
void UnbindGpuProgramsGL();
// GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB; 0 for other kinds.
GLenum GetArbProgramTarget(int kind);

// The device's life: made at engine graphics start-up on the master context
// (an offscreen one when SetUseOffscreenMasterContext asked for it), deleted
// by the engine's clean-up before the contexts go.

// Gets the master context, makes it main and current, loads the entry points,
// probes the capabilities and makes a device; null without a master context.
GfxDevice* CreateGfxDeviceGL();
// Makes the global device; false when none can be made.
bool InitializeGfxDevice();
void DestroyGfxDevice();
bool IsGfxDeviceCreated();
// Null until InitializeGfxDevice.
GfxDevice* GetGfxDevicePtr();
GfxDevice& GetGfxDevice();
