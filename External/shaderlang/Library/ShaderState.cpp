#include "External/shaderlang/Library/ShaderState.h"

#include "External/shaderlang/Library/PropertySheet.h"

namespace ShaderLang
{
namespace
{
FastPropertyName PropertyName(int index)
{
    FastPropertyName name;
    name.index = index;
    return name;
}
} // namespace

float FloatVal::Get(const PropertySheet& sheet) const
{
    return m_Property != -1 ? sheet.GetFloatWithGlobalFallback(PropertyName(m_Property)) : m_Constant;
}

Vector4f VectorVal::Get(const PropertySheet& sheet) const
{
    if (m_Property != -1)
        return sheet.GetVectorWithGlobalFallback(PropertyName(m_Property));
    return Vector4f(m_Components[0].Get(sheet), m_Components[1].Get(sheet), m_Components[2].Get(sheet),
                    m_Components[3].Get(sheet));
}
} // namespace ShaderLang
