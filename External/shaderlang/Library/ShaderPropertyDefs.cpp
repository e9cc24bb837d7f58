/*
 * Records a shader's declared properties as a list and turns that list into a property sheet of
 * defaults. The Add functions share one helper for the common fields and then fill in the part
 * their kind uses. The sheet is built in list order, so a later definition of the same name and
 * kind replaces the earlier value.
 */
#include "External/shaderlang/Library/ShaderPropertyDefs.h"

#include "External/shaderlang/Library/PropertySheet.h"

namespace ShaderLang
{
namespace
{
// The reference is valid only until the next definition is added, as the list may move its
// elements; callers use it at once.
ShaderPropertyDef& AddDef(ShaderPropertyDefList& list, int kind, FastPropertyName name,
                          const std::string& description)
{
    ShaderPropertyDef& def = list.emplace_back();
    def.name = name;
    def.description = description;
    def.kind = kind;
    return def;
}
} // namespace

void AddVectorPropertyDef(ShaderPropertyDefList& list, int kind, FastPropertyName name,
                          const std::string& description, const std::array<float, 4>& values)
{
    AddDef(list, kind, name, description).values = values;
}

void AddFloatPropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                         float value)
{
    AddDef(list, kPropertyDefFloat, name, description).values = {value, 0, 0, 0};
}

void AddRangePropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                         float value, float minimum, float maximum)
{
    // A range of 0.5 from 0 to 1 is stored as {0.5, 0, 1, 0}.
    AddDef(list, kPropertyDefRange, name, description).values = {value, minimum, maximum, 0};
}

void AddTexturePropertyDef(ShaderPropertyDefList& list, FastPropertyName name, const std::string& description,
                           const TexturePropertyDefaults& defaults)
{
    AddDef(list, kPropertyDefTexture, name, description).texture = defaults;
}

std::unique_ptr<PropertySheet> CreatePropertySheetFromDefs(const ShaderPropertyDefList& list)
{
    auto sheet = std::make_unique<PropertySheet>();
    for (const ShaderPropertyDef& def : list)
    {
        switch (def.kind)
        {
        case kPropertyDefFloat:
        case kPropertyDefRange:
            // Only the value reaches the sheet; a range's limits stay in the definition.
            sheet->SetFloat(def.name, def.values[0]);
            break;
        case kPropertyDefColor:
        case kPropertyDefVector:
            sheet->SetVectorComponents(def.name, def.values[0], def.values[1], def.values[2], def.values[3]);
            break;
        case kPropertyDefTexture:
        {
            // A definition of this kind must carry texture defaults, as AddTexturePropertyDef
            // ensures.
            const TexturePropertyDefaults& defaults = *def.texture;
            PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnv(def.name);
            // Replaces the plain environment that GetOrCreateTexEnv has just made or found.
            entry.texEnv = std::make_unique<TexEnv>(
                defaults.dimension, defaults.defaultTextureName,
                defaults.hasMatrix ? defaults.matrixName : FastPropertyName(), defaults.texGen);
            // Defaults hold no texel size: it follows assigned textures only.
            PropertySheet::CreateTexelSizeProperty(def.name);
            break;
        }
        default:
            break;
        }
    }
    return sheet;
}
} // namespace ShaderLang
