/*
 * Registers a property name and looks up a keyword during static initialization, for tests in
 * other units to compare.
 */
#include "Tests/Runtime/Shaders/StaticRegistrations.h"

#include "Runtime/GfxDevice/ShaderKeywords.h"

namespace
{
FastPropertyName Register(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}
} // namespace

const FastPropertyName kOtherUnitMainTex = Register("_MainTex");
const int kOtherUnitVertexLightKeyword = GetShaderKeywordIndex("VERTEXLIGHT_ON");
