#pragma once
// A fresh input manager per test, and a frame time that the axes read.

#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

namespace inputtest
{
class FrameTime : public TimeManagerInterface
{
public:
    explicit FrameTime(float deltaTime) : m_DeltaTime(deltaTime) { SetTimeManagerInterface(this); }
    ~FrameTime() override { SetTimeManagerInterface(nullptr); }
    double GetCurTime() const override { return 0; }
    float GetDeltaTime() const override { return m_DeltaTime; }
    int GetFrameCount() const override { return 0; }

private:
    float m_DeltaTime;
};

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<InputManager>();
        input = NewObject<InputManager>();
    }
    void TearDown() override { DestroyObjectNoLock(input); }

    // Leaves only the given axes.
    void UseAxes(std::vector<InputAxis> axes) { input->GetAxes() = std::move(axes); }

    InputManager* input = nullptr;
};
} // namespace inputtest
