// Frame-interval jitter of the windowed shell's timer at 60 frames per
// second, against a loop paced with SDL_Delay to the same deadlines, in the
// same run. Counters: the standard deviation of the intervals of each loop
// (microseconds) and their ratio.
#include "PlatformDependent/Linux/PlayerShell.h"
#include "Runtime/Misc/Player/PlayerLoop.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using Clock = PlayerShell::Clock;
constexpr int kRate = 60;
// 30 frames give 29 intervals and take about half a second in each loop.
constexpr int kFrames = 30;

// The standard deviation over all the intervals, dividing by their number. Intervals of 16,000 and
// 18,000 microseconds have a mean of 17,000 and a variance of 1,000,000, so the result is 1,000.
// With fewer than two frames there is no interval and the result is 0.
double IntervalDeviationMicroseconds(const std::vector<Clock::time_point>& frames)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < frames.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::micro>(frames[i] - frames[i - 1]).count());
    double mean = 0.0;
    for (const double interval : intervals)
        mean += interval / double(intervals.size());
    double variance = 0.0;
    for (const double interval : intervals)
        variance += (interval - mean) * (interval - mean) / double(intervals.size());
    return std::sqrt(variance);
}

// A host that is always running, allowed in the background and never asked to quit, whose frame
// only notes the time. What is left to measure is the shell's own timing.
class TimingHost : public PlayerShellHost
{
public:
    void Startup() override {}
    int GetPause() override { return kPlayerRunning; }
    void SetPause(int) override {}
    int GetTargetFrameRate() override { return kRate; }
    bool GetRunInBackground() override { return true; }
    void ProcessInputEvent(const SDL_Event&) override {}
    void ToggleFullscreen() override {}
    bool IsPlayerWindow(unsigned) override { return false; }
    void PollInput() override {}
    void RunFrame() override { frames.push_back(Clock::now()); }
    bool IsQuitRequested() override { return false; }
    bool Quit() override { return false; }
    void SendFocusMessage(bool) override {}

    std::vector<Clock::time_point> frames;
};

std::vector<Clock::time_point> RunShell()
{
    TimingHost host;
    PlayerShell shell(host);
    shell.DidFinishLaunching(Clock::now());
    // Counts frames and not calls, so a RunOnce that runs no frame does no harm.
    while (host.frames.size() < kFrames)
        shell.RunOnce();
    return host.frames;
}

std::vector<Clock::time_point> RunDelayLoop()
{
    std::vector<Clock::time_point> frames;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kRate));
    Clock::time_point due = Clock::now() + interval;
    while (frames.size() < kFrames)
    {
        // The cast drops the fraction, as SDL_Delay takes whole milliseconds: 16.6 ms left becomes
        // a delay of 16. If the deadline has passed, the count is zero or negative and the frame
        // follows at once.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        if (wait.count() > 0)
            SDL_Delay(Uint32(wait.count()));
        frames.push_back(Clock::now());
        // The next deadline follows from the last one and not from the time of waking, so a late
        // frame does not push back those after it.
        due += interval;
    }
    return frames;
}

void FramePacingJitter(benchmark::State& state)
{
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    double shell = 0.0, reference = 0.0;
    for (auto _ : state)
    {
        shell = IntervalDeviationMicroseconds(RunShell());
        reference = IntervalDeviationMicroseconds(RunDelayLoop());
    }
    state.counters["shell_jitter_us"] = shell;
    state.counters["sdl_delay_jitter_us"] = reference;
    state.counters["ratio"] = reference > 0.0 ? shell / reference : 0.0;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
// One iteration is a full run of both loops, so the counters hold that run's values. Real time is
// used because the loops mostly sleep, which CPU time would not show.
BENCHMARK(FramePacingJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
