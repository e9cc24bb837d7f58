/*
 * Keeps a frame clock and a fixed-step clock and copies one of them into the active time that most
 * getters read. Update chooses the new frame time and passes it to FinishFrame; StepFixed then
 * moves the fixed clock towards it, so Update has to come first in a frame. Two origins tie them
 * to the real clock: m_ZeroTime is shifted whenever game time departs from real time, while
 * m_RealZeroTime moves only on a reset. A manager constructed while no time source is installed
 * also supplies the movie clocks.
 */
#include "Runtime/Misc/TimeManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Timing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDefaultDeltaTime = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kMinimumFixedDeltaTime = 0.0001f;
constexpr float kMaximumFixedDeltaTime = 10.0f;
constexpr float kTimeScaleLimit = 100.0f;
constexpr double kSmallestStep = 0.00001;
constexpr TransferMetaFlags kTimeFieldMetaFlags = 0x800;
constexpr const char* kTimeScaleReportFile = "Runtime/Input/TimeManager";
constexpr int kTimeScaleReportLine = 298;

bool IsRefusedTimeScale(float scale)
{
    // Not-a-number needs its own test, because comparing it with the limit is false.
    return std::isnan(scale) || scale >= kTimeScaleLimit;
}
} // namespace

float CalcInvDeltaTime(float deltaTime)
{
    // A step of 0.02 gives 50; a step of 0 gives 1 instead of a division by zero.
    return deltaTime > kSmallestStep ? 1.0f / deltaTime : 1.0f;
}

MIVRA_IMPLEMENT_OBJECT_CLASS(TimeManager, kConcreteClass)

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep", kTimeFieldMetaFlags);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kTimeFieldMetaFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kTimeFieldMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(TimeManager)

namespace
{
// Movies read the installed time manager's clocks.
double MovieRealTime()
{
    // Gives 0 when no source is installed or the installed one is not a TimeManager.
    const auto* time = dynamic_cast<const TimeManager*>(GetTimeManagerInterface());
    return time != nullptr ? time->GetRealtime() : 0.0;
}

double MovieFrameTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
} // namespace

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_RealClock(&GetTimeSinceStartup)
{
    // Must be set before ResetTime, which divides by it.
    m_FixedTime.deltaTime = kDefaultDeltaTime;
    m_FixedTime.smoothDeltaTime = kDefaultDeltaTime;
    ResetTime();
    if (GetTimeManagerInterface() == nullptr)
    {
        SetTimeManagerInterface(this);
        SetMovieTimeSources(&MovieRealTime, &MovieFrameTime);
    }
}

TimeManager::~TimeManager()
{
    // Another manager may be the installed source; its registration must survive this destructor.
    if (GetTimeManagerInterface() == this)
    {
        SetTimeManagerInterface(nullptr);
        SetMovieTimeSources(nullptr, nullptr);
    }
}

void TimeManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Only the step itself is serialized, so the values derived from it are rebuilt after a load.
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Stored values that would stop the fixed-step loop from ending, or the
    // frame step from being limited, fall back to the defaults.
    float& fixedDelta = m_FixedTime.deltaTime;
    // Tested before the clamp, which would let not-a-number through.
    if (std::isnan(fixedDelta))
        fixedDelta = kDefaultDeltaTime;
    fixedDelta = std::clamp(fixedDelta, kMinimumFixedDeltaTime, kMaximumFixedDeltaTime);
    if (std::isnan(m_MaximumTimestep))
        m_MaximumTimestep = kDefaultMaximumTimestep;
    // Runs after the fixed step is final: a step of 0.5 raises a maximum of 1/3 to 0.5, so one
    // frame can always cover one fixed step.
    if (fixedDelta > m_MaximumTimestep)
        m_MaximumTimestep = fixedDelta;
    if (IsRefusedTimeScale(m_TimeScale))
        m_TimeScale = 1.0f;
}

void TimeManager::FinishFrame(double newTime, bool followsRealClock)
{
    TimeHolder& time = m_DynamicTime;
    time.lastTime = time.currentTime;
    time.currentTime = newTime;
    time.deltaTime = static_cast<float>(time.currentTime - time.lastTime);
    // Time is still 0 when, for example, the time scale is 0 after a reset; the frame then reports
    // the default step.
    if (!followsRealClock && time.currentTime == 0.0)
        time.deltaTime = kDefaultDeltaTime;
    time.invDeltaTime = CalcInvDeltaTime(time.deltaTime);
    // A smooth value of 0 means no history yet and takes the first delta whole. Later, 0.02
    // followed by a frame of 0.03 gives 0.2 * 0.03 + 0.8 * 0.02 = 0.022.
    time.smoothDeltaTime =
        time.smoothDeltaTime == 0.0f ? time.deltaTime : 0.2f * time.deltaTime + 0.8f * time.smoothDeltaTime;
    m_ActiveTime = m_DynamicTime;
    // After a scaled or limited frame the real clock is measured from the
    // new game time.
    if (!followsRealClock)
        m_ZeroTime = m_RealClock() - time.currentTime;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    const double current = m_DynamicTime.currentTime;
    // Captured frames ignore the real clock. At rate 25 and time scale 0.5, captured real time
    // grows by 0.04 and game time by 0.02.
    if (m_CaptureFramerate > 0)
    {
        // Unscaled, as real time is.
        m_CapturedRealtime += 1.0 / m_CaptureFramerate;
        FinishFrame(current +
                        static_cast<double>(1.0f / static_cast<float>(m_CaptureFramerate) * m_TimeScale),
                    false);
        return;
    }
    // Kept current on normal frames, so a capture that starts later continues from here.
    m_CapturedRealtime = GetRealtime();
    // The first frame keeps the time of 0 and the deltas that ResetTime set. As the pause flag is
    // set too, the next frame advances by the default step.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        FinishFrame(current + static_cast<double>(kDefaultDeltaTime * m_TimeScale), false);
        return;
    }
    m_LastRealTime = m_RealClock() - m_ZeroTime;
    const double elapsed = m_LastRealTime - current;
    // The limit applies before the scale. At time 10 with 0.5 elapsed, a maximum of 0.25 and scale
    // 1, the frame ends at 10.25 and the lost 0.25 is never caught up, since FinishFrame moves
    // m_ZeroTime. A tiny or negative elapsed time still advances the clock by kSmallestStep.
    if (elapsed > m_MaximumTimestep)
        FinishFrame(current + static_cast<double>(m_MaximumTimestep * m_TimeScale), false);
    else if (elapsed < kSmallestStep)
        FinishFrame(current + kSmallestStep, false);
    else if (!(std::fabs(m_TimeScale - 1.0f) < 1e-6f))
        FinishFrame(current + static_cast<double>(m_TimeScale * static_cast<float>(elapsed)), false);
    else
        FinishFrame(m_LastRealTime, true);
}

bool TimeManager::StepFixed()
{
    const double next = m_FixedTime.currentTime + static_cast<double>(m_FixedTime.deltaTime);
    // A clock that is not finite would grant steps forever.
    const bool clockIsFinite = std::isfinite(next) && std::isfinite(m_DynamicTime.currentTime);
    // With a step of 0.02, the fixed clock at 0.04 and the frame at 0.07, one call grants the step
    // to 0.06 and the next refuses 0.08. Refusing also returns the active time to the frame's.
    if (!clockIsFinite || (next > m_DynamicTime.currentTime && !m_FirstFixedFrameAfterReset))
    {
        m_InsideFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.lastTime = m_FixedTime.currentTime;
    // The first step after a reset is granted at time 0 without advancing the clock.
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.currentTime = next;
    m_FirstFixedFrameAfterReset = false;
    m_InsideFixedStep = true;
    m_ActiveTime = m_FixedTime;
    return true;
}

void TimeManager::ResetTime()
{
    m_DynamicTime.currentTime = 0.0;
    m_DynamicTime.lastTime = 0.0;
    const bool playing = IsWorldPlaying();
    m_DynamicTime.deltaTime = playing ? kDefaultDeltaTime : 0.0f;
    m_DynamicTime.invDeltaTime = playing ? 1.0f / kDefaultDeltaTime : 0.0f;
    // Zero makes the next FinishFrame start the average afresh.
    m_DynamicTime.smoothDeltaTime = 0.0f;

    m_FixedTime.currentTime = 0.0;
    m_FixedTime.lastTime = 0.0;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;

    m_ActiveTime = m_DynamicTime;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;

    m_ZeroTime = m_RealClock();
    m_RealZeroTime = m_ZeroTime;
    m_CaptureFramerate = 0;
    m_LevelLoadOffset = 0.0;
    m_LastRealTime = 0.0;
    m_CapturedRealtime = 0.0;
}

void TimeManager::SetPause(bool)
{
    // Captured frames return before reading this flag, so it waits for the first normal frame.
    m_FirstFrameAfterPause = true;
}

void TimeManager::DidFinishLoadingLevel()
{
    // At frame time 12.5 the offset becomes -12.5, so the time since level load starts again at 0.
    m_LevelLoadOffset = -m_DynamicTime.currentTime;
}

void TimeManager::SetTimeScale(float scale)
{
    if (IsRefusedTimeScale(scale))
    {
        ReportLogMessageString("Time.timeScale is out of range. Needs to be between 0.01 and 100.", 0,
                               kTimeScaleReportFile, kTimeScaleReportLine, kLogModeError, GetInstanceID(), 0);
        return;
    }
    m_TimeScale = scale;
    SetDirty();
}

void TimeManager::SetFixedDeltaTime(float deltaTime)
{
    if (std::isnan(deltaTime))
    {
        ErrorString("Time.fixedDeltaTime must be a number.");
        return;
    }
    float inverse = 0.0f;
    if (deltaTime < kMinimumFixedDeltaTime)
    {
        deltaTime = kMinimumFixedDeltaTime;
        // The inverses of the two limits are written out: 1/0.0001 and 1/10.
        inverse = 10000.0f;
    }
    else if (deltaTime > kMaximumFixedDeltaTime)
    {
        deltaTime = kMaximumFixedDeltaTime;
        inverse = 0.1f;
    }
    else
        inverse = 1.0f / deltaTime;
    // The active time is a copy, so GetDeltaTime shows a change made inside a fixed step only from
    // the next step on.
    m_FixedTime.deltaTime = deltaTime;
    m_FixedTime.smoothDeltaTime = deltaTime;
    m_FixedTime.invDeltaTime = inverse;
    if (deltaTime > m_MaximumTimestep)
        m_MaximumTimestep = deltaTime;
}

void TimeManager::SetMaximumDeltaTime(float maximum)
{
    if (std::isnan(maximum))
    {
        ErrorString("Time.maximumDeltaTime must be a number.");
        return;
    }
    m_MaximumTimestep = std::max(maximum, m_FixedTime.deltaTime);
}

void TimeManager::SetRealClock(RealClock clock)
{
    m_RealClock = clock;
    // Both origins are readings of the old clock and mean nothing on the new one.
    ResetTime();
}

double TimeManager::GetRealtime() const
{
    return m_RealClock() - m_RealZeroTime;
}

double TimeManager::GetCapturedRealtime() const
{
    return m_CaptureFramerate > 0 ? m_CapturedRealtime : GetRealtime();
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    return GetManagerOfClass<TimeManager>(kTimeManagerSlot);
}
