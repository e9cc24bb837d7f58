// Frames of each of the demo's levels played by the real player in a window
// (SDL's offscreen driver, 640 x 480, llvmpipe where no GPU is), against an
// empty scene of one camera clearing the screen (the baseline). Each
// iteration plays two runs, one kFrames longer, so that start-up, exit and
// the levels before drop out of the figure: the time is per frame. Take
// figures with --benchmark_repetitions; a smoke pass plays each level's
// first frames once.
#include "Tests/TestSupport/ChildProcess.h"
#include "Tests/TestSupport/PlayerFolder.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace
{
namespace fs = std::filesystem;

// Each level plays 300 frames; the measured frames start 20 frames in.
constexpr int kLevelFrames = 300;
constexpr int kFirstFrames = 20;
const int kFrames = FullOrSmoke(250, 2);

// A copy of a game's data beside the player.
class GameCopy
{
public:
    explicit GameCopy(const char* game)
    {
        m_Root = MakePlayerFolder(PLAYER);
        fs::copy(fs::path(game) / "Data", m_Root / "Data", fs::copy_options::recursive);
    }
    ~GameCopy()
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    struct Taken
    {
        double wall = 0;
        // The player's and its threads' processor time, which the loaded
        // machine's other work does not stretch as it stretches wall time.
        double processor = 0;
    };

    // Seconds the player takes to play the frames and exit.
    Taken Play(int frames) const
    {
        const std::string player = (m_Root / "player").string();
        std::vector<std::string> environment = GetProcessEnvironment();
        environment.push_back("SDL_VIDEODRIVER=offscreen");
        environment.push_back("XDG_CONFIG_HOME=" + (m_Root / "config").string());
        const double processorBefore = ChildrenProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        const ChildProcessResult result = RunChildProcess(
            player, {player, "-logfile", (m_Root / "log").string(), "-frames", std::to_string(frames)},
            environment);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        if (result.exitCode != 0)
            std::abort();
        return {taken.count(), ChildrenProcessorSeconds() - processorBefore};
    }

private:
    static double ChildrenProcessorSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& time)
        { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    fs::path m_Root;
};

// level: 0 for the first.
void PlayFrames(benchmark::State& state, const char* game, int level)
{
    const GameCopy copy(game);
    const int firstFrames = level * kLevelFrames + kFirstFrames;
    double frameSeconds = 0;
    double processorSeconds = 0;
    for (auto _ : state)
    {
        const GameCopy::Taken shortRun = IsBenchSmokeRun() ? GameCopy::Taken{} : copy.Play(firstFrames);
        const GameCopy::Taken longRun = copy.Play(firstFrames + kFrames);
        const double perFrame = (longRun.wall - shortRun.wall) / kFrames;
        state.SetIterationTime(perFrame);
        frameSeconds += perFrame;
        processorSeconds += (longRun.processor - shortRun.processor) / kFrames;
    }
    state.counters["fps"] = double(state.iterations()) / frameSeconds;
    state.counters["processor_ms_per_frame"] = 1000.0 * processorSeconds / double(state.iterations());
}

BENCHMARK_CAPTURE(PlayFrames, EmptyScene, EMPTY_SCENE_FOLDER, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(PlayFrames, DemoLevel1, DEMO_FOLDER, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(PlayFrames, DemoLevel2, DEMO_FOLDER, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The meadow: the terrain, its grass and trees.
BENCHMARK_CAPTURE(PlayFrames, DemoLevel3, DEMO_FOLDER, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace
