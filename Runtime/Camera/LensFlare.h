#pragma once
// The lens-flare component, which keeps one entry of the flare manager at
// its game object while enabled, and the flare layer, which gives its
// camera flares: fade values of its own and the drawing after the scene.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"

class Flare;

class LensFlare : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, 123)
    MIVRA_DECLARE_SERIALIZE()

    LensFlare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LensFlare() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void OnTransformChanged();

    // Null clears it; the entry follows at once.
    void SetFlare(Flare* flare);
    // Null when unset or not loadable.
    Flare* GetFlare() const;
    void SetBrightness(float brightness);
    float GetBrightness() const { return m_Brightness; }
    // The entry takes the colour at its next update.
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    // 0 while the component has no entry.
    int GetHandle() const { return m_Handle; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void UpdateFlare();

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    BitField m_IgnoreLayers{6};
    int m_Handle = 0;
    bool m_Directional = false;
};

class FlareLayer : public RenderLayer
{
    MIVRA_DECLARE_OBJECT_CLASS(FlareLayer, RenderLayer, 124)
    MIVRA_DECLARE_SERIALIZE()

    FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~FlareLayer() override;

    void PrepareForCamera(Camera&) override {}
    void RenderForCamera(Camera& camera) override;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
