#pragma once
// The render state of a pass: values that may read material properties, the
// fixed-function lighting and fog settings, and the device state
// descriptions of blending, depth and culling.

#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

#include <array>
#include <string>

namespace ShaderLang
{
class PropertySheet;

// A number that is either constant or read from a property at draw time.
class FloatVal
{
public:
    void SetConstant(float value)
    {
        m_Constant = value;
        m_Property = -1;
    }
    void SetProperty(int property) { m_Property = property; }
    // The property's value through the sheet (global fallback), else the constant.
    float Get(const PropertySheet& sheet) const;
    int GetProperty() const { return m_Property; }

private:
    float m_Constant = 0.0f;
    int m_Property = -1;
};

// Four components, or a whole-vector property.
class VectorVal
{
public:
    void SetProperty(int property) { m_Property = property; }
    std::array<FloatVal, 4>& Components() { return m_Components; }
    Vector4f Get(const PropertySheet& sheet) const;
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
    FloatVal fogStart;
    FloatVal fogEnd;
    FloatVal fogDensity;
    VectorVal color;
    VectorVal materialDiffuse;
    VectorVal materialAmbient;
    VectorVal materialSpecular;
    VectorVal materialEmission;
    VectorVal fogColor;
    bool lighting = false;
    bool alphaToMask = false;
    bool separateSpecular = false;
    // -1: the global fog settings.
    int fogMode = -1;
    // 0 none, 1 emission, 2 ambient and diffuse.
    int colorMaterial = 0;
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    ChannelAssigns channels;
    ShaderTagMap tags;
};
} // namespace ShaderLang
