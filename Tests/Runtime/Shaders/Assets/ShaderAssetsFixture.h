#pragma once
// The object model with the shader asset classes and a shader manager in its
// slot, shaders made from text, and the objects destroyed after each test.

#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

FastPropertyName Name(const char* text);

class ShaderAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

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
