/*
 * Carries property values between the saved maps and a runtime property sheet, matching them by
 * name ID. Filling the saved side keeps what is there, so a value already saved wins over a
 * shader's default. Applying goes the other way and overwrites, but just for properties the
 * runtime sheet already has. The dimension check reads the runtime sheet and changes the saved
 * side.
 */
#include "Runtime/Shaders/Assets/MivraPropertySheet.h"

#include "External/shaderlang/Library/PropertySheet.h"

namespace
{
FastPropertyName NameOfID(int id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

template <class Map> void AddMissing(Map& destination, const Map& source)
{
    for (const auto& entry : source)
        destination.insert(entry);
}
} // namespace

void MivraPropertySheet::AddMissingProperties(const MivraPropertySheet& source)
{
    AddMissing(m_TexEnvs, source.m_TexEnvs);
    AddMissing(m_Floats, source.m_Floats);
    AddMissing(m_Colors, source.m_Colors);
}

void MivraPropertySheet::AddMissingFromPropertySheet(const ShaderLang::PropertySheet& sheet)
{
    const auto& floats = sheet.GetFloats();
    for (int i = 0; i < floats.Size(); ++i)
        m_Floats.insert({NameOfID(floats.IDAt(i)), floats.ValueAt(i)});
    const auto& vectors = sheet.GetVectors();
    for (int i = 0; i < vectors.Size(); ++i)
    {
        const Vector4f& v = vectors.ValueAt(i);
        m_Colors.insert({NameOfID(vectors.IDAt(i)), ColorRGBAf(v.x, v.y, v.z, v.w)});
    }
    const auto& texEnvs = sheet.GetTexEnvs();
    for (int i = 0; i < texEnvs.Size(); ++i)
    {
        const Matrix4x4f& matrix = texEnvs.ValueAt(i).texEnv->GetMatrix();
        MivraTexEnv saved;
        // Scale sits on the matrix diagonal and offset in its translation: scale (2, 3) with
        // offset (0.5, 0.25) is found as 2 in element 0, 3 in 5, 0.5 in 12 and 0.25 in 13.
        saved.m_Scale = Vector2f(matrix.m_Data[0], matrix.m_Data[5]);
        saved.m_Offset = Vector2f(matrix.m_Data[12], matrix.m_Data[13]);
        m_TexEnvs.insert({NameOfID(texEnvs.IDAt(i)), saved});
    }
}

void MivraPropertySheet::ApplyToPropertySheet(ShaderLang::PropertySheet& sheet) const
{
    for (const auto& [name, value] : m_Floats)
    {
        if (sheet.GetFloats().Find(name.index) != nullptr)
            sheet.SetFloat(name, value);
    }
    for (const auto& [name, color] : m_Colors)
    {
        if (sheet.GetVectors().Find(name.index) != nullptr)
            sheet.SetVectorComponents(name, color.r, color.g, color.b, color.a);
    }
    for (const auto& [name, texEnv] : m_TexEnvs)
    {
        if (sheet.GetTexEnv(name) == nullptr)
            continue;
        // Pivot and rotation are not serialized, so an entry fresh from storage passes zeros for
        // them.
        sheet.SetTextureWithTransform(name, texEnv.m_Texture, texEnv.m_Scale.x, texEnv.m_Scale.y,
                                      texEnv.m_Offset.x, texEnv.m_Offset.y, texEnv.pivot.x, texEnv.pivot.y,
                                      texEnv.rotation);
    }
}

bool MivraPropertySheet::ClearTexturesOfWrongDimension(const ShaderLang::PropertySheet& sheet)
{
    bool cleared = false;
    const auto& texEnvs = sheet.GetTexEnvs();
    for (int i = 0; i < texEnvs.Size(); ++i)
    {
        const int dimension = texEnvs.ValueAt(i).texEnv->GetDimension();
        if (dimension == kTexDimAny)
            continue;
        const auto saved = m_TexEnvs.find(NameOfID(texEnvs.IDAt(i)));
        if (saved == m_TexEnvs.end())
            continue;
        const Texture* texture = saved->second.m_Texture;
        if (texture != nullptr && texture->GetDimension() != dimension)
        {
            // The entry stays with its scale and offset; just the texture reference is emptied.
            saved->second.m_Texture = PPtr<Texture>();
            cleared = true;
        }
    }
    return cleared;
}
