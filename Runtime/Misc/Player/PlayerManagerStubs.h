#pragma once
// Stand-ins for the global managers that "mainData" holds and that the
// start-up and the frame loop call: player settings, input manager, build
// settings, quality settings, time manager and render manager. Each has its
// real class name, class ID and the operations the player calls, with the
// least behaviour that the frame loop needs; the full classes replace them
// whole. The frame-loop operations are virtual so that tests can record
// them.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Utilities/Timing.h"

#include <string>

class PlayerSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    MIVRA_DECLARE_SERIALIZE()

    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}

    bool GetRunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool value);

private:
    bool m_RunInBackground = false;
};

class InputManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, 13)
    MIVRA_DECLARE_SERIALIZE()

    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);

    virtual void ProcessInput() {}
    virtual void NextFrame() {}
    virtual void ResetInput() {}
    // Whether a text field has keyboard focus.
    virtual bool GetTextFieldInput() const { return false; }

    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

private:
    bool m_ShouldQuit = false;
};

class BuildSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141)
    MIVRA_DECLARE_SERIALIZE()

    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    // The version of the editor that built the game, and its packed form.
    const std::string& GetVersion() const { return m_Version; }
    int GetNumericVersion() const;

private:
    std::string m_Version = "1.6.0";
};

// Packs "major.minor.fix", a release letter and a number into one integer
// whose order is that of the versions: "2.6.1f3" gives 0x02618003.
int GetNumericVersion(const std::string& version);

class QualitySettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    MIVRA_DECLARE_SERIALIZE()

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}
};

// Game time, advanced once per frame from the real clock (at most the
// maximum timestep per frame, scaled), and the fixed-step clock that follows
// it in steps of the fixed delta time.
class TimeManager : public GlobalGameManager, public TimeManagerInterface
{
    MIVRA_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    MIVRA_DECLARE_SERIALIZE()

    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Uninstalls itself as the time the delayed calls read.
    ~TimeManager() override;

    virtual void Update();
    // Grants fixed steps while the fixed clock lags the frame clock; the
    // first query after a reset grants one step at time 0.
    virtual bool StepFixed();
    void ResetTime();
    // The next frame advances by 0.02 s times the time scale.
    void SetPause(bool pause);

    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetFixedDeltaTime() const { return m_FixedDeltaTime; }

    double GetCurTime() const override { return m_InsideFixedStep ? m_FixedTime : m_Time; }
    int GetFrameCount() const override { return m_FrameCount; }

private:
    float m_FixedDeltaTime = 0.02f;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    double m_Time = 0.0;
    double m_FixedTime = 0.0;
    int m_FrameCount = 0;
    bool m_FirstFrameAfterReset = true;
    bool m_FirstFixedFrameAfterReset = true;
    bool m_FirstFrameAfterPause = false;
    bool m_InsideFixedStep = false;
    AbsoluteTime m_LastRealTime = 0;
};

class RenderManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)
    MIVRA_DECLARE_SERIALIZE()

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);

    virtual void RenderOffscreenCameras() {}
    virtual void RenderCameras() {}
};

// Null while the slot is empty.
PlayerSettings* GetPlayerSettingsPtr();
InputManager* GetInputManagerPtr();
BuildSettings* GetBuildSettingsPtr();
QualitySettings* GetQualitySettingsPtr();
TimeManager* GetTimeManagerPtr();
RenderManager* GetRenderManagerPtr();

// Start-up, before RegisterAllClasses: attaches the six classes to the
// all-classes table.
void AttachPlayerManagerClasses();
