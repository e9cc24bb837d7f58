#pragma once
// The one graphics device through which the engine draws: plain member
// functions over one record of cached GL state. Render state goes through
// immutable state blocks, made once per distinct description and applied with
// redundancy filtering. Main thread only, with the device's context current.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RenderTextureFormat.h"
#include "Runtime/GfxDevice/ScreenPixelReader.h"
#include "Runtime/GfxDevice/TextureCombinerStages.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/DeviceStateGL.h"

#include <memory>

struct ColorRGBAf;
class VBO;
class DynamicVBO;
class GpuProgram;
class GpuProgramGL;

// A render texture's colour or depth surface, owned by the render texture
// through the pointer the device hands out.
struct RenderSurfaceGL
{
    // 0 when the storage is a renderbuffer or there is none.
    int textureID = 0;
    int width = 0;
    int height = 0;
    bool powerOfTwo = false;
    bool colorSurface = false;
    GLuint renderbuffer = 0;
    // Colour surfaces: RenderTextureFormat; depth surfaces: 0 none,
    // 1 16-bit, 2 24-bit with stencil.
    int format = 0;
    bool cubeMap = false;
    bool mipMaps = false;
    // What the surface added to the render-texture memory.
    int bytes = 0;
};

// The pixels a read-back writes into: rows of rowBytes, row 0 at the bottom.
struct ReadbackDestination
{
    int format = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::uint8_t* pixels = nullptr;
};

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
    // Reports the GL errors of the frame's drawing: once a frame, as asking
    // GL at every draw would stall it.
    void EndFrame();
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
        PassStateGL<int> mode = -1;
        PassStateGL<ColorValueGL> color = kUnknownColorGL;
        PassStateGL<float> start = -1.0f;
        PassStateGL<float> end = -1.0f;
        PassStateGL<float> density = -1.0f;
    };
    // 0 off, 1 linear, 2 exp, 3 exp2.
    int GetFogMode() const { return m_Fog.mode; }
    FogState& GetFogState() { return m_Fog; }

    // Texture units. A unit or dimension outside the device's range is
    // reported and nothing is bound. Without keepOwnerStamp the unit's owner
    // stamp is cleared.
    void SetTexture(int unit, int textureID, int dimension, bool keepOwnerStamp = false);
    void DisableTextureUnit(int unit);
    // Binds on unit 0 and sets the sampling: TextureFilterMode, TextureWrapMode.
    void SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                          bool hasMipMaps);
    // On the active unit; the unit's cache is the one given.
    void SetTextureBias(int unit, float bias);
    // The texture matrix and coordinate generation (TexGenMode) of the active
    // unit; the identity flag is not needed by this device.
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& matrix);
    void ActivateTextureUnit(int unit);

    // Null when this GL cannot run the stages: too many, a word it has no
    // combiner for, or a texture the stages call unusable. The stages must
    // outlive the record.
    TextureCombinersGL* CreateTextureCombiners(int stageCount, const TextureCombinerStages& stages,
                                               const ShaderLang::PropertySheet* properties);
    void DeleteTextureCombiners(TextureCombinersGL*& combiners);
    // Binds each stage's texture on its unit with its constant colour and
    // combiners, and disables the units after the last stage.
    void SetTextureCombiners(const TextureCombinersGL* combiners,
                             const ShaderLang::PropertySheet* properties);

    // Transforms. The modelview matrix is view x world; GL's matrix mode is
    // GL_MODELVIEW outside these calls.
    void SetViewMatrix(const Matrix4x4f& matrix);
    void SetWorldMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetViewMatrix() const { return m_State->viewMatrix; }
    const Matrix4x4f& GetWorldMatrix() const { return m_State->worldMatrix; }
    // Flipped vertically while the invert flag is set (rendering into a
    // render texture).
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    // GL's projection as loaded, flip included; the next call overwrites it.
    const Matrix4x4f& GetProjectionMatrix();
    const Matrix4x4f& GetDeviceProjectionMatrix();
    void ReadModelViewMatrix(Matrix4x4f& out) const;
    void SetInvertProjectionMatrix(bool invert);
    bool GetInvertProjectionMatrix() const { return m_State->invertProjection; }
    // Mode 0 none, 1 normalize, 2 rescale.
    void SetNormalizationBackface(int mode, bool backface);
    void SetUserBackfaceMode(bool enable);
    void SetViewport(int x, int y, int width, int height);
    void GetViewport(int out[4]) const;
    void SetScissorRect(int x, int y, int width, int height);
    void GetScissorRect(int out[4]) const;
    void SetScissorEnabled(bool enabled);
    bool IsScissorEnabled() const { return m_State->scissor == 1; }

    // Fixed-function lighting. Light indices outside 0..7 are reported.
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial);
    // Shininess 0..1; only front faces get the material.
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                     const ColorRGBAf& emission, float shininess);
    void SetAmbient(const ColorRGBAf& ambient);
    void SetColor(const ColorRGBAf& color);
    void EnableLight(int light);
    // The position goes through the modelview matrix current at the call.
    void SetLight(int light, const GfxVertexLight& data);
    // Every light from the first one on.
    void DisableLights(int firstLight);

    void EnableFog(const GfxFogParams& fog);
    void DisableFog();

    // Immediate mode: one batch of GfxPrimitiveType between begin and end.
    void ImmediateBegin(int primitiveType);
    void ImmediateVertex(float x, float y, float z);
    void ImmediateNormal(float x, float y, float z);
    void ImmediateColor(float r, float g, float b, float a);
    // Every unit without coordinate generation.
    void ImmediateTexCoordAll(float x, float y, float z);
    void ImmediateTexCoord(int unit, float x, float y, float z);
    void ImmediateEnd();

    // Render textures: surfaces on GL textures (or renderbuffers) drawn
    // through the one framebuffer object. Null when this GL cannot make the
    // surface; its bytes count in the render-texture memory until destroyed.
    RenderSurfaceGL* CreateRenderColorSurface(int textureID, int width, int height, int format,
                                              bool powerOfTwo, bool cubeMap, bool mipMaps);
    // Texture ID 0 makes a renderbuffer; RenderDepthFormat.
    RenderSurfaceGL* CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat,
                                              bool powerOfTwo);
    // Nulls the pointer; destroying the active target switches to the window.
    void DestroyRenderSurface(RenderSurfaceGL*& surface);
    // Both null: the window. The face picks a cube map's face (0..5).
    void SetRenderTargets(RenderSurfaceGL* color, RenderSurfaceGL* depth, int cubeFace);
    RenderSurfaceGL* GetActiveRenderColorSurface() const { return m_ActiveColorSurface; }
    RenderSurfaceGL* GetActiveRenderDepthSurface() const { return m_ActiveDepthSurface; }
    // Reads a rectangle of the active target to the destination position of
    // an Alpha8, RGB24 or ARGB32 image, clipped to the image and to an active
    // render surface. False for other formats and negative destinations.
    bool ReadbackImage(const ReadbackDestination& image, int x, int y, int width, int height,
                       int destinationX, int destinationY);
    // Copies a rectangle of the active target into level 0 of the surface's
    // texture at (0, 0).
    void GrabIntoRenderTexture(RenderSurfaceGL* color, int x, int y, int width, int height);

    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    DeviceStateGL& GetStateGL() { return *m_State; }
    const DeviceStateGL& GetStateGL() const { return *m_State; }

    OwnerStamp& GetTextureOwnerStamp(int unit) { return m_TextureOwnerStamps[unit]; }
    OwnerStamp& GetLightOwnerStamp(int light) { return m_LightOwnerStamps[light]; }

    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    // Kept in -1 (the driver's choice) to 10.
    void SetMaxBufferedFrames(int count) { m_MaxBufferedFrames = count < -1 ? -1 : count > 10 ? 10 : count; }

private:
    // Binds on unit 0 for an upload, with tightly packed rows.
    void BindTextureForUpload(GLenum target, int textureID);
    // False when the target was already active.
    bool SetRenderTargetsGL(RenderSurfaceGL* color, RenderSurfaceGL* depth, int cubeFace);
    void EnsureFramebuffer();
    void ApplyTextureCombinerStageGL(TextureUnitStateGL& unit, std::uint32_t color, std::uint32_t alpha);
    bool CheckTextureUnit(int unit) const;
    bool CheckLight(int light) const;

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
    Matrix4x4f m_ProjectionReadback = Matrix4x4f::identity;
    RenderSurfaceGL* m_ActiveColorSurface = nullptr;
    RenderSurfaceGL* m_ActiveDepthSurface = nullptr;
    int m_ActiveCubeFace = -1;
    bool m_ImmediateOpen = false;
};

// glActiveTextureARB for the unit when the GL has more than one.
void ActivateTextureUnitGL(int unit);

// Binds the program's variant for the fog mode, or no program, on stage 1
// or 2, counting the bind in the statistics; a change of kind on stage 1
// clears the texture owner stamps.
void BindGpuProgramStageGL(DeviceStateGL& state, GfxDeviceStats& stats, GfxDevice::OwnerStamp* textureStamps,
                           int fogMode, int stage, GpuProgramGL* program);
// One vector of a program of the kind (0 ARB vertex, 1 ARB fragment, 2 GLSL);
// GLSL takes the component count, ARB always four.
void SetProgramParameterGL(int kind, int index, int components, const float value[4]);
void SetProgramMatrixParameterGL(int kind, int index, const Matrix4x4f& matrix);
// A vector uniform (1 to 4 components; others send nothing) of the bound GLSL
// program, skipped when the program already has the value; a matrix one.
void SetGlslUniformCached(int location, int components, const float value[4]);
void SetGlslMatrixUniform(int location, const Matrix4x4f& matrix);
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
