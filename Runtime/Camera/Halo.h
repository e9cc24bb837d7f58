#pragma once
// The halo component, which keeps one entry of the scene's halo manager at
// its game object while enabled, and the halo layer, a render layer that
// draws nothing: halos show in every camera whose culling mask holds them.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Math/Color.h"

class Halo : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Halo, Behaviour, 122)
    MIVRA_DECLARE_SERIALIZE()

    Halo(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Halo() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    // Also what a move of the game object runs.
    void UpdateHalo();

    const ColorRGBA32& GetColor() const { return m_Color; }
    float GetSize() const { return m_Size; }
    // 0 while the component has no entry.
    int GetHandle() const { return m_Handle; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int m_Handle = 0;
};

class HaloLayer : public RenderLayer
{
    MIVRA_DECLARE_OBJECT_CLASS(HaloLayer, RenderLayer, 125)
    MIVRA_DECLARE_SERIALIZE()

    HaloLayer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HaloLayer() override;

    void PrepareForCamera(Camera&) override {}
    void RenderForCamera(Camera&) override {}
};
