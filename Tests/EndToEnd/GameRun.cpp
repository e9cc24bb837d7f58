/*
 * Starts the player as a child process in a folder of its own and gives tests the means to judge
 * what it leaves behind. A GameFolder gathers environment entries, Run lays them over the
 * inherited environment, and the log and PNG helpers then read the results. Settings such as the
 * pinned rendering or fonts work only through that environment, so they must be made before the
 * run they are meant for. AwaitLogLine serves the tests that need one player up before its peers
 * start.
 */
#include "Tests/EndToEnd/GameRun.h"

#include "Tests/TestSupport/PlayerFolder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace EndToEnd
{
// A file that cannot be opened reads as an empty string, which lets AwaitLogLine poll a log the
// player has yet to create.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

GameFolder::GameFolder(const std::string& game)
{
    m_Root = MakePlayerFolder(PLAYER);
    if (!game.empty())
        fs::copy(fs::path(GAMES_FOLDER) / game / "Data", m_Root / "Data", fs::copy_options::recursive);
    // Every game has an audio manager: it mixes into OpenAL Soft's null
    // output unless a test asks for another, whatever sound the machine has.
    SetEnvironment("ALSOFT_DRIVERS=null");
}

GameFolder::~GameFolder()
{
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
}

void GameFolder::SetEnvironment(const std::string& entry)
{
    // The name keeps its "=", so setting "A=1" replaces "A=0" but leaves "AB=0" alone. An entry
    // must contain "=": without one the name is empty and matches every entry.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(m_Environment, [&name](const std::string& set) { return set.starts_with(name); });
    m_Environment.push_back(entry);
}

ChildProcessResult GameFolder::Run(std::vector<std::string> arguments, const char* extraEnvironment) const
{
    const std::string player = (m_Root / "player").string();
    arguments.insert(arguments.begin(), player);
    // The preferences and the download cache go to the folder, not to
    // the user's own.
    std::vector<std::string> entries = m_Environment;
    // These come after the test's own entries and the extra one comes last; where names repeat,
    // the later entry wins in the loop below.
    entries.push_back("XDG_CONFIG_HOME=" + ConfigFolder().string());
    entries.push_back("XDG_CACHE_HOME=" + CacheFolder().string());
    if (extraEnvironment != nullptr)
        entries.push_back(extraEnvironment);
    std::vector<std::string> environment = GetProcessEnvironment();
    for (const std::string& entry : entries)
    {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment,
                      [&name](const std::string& inherited) { return inherited.starts_with(name); });
        environment.push_back(entry);
    }
    return RunChildProcess(player, arguments, environment);
}

std::vector<std::string> LinesStartingWith(const std::string& log,
                                           std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size())
    {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // A line is added once for each prefix it matches, so overlapping prefixes would list it
        // twice.
        for (const char* prefix : prefixes)
        {
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

const unsigned char* Picture::AtPlanePoint(float x, float y) const
{
    // Half the height seen at distance 10 is 10 * tan(30°), about 5.77, and a 4:3 picture sees
    // about 7.70 to each side. At 640 by 480 the origin lands on column 320, row 240, and x = 3 on
    // column 444. The point must lie inside the view, as nothing clamps it.
    const float halfHeight = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const auto column = unsigned((x / (halfHeight * 4.0f / 3.0f) + 1.0f) * width / 2);
    const auto row = unsigned((1.0f - y / halfHeight) * height / 2);
    return At(column, row);
}

Picture ReadPicture(const fs::path& path)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout Picture::At indexes. If decoding
    // fails, the size is still set but the pixels are empty.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
        picture.rgb.clear();
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

void ExpectPlaneColours(const Picture& picture, std::span<const PlaneProbe> probes,
                        std::array<int, 3> tolerance)
{
    for (const PlaneProbe& probe : probes)
    {
        const unsigned char* pixel = picture.AtPlanePoint(probe.x, probe.y);
        EXPECT_NEAR(pixel[0], probe.r, tolerance[0])
            << "at " << probe.x << ", " << probe.y << " of " << picture.width;
        EXPECT_NEAR(pixel[1], probe.g, tolerance[1])
            << "at " << probe.x << ", " << probe.y << " of " << picture.width;
        EXPECT_NEAR(pixel[2], probe.b, tolerance[2])
            << "at " << probe.x << ", " << probe.y << " of " << picture.width;
    }
}

ChildProcessResult RunIntoWaveFile(GameFolder& folder, const fs::path& wave)
{
    folder.SetEnvironment("MIVRA_AUDIO_CAPTURE=" + wave.string());
    return folder.Run();
}

void PinRendering(GameFolder& folder)
{
    folder.SetEnvironment("LP_NATIVE_VECTOR_WIDTH=128");
}

void PinFonts(GameFolder& folder)
{
    const fs::path configuration = folder.Root() / "fonts.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // player reads it.
    std::ofstream(configuration)
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
        << "<cachedir>" << (folder.Root() / "font-cache").string() << "</cachedir></fontconfig>\n";
    folder.SetEnvironment("FONTCONFIG_FILE=" + configuration.string());
}

ChildProcessResult RunRenderingInAWindow(GameFolder& folder)
{
    PinRendering(folder);
    return folder.Run({"-logfile"}, "SDL_VIDEODRIVER=offscreen");
}

void ExpectLikeReferenceImage(const Picture& picture, const char* referenceName)
{
    const Picture reference = ReadPicture(fs::path(REFERENCE_IMAGES) / referenceName);
    ASSERT_EQ(picture.width, reference.width);
    ASSERT_EQ(picture.height, reference.height);
    ASSERT_EQ(picture.rgb.size(), reference.rgb.size());
    std::size_t differing = 0;
    // This counts colour channels, not pixels: a difference of up to 2 is ignored, and at 640 by
    // 480 up to 4608 of the 921600 values may differ by more.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        differing += std::abs(int(picture.rgb[i]) - int(reference.rgb[i])) > 2;
    EXPECT_LE(differing, picture.rgb.size() / 200) << "of " << picture.rgb.size();
}

int FreeUdpPort()
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back. Closing the socket releases it for the server.
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

bool AwaitLogLine(const fs::path& path, const std::string& line, const std::future<ChildProcessResult>& run,
                  const std::function<void()>& pump)
{
    while (ReadFile(path).find(line) == std::string::npos)
    {
        // The wait also paces the polling. The log is read once more after the run ends, since the
        // line may have been written after the last look.
        if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
            return ReadFile(path).find(line) != std::string::npos;
        if (pump)
            pump();
    }
    return true;
}
} // namespace EndToEnd
