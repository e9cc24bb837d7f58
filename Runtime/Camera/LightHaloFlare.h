#pragma once
// What a light needs of the halo manager and of the flare manager: one entry
// per light, found by the handle the manager gave out. The managers install
// themselves; while none is installed a light keeps no halo or flare.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Object;

class LightHaloManager
{
public:
    virtual ~LightHaloManager() = default;
    // 0 when no entry can be made.
    virtual int AddHalo() = 0;
    virtual void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                            std::uint32_t layerMask) = 0;
    virtual void RemoveHalo(int handle) = 0;
};

class LightFlareManager
{
public:
    virtual ~LightFlareManager() = default;
    virtual int AddFlare() = 0;
    // The flare is a Flare asset.
    virtual void UpdateFlare(int handle, Object* flare, const Vector3f& position, bool directional,
                             float brightness, const ColorRGBAf& color, std::uint32_t layerBit,
                             std::uint32_t ignoreMask) = 0;
    virtual void RemoveFlare(int handle) = 0;
};

// Null uninstalls.
void SetLightHaloManager(LightHaloManager* manager);
LightHaloManager* GetLightHaloManager();
void SetLightFlareManager(LightFlareManager* manager);
LightFlareManager* GetLightFlareManager();
