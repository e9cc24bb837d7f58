#pragma once
// Shader asset tests: the object model with the shader classes, shaders made
// from text, and the objects destroyed after each test.

#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

FastPropertyName Name(const char* text);

// The object model with the shader classes, a shader manager in its slot and
// the objects a test makes, destroyed when it ends.
class ShaderAssets
{
protected:
    void StartShaderAssets();
    void FinishShaderAssets();

    // A run-time shader parsed from the text, registered with the manager.
    Shader* MakeShader(const std::string& text, bool registered = true);
    Material* MakeMaterial(Shader* shader);
    TestTexture* MakeTexture(int dimension);
    // Destroyed at the end of the test, before the manager.
    template <class T> T* Track(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    ScriptMapper* mapper = nullptr;

private:
    std::vector<Object*> m_Objects;
};

class ShaderAssetsTest : public ::testing::Test, protected ShaderAssets
{
protected:
    void SetUp() override { StartShaderAssets(); }
    void TearDown() override { FinishShaderAssets(); }
};
