#pragma once
// The game clock: once per frame the frame time advances from the real clock,
// limited and scaled; the player loop then asks for fixed steps until the
// fixed-step clock has caught up with the frame time. Scripts read the active
// time, which is the fixed step's while a fixed step runs and the frame's
// otherwise.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"

// 1/d, or 1 for a step too small to invert.
float CalcInvDeltaTime(float deltaTime);

class TimeManager : public GlobalGameManager, public TimeManagerInterface
{
    MIVRA_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    MIVRA_DECLARE_SERIALIZE()

    struct TimeHolder
    {
        double currentTime = 0.0;
        double lastTime = 0.0;
        float deltaTime = 0.0f;
        float smoothDeltaTime = 0.0f;
        float invDeltaTime = 0.0f;
    };
    // Seconds as a double; the platform clock unless a test puts in its own.
    using RealClock = double (*)();

    // Installs itself as the delayed calls' time source when none is installed.
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TimeManager() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    // Once per frame, from the player loop; virtual so that tests of the
    // loop can record the calls.
    virtual void Update();
    // True while another fixed step is due this frame.
    virtual bool StepFixed();
    void ResetTime();
    // The argument is ignored: the frame after a pause or a resume advances
    // by the default step instead of the real time that passed.
    void SetPause(bool pause);
    void DidFinishLoadingLevel();

    // Values of 100 or more, and not-a-number, are refused with a report.
    void SetTimeScale(float scale);
    // Clamped to 0.0001 to 10; not-a-number is refused with a report.
    void SetFixedDeltaTime(float deltaTime);
    // Never below the fixed delta time; not-a-number is refused with a report.
    void SetMaximumDeltaTime(float maximum);
    // Replaces the real clock and restarts all clocks on it.
    void SetRealClock(RealClock clock);

    // Seconds of real time since the last reset.
    double GetRealtime() const override;
    double GetCapturedRealtime() const override;
    double GetCurTime() const override { return m_ActiveTime.currentTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.currentTime + m_LevelLoadOffset; }
    float GetDeltaTime() const override { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const override { return m_ActiveTime.invDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.currentTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const override { return m_FrameCount; }
    int GetRenderedFrameCount() const override { return m_RenderedFrameCount; }
    bool IsUsingFixedTimeStep() const override { return m_InsideFixedStep; }
    // Read and written by scripts without checks; above 0 every frame
    // advances by exactly 1/rate of game time (times the time scale).
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }
    // Counted by the player loop for the scene's visibility step; survives
    // resets.
    int GetCullingFrameIndex() const override { return m_CullingFrameIndex; }
    void IncreaseCullingFrameIndex() { ++m_CullingFrameIndex; }

private:
    // Ends every update that advances the frame time.
    void FinishFrame(double newTime, bool followsRealClock);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset = true;
    bool m_FirstFrameAfterPause = true;
    bool m_FirstFixedFrameAfterReset = true;
    int m_FrameCount = 0;
    int m_RenderedFrameCount = 0;
    int m_CullingFrameIndex = 0;
    int m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_LastRealTime = 0.0;
    double m_CapturedRealtime = 0.0;
    bool m_InsideFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    RealClock m_RealClock;
};

// The manager of its slot; the slot must be filled.
TimeManager& GetTimeManager();
// Null while the slot is empty.
TimeManager* GetTimeManagerPtr();
