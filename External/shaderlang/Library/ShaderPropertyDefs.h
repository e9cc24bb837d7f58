#pragma once
// The properties a shader declares, with their defaults, in declaration
// order; the shader's default property sheet is made from them.

#include "Runtime/GfxDevice/FastPropertyName.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ShaderLang
{
class PropertySheet;

struct TexturePropertyDefaults
{
    FastPropertyName matrixName;
    FastPropertyName defaultTextureName;
    int dimension = 5;
    int declaredDimension = 5;
    int texGen = 0;
    bool hasMatrix = false;
};

enum ShaderPropertyDefKind
{
    kPropertyDefColor = 0,
    kPropertyDefVector = 1,
    kPropertyDefFloat = 2,
    kPropertyDefRange = 3,
    kPropertyDefTexture = 4,
};

struct ShaderPropertyDef
{
    FastPropertyName name;
    // The text shown for it.
    std::string description;
    int kind = kPropertyDefColor;
    // Colour and vector x, y, z, w; float the value; range value, minimum, maximum.
    std::array<float, 4> values = {0, 0, 0, 0};
    std::optional<TexturePropertyDefaults> texture;
};

using ShaderPropertyDefList = std::vector<ShaderPropertyDef>;

// Kind 0 (colour) or 1 (vector).
void AddVectorPropertyDef(ShaderPropertyDefList& list, int kind, FastPropertyName name,
                          const std::string& description, const std::array<float, 4>& values);
void AddFloatPropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                         float value);
void AddRangePropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                         float value, float minimum, float maximum);
void AddTexturePropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                           const TexturePropertyDefaults& defaults);

// Floats for floats and ranges, vectors for colours and vectors, and per
// texture a default environment with its texel-size vector.
std::unique_ptr<PropertySheet> CreatePropertySheetFromDefs(const ShaderPropertyDefList& list);
} // namespace ShaderLang
