#pragma once
// What the delayed calls, the input axes and the renderers read of the time
// manager. The
// time manager lives in the player application, a higher library, and
// installs itself at start-up; until it does, game time, the frame's delta
// time and the frame count read as 0.

class TimeManagerInterface
{
public:
    virtual ~TimeManagerInterface() = default;

    // Seconds of game time; while the fixed steps run, the current step's time.
    virtual double GetCurTime() const = 0;
    // Seconds the current frame advanced game time by.
    virtual float GetDeltaTime() const = 0;
    // Advanced by one at the start of every frame.
    virtual int GetFrameCount() const = 0;
    // Frames that rendered (or, in batch mode, would have); the frame count
    // where a clock does not keep it.
    virtual int GetRenderedFrameCount() const { return GetFrameCount(); }
    // One over the frame's delta time; 0 where a clock does not keep it.
    virtual float GetInvDeltaTime() const { return 0.0f; }
    // True while the fixed steps run.
    virtual bool IsUsingFixedTimeStep() const { return false; }
    // Seconds since start-up, running on while the game is paused.
    virtual double GetRealtime() const { return 0.0; }
    // The real time as the frames show it: while frames are captured at a
    // fixed rate each counts 1/rate of it, however long it took, so that a
    // capture plays alike on every run.
    virtual double GetCapturedRealtime() const { return GetRealtime(); }
    // The frame index of the scene's visibility step.
    virtual int GetCullingFrameIndex() const { return 0; }
};

// Null uninstalls.
void SetTimeManagerInterface(TimeManagerInterface* timeManager);
TimeManagerInterface* GetTimeManagerInterface();
