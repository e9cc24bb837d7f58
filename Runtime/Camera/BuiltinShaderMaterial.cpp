/*
 * Hands out one hidden material over a built-in shader, creating it only when the stored reference
 * reads as null.
 */
#include "Runtime/Camera/BuiltinShaderMaterial.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

Material* BuiltinShaderMaterial::Get()
{
    if (Material* material = m_Material)
        return material;
    auto* shader = CastWithClassTest<Shader>(GetBuiltinResource(Shader::kClassID, m_ShaderName));
    // Nothing is stored on failure, so the next call looks the shader up again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
    m_Material = material;
    return material;
}
