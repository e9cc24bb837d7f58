#pragma once
// The saved form of shader property values that shaders and materials keep:
// floats, colours and textures with their scale and offset. Drawing reads a
// runtime property sheet built from it; these operations move values between
// the two forms.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <string>

namespace ShaderLang
{
class PropertySheet;
}

// Stored as its name: IDs mean something only within one run. Reading
// registers the name when it is new.
template <> struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        std::string name = data.IsValid() ? data.GetName() : "";
        transfer.Transfer(name, "name");
        if constexpr (TransferFunction::IsReading())
            data.Init(name.c_str());
    }
};

struct MivraTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    // Run-time only: never stored.
    Vector2f pivot{0.0f, 0.0f};
    float rotation = 0.0f;
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "MivraTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

class MivraPropertySheet
{
public:
    // Ordered by name ID; a name read twice keeps its first value.
    std::map<FastPropertyName, MivraTexEnv> m_TexEnvs;
    std::map<FastPropertyName, float> m_Floats;
    std::map<FastPropertyName, ColorRGBAf> m_Colors;

    static const char* GetTypeString() { return "MivraPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }

    // Copies every entry of the source whose name this sheet lacks.
    void AddMissingProperties(const MivraPropertySheet& source);
    // Completes this sheet from a runtime sheet (a shader's parsed defaults):
    // floats, vectors as colours and textures (no texture, the scale and
    // offset of the environment's matrix). Matrices are not saved.
    void AddMissingFromPropertySheet(const ShaderLang::PropertySheet& sheet);
    // Overwrites the properties the runtime sheet has with the saved values;
    // the runtime sheet gains no property.
    void ApplyToPropertySheet(ShaderLang::PropertySheet& sheet) const;
    // Clears each saved texture whose dimension differs from the one the
    // runtime sheet's environment of that name has (unless "any"). True when
    // one was cleared.
    bool ClearTexturesOfWrongDimension(const ShaderLang::PropertySheet& sheet);
};
