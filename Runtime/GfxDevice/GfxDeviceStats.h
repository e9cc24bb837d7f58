#pragma once
// The device's frame statistics. Counters move only while gathering is on;
// the per-frame part is zeroed at the end of every frame, the screen figures
// and the gathering time persist.

#include "Runtime/Utilities/Timing.h"

class GfxDeviceStats
{
public:
    // Slots of the change counters; slot 0 is not raised by this device.
    enum StateChange
    {
        kVertexProgramBinds = 1,
        kFragmentProgramBinds,
        kTextureBinds,
        kLightEnables,
        kRenderTargetSwitches,
        kVertexBufferUploads,
        kVertexBufferBytes,
        kIndexBufferUploads,
        kIndexBufferBytes,
        kStateChangeCount = 10
    };

    GfxDeviceStats();

    // A change that reached GL, or one that changed nothing.
    void AddStateChange(StateChange slot, int amount = 1);
    void AddRedundantStateChange(StateChange slot);
    void AddDrawCall(int primitives, int vertices, AbsoluteTime duration);
    // One immediate-mode batch of the primitive type (GfxPrimitiveType).
    void AddImmediateDrawCall(int primitiveType, int vertexCount);
    // One draw that stood for several objects.
    void AddBatch(int objects, int primitives, int vertices, AbsoluteTime duration);
    void AddClearTime(AbsoluteTime duration);

    void ResetFrame();
    // Screen bytes: width x height x ((colour + depth) x max(samples, 1) + front).
    void SetScreenParams(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples);
    void ResetScreenParams();
    // Live render surfaces' memory; kept whether gathering or not.
    void ChangeRenderTextureBytes(int delta) { m_RenderTextureBytes += delta; }

    void SetStatsEnabled(bool on);
    bool IsStatsEnabled() const { return m_StatsEnabled; }

    int GetStateChanges(StateChange slot) const { return m_StateChanges[slot]; }
    int GetRedundantStateChanges(StateChange slot) const { return m_RedundantStateChanges[slot]; }
    int GetDrawCalls() const { return m_DrawCalls; }
    int GetTriangles() const { return m_Triangles; }
    int GetPrimitives() const { return m_Primitives; }
    int GetVertices() const { return m_Vertices; }
    AbsoluteTime GetDrawTime() const { return m_DrawTime; }
    int GetBatches() const { return m_Batches; }
    int GetBatchedObjects() const { return m_BatchedObjects; }
    int GetBatchedTriangles() const { return m_BatchedTriangles; }
    int GetBatchedVertices() const { return m_BatchedVertices; }
    AbsoluteTime GetBatchTime() const { return m_BatchTime; }
    AbsoluteTime GetClearTime() const { return m_ClearTime; }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetScreenSamples() const { return m_ScreenSamples; }
    int GetScreenBytes() const { return m_ScreenBytes; }
    int GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    // Seconds gathered, up to the last switch off.
    float GetGatheringTime() const { return m_GatheringTime; }

private:
    int m_StateChanges[kStateChangeCount];
    int m_RedundantStateChanges[kStateChangeCount];
    int m_DrawCalls;
    int m_Triangles;
    int m_Primitives;
    int m_Vertices;
    AbsoluteTime m_DrawTime;
    int m_Batches;
    int m_BatchedObjects;
    int m_BatchedTriangles;
    int m_BatchedVertices;
    AbsoluteTime m_BatchTime;
    AbsoluteTime m_ClearTime;
    int m_ScreenWidth;
    int m_ScreenHeight;
    int m_ScreenSamples;
    int m_ScreenBytes;
    int m_RenderTextureBytes;
    double m_GatheringStart = 0.0;
    float m_GatheringTime = 0.0f;
    bool m_StatsEnabled = false;
};
