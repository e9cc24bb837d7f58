#pragma once
// The graphics device as the start-up and the frame loop see it, without a
// GL context: frames begin and end and nothing is drawn. It stands in until
// the GL device exists and keeps its names, so that the frame loop does not
// change when the real device takes its place.

class GfxDeviceStats
{
public:
    void ResetFrame() { m_DrawCalls = 0; }
    int GetDrawCalls() const { return m_DrawCalls; }

    // Sizes are bytes per pixel.
    void SetScreenParams(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples)
    {
        m_ScreenWidth = width;
        m_ScreenHeight = height;
        m_ScreenSamples = samples;
        m_ScreenBytes =
            width * height * ((colorBytes + depthBytes) * (samples > 1 ? samples : 1) + frontBytes);
    }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetScreenSamples() const { return m_ScreenSamples; }
    int GetScreenBytes() const { return m_ScreenBytes; }

private:
    int m_DrawCalls = 0;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
    int m_ScreenSamples = 0;
    int m_ScreenBytes = 0;
};

class GfxDevice
{
public:
    void BeginFrame() { m_InsideFrame = true; }
    void EndFrame() { m_InsideFrame = false; }
    void PresentFrame() {}
    bool IsInsideFrame() const { return m_InsideFrame; }
    // Nothing stops a frame of the null device from being rendered.
    bool CanRenderFrame() const { return true; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }

private:
    bool m_InsideFrame = false;
    GfxDeviceStats m_Stats;
};

// False when no device can be made; the null device always can.
bool InitializeGfxDevice();
void DestroyGfxDevice();
// Null until InitializeGfxDevice.
GfxDevice* GetGfxDevicePtr();
