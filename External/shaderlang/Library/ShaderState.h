#pragma once
// The render state of a pass: values that may read material properties, the
// fixed-function lighting and fog settings, and the device state
// descriptions of blending, depth and culling.

#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

#include <array>
#include <string>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;

namespace ShaderLang
{
class PassDevice;
class SubProgram;

// A number that is either constant or read from a property at draw time.
class FloatVal
{
public:
    FloatVal() = default;
    explicit FloatVal(float value) : m_Constant(value) {}
    void SetConstant(float value)
    {
        m_Constant = value;
        m_Property = -1;
    }
    void SetProperty(int property) { m_Property = property; }
    // The property's value through the sheet (global fallback), else the
    // constant. Inline: passes read every value at every application.
    float Get(const PropertySheet& sheet) const
    {
        return m_Property != -1 ? sheet.GetFloatWithGlobalFallback(NameOf(m_Property)) : m_Constant;
    }
    int GetProperty() const { return m_Property; }

private:
    float m_Constant = 0.0f;
    int m_Property = -1;
};

// Four components, or a whole-vector property.
class VectorVal
{
public:
    VectorVal() = default;
    VectorVal(float x, float y, float z, float w)
        : m_Components{FloatVal(x), FloatVal(y), FloatVal(z), FloatVal(w)}
    {
    }
    void SetProperty(int property) { m_Property = property; }
    std::array<FloatVal, 4>& Components() { return m_Components; }
    Vector4f Get(const PropertySheet& sheet) const
    {
        if (m_Property != -1)
            return sheet.GetVectorWithGlobalFallback(NameOf(m_Property));
        return Vector4f(m_Components[0].Get(sheet), m_Components[1].Get(sheet), m_Components[2].Get(sheet),
                        m_Components[3].Get(sheet));
    }
    ColorRGBAf GetColor(const PropertySheet& sheet) const
    {
        const Vector4f value = Get(sheet);
        return ColorRGBAf(value.x, value.y, value.z, value.w);
    }
    int GetProperty() const { return m_Property; }

private:
    std::array<FloatVal, 4> m_Components;
    int m_Property = -1;
};

struct ShaderState
{
    std::string name;
    FloatVal shininess;
    FloatVal alphaReference;
    FloatVal fogStart{1.0f};
    FloatVal fogEnd{1.0f};
    FloatVal fogDensity;
    VectorVal color{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal materialDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal materialAmbient{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal materialSpecular{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal materialEmission{0.0f, 0.0f, 0.0f, 1.0f};
    VectorVal fogColor;
    bool lighting = false;
    bool alphaToMask = false;
    bool separateSpecular = false;
    // -1: the global fog settings.
    int fogMode = 0;
    // 0 none, 1 emission, 2 ambient and diffuse.
    int colorMaterial = 0;
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    ChannelAssigns channels;
    ShaderTagMap tags;

    // Sends the state to the device with the chosen program variants (null:
    // the fixed-function stage), reading every bound value through the sheet.
    // The state blocks are made on the first call and kept, so the
    // descriptions must not change afterwards.
    void Apply(const PropertySheet& sheet, PassDevice& device, SubProgram* vertex, SubProgram* fragment);

private:
    const DeviceBlendState* m_BlendBlock = nullptr;
    const DeviceDepthState* m_DepthBlock = nullptr;
    const DeviceRasterState* m_RasterBlock = nullptr;
};

// The fog mode of passes that leave fog to the scene (-1): 0 off, 1 linear,
// 2 exponential, 3 exponential squared. The render settings set it per frame.
void SetGlobalFogMode(int mode);
int GetGlobalFogMode();
} // namespace ShaderLang
