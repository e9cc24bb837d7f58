/*
 * Builds and tears down the object model that shader asset tests run in. Starting it installs a
 * ScriptMapper in the manager slot. The shaders, materials and textures made afterwards go through
 * Track into one list, which the finish step empties of live objects in reverse order before it
 * destroys the mapper.
 */
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

void ShaderAssets::StartShaderAssets()
{
    // The font: games with the built-in resources hold the built-in one.
    StartObjectModel<TestTexture, Texture2D, Shader, Material, ScriptMapper, Mesh, Font>();
    mapper = NewObject<ScriptMapper>();
    // The mapper is stored before this check, so FinishShaderAssets can still destroy it when the
    // slot call fails.
    ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, mapper));
}

void ShaderAssets::FinishShaderAssets()
{
    // Materials before their shaders, newest first.
    std::reverse(m_Objects.begin(), m_Objects.end());
    for (Object* object : m_Objects)
        DestroyObjectLocked(object);
    DestroyObjectLocked(mapper);
}

Shader* ShaderAssets::MakeShader(const std::string& text, bool registered)
{
    Shader* shader = Track(NewObject<Shader>());
    shader->SetScriptText(text);
    // An unregistered shader is still tracked, so it too is destroyed at the end.
    if (registered)
        mapper->AddShader(*shader);
    return shader;
}

Material* ShaderAssets::MakeMaterial(Shader* shader)
{
    Material* material = Track(Material::CreateMaterialObject(4));
    if (shader != nullptr)
        material->SetShader(shader);
    return material;
}

TestTexture* ShaderAssets::MakeTexture(int dimension)
{
    return Track(NewTestTexture(dimension));
}
