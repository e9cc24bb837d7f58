// Running the real player on a builder-made game and reading what it left:
// its log, its screenshots.
#pragma once

#include "Tests/TestSupport/ChildProcess.h"

#include <array>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace EndToEnd
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path);
bool EndsWith(const std::string& text, const std::string& end);

// A folder with its own copy of the player, which takes the folder it lies
// in for its application bundle, and optionally a built game's data.
class GameFolder
{
public:
    explicit GameFolder(const std::string& game = "");
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const fs::path& Root() const { return m_Root; }
    fs::path ConfigFolder() const { return m_Root / "config"; }
    fs::path CacheFolder() const { return m_Root / "cache"; }
    // "NAME=value" for every later run, replacing the inherited value.
    void SetEnvironment(const std::string& entry);

    // "-logfile" without a value keeps the log on the standard output.
    ChildProcessResult Run(std::vector<std::string> arguments = {"-batchmode", "-logfile"},
                           const char* extraEnvironment = nullptr) const;

private:
    fs::path m_Root;
    std::vector<std::string> m_Environment;
};

std::vector<std::string> LinesStartingWith(const std::string& log,
                                           std::initializer_list<const char*> prefixes);

// The RGB pixels of a PNG, rows from the top.
struct Picture
{
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(unsigned x, unsigned y) const { return &rgb[(std::size_t(y) * width + x) * 3u]; }
    // Where a point (x, y) of the plane z = 0 lands, seen by the games'
    // camera at z = -10 looking along +z with a 60 degree field of view.
    const unsigned char* AtPlanePoint(float x, float y) const;
};

// No pixels when it cannot be read.
Picture ReadPicture(const fs::path& path);

// A colour expected at a point of the plane z = 0.
struct PlaneProbe
{
    float x, y;
    int r, g, b;
};

// Each channel within its tolerance (red, green, blue).
void ExpectPlaneColours(const Picture& picture, std::span<const PlaneProbe> probes,
                        std::array<int, 3> tolerance);

// Runs the game with the player writing its mix into the file, 48 kHz stereo,
// in step with the game's clock instead of a real-time device.
ChildProcessResult RunIntoWaveFile(GameFolder& folder, const fs::path& wave);

// The rasterizer's vector width fixed so that frames come out the same on
// every machine.
void PinRendering(GameFolder& folder);

// Fontconfig sees only the DejaVu fonts the dependency script installs, so
// that a family asked for by name resolves alike on every machine.
void PinFonts(GameFolder& folder);

// Under SDL's offscreen driver.
ChildProcessResult RunRenderingInAWindow(GameFolder& folder);

// The rasterizer may place an edge pixel differently; the colours and the
// shape must hold. The reference lies beside the tests.
void ExpectLikeReferenceImage(const Picture& picture, const char* referenceName);

// A loopback UDP port that was free a moment ago, for a server to serve on.
int FreeUdpPort();

// Waits until the log at `path` holds `line`, calling `pump` meanwhile, so
// that the peers of a server start once it serves, however long its start
// takes; false when `run` ended first.
bool AwaitLogLine(const fs::path& path, const std::string& line, const std::future<ChildProcessResult>& run,
                  const std::function<void()>& pump = nullptr);
} // namespace EndToEnd
