#pragma once
// The one graphics device through which the engine draws: plain member
// functions over one record of cached GL state. Render state goes through
// immutable state blocks, made once per distinct description and applied with
// redundancy filtering. Main thread only, with the device's context current.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ScreenPixelReader.h"
#include "Runtime/GfxDevice/opengl/DeviceStateGL.h"

#include <memory>

struct ColorRGBAf;

class GfxDevice : public ScreenPixelReader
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
    std::unique_ptr<DeviceStateGL> m_State;
    // The fog values GL has (-1 unknown).
    struct FogCache
    {
        int mode = -1;
        float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        float start = -1.0f;
        float end = -1.0f;
        float density = -1.0f;
    } m_Fog;
    OwnerStamp m_TextureOwnerStamps[kTextureOwnerStampCount];
    OwnerStamp m_LightOwnerStamps[kMaxSupportedLights];
    GfxDeviceStats m_Stats;
    bool m_UsesOpenGLTextureCoords = true;
    bool m_UsesHalfTexelOffset = false;
    int m_MaxBufferedFrames = -1;
};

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
