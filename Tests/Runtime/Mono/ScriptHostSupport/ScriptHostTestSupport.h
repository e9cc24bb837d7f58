#pragma once
// The script host over the object model, shared by the script test folders:
// the classes registered, the persistent manager on a builder-made game
// folder when the test game has one, the runtime with the engine library and
// the test assemblies, the update managers and delayed calls in their slots,
// and a frame loop at the player loop's points.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scripthost
{
using Trace = std::vector<std::string>;

class FakeClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.02f; }
    int GetFrameCount() const override { return frame; }
    void NextFrame(double seconds)
    {
        ++frame;
        time += seconds;
    }
    double time = 10.0;
    int frame = 1;
};

struct ScriptHostSetup
{
    // The base directory; the assemblies are in its "Managed".
    std::string dataFolder;
    std::vector<std::string> assemblyNames;
    // Classes of the test beside the object model's, the game code's and
    // the script host's; null for none.
    void (*attachClasses)() = nullptr;
    // Reads the game folder's serialized files.
    bool persistentManager = false;
    // Where the built-in resources file is, when the game has one.
    std::string builtinResources;
};

// Once per process; internal call registrars are set before it.
void StartScriptHost(const ScriptHostSetup& setup);
// Destroys every loaded object and stops the runtime.
void StopScriptHost();

// The scripting trace of MivraTests.Trace.Take: entries since the last take.
Trace TakeManagedTrace();

// Collects the garbage (MivraTests.Trace.CollectAll) so that records the
// scripts' managed Coroutines held are let go.
void ReleaseScriptCoroutines();

// The update managers and delayed calls in their slots for each test, a
// fake clock, and one frame as the player loop runs it.
class ScriptHostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Delayed calls at the frame's start, fixed steps each followed by
    // delayed calls, Update, delayed calls, LateUpdate, delayed calls, then
    // the end of the frame.
    void RunFrame(int fixedSteps = 1);
    // Called as the frame enters each of its passes.
    virtual void EnterPass(const char*) {}

    FakeClock clock;
    DelayedCallManager* delayedCalls = nullptr;

private:
    std::vector<GameManager*> m_Managers;
};
} // namespace scripthost
