// The player executable in batch mode on builder-made games: start-up, the
// frame loop and the quit path, checked by what the player and the game's
// scripts log.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"
#include "Tests/TestSupport/ChildProcess.h"
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <span>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace EndToEnd;

std::vector<std::string> ScriptLines(const std::string& log)
{
    return LinesStartingWith(log, {"frame ", "OnApplication", "quit cancelled", "plug-in", "libc"});
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The GL driver's compiled shaders leak from code of no known module,
// which no suppression can name.
void SkipLeakDetection(GameFolder& folder)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    folder.SetEnvironment(std::string("ASAN_OPTIONS=") +
                          (sanitizerOptions != nullptr ? sanitizerOptions : "") + ":detect_leaks=0");
}

// In a window, 112 bytes leak so.
ChildProcessResult RunInAWindowWithoutLeakDetection(GameFolder& folder)
{
    SkipLeakDetection(folder);
    return RunRenderingInAWindow(folder);
}

std::vector<std::string> Frames(int first, int last)
{
    std::vector<std::string> lines;
    for (int frame = first; frame <= last; ++frame)
        lines.push_back("frame " + std::to_string(frame));
    return lines;
}

// The game rebuilt from its description changed by `edit`, with the data
// the folder already holds; the builder's result.
ChildProcessResult RebuildEdited(GameFolder& folder, const char* game,
                                 const std::function<void(std::string&)>& edit)
{
    std::string description = ReadFile(fs::path(REFERENCE_IMAGES) / (std::string(game) + ".json"));
    edit(description);
    const fs::path path = folder.Root() / "edited.json";
    std::ofstream(path) << description;
    return RunChildProcess(GAME_BUILDER, {GAME_BUILDER, path.string(), folder.Root().string()});
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(Player, RunsTheGameUntilItQuitsAtTheTenthFrame)
{
    GameFolder folder("PlayerGame");
    const fs::path log = folder.Root() / "out.log";
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile", log.string()});
    const std::string text = ReadFile(log);
    ASSERT_EQ(result.exitCode, 0) << result.output << text;
    EXPECT_EQ(result.output, "");

    std::vector<std::string> expected = {"OnApplicationPause False", "OnApplicationFocus True",
                                         "plug-in answers 42", "libc gives a process ID: True"};
    const std::vector<std::string> frames = Frames(1, 10);
    expected.insert(expected.end(), frames.begin(), frames.end());
    expected.push_back("OnApplicationQuit at frame 10");
    EXPECT_EQ(ScriptLines(text), expected) << text;
    // The graphics device was made on the offscreen context and logged its GL.
    EXPECT_NE(text.find("OpenGL:\n    Version:  OpenGL "), std::string::npos) << text;
    EXPECT_NE(text.find("    Renderer: llvmpipe"), std::string::npos) << text;
    // The extension list names some, such as GL_KHR_no_error.
    std::string reports = text;
    const std::size_t extensions = reports.find("    Extensions: ");
    if (extensions != std::string::npos)
        reports.erase(extensions, reports.find('\n', extensions) - extensions);
    EXPECT_EQ(reports.find("rror"), std::string::npos) << reports;
}

TEST(Player, TheQuitSavesThePlayerPreferences)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.ConfigFolder() / "mivra"))
    {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    EXPECT_EQ(files.size(), 1u) << result.output;
}

TEST(Player, OnlyGamesBuiltAfterTheFirstFocusVersionGetTheFocusMessage)
{
    GameFolder folder("OldVersionGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = ScriptLines(result.output);
    ASSERT_FALSE(lines.empty()) << result.output;
    EXPECT_EQ(lines.front(), "OnApplicationPause False");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnApplicationFocus True"), 0) << result.output;
    EXPECT_EQ(lines.back(), "OnApplicationQuit at frame 10");
}

TEST(Player, AQuitThatAScriptCancelsKeepsTheFramesGoing)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile", "-cancelQuitOnce"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = ScriptLines(result.output);
    std::vector<std::string> expected = Frames(1, 10);
    expected.push_back("quit cancelled at frame 10");
    const std::vector<std::string> more = Frames(11, 15);
    expected.insert(expected.end(), more.begin(), more.end());
    expected.push_back("OnApplicationQuit at frame 15");
    const std::vector<std::string> tail(lines.end() - std::min(lines.size(), expected.size()), lines.end());
    EXPECT_EQ(tail, expected) << result.output;
}

// Each failure prints its text last and ends the player with status 1. With
// the log in a file, the failure's own text reaches standard error too.
TEST(Player, StartUpFailuresPrintTheirTextAndExitWithStatusOne)
{
    struct Case
    {
        const char* what;
        const char* game;
        bool emptyDataFolder;
        const char* text;
        const char* failure;
        const char* environment = nullptr;
        // Removed from the game's data folder before the run.
        const char* removed = nullptr;
        // Cut to ten bytes before the run.
        const char* truncated = nullptr;
        // What was reported before the failing step, which reaches the
        // terminal too with the log in a file; after the file's path.
        const char* cause = nullptr;
    };
    const char* const noDataFolder = "Failed to locate data folder\n";
    const Case cases[] = {
        {"no data folder", "", false, "", noDataFolder},
        {"a data folder without mainData", "", true, "", noDataFolder},
        {"no player settings", "NoPlayerSettingsGame", false,
         "PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n",
         "Failed to initialize engine\n"},
        {"a manager of the wrong class", "WrongClassGame", false,
         "PlayerInitEngineGraphics: Could not load global game manager #7\n\n",
         "Failed to initialize engine graphics\n"},
        // Mesa finds no renderer, so there is no offscreen context for the device.
        {"no GL context", "OldVersionGame", false,
         "PlayerInitEngineGraphics: InitializeEngineGraphics failed\n",
         "Failed to initialize engine graphics\n", "LIBGL_DRIVERS_PATH=/nonexistent"},
        {"no engine assembly", "PlayerGame", false, "",
         "Failed to load the engine's script assembly MivraEngine.dll\n", nullptr, "Managed/MivraEngine.dll"},
        {"a truncated mainData", "PlayerGame", false,
         "PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n",
         "Failed to initialize engine\n", nullptr, nullptr, "mainData",
         "' cannot be read: it is shorter than a header.\n"},
    };
    for (const Case& test : cases)
    {
        GameFolder folder(test.game);
        if (test.emptyDataFolder)
            fs::create_directory(folder.Root() / "Data");
        if (test.removed != nullptr)
            fs::remove(folder.Root() / "Data" / test.removed);
        if (test.truncated != nullptr)
            fs::resize_file(folder.Root() / "Data" / test.truncated, 10);
        const std::string cause =
            test.cause == nullptr
                ? ""
                : "The serialized file '" + (folder.Root() / "Data" / test.truncated).string() + test.cause;
        std::string failure = test.failure;
        // The folders it looked in follow on the next line.
        if (failure == noDataFolder)
            failure += "No mainData in " + (folder.Root() / "Data").string() + " nor in " +
                       (folder.Root() / "player_Data").string() + "\n";
        const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"}, test.environment);
        EXPECT_EQ(result.exitCode, 1) << test.what << "\n" << result.output;
        EXPECT_TRUE(EndsWith(result.output, test.text + failure)) << test.what << "\n" << result.output;

        const fs::path log = folder.Root() / "failure.log";
        const ChildProcessResult logged =
            folder.Run({"-batchmode", "-logfile", log.string()}, test.environment);
        EXPECT_EQ(logged.exitCode, 1) << test.what;
        EXPECT_EQ(logged.output, cause + test.text + failure) << test.what;
        EXPECT_TRUE(EndsWith(ReadFile(log), test.text + failure)) << test.what << "\n" << ReadFile(log);
    }
}

// Six thousand reports from one script line, each unlike the others, leave
// the log within its budget: it says that it leaves them out, a report from
// another line still shows, and the game's log callback saw every one.
TEST(Player, AFloodOfDifferentReportsFromOneLineKeepsTheLogBounded)
{
    GameFolder folder("LogFloodGame");
    const fs::path log = folder.Root() / "flood.log";
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile", log.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string text = ReadFile(log);
    EXPECT_LT(text.size(), 3u << 20);
    EXPECT_NE(text.find("come faster than the log takes them"), std::string::npos);
    EXPECT_NE(text.find("flood 1.0."), std::string::npos);
    EXPECT_NE(text.find("after the flood"), std::string::npos);
    EXPECT_NE(text.find("the log callback saw 6000 of the flood\n"), std::string::npos);
}

// The usage instead of the game, which would otherwise play its ten frames.
TEST(Player, HelpPrintsTheUsageAndPlaysNothing)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult result = folder.Run({"-batchmode", "--help", "-logfile"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.rfind("usage: player [-batchmode]", 0), 0u) << result.output;
    EXPECT_EQ(result.output.find("frame "), std::string::npos) << result.output;
}

// The example the builder's guide walks through: its managers come from the
// builder, its second level from "level0".
TEST(GameBuilder, TheGuidesExampleBuildsAndPlaysBothLevels)
{
    GameFolder folder("TwoLevels");
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"in level "}),
              (std::vector<std::string>{"in level 0 'Hall'", "in level 1 'Garden'"}))
        << result.output;
}

// The guide's first game, played in a window: the box falls onto the
// ground and says so, its sound plays, and the menu's button, kept across
// the level load, is drawn with its skin in both levels.
TEST(GameBuilder, TheGuidesFirstGameFallsSoundsAndKeepsItsButtonAcrossALevelLoad)
{
    GameFolder folder("FirstGame");
    const ChildProcessResult result = RunInAWindowWithoutLeakDetection(folder);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"the box hit ", "the sound plays", "in level "}),
              (std::vector<std::string>{"the sound plays: True", "the box hit Ground", "in level 1 'Hall'"}))
        << result.output;
    // Its player settings name it.
    EXPECT_TRUE(fs::is_directory(folder.ConfigFolder() / "mivra" / "Example" / "First Game"));
    for (const char* shot : {"yard.png", "hall.png"})
    {
        const Picture picture = ReadPicture(folder.Root() / "Data" / shot);
        // The game's default screen size.
        ASSERT_EQ(picture.width, 1024u) << shot;
        // The button's fill, not the scene behind it, on both sides of its
        // label.
        for (const auto& [x, y] : {std::pair{30u, 30u}, std::pair{170u, 50u}})
        {
            const unsigned char* pixel = picture.At(x, y);
            EXPECT_NEAR(pixel[0], 89, 8) << shot << " at " << x << ", " << y;
            EXPECT_NEAR(pixel[1], 89, 8) << shot << " at " << x << ", " << y;
            EXPECT_NEAR(pixel[2], 102, 8) << shot << " at " << x << ", " << y;
        }
    }
}

// A level of the build settings whose file is missing is named by its file
// first, before the text about the build settings the game was built with.
TEST(Player, AMissingLevelFileIsNamed)
{
    GameFolder folder("FirstGame");
    fs::remove(folder.Root() / "Data" / "level0");
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::size_t named = result.output.find("Its file 'level0' is not in the data folder.\nLevel '");
    ASSERT_NE(named, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(the \"levels\" of BuildSettings in its description): 2, by index from 0.",
                                 named),
              std::string::npos)
        << result.output;
}

// A reference into a file the data folder lacks is named once, by the
// object that refers and the file, the first time it is resolved.
TEST(Player, AReferenceIntoAFileMissingFromTheDataFolderIsNamedOnce)
{
    GameFolder folder("GUIGame");
    const ChildProcessResult built =
        RebuildEdited(folder, "GUIGame",
                      [](std::string& description)
                      {
                          ReplaceOnce(description, R"("m_Texture":{"file":"sharedassets0.assets","id":41})",
                                      R"("m_Texture":{"file":"sharedassets1.assets","id":41})");
                      });
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(CountOf(result.output, "The GUITexture (local ID 302 of 'mainData') refers to an object in "
                                     "'sharedassets1.assets', which is not in the data folder: the reference "
                                     "stays empty.\n"),
              1u)
        << result.output;
}

// Where the player asks for a file that is not there it names it: the
// shared assets the first level refers into, and the built-in resources
// file beside the resource a batch run asks for.
TEST(Player, AMissingSharedAssetsOrBuiltinResourcesFileIsNamed)
{
    struct Case
    {
        const char* game;
        const char* removed;
        const char* line;
    };
    const Case cases[] = {
        {"GUIGame", "sharedassets0.assets",
         "The level file 'mainData' refers to objects in 'sharedassets0.assets', which is not in the data "
         "folder: they cannot be loaded."},
        // With the file's whole path for the @.
        {"FirstGame", "Resources/mivra default resources",
         "The resource Internal-Halo.shader could not be loaded from the resource file! Its file '@' is not "
         "there."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.removed);
        GameFolder folder(test.game);
        ASSERT_TRUE(fs::remove(folder.Root() / "Data" / test.removed));
        const ChildProcessResult result = folder.Run();
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::string line = test.line;
        if (const std::size_t at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, (folder.Root() / "Data" / test.removed).string());
        EXPECT_EQ(CountOf(result.output, line), 1u) << result.output;
    }
}

// Without the built-in resources each one a frame asks for is reported
// once, however many frames ask: in a batch run the halo shader, in a
// window the GUI's shaders and font as well.
TEST(Player, AMissingBuiltinResourceIsReportedOnce)
{
    GameFolder batch("FirstGame");
    fs::remove(batch.Root() / "Data" / "Resources" / "mivra default resources");
    const ChildProcessResult batchResult = batch.Run();
    EXPECT_EQ(batchResult.exitCode, 0) << batchResult.output;
    EXPECT_EQ(CountOf(batchResult.output, "The resource Internal-Halo.shader could not be loaded"), 1u)
        << batchResult.output;

    GameFolder window("FirstGame");
    fs::remove(window.Root() / "Data" / "Resources" / "mivra default resources");
    const ChildProcessResult windowResult = RunInAWindowWithoutLeakDetection(window);
    EXPECT_EQ(windowResult.exitCode, 0) << windowResult.output;
    for (const char* report :
         {"The resource Arial.ttf could not", "The resource Internal-GUITexture.shader could not",
          "The resource Internal-GUITextureClip.shader could not",
          "Couldn't load default font or font material!"})
        EXPECT_EQ(CountOf(windowResult.output, report), 1u) << report;
}

// Script fields that name script components and script assets, wherever
// they lie, hold them once the level is read on the loading thread: at
// start-up and when a script loads the level again.
TEST(Player, ScriptReferencesResolveAfterEachLevelLoad)
{
    GameFolder folder("ScriptReferenceGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const char* line : {"links A: self=A partner=B sibling=A2 note=first->second\n",
                             "links A2: self=A2 partner=null sibling=A note=null\n",
                             "links B: self=B partner=A sibling=null note=null\n"})
        EXPECT_EQ(CountOf(result.output, line), 2u) << line << result.output;
}

// A game assembly the build lists but the data folder lacks is named once,
// when the assemblies load; the scripts of the others run.
TEST(Player, AGameAssemblyMissingFromTheDataFolderIsNamedOnce)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult built = RebuildEdited(
        folder, "PlayerGame",
        [](std::string& description)
        { ReplaceOnce(description, "\"PlayerGame.dll\"]}}", "\"PlayerGame.dll\", \"Gone.dll\"]}}"); });
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(CountOf(result.output, "The game's script assembly \"Managed/Gone.dll\" is not in the data "
                                     "folder: the scripts whose classes it holds cannot run.\n"),
              1u)
        << result.output;
    EXPECT_NE(result.output.find("OnApplicationQuit at frame 10\n"), std::string::npos) << result.output;
}

// The game's own assembly in the editor's slot, which the player never
// loads, is refused by the builder with what each slot is for.
TEST(GameBuilder, RefusesTheGamesAssemblyInTheEditorsSlot)
{
    GameFolder folder("PlayerGame");
    const fs::path description = folder.Root() / "slots.json";
    std::ofstream(description)
        << R"({"scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "PlayerGame.dll"]},
                                     "files": []})";
    const ChildProcessResult result =
        RunChildProcess(GAME_BUILDER, {GAME_BUILDER, description.string(), folder.Root().string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(
                  "The game's script assemblies are listed in the player's slots: \"MivraEngine.dll\" "
                  "first, then the editor's, which the player never loads"),
              std::string::npos)
        << result.output;
}

// A component class ID that no component class has, and a reference to an
// object that a described file does not hold, are refused by object.
TEST(GameBuilder, RefusesUnknownComponentClassesAndDanglingReferences)
{
    const auto game = [](const char* components)
    {
        return std::string(R"({"files": [{"path": "mainData", "objects": [
                   {"id": 1, "class": "GameObject", "fields": {"m_Name": "Box", "m_Component": )") +
               components + R"(}},
                   {"id": 2, "class": "Transform", "fields": {"m_GameObject": {"id": 1}}}]}]})";
    };
    const std::pair<std::string, const char*> cases[] = {
        {game(R"([{"first": 4, "second": {"id": 2}}, {"first": 9999, "second": {"id": 2}}])"),
         "the GameObject 'Box' (local ID 1 of 'mainData') lists a component of class ID 9999, which is no "
         "component class"},
        {game(R"([{"first": 4, "second": {"id": 2}}, {"first": 1, "second": {"id": 2}}])"),
         "the GameObject 'Box' (local ID 1 of 'mainData') lists a component of class ID 1, which is no "
         "component class"},
        {game(R"([{"first": 4, "second": {"id": 3}}])"),
         "the GameObject 'Box' (local ID 1 of 'mainData') refers to the object 3 of 'mainData', which the "
         "description does not have"},
    };
    GameFolder folder;
    for (const auto& [description, reason] : cases)
    {
        const fs::path path = folder.Root() / "refused.json";
        std::ofstream(path) << description;
        const ChildProcessResult result =
            RunChildProcess(GAME_BUILDER, {GAME_BUILDER, path.string(), (folder.Root() / "out").string()});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find(std::string("The game folder cannot be built: ") + reason + "."),
                  std::string::npos)
            << result.output;
    }
}

// A mistyped field or script class is one message that names the object by
// file, local ID and name, a script component by its script class.
TEST(GameBuilder, NamesTheObjectOfAMistypedFieldOrScriptClassOnce)
{
    struct Case
    {
        const char* typed;
        const char* mistyped;
        const char* reason;
    };
    const Case cases[] = {
        {"\"m_Father\": null}},\n   {\"id\": 202", "\"m_Fathr\": null}},\n   {\"id\": 202",
         "the Transform (local ID 201 of 'Data/mainData') on the GameObject 'Counter': 'm_Fathr' is not a "
         "field of Transform"},
        {"\"quitFrame\": 10", "\"quitFrme\": 10",
         "the MonoBehaviour (local ID 202 of 'Data/mainData') of the script class 'MivraTests.QuitAtFrame' "
         "on "
         "the GameObject 'Counter': 'quitFrme' is not a field of MivraTests.QuitAtFrame"},
        {"\"m_ClassName\": \"QuitAtFrame\"", "\"m_ClassName\": \"QuitAtFrme\"",
         "the MonoBehaviour (local ID 202 of 'Data/mainData') of the script class 'MivraTests.QuitAtFrme' on "
         "the GameObject 'Counter' sets the field 'quitFrame' of a script class that the assembly "
         "'PlayerGame.dll' does not have"},
    };
    GameFolder folder("PlayerGame");
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mistyped);
        const ChildProcessResult result = RebuildEdited(
            folder, "PlayerGame",
            [&](std::string& description) { ReplaceOnce(description, test.typed, test.mistyped); });
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(CountOf(result.output, "\n \n(Filename: "), 1u) << result.output;
        EXPECT_NE(result.output.find(std::string("The game folder cannot be built: ") + test.reason + ".\n"),
                  std::string::npos)
            << result.output;
    }
}

// A texture whose data is shorter than its size is refused by the builder;
// one that has no pixels is named by the player, which cannot upload it.
TEST(GameBuilder, RefusesATextureShorterThanItsSizeAndThePlayerNamesOneWithoutPixels)
{
    // The panel texture given its size and format, its image count and data.
    const auto withPanel = [](const char* size, const char* imageCount, const char* data)
    {
        return [=](std::string& description)
        {
            const std::string fields =
                R"("m_Name":"Panel","m_Width":16,"m_Height":16,"m_CompleteImageSize":1024,)"
                R"("m_TextureFormat":4,"m_MipMap":false,"m_IsReadable":true,"m_ImageCount":1,)";
            const std::size_t at = description.find(fields);
            ASSERT_NE(at, std::string::npos);
            const std::size_t pixels = description.find("\"image data\":[", at);
            description.replace(pixels, description.find(']', pixels) + 1 - pixels,
                                std::string("\"image data\":") + data);
            description.replace(
                at, fields.size(),
                std::string(R"("m_Name":"Panel",)") + size +
                    R"("m_TextureFormat":4,"m_MipMap":false,"m_IsReadable":true,"m_ImageCount":)" +
                    imageCount + ",");
        };
    };
    GameFolder folder("GUIGame");
    const ChildProcessResult shorter = RebuildEdited(
        folder, "GUIGame",
        withPanel(R"("m_Width":16,"m_Height":16,"m_CompleteImageSize":1024,)", "1", "[1, 2, 3, 4]"));
    EXPECT_EQ(shorter.exitCode, 1) << shorter.output;
    EXPECT_NE(
        shorter.output.find("The game folder cannot be built: the Texture2D 'Panel' (local ID 41 of "
                            "'Data/sharedassets0.assets') is not read as described: Texture2D data does "
                            "not fit its fields (16 x 16, format 4, 1 images, 4 bytes)"),
        std::string::npos)
        << shorter.output;

    const ChildProcessResult empty = RebuildEdited(
        folder, "GUIGame", withPanel(R"("m_Width":0,"m_Height":0,"m_CompleteImageSize":0,)", "0", "[]"));
    ASSERT_EQ(empty.exitCode, 0) << empty.output;
    const ChildProcessResult result = folder.Run();
    EXPECT_NE(result.output.find("The texture 'Panel' has no pixels (0 x 0) to upload\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Invalid texture size"), std::string::npos) << result.output;
}

// What a description may name, with what the builder writes for a field it
// leaves out: a camera's viewport covers the screen.
TEST(GameBuilder, ListsTheClassesAndAClasssFieldsWithTheirDefaults)
{
    const ChildProcessResult classes = RunChildProcess(GAME_BUILDER, {GAME_BUILDER, "--fields"});
    EXPECT_EQ(classes.exitCode, 0) << classes.output;
    for (const char* line : {"\n20 Camera : Behaviour : Component : EditorExtension : Object\n",
                             "\n83 AudioClip : NamedObject : EditorExtension : Object\n"})
        EXPECT_NE(classes.output.find(line), std::string::npos) << line << classes.output;

    const ChildProcessResult camera = RunChildProcess(GAME_BUILDER, {GAME_BUILDER, "--fields", "Camera"});
    EXPECT_EQ(camera.exitCode, 0) << camera.output;
    EXPECT_EQ(camera.output.rfind("Camera (class ID 20) : Behaviour", 0), 0u) << camera.output;
    for (const char* line :
         {"\n  \"m_NormalizedViewPortRect\" Rectf = {\"height\":1.0,\"width\":1.0,\"x\":0.0,\"y\":0.0}\n",
          "\n  \"field of view\" float = 60.0\n", "\n  \"m_TargetTexture\" PPtr<RenderTexture> = null\n"})
        EXPECT_NE(camera.output.find(line), std::string::npos) << line << camera.output;

    const ChildProcessResult unknown = RunChildProcess(GAME_BUILDER, {GAME_BUILDER, "--fields", "Camra"});
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("'Camra' is not a class the builder can make"), std::string::npos)
        << unknown.output;
}

TEST(Player, TheDataFolderMayBeNamedAfterTheExecutable)
{
    GameFolder folder("OldVersionGame");
    fs::rename(folder.Root() / "Data", folder.Root() / "player_Data");
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("frame 10\n"), std::string::npos) << result.output;
}

// Width, height, bit depth and colour type from a PNG's header chunk.
struct PNGHeader
{
    unsigned width = 0, height = 0, bitDepth = 0, colorType = 0;
};

PNGHeader ReadPNGHeader(const fs::path& path)
{
    const std::string bytes = ReadFile(path);
    PNGHeader header;
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return header;
    const auto byte = [&](size_t at) { return unsigned(static_cast<unsigned char>(bytes[at])); };
    const auto big32 = [&](size_t at)
    { return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); };
    header.width = big32(16);
    header.height = big32(20);
    header.bitDepth = byte(24);
    header.colorType = byte(25);
    return header;
}

// Two requests of one frame make one capture at its end, an 8-bit RGB
// picture in the data folder: of the 640 by 480 batch screen, or of the
// window's back buffer (the game's default 1024 by 768) before the swap.
TEST(Player, AScreenshotRequestIsServedOnceAtTheEndOfItsFrame)
{
    struct Case
    {
        std::vector<std::string> arguments;
        unsigned width, height;
    };
    for (const Case& c : {Case{{"-batchmode", "-logfile"}, 640, 480}, Case{{"-logfile"}, 1024, 768}})
    {
        GameFolder folder("ScreenshotGame");
        const ChildProcessResult result = folder.Run(c.arguments, "SDL_VIDEODRIVER=offscreen");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("screen shot"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(folder.Root() / "Data" / "replaced.png"));
        const PNGHeader header = ReadPNGHeader(folder.Root() / "Data" / "shot.png");
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.bitDepth, 8u);
        // 2: truecolour without alpha.
        EXPECT_EQ(header.colorType, 2u);
    }
}

// A script in a window checks and logs through the GL, QualitySettings and
// Screen calls; its quad drawn after the camera's render covers the left
// half of the capture, the camera's black clear the right half.
TEST(Player, ScriptsDrawInImmediateModeAndChangeQualityAndScreen)
{
    GameFolder folder("DrawingGame");
    const ChildProcessResult result = folder.Run({"-logfile"}, "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"drawing check "});
    EXPECT_FALSE(checks.empty()) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(EndsWith(line, " ok")) << line;
    // The last check of the run: nothing raised on the way.
    EXPECT_NE(result.output.find("drawing check the window took the requested size ok"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("drawing checks done"), std::string::npos) << result.output;
    for (const char* report : {"Matrix stack full depth reached", "Matrix stack empty"})
    {
        std::size_t count = 0;
        for (std::size_t at = result.output.find(report); at != std::string::npos;
             at = result.output.find(report, at + 1))
            ++count;
        EXPECT_EQ(count, 3u) << report << "\n" << result.output;
    }
    const Picture quad = ReadPicture(folder.Root() / "Data" / "quad.png");
    ASSERT_EQ(quad.rgb.size(), std::size_t(1024 * 768 * 3));
    for (unsigned y : {10u, quad.height / 2, quad.height - 10})
    {
        EXPECT_GT(quad.At(100, y)[0], 200) << y;
        EXPECT_LT(quad.At(100, y)[1], 50) << y;
        EXPECT_LT(quad.At(quad.width - 100, y)[0], 50) << y;
    }
    // Rows run from the top. The quad queued with a magenta property block,
    // the one drawn at once in yellow, and the render texture blitted green
    // and drawn as a GUI texture into the top right corner.
    struct Probe
    {
        unsigned x, y;
        int r, g, b;
    };
    for (const Probe& probe : {Probe{745, 150, 255, 0, 255}, Probe{745, 600, 255, 255, 0},
                               Probe{quad.width - 50, 50, 0, 255, 0}, Probe{quad.width - 50, 150, 0, 0, 0}})
    {
        EXPECT_NEAR(quad.At(probe.x, probe.y)[0], probe.r, 3) << probe.x << ", " << probe.y;
        EXPECT_NEAR(quad.At(probe.x, probe.y)[1], probe.g, 3) << probe.x << ", " << probe.y;
        EXPECT_NEAR(quad.At(probe.x, probe.y)[2], probe.b, 3) << probe.x << ", " << probe.y;
    }
    for (const char* report : {"DrawMesh requires material.SetPass before!",
                               "Invalid pass number for Graphics.Blit", "Graphics.Blit: material is null",
                               "Graphics.BlitMultiTap: material is null", "DrawGUITexture: texture is null"})
        EXPECT_NE(result.output.find(report), std::string::npos) << report;
    // A blit over the whole screen, which is 800 by 600 by then.
    const std::vector<unsigned char> blit = ReadPicture(folder.Root() / "Data" / "blit.png").rgb;
    ASSERT_EQ(blit.size(), std::size_t(800 * 600 * 3));
    for (std::size_t at : {std::size_t(0), blit.size() / 2 + 3 * 37, blit.size() - 3})
    {
        EXPECT_LT(blit[at], 3) << at;
        EXPECT_GT(blit[at + 2], 252) << at;
    }
}

// A quad whose material a script made from shader text and tinted orange
// through _Color, rotated by 30 degrees, over the camera's grey, 160 by 120:
// the frame equals the reference image (MaterialGame.png).
TEST(Player, AScriptMadeMaterialDrawsAsTheReferenceImage)
{
    GameFolder folder("MaterialGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Picture picture = ReadPicture(folder.Root() / "Data" / "material.png");
    ExpectLikeReferenceImage(picture, "MaterialGame.png");
    const unsigned char* centre = picture.At(80, 60);
    EXPECT_NEAR(centre[0], 255, 2);
    EXPECT_NEAR(centre[1], 128, 2);
    EXPECT_NEAR(centre[2], 0, 2);
}

// Five one-particle systems in the render modes 0, 1, 3, 4 and 5 and three
// sorted billboards (mode 2) above them, each showing the frame of a 2 by 2
// sheet its age picks, and a particle that
// fell onto a box and rests there, seen from a camera looking down a little
// (ParticleGame.png); the rain's collisions reach scripts on both sides, and
// a script drives a system out of view through the particle classes.
TEST(Player, ParticleSystemsDrawTheirModesAndFramesAndBounceOffTheWorld)
{
    GameFolder folder("ParticleGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The scripting side: degrees and colour bytes survive the round trip,
    // counts of 0 or less emit nothing, the limit holds, the colour keys
    // and the sheet tiles refuse bad arrays.
    const std::vector<std::string> scripted = {
        "particles round trip 45.000 90.000 start 2 colour 128.0 64.0 26.0",
        "particles after empty emits 1",
        "particles at the limit 16250",
        "particles cleared 0",
        "particles colour keys 5 180.0",
        "particles refused keys: Array needs to contain exactly 5 Colors for colorAnimation.",
        "particles tiles 2 0.5 mode Billboard",
        "particles refused null tiles",
    };
    EXPECT_EQ(LinesStartingWith(result.output,
                                {"particles round", "particles after", "particles at", "particles cleared",
                                 "particles colour", "particles refused", "particles tiles"}),
              scripted);
    EXPECT_NE(result.output.find("You are assigning more than 16250 particles"), std::string::npos);
    const std::vector<std::string> hits = LinesStartingWith(result.output, {"particles hits "});
    ASSERT_EQ(hits.size(), 1u) << result.output;
    int rain = 0;
    int ground = 0;
    ASSERT_EQ(std::sscanf(hits[0].c_str(), "particles hits rain %d ground %d", &rain, &ground), 2) << hits[0];
    EXPECT_GT(rain, 0);
    EXPECT_EQ(rain, ground);
    const Picture picture = ReadPicture(folder.Root() / "Data" / "particles.png");
    ExpectLikeReferenceImage(picture, "ParticleGame.png");
}

// A 20 x 20 cloth attached to a box collider hangs from it and draws as the
// reference image (ClothGame.png); it stands still while the camera looks
// away and moves under a force once seen again.
TEST(Player, AClothHangsFromItsColliderPausesUnseenAndTakesForces)
{
    GameFolder folder("ClothGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const char* line : {"cloth vertices 400 torn False", "cloth hangs top 2.0 bottom -1.1",
                             "cloth paused True", "cloth pushed True"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "cloth.png"), "ClothGame.png");
}

// A camera's GUI layer draws, lowest local z first, a nine-slice panel (its
// white frame kept at 4 pixels), a 100 by 50 picture over its corner, a
// pixel-correct title in a grid font of 8-pixel cells and a scaled text that
// follows the viewport (GUIGame.png, made by make_gui_game.py's game).
TEST(Player, AGUILayerDrawsItsTexturesAndTextsAsTheReferenceImage)
{
    GameFolder folder("GUIGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("could not be loaded"), std::string::npos) << result.output;
    const Picture picture = ReadPicture(folder.Root() / "Data" / "shot.png");
    ExpectLikeReferenceImage(picture, "GUIGame.png");
    // The picture's data fills its rectangle: red, then blue, at its top.
    const unsigned char* red = picture.At(115, 100);
    const unsigned char* blue = picture.At(205, 100);
    EXPECT_GT(red[0], 250);
    EXPECT_GT(blue[2], 250);
}

// A script's OnGUI in a window, 320 by 240: a box, a button, a label, a text
// field, a button cut off at its group's right edge and a scroll view that
// cuts its first line at its top, in an imported font. The input plug-in
// clicks the button, clicks the text field, types "DONE" into it (replacing
// its selected text) and clicks it again, which selects the text; the frame
// then equals the reference image (OnGUIGame.png), and the log holds the
// input events OnGUI saw, the click, the error of a pass that left a group
// open, the field's text and the control IDs, the same in every event. A
// character above 127 typed with another keeps both in the input string.
TEST(Player, AnOnGUIScriptHandlesPostedInputAndDrawsAsTheReferenceImage)
{
    GameFolder folder("OnGUIGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"ongui: "}),
              (std::vector<std::string>{
                  "ongui: command names Copy Paste", "ongui: MouseDown at 85,55", "ongui: MouseUp at 85,55",
                  "ongui: clicked BUTTON", "ongui: MouseDown at 85,134", "ongui: MouseUp at 85,134",
                  "ongui: KeyDown at 0,0 D", "ongui: KeyDown at 0,0 O", "ongui: KeyDown at 0,0 N",
                  "ongui: KeyDown at 0,0 E", "ongui: MouseDown at 60,134", "ongui: MouseUp at 60,134",
                  "ongui: field DONE, ids stable True", "ongui: KeyDown at 0,0 x",
                  "ongui: KeyDown at 0,0 U+00FC", "ongui: input string xU+00FC"}))
        << result.output;
    EXPECT_NE(
        result.output.find("GUI Error: You are pushing more GUIClips than you are popping. Make sure they "
                           "are balanced (type:8)"),
        std::string::npos);
    const Picture picture = ReadPicture(folder.Root() / "Data" / "shot.png");
    ExpectLikeReferenceImage(picture, "OnGUIGame.png");
    // The clipped button's fill ends at the group's edge, x 290.
    EXPECT_NEAR(picture.At(285, 53)[2], 102, 3);
    EXPECT_LT(picture.At(295, 53)[2], 80);
    // The selection under the field's text.
    const unsigned char* selection = picture.At(30, 141);
    EXPECT_NEAR(selection[0], 128, 3);
    EXPECT_NEAR(selection[2], 255, 3);
}

// Laid-out controls and two in-game windows in a window, 320 by 240. The
// input plug-in clicks the second laid-out button, gives a text field of
// four characters at most the keyboard by name and types five into it,
// moves the keyboard on with Tab and types into the next field, drags the
// window by its title over a button behind it, clicks the window there, its
// button and the uncovered part of the button behind, a toolbar button and a
// grid cell. The log holds the laid-out rectangles (the toolbar in a row of
// its own; in the second window a fixed label, a flexible space and a
// button sharing a row), the clicks, the fields' texts, the moved window's place and its
// control IDs, the same in every event once it is in front of the other
// window, and the messages of bad calls; the frame then equals the reference
// image (GUIWindowGame.png).
TEST(Player, LaidOutControlsAndADraggedWindowTakeTheirClicksAndKeys)
{
    GameFolder folder("GUIWindowGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"guiwindow: "}),
              (std::vector<std::string>{
                  "guiwindow: rects 4,4,132,28 4,36,132,28 4,136,132,28, row 10,28,40,26 78,28,52,28",
                  "guiwindow: clicked TWO",
                  "guiwindow: fields ABCD XY, longest 4",
                  "guiwindow: window at 190,80,120,80",
                  "guiwindow: clicked IN, focused OTHER",
                  "guiwindow: clicked BACK",
                  "guiwindow: tool 2 grid 3, window ids stable True",
                  "guiwindow: refused: GUI.DragWindow works only in a window function",
                  "guiwindow: refused: GUI.Window needs a window function",
                  "guiwindow: refused: A toolbar or selection grid needs at least one button",
                  "guiwindow: refused: A selection grid needs at least one button a row, not 0",
                  "guiwindow: refused: GUILayout.Width needs a finite size, not NaN",
                  "guiwindow: refused: GUILayout: a group or area ended that was not begun",
                  "guiwindow: refused: GUILayout: the layout event had no control here; the controls differ "
                  "from those of the layout event",
              }))
        << result.output;
    EXPECT_NE(result.output.find("ArgumentException: GUILayout: 1 group(s) begun and not ended; end every "
                                 "BeginHorizontal, BeginVertical and BeginArea"),
              std::string::npos)
        << result.output;
    const Picture picture = ReadPicture(folder.Root() / "Data" / "shot.png");
    ExpectLikeReferenceImage(picture, "GUIWindowGame.png");
    // The window moved off its first place and is drawn over the button behind it.
    EXPECT_NEAR(picture.At(250, 30)[2], 51, 3);
    EXPECT_NEAR(picture.At(250, 138)[2], 77, 6);
}

// The GUI scene of GUIGame driven by a script: the picture's screen rectangle
// (its lower edges inside, its upper edges outside), the layer's topmost
// element under a point, a moved and recoloured picture, a text whose width
// follows its new text, anchor and alignment keeping their low 16 bits, the
// text's own material made once, and a grid font refusing font names.
TEST(Player, AScriptDrivesGUIElementsAndHitTestsThem)
{
    GameFolder folder("GUIScriptGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "gui picture rect 110 335 100 50",
        "gui picture hits True False False",
        "gui layer hits Picture Panel none",
        "gui picture moved 150 -25 100 50 to 310 335 100 50 colour 1 0 hit True",
        "gui text GUI width 64 to 24",
        "gui text size 20 anchor -25536 alignment 1 offset 3 -4",
        "gui text material Text (Instance) same True shared False green 1",
        "gui text cleared []",
        "Font.names can only be set for dynamic fonts.",
        "gui font Grid names 0 has G True",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"gui ", "Font.names"}), expected) << result.output;
}

// The game's script draws its camera and captures the picture: in batch
// mode (640 by 480) only that draw makes it, in a window (1024 by 768) the
// player's own draw of the frame follows and gives the same picture. The
// camera sits at z = -10 looking along +z with a 60 degree field of view.
// On the centre row, unlit quads of constant colour at queues 2000 (red,
// white), 2500 (green, nearer the camera) and 3000 (blue, half transparent)
// over a yellow skybox, all drawn without depth test: the later queue covers
// the earlier one although it is nearer, the skybox hides no opaque quad, and
// the transparent quad blends over the skybox and the white quad. Above
// them a quad lit by a directional light and two point pixel lights, a
// lightmapped and an unlightmapped quad of one shader, and a half
// transparent one at queue 2501.
TEST(Player, ACameraDrawsItsSceneThroughTheRenderLoop)
{
    struct Case
    {
        std::vector<std::string> arguments;
        unsigned width, height;
    };
    for (const Case& c : {Case{{"-batchmode", "-logfile"}, 640, 480}, Case{{"-logfile"}, 1024, 768}})
    {
        GameFolder folder("RenderLoopGame");
        // In a window or not.
        PinRendering(folder);
        const ChildProcessResult result = folder.Run(c.arguments, "SDL_VIDEODRIVER=offscreen");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const Picture shot = ReadPicture(folder.Root() / "Data" / "shot.png");
        ASSERT_EQ(shot.width, c.width) << result.output;
        ASSERT_EQ(shot.rgb.size(), size_t(c.width) * c.height * 3u);
        const PlaneProbe probes[] = {
            // Seen on the plane z = 0, the green quad at z = -1 covers -3.89 to -1.67.
            {-4.5f, 0, 255, 0, 0},
            {-3.45f, 0, 0, 255, 0},
            {-2.3f, 0, 0, 255, 0},
            {0.0f, 0, 255, 255, 0},
            {1.6f, 0, 128, 128, 128},
            {2.75f, 0, 128, 128, 255},
            {4.0f, 0, 255, 255, 255},
            // The sun (0.5 white) in the base pass, then the red and the blue
            // lamp (0.25 each) added by one pass each.
            {-3.5f, 2.5f, 191, 128, 191},
            // The lightmapped renderer draws the lightmap passes, its twin
            // without a lightmap the plain vertex pass.
            {-1.0f, 2.5f, 128, 0, 255},
            {1.5f, 2.5f, 0, 255, 255},
            // Queue 2501 is transparent: drawn after the sky, blended over it.
            {4.0f, 2.5f, 255, 128, 0},
        };
        ExpectPlaneColours(shot, probes, {3, 3, 3});
        // A corner shows only the skybox.
        EXPECT_NEAR(shot.rgb[0], 255, 3);
        EXPECT_NEAR(shot.rgb[1], 255, 3);
        EXPECT_NEAR(shot.rgb[2], 0, 3);
    }
}

// A skinned arm over the yellow skybox of the render loop game's camera:
// its upper half on a bone at x = -4, its lower half on a bone at the
// origin turned 90 degrees about z, so the forearm points up.
TEST(Player, ASkinnedMeshDrawsBentByItsBones)
{
    GameFolder folder("SkinnedGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("bind poses"), std::string::npos) << result.output;
    const std::vector<std::string> expected = {
        "skinned settings 0 False True", "skinned mesh Arm bones 2 Upper Lower",
        "skinned bones 3 True Lower",    "skinned changed 4 True False",
        "skinned without mesh True",     "skinned bounds -4 4",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"skinned "}), expected) << result.output;
    const Picture shot = ReadPicture(folder.Root() / "Data" / "shot.png");
    ASSERT_EQ(shot.rgb.size(), 1024u * 768u * 3u) << result.output;
    struct Probe
    {
        float x, y;
        bool arm;
    };
    for (const Probe& probe : {Probe{-2.0f, 0.0f, true}, Probe{0.0f, 2.5f, true}, Probe{2.5f, 0.0f, false},
                               Probe{-2.0f, 2.5f, false}})
    {
        const unsigned char* p = shot.AtPlanePoint(probe.x, probe.y);
        // Red arm, yellow sky.
        EXPECT_NEAR(p[0], 255, 3) << probe.x << ", " << probe.y;
        EXPECT_NEAR(p[1], probe.arm ? 0 : 255, 3) << probe.x << ", " << probe.y;
    }
}

// A batch run skins in every frame too: a script's render culls the arm
// where its bones took it, out of view and back into it a frame later.
TEST(Player, ABatchRunCullsASkinnedMeshWhereItsBonesTookIt)
{
    GameFolder folder("SkinnedGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(
        LinesStartingWith(result.output, {"batch arm "}),
        (std::vector<std::string>{"batch arm at start True", "batch arm away False", "batch arm back True"}))
        << result.output;
}

// The demo is built as a game of its own, not in the games folder (an
// absolute path takes its place); screenshots of runs by hand are dropped.
void PrepareDemoFolder(GameFolder& folder)
{
    PinRendering(folder);
    PinFonts(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Root() / "Data"))
    {
        if (entry.path().extension() == ".png")
            fs::remove(entry.path());
    }
}

// Against a committed reference frame of 640 by 480: far-off pixels
// (rasteriser rounding along edges) are few and the mean difference small.
void ExpectLikeTheReference(const fs::path& shotFile, const fs::path& referenceFile)
{
    const std::string name = referenceFile.filename().string();
    const Picture picture = ReadPicture(shotFile);
    const std::vector<unsigned char>& shot = picture.rgb;
    const std::vector<unsigned char> reference = ReadPicture(referenceFile).rgb;
    ASSERT_EQ(picture.width, 640u) << name;
    ASSERT_EQ(picture.height, 480u) << name;
    ASSERT_EQ(reference.size(), shot.size()) << name;
    std::size_t farOff = 0;
    std::uint64_t difference = 0;
    for (std::size_t index = 0; index < shot.size(); ++index)
    {
        const int off = std::abs(int(shot[index]) - int(reference[index]));
        difference += off;
        farOff += off > 24 ? 1 : 0;
    }
    EXPECT_LT(farOff, shot.size() / 200) << name;
    EXPECT_LT(double(difference) / double(shot.size()), 1.0) << name;
}

// The demo game in a window, 640 by 480, its frames drawn as the committed
// references show them: two of the first level and one of the second, which
// the director reaches through an asynchronous load and stays in. The ball,
// pushed at frame 40, knocks down the stack of boxes; the director's block
// cross-fades to hopping and back. The rasteriser's vector width is pinned.
TEST(Player, TheDemoDrawsItsChosenFramesAsTheReferencesShow)
{
    GameFolder folder(DEMO_FOLDER);
    PrepareDemoFolder(folder);
    const ChildProcessResult result =
        folder.Run({"-logfile", "-frames", "400", "-screenshots", "60,150,360"}, "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"Demo: "}),
              (std::vector<std::string>{
                  "Demo: level 1, 400 frames to play",
                  // Boxes 2, 4 and 5 are met in one step, in the
                  // order the broadphase found their pairs.
                  "Demo: the ball knocks Box 2", "Demo: the ball knocks Box 4", "Demo: the ball knocks Box 5",
                  "Demo: the ball knocks Box 3", "Demo: the ball knocks Box 1",
                  // The hop clip's event, twice while the director hops.
                  "Demo: the director hops (1)", "Demo: the director hops (2)", "Demo: loading level 2",
                  "Demo: level 2 loaded, the director kept", "Demo: quitting after 400 frames"}));
    // The built-in resources ship with the demo.
    EXPECT_EQ(result.output.find("could not be loaded from the resource file"), std::string::npos)
        << result.output;
    for (const char* name : {"demo-60.png", "demo-150.png", "demo-360.png"})
        ExpectLikeTheReference(folder.Root() / "Data" / name, fs::path(DEMO_REFERENCES) / name);
}

// A directional light's shadows from two boxes on a ground plane, drawn by
// the forward loop through the built-in diffuse shader's caster and
// collector passes: hard in 1, 2 and 4 cascades, then soft (blurred in
// screen space) in 4, against the committed references.
// A channel value further off than the rasteriser's rounding, and how many
// of them a picture of the same shadows may have, or pictures of different
// shadows must have.
constexpr int kShadowTolerance = 8;
constexpr std::size_t kShadowNearlySame = 200;
constexpr std::size_t kShadowClearlyApart = 500;

// How many channel values of two pictures of one size lie more than the
// tolerance apart.
std::size_t ValuesApart(const Picture& a, const Picture& b, int tolerance)
{
    std::size_t apart = 0;
    for (std::size_t index = 0; index < a.rgb.size() && index < b.rgb.size(); ++index)
        apart += std::abs(int(a.rgb[index]) - int(b.rgb[index])) > tolerance ? 1 : 0;
    return apart;
}

// The sun's shadows on the default material, hard in 1, 2 and 4 cascades,
// soft in 4, and switched off. Each picture is held to its reference
// tightly: a shadow that moves, hardens or goes away changes thousands of
// values, and the pictures differ from each other by that much.
TEST(Player, ADirectionalLightCastsShadowsOnTheDefaultMaterialInOneTwoAndFourCascades)
{
    GameFolder folder("ShadowGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Unsupported"), std::string::npos) << result.output;
    std::map<std::string, Picture> shots;
    for (const char* name : {"hard-1.png", "hard-2.png", "hard-4.png", "soft-4.png", "off-4.png"})
    {
        shots[name] = ReadPicture(folder.Root() / "Data" / name);
        const Picture reference = ReadPicture(fs::path(REFERENCE_IMAGES) / "ShadowGame" / name);
        ASSERT_EQ(shots[name].rgb.size(), reference.rgb.size()) << name;
        EXPECT_LT(ValuesApart(shots[name], reference, kShadowTolerance), kShadowNearlySame) << name;
    }
    const std::pair<const char*, const char*> differing[] = {
        {"hard-4.png", "soft-4.png"}, {"hard-1.png", "hard-4.png"}, {"hard-4.png", "off-4.png"}};
    for (const auto& [first, second] : differing)
        EXPECT_GT(ValuesApart(shots[first], shots[second], kShadowTolerance), kShadowClearlyApart)
            << first << " " << second;
}

// The deferred lighting path: eight coloured point lights, a spot light
// with the scene's cookie and hard shadows, a point light's cube-map
// shadows and the sun's cascaded shadows, each drawn through the light
// buffer; the sun's shadows also fall on a block whose shader has only a
// forward pass. Without lights only the ambient remains, and a script's
// image filter copies the scene to the screen. A point light's cube cookie
// and a sun's cookie pattern their light, and a camera over the middle of
// the screen is copied there only. The spot's and the point light's soft
// shadows are drawn apart from their hard ones.
TEST(Player, TheDeferredPathLightsAndShadowsThroughItsLightBuffer)
{
    GameFolder folder("DeferredGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Unsupported"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Deferred: the image filter runs on"), std::string::npos) << result.output;
    for (const char* name : {"points.png", "spot.png", "bulb.png", "sun.png", "unlit.png", "filtered.png",
                             "caged.png", "patterned.png", "middle.png", "spot-soft.png", "bulb-soft.png"})
        ExpectLikeTheReference(folder.Root() / "Data" / name,
                               fs::path(REFERENCE_IMAGES) / "DeferredGame" / name);
    for (const char* light : {"spot", "bulb"})
    {
        const std::string hard = std::string(light) + ".png";
        const std::string soft = std::string(light) + "-soft.png";
        EXPECT_GT(ValuesApart(ReadPicture(folder.Root() / "Data" / hard),
                              ReadPicture(folder.Root() / "Data" / soft), kShadowTolerance),
                  kShadowClearlyApart)
            << light;
    }
}

// A red scene camera under an overlay camera whose filter copies its
// picture: clearing depth only or nothing, the overlay keeps the red below;
// over half the screen, it keeps the other half.
TEST(Player, AnOverlayCameraWithAnImageFilterKeepsTheSceneBelow)
{
    GameFolder folder("StackedCamerasGame");
    PinRendering(folder);
    // The grab's and the copy's shaders leak 128 bytes so.
    SkipLeakDetection(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Stacked: the overlay's filter runs"), std::string::npos) << result.output;
    for (const char* name : {"depth-only.png", "no-clear.png"})
    {
        const Picture picture = ReadPicture(folder.Root() / "Data" / name);
        const std::pair<unsigned, unsigned> corners[] = {
            {0, 0}, {picture.width / 2, picture.height / 2}, {picture.width - 1, picture.height - 1}};
        for (const auto& [x, y] : corners)
        {
            const unsigned char* pixel = picture.At(x, y);
            EXPECT_GT(pixel[0], 250) << name << " at " << x << ", " << y;
            EXPECT_LT(pixel[1], 5) << name << " at " << x << ", " << y;
            EXPECT_LT(pixel[2], 5) << name << " at " << x << ", " << y;
        }
    }
    // A half-screen overlay clearing to blue with the left half of its
    // picture green: the quarters are green, blue, then red twice, the red
    // below kept where the overlay is not.
    const Picture half = ReadPicture(folder.Root() / "Data" / "half-screen.png");
    ASSERT_GT(half.width, 16u);
    const unsigned quarter = half.width / 4;
    for (const unsigned x : {0u, quarter - 2, quarter + 2, 2 * quarter - 2, 2 * quarter + 2, half.width - 1})
    {
        const int channel = x < quarter ? 1 : x < 2 * quarter ? 2 : 0;
        for (const unsigned y : {0u, half.height / 2, half.height - 1})
        {
            const unsigned char* pixel = half.At(x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixel[c] > 250, c == channel)
                    << "half-screen.png at " << x << ", " << y << " channel " << c;
        }
    }
}

// In batch mode the demo's own render before its screenshot makes the
// frame. A frame number that is none is reported and skipped.
TEST(Player, TheDemoDrawsItsScreenshotsInBatchModeToo)
{
    GameFolder folder(DEMO_FOLDER);
    PrepareDemoFolder(folder);
    const ChildProcessResult result =
        folder.Run({"-batchmode", "-logfile", "-frames", "61", "-screenshots", "sixty,60"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Demo: \"sixty\" is no frame number"), std::string::npos) << result.output;
    ExpectLikeTheReference(folder.Root() / "Data" / "demo-60.png", fs::path(DEMO_REFERENCES) / "demo-60.png");
}

// The demo's keys, pressed through the input plug-in: the right arrow pushes
// the ball while it is held (frames 2 to 5), so that it rolls on to the right
// afterwards; Escape quits the frame after it is pressed, long before the
// director's 100 frames.
TEST(Player, TheDemosArrowKeyMovesTheBallAndEscapeQuits)
{
    GameFolder folder("DemoKeysGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"demo keys: "}),
              (std::vector<std::string>{"demo keys: frame 6 ball rolled right True, straight True",
                                        "demo keys: frame 7 ball rolled right True, straight True",
                                        "demo keys: frame 8 ball rolled right True, straight True",
                                        "demo keys: frame 9 ball rolled right True, straight True",
                                        "demo keys: quit at frame 9"}));
}

// A halo glows around its object and a lens flare fades in on the camera
// with a flare layer; the game's script checks the lens flare calls and
// draws the flare at full brightness.
TEST(Player, HalosAndLensFlaresAreDrawnOverTheScene)
{
    GameFolder folder("FlareGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"flare check "});
    EXPECT_EQ(checks.size(), 5u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(EndsWith(line, " ok")) << line;
    ASSERT_NE(result.output.find("flare checks done"), std::string::npos) << result.output;
    const Picture shot = ReadPicture(folder.Root() / "Data" / "flare.png");
    ASSERT_EQ(shot.rgb.size(), 1024u * 768u * 3u);
    // The halo's centre is pulled a third of its size towards the camera;
    // the flare's square reaches 2 units either side at its depth.
    const PlaneProbe probes[] = {
        {-3.1f, 0.0f, 255, 0, 0}, {0.0f, 0.0f, 0, 0, 0}, {3.0f, 0.0f, 0, 255, 0},
        {4.5f, 0.0f, 0, 255, 0},  {5.5f, 0.0f, 0, 0, 0},
    };
    ExpectPlaneColours(shot, probes, {8, 3, 3});
}

// The script makes the five primitives in a row at y = 0 before the camera
// (z = -10, 60 degrees) over blue, lit from the camera's side by a
// directional light: each gets its built-in mesh and the default diffuse
// material and is drawn lit, brightest where it faces the light.
TEST(Player, CreatePrimitiveMakesTheFiveShapesDrawnLit)
{
    GameFolder folder("PrimitiveGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // There is no mesh collider: the plane has none.
    EXPECT_EQ(LinesStartingWith(result.output, {"primitive "}),
              (std::vector<std::string>{"primitive Sphere Sphere 425 Default-Diffuse True",
                                        "primitive Capsule Capsule 450 Default-Diffuse True",
                                        "primitive Cylinder Cylinder 100 Default-Diffuse True",
                                        "primitive Cube Cube 24 Default-Diffuse True",
                                        "primitive Plane Plane 121 Default-Diffuse True"}))
        << result.output;
    struct Probe
    {
        float x, y;
        // 0 for the background, else the least grey level.
        int lit;
    };
    const Picture shot = ReadPicture(folder.Root() / "Data" / "prims.png");
    ASSERT_EQ(shot.rgb.size(), 1024u * 768u * 3u) << result.output;
    const auto pixel = [&](float x, float y) { return shot.AtPlanePoint(x, y); };
    const Probe probes[] = {// Sphere: lit in the middle, darker towards the rim, nothing above.
                            {-4.5f, 0.0f, 200},
                            {-4.5f, 0.8f, 0},
                            {-3.4f, 0.0f, 0},
                            // Capsule and cylinder reach a unit up; the cube and plane do not.
                            {-2.25f, 0.0f, 200},
                            {-2.25f, 0.8f, 200},
                            {0.0f, 0.0f, 200},
                            {0.0f, 0.8f, 200},
                            {2.25f, 0.0f, 200},
                            {2.25f, 0.4f, 200},
                            {2.25f, 0.8f, 0},
                            {4.5f, 0.0f, 200},
                            {4.5f, 0.6f, 200},
                            {4.5f, 0.9f, 0}};
    for (const Probe& probe : probes)
    {
        const unsigned char* p = pixel(probe.x, probe.y);
        if (probe.lit == 0)
        {
            EXPECT_LE(p[0], 3) << probe.x << ", " << probe.y;
            EXPECT_GE(p[2], 252) << probe.x << ", " << probe.y;
            continue;
        }
        EXPECT_GE(p[0], probe.lit) << probe.x << ", " << probe.y;
        EXPECT_NEAR(p[0], p[1], 2) << probe.x << ", " << probe.y;
        EXPECT_NEAR(p[0], p[2], 2) << probe.x << ", " << probe.y;
    }
    // The normals turn away from the light towards the sphere's rim.
    EXPECT_LT(pixel(-4.5f + 0.45f, 0.0f)[0] + 40, pixel(-4.5f, 0.0f)[0]);
}

// The camera of the render-loop game over black: a line renderer from
// (-4, 2) to (4, 2), one unit wide, green to red; below it white quads at
// y = -2 and one at -4.5, and an orthographic projector (4 by 1.5 half
// extents around (0, -2), ignoring layer 8) whose constant blue pass covers
// every touched quad except the one on layer 8 and the one whose shader
// ignores projectors. Above, a white quad on layer 9 (-4 to 4, 3.5 to 5.5)
// under an orthographic projector of size 10 and aspect 2 centred on it that
// sees only that layer: its 4 by 2 texture (point sampled) spans 40 by 20
// units, so the quad shows the middle two columns, green and blue below,
// magenta and white above. Between them a white trail, half a unit wide,
// follows an object that a script moves from x = -6 one unit a frame; the
// screenshot is taken in the fifth frame, with the head at x = -1.
TEST(Player, LineAndTrailRenderersAndProjectorsDrawThroughTheRenderLoop)
{
    GameFolder folder("StripGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Picture shot = ReadPicture(folder.Root() / "Data" / "shot.png");
    ASSERT_EQ(shot.width, 1024u) << result.output;
    ASSERT_EQ(shot.rgb.size(), 1024u * 768u * 3u);
    // Halfway along the line its colour is halfway; off its width, black.
    const PlaneProbe probes[] = {
        {-3.9f, 2.0f, 6, 249, 0},      {0.0f, 2.0f, 128, 128, 0},    {0.0f, 2.3f, 128, 128, 0},
        {0.0f, 2.7f, 0, 0, 0},         {0.0f, -2.0f, 0, 0, 255},     {4.0f, -2.0f, 255, 255, 255},
        {-4.0f, -2.0f, 255, 255, 255}, {0.0f, -4.5f, 255, 255, 255}, {-2.0f, 4.0f, 0, 255, 0},
        {2.0f, 4.0f, 0, 0, 255},       {-2.0f, 5.0f, 255, 0, 255},   {2.0f, 5.0f, 255, 255, 255},
        {-4.5f, 0.5f, 255, 255, 255},  {-1.5f, 0.5f, 255, 255, 255}, {-4.5f, 1.0f, 0, 0, 0},
        {0.5f, 0.5f, 0, 0, 0},
    };
    ExpectPlaneColours(shot, probes, {4, 4, 4});
}

// Without "-batchmode" the shell plays the frames in a window (SDL's
// offscreen driver here) and a cancelled quit keeps them going. The game
// never shows the configuration dialog.
TEST(Player, WithoutBatchModeThePlayerRunsInAWindow)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult result =
        folder.Run({"-logfile", "-cancelQuitOnce"}, "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = ScriptLines(result.output);
    ASSERT_FALSE(lines.empty()) << result.output;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quit cancelled at frame 10"), lines.end())
        << result.output;
    EXPECT_EQ(lines.back(), "OnApplicationQuit at frame 15");
}
// The window system's quit (SDL makes one of SIGTERM) takes the player's
// quit path, which a script may cancel.
TEST(Player, AWindowedPlayerAnswersTheWindowSystemsQuitThroughTheQuitPath)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult result =
        folder.Run({"-logfile", "-cancelQuitOnce", "-terminateAtFrame3"}, "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> lines = ScriptLines(result.output);
    ASSERT_FALSE(lines.empty()) << result.output;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quit cancelled at frame 3"), lines.end())
        << result.output;
    EXPECT_EQ(lines.back(), "OnApplicationQuit at frame 15");
}
// Without a window too, a first signal takes the quit path and a second one
// ends the player at once.
TEST(Player, InBatchModeASignalQuitsAndASecondOneEndsThePlayer)
{
    GameFolder folder("PlayerGame");
    const ChildProcessResult quit = folder.Run({"-batchmode", "-logfile", "-terminateAtFrame3"});
    EXPECT_EQ(quit.exitCode, 0) << quit.output;
    const std::vector<std::string> lines = ScriptLines(quit.output);
    ASSERT_FALSE(lines.empty()) << quit.output;
    EXPECT_EQ(lines.back(), "OnApplicationQuit at frame 3") << quit.output;

    const ChildProcessResult ended = folder.Run(
        {"-batchmode", "-logfile", "-cancelQuitOnce", "-terminateAtFrame3", "-terminateAgainAtFrame4"});
    EXPECT_EQ(ended.signal, SIGTERM) << ended.output;
    const std::vector<std::string> endedLines = ScriptLines(ended.output);
    ASSERT_FALSE(endedLines.empty()) << ended.output;
    EXPECT_NE(std::find(endedLines.begin(), endedLines.end(), "quit cancelled at frame 3"), endedLines.end())
        << ended.output;
    EXPECT_EQ(endedLines.back(), "frame 4") << ended.output;
}

// The game's scripts call the object, game object, component, transform,
// timed-call, coroutine, random, input, preference and math
// bindings and log each check; bad calls must raise into the script.
// A UDP port that was free a moment ago.
int FreeUdpPort()
{
    const int socketHandle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketHandle);
    return ntohs(address.sin_port);
}

#define SHIP_VIEWS "AllocatedID: 50 | AllocatedID: 51 | AllocatedID: 52"
struct TwoPlayerRun
{
    std::vector<std::string> arguments;
    // The server's alone: its arguments and environment settings.
    std::vector<std::string> serverArguments;
    std::vector<std::string> serverEnvironment;
    // Pumped while the games run, when there is one.
    ServiceDouble* service = nullptr;
    // What the server logs once it serves: the client starts then.
    std::string serverReady = "OnServerInitialized 0 peerType Server";
    // What each must log besides the lines of every run.
    std::vector<std::string> serverLines;
    std::vector<std::string> clientLines;
};

// Both ends of the loopback game.
void RunTwoPlayers(const TwoPlayerRun& game)
{
    GameFolder server("NetworkServerGame");
    GameFolder client("NetworkClientGame");
    for (const std::string& setting : game.serverEnvironment)
        server.SetEnvironment(setting);
    const std::string port = std::to_string(FreeUdpPort());
    const fs::path serverLog = server.Root() / "server.log";
    const fs::path clientLog = client.Root() / "client.log";
    const auto run = [&](const GameFolder& folder, const fs::path& log, const std::vector<std::string>& own)
    {
        std::vector<std::string> all = {"-batchmode", "-logfile", log.string(), "-port", port};
        all.insert(all.end(), game.arguments.begin(), game.arguments.end());
        all.insert(all.end(), own.begin(), own.end());
        return std::async(std::launch::async, [&folder, all] { return folder.Run(all); });
    };
    const auto pump = [&game]
    {
        if (game.service != nullptr)
            game.service->Update();
    };
    auto serverRun = run(server, serverLog, game.serverArguments);
    // A client would give up on a server still starting.
    const bool serving = AwaitLogLine(serverLog, game.serverReady, serverRun, pump);
    ASSERT_TRUE(serving) << serverRun.get().output << ReadFile(serverLog);
    auto clientRun = run(client, clientLog, {});
    while (serverRun.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
           clientRun.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        pump();
    const ChildProcessResult serverResult = serverRun.get();
    const ChildProcessResult clientResult = clientRun.get();
    const std::string serverText = ReadFile(serverLog);
    const std::string clientText = ReadFile(clientLog);
    // Either side's log may say why the other waited in vain.
    ASSERT_EQ(serverResult.exitCode, 0) << serverResult.output << serverText << "\n--- client:\n"
                                        << clientText;
    ASSERT_EQ(clientResult.exitCode, 0) << clientResult.output << clientText << "\n--- server:\n"
                                        << serverText;

    std::vector<std::string> expectedOnServer = {
        "server start NoError", "OnPlayerConnected 1 connections 1",
        "server got Hello mivra 41 at 1.5,2,-3 from player 1 view SceneID: 1 Level Prefix: 0",
        "OnPlayerDisconnected 1",
        // The client's ship, its three views numbered in hierarchy order from the client's batch.
        "server OnNetworkInstantiate Ship(Clone) at 1,2,3 views " SHIP_VIEWS " from player 1",
        "server lost the ship"};
    expectedOnServer.insert(expectedOnServer.end(), game.serverLines.begin(), game.serverLines.end());
    for (const std::string& line : expectedOnServer)
        EXPECT_NE(serverText.find(line), std::string::npos) << line << "\n" << serverText;
    std::vector<std::string> expectedOnClient = {
        "client connect NoError", "OnConnectedToServer as player 1 peerType Client",
        // A rigid body's and an animation's state, from the server.
        "client saw the body moving at 2", "client saw the dancer rise",
        "client got Reply welcome mivra 42 from player 0", "OnDisconnectedFromServer Disconnected",
        "client OnNetworkInstantiate Ship(Clone) at 1,2,3 views " SHIP_VIEWS " from player -1",
        "client instantiated Ship(Clone) views " SHIP_VIEWS, "client heard the server saw views " SHIP_VIEWS,
        "client heard the server lost the ship"};
    expectedOnClient.insert(expectedOnClient.end(), game.clientLines.begin(), game.clientLines.end());
    for (const std::string& line : expectedOnClient)
        EXPECT_NE(clientText.find(line), std::string::npos) << line << "\n" << clientText;
    for (const std::string* text : {&serverText, &clientText})
    {
        for (const char* failure :
             {"timed out", "lost the server early", "Unhandled", "Failed", "Couldn't", "refused"})
            EXPECT_EQ(text->find(failure), std::string::npos) << failure << "\n" << *text;
    }
}

TEST(Player, TwoPlayersOnLoopbackConnectExchangeRemoteProcedureCallsAndSynchroniseState)
{
    TwoPlayerRun game;
    // Seven seconds without a frame leave the connection standing.
    game.clientLines = {"client loaded the slow level, peerType Client"};
    RunTwoPlayers(game);
}

// The server sits behind the proxy on a slow modem: every message to the
// client comes late, and what exceeds the modem's rate and need not arrive
// does not.
TEST(Player, TwoPlayersPlayTheSameGameThroughAProxyFromASlowModem)
{
    ProxyDouble proxy;
    ASSERT_TRUE(proxy.Start());
    TwoPlayerRun game;
    game.arguments = {"-proxyport", std::to_string(proxy.GetPort())};
    game.serverArguments = {"-flood", "1"};
    game.serverEnvironment = {"MIVRA_NETWORK_SIMULATION=4"};
    game.service = &proxy;
    game.serverReady = "OnServerInitialized -2 peerType Server";
    game.serverLines = {"server relayed through port 47000 of 127.0.0.1"};
    game.clientLines = {"client got the reply late", "client lost some score states"};
    RunTwoPlayers(game);
    const std::vector<std::string>& events = proxy.GetEvents();
    ASSERT_GE(events.size(), 4u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].rfind("relaying to 127.0.0.1:", 0), 0u) << events[0];
    // The client asks to join, then proves the password over the nonce the server sent back.
    EXPECT_EQ(events[1].rfind("relayed 127.0.0.1:", 0), 0u) << events[1];
    EXPECT_EQ(events[2].rfind("relayed 127.0.0.1:", 0), 0u) << events[2];
    EXPECT_EQ(events[3].rfind("client 127.0.0.1:", 0), 0u) << events[3];
    // What the modem still held when the client left finds nobody.
    for (std::size_t i = 4; i < events.size(); ++i)
        EXPECT_EQ(events[i].rfind("no client 127.0.0.1:", 0), 0u) << events[i];
}

#undef SHIP_VIEWS

// The "(Filename: ...)" line of the first log entry that starts with the message.
std::string ReportedFileOf(const std::string& output, const std::string& message)
{
    const std::size_t entry = output.find("\n" + message + "\n");
    if (entry == std::string::npos)
        return "no entry " + message;
    const std::size_t start = output.find("(Filename: ", entry);
    return output.substr(start, output.find('\n', start) - start);
}

TEST(Player, OrdinaryGameScriptsPlay)
{
    const ChildProcessResult result = GameFolder("OrdinaryGame").Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ordinary game done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("picked up Coin"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Exception"), std::string::npos) << result.output;
}

TEST(Player, ScriptsReachTheEngineThroughTheBindings)
{
    GameFolder folder("BindingGame");
    // The language list wins over the locale, unless the locale is C.
    folder.SetEnvironment("LANGUAGE=pt_BR:en");
    folder.SetEnvironment("LC_ALL=de_DE.UTF-8");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> failed;
    std::size_t start = 0;
    while ((start = result.output.find("check ", start)) != std::string::npos)
    {
        const std::size_t end = result.output.find('\n', start);
        const std::string line = result.output.substr(start, end - start);
        if (line.find(" ok") + 3 != line.size())
            failed.push_back(line);
        start = end;
    }
    EXPECT_EQ(failed, std::vector<std::string>()) << result.output;
    EXPECT_NE(result.output.find("checks done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("services done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("graphics done\n"), std::string::npos) << result.output;
    // Keys, buttons and axes posted as window-system events, seen a frame later.
    EXPECT_NE(result.output.find("input done\n"), std::string::npos) << result.output;
    // Every internal call, called with bad arguments, returned or raised.
    EXPECT_NE(result.output.find("sweep done"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("live sweep done"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("sweep FAILED"), std::string::npos) << result.output;
    for (const char* report : {"gameObject.PlayAnimation(); is not supported anymore.",
                               "gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();"})
        EXPECT_NE(result.output.find(report), std::string::npos) << report;
    EXPECT_NE(result.output.find("check delayed destruction removes the game object ok"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("ping 7 on Tagged"), std::string::npos) << result.output;
    // A script's bool field described as true.
    EXPECT_NE(result.output.find("marker Child is loud\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Cubemap must not be null"), std::string::npos) << result.output;
    for (const char* report : {"Time.timeScale is out of range. Needs to be between 0.01 and 100.",
                               "Profiler is not supported in this build",
                               "Application.OpenURL only opens http, https and mailto URLs.",
                               "External Call: Hello(1,two);", "probe four", "raw log write\n",
                               "echo of probe five", "InvalidOperationException: the log callback failed",
                               "check the threaded log callback hears an engine thread ok"})
        EXPECT_NE(result.output.find(report), std::string::npos) << report;
    // Reports name the script line that made them, from the symbols beside the script.
    for (const char* message : {"probe one", "InvalidOperationException: the log callback failed"})
        EXPECT_NE(ReportedFileOf(result.output, message).find("/BindingGame.cs Line: "), std::string::npos)
            << ReportedFileOf(result.output, message);
    for (const char* report : {"LineRenderer.SetPosition index out of bounds!",
                               "LineRenderer.SetVertexCount count must not be negative",
                               "LineRenderer.SetVertexCount count is too large"})
        EXPECT_NE(result.output.find(report), std::string::npos) << report;
    EXPECT_NE(result.output.find(
                  "A game object can only be in one layer. The layer needs to be in the range [0...32]"),
              std::string::npos)
        << result.output;

    // Frame by frame: the coroutine started by name is stopped at once, the
    // one from an enumerator steps once a frame; the repeated invoke stops
    // when cancelled.
    const auto count = [&result](const std::string& text)
    {
        std::size_t found = 0;
        for (std::size_t at = result.output.find(text); at != std::string::npos;
             at = result.output.find(text, at + 1))
            ++found;
        return found;
    };
    for (const char* line : {"coroutine 3 step 0 after update 0\n", "coroutine -1 step 0 after update 0\n",
                             "coroutine -1 step 1 after update 2\n", "coroutine -1 step 2 after update 3\n",
                             "invoked Repeated after update 2\n", "prefs run 1\n"})
        EXPECT_EQ(count(line), 1u) << line << result.output;
    EXPECT_EQ(count("coroutine 3 step 1"), 0u) << result.output;
    EXPECT_EQ(count("invoked Once"), 1u) << result.output;
    EXPECT_EQ(count("invoked Repeated after update 3"), 0u) << result.output;
    for (const char* report : {"Instance of Marker couldn't be created. The the script class needs to derive "
                               "from ScriptableObject.",
                               "Settings must be instantiated using the ScriptableObject.CreateInstance "
                               "method instead of new Settings."})
        EXPECT_EQ(count(report), 1u) << report << result.output;

    // The preferences outlive the run, in one file per company and product.
    const fs::path prefsFolder = folder.ConfigFolder() / "mivra" / "YourCompanyName";
    ASSERT_TRUE(fs::is_directory(prefsFolder)) << prefsFolder;
    const ChildProcessResult second = folder.Run();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("prefs run 2\n"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("check prefs survive the run ok"), std::string::npos) << second.output;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefsFolder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), prefsFolder).string());
    // Named after the game's description, which names no product.
    EXPECT_EQ(files, std::vector<std::string>{"BindingGame/prefs"});
}

// Three levels: the first in "mainData", switched to the second by name
// through an asynchronous load, the third added by index. The script that
// drives it is kept across the loads; it holds two shared assets in
// variables, one of them also kept, and drops the other before it frees
// the unused assets.
TEST(Player, ScriptsPlayPauseAndStopAMovieTexture)
{
    GameFolder folder("MovieGame");
    // The movie file itself, for the script to download.
    fs::copy_file(fs::path(GAMES_FOLDER).parent_path() / "MovieGame" / "bars.ogv",
                  folder.Root() / "Data" / "bars.ogv");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find(" FAILED"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("check the movie plays ok"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("check the movie plays on after an additive load ok"), std::string::npos)
        << result.output;
    // The builder wrote the scene's reference to the movie asset.
    EXPECT_NE(result.output.find("check the script field holds the movie ok"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("movie done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("check the downloaded movie plays ok"), std::string::npos) << result.output;
}

TEST(Player, ScriptsSampleAnAnimationClipOntoTheirGameObject)
{
    GameFolder folder("AnimationGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The child's position and the script's field; past the end the clip
    // loops; the curve on a missing child changes nothing.
    const std::vector<std::string> expected = {
        "sample 0.50: arm 1.000 1.000 speed 2.000",
        "sample 2.25: arm 0.500 1.000 speed 1.000",
        "sample null clip: NullReferenceException",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"sample "}), expected) << result.output;
}

// A ball with a rigid body falls from 3 units onto a ground box: its script
// is told of the collision from its own side, may not destroy immediately
// inside the message, and finds the ball at rest on the ground with rays.
TEST(Player, RigidBodyFallsOntoABoxAndScriptsSeeTheCollisionAndRayHits)
{
    GameFolder folder("PhysicsGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "physics start 3.00 mass 2.00",
        "physics primitive BoxCollider",
        "physics zero ray False True",
        "physics layer ray False",
        // The plane primitive's mesh collider, scaled by 2 and then mirrored,
        // answers with the face's own normal and the mesh's texture
        // coordinates (the first set standing in for the missing second).
        "physics mesh collider True convex False",
        "physics mesh ray True 10.00 normal 1.00 uv 0.63 0.63",
        "physics mesh ray True 10.00 normal -1.00 uv 0.63 0.63",
        "physics probe 2.00 1.00 bounds -40.00 1.00",
        "physics enter Ground contacts True own Ball falling True normal 1.00",
        "physics ray True Ball 9.00 1.00",
        "physics ray all 2",
        "physics rest 0.50 overlap 2",
        // A constant force of 2 on 1 kg without gravity, for the 99 fixed
        // steps after the script's Start.
        "physics rocket 3.96 2.00",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"physics "}), expected) << result.output;
    EXPECT_NE(result.output.find(
                  "Destroying object immediately is not permitted during physics trigger and contact "
                  "callbacks. You must use Destroy instead."),
              std::string::npos)
        << result.output;
}

// Small scenes side by side: a crate on a kinematic platform of a mesh and
// a box, a kinematic door sliding through static and kinematic bodies, a
// parked car, a stack given a NaN force and a brick that lands hard; time
// stops for 1,000 frames in between.
TEST(Player, CollisionMessagesComeOncePerPairAndSurviveAPause)
{
    GameFolder folder("CollisionGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "collision compound enters 1 most stays in a step 1 trigger enters 1",
        // Added from a class that no script asset names.
        "collision unlisted counter stays True as many True",
        "collision kinematic door contacts 0 trigger enters 1",
        "collision nan stack finite True top resting True ball and capsule resting True gravity -9.81",
        "collision impact fast True",
        // Nothing is sent while time stands still, and one stay a pair
        // with the first step after it.
        "collision paused messages 0",
        "collision resumed stays 1 trigger stays 1",
        "collision lifted exits 1",
        "collision car asleep True grounded 4",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"collision "}), expected) << result.output;
    // Each refused once: the constant force's NaN never reaches a fixed step.
    const std::vector<std::string> refusals = LinesStartingWith(result.output, {"The physics kit refused "});
    for (const char* what : {"a force", "a gravity", "an inertia tensor", "a centre of mass", "a drag",
                             "an angular drag", "a size", "a constant force"})
        EXPECT_EQ(std::ranges::count(refusals,
                                     std::string("The physics kit refused ") + what + " that is not finite."),
                  what == std::string("a size") ? 3 : 1)
            << what << "\n"
            << result.output;
}

// A terrain level loaded on the loading thread: its collider is the height
// map's surface, its tree has a capsule, a ball rolls down its slope, and
// scripts read and write its height map.
TEST(Player, ABallRollsDownATerrainLoadedOnTheLoadingThread)
{
    GameFolder folder("TerrainGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "terrain ray True Terrain 8.94 expected 8.94 uv 0.08 0.23",
        "terrain data Hills 129x129 size 128.00 40.00 128.00",
        // The Sobel gradient of the rounded samples: 0.752 against 5 up.
        "terrain queries 8.94 14.00 normal -0.15 0.99 0.00 steepness 8.55",
        "terrain ball rolled downhill True straight True on the surface True",
        "terrain tree True Terrain 95.50",
        "terrain heights True 1x2",
        "terrain outside Trying to access out-of-bounds terrain height information.",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"terrain "}), expected) << result.output;
}

// A stored clip with a float curve on the root's rotation (sampled as a
// rotation curve, it crashed the player) and a NaN position key: both are
// dropped with the clip's report, and its one sound curve plays.
TEST(Player, AStoredClipsUnplayableCurvesAreDroppedAndTheRestPlays)
{
    GameFolder folder("HostileClipGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("The animation clip 'hostile' holds data that cannot be played: 2 curves"),
              std::string::npos)
        << result.output;
    // Six frames at ten a second: the scale is 1 + 2 x 0.5 (or near it).
    const std::vector<std::string> poses = LinesStartingWith(result.output, {"pose "});
    ASSERT_EQ(poses.size(), 1u) << result.output;
    EXPECT_EQ(poses[0].substr(0, 38), "pose root 0.00 0.00 0.00 1.00 arm 0.00") << result.output;
    EXPECT_EQ(poses[0].find("NaN"), std::string::npos) << result.output;
    EXPECT_EQ(poses[0].find("scale 1.00"), std::string::npos) << result.output;
}

TEST(Player, ScriptsPlayAndCrossFadeAnimationsWithEvents)
{
    GameFolder folder("AnimationPlayGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Ten frames a second: "walk" moves the arm along x and fires OnStep at
    // its middle; from frame 4 it fades out over 0.3 s while the scripted
    // clip "wave" fades in, moving the arm up; the pose in between is the
    // blend of both by weight.
    const std::vector<std::string> expected = {
        // A stored curve field: eased from 0 to 2, looping after its end.
        "play stored curve 2 keys, 1.00 at 0.5, 1.00 at 2.5 (Loop), unset 0 keys",
        "Can't remove individual position animation curve localPosition.x you must remove the entire "
        "animation curve with m_LocalPosition.",
        "play clips 2 states 2 wave length 1.00 walk playing True",
        "The animation state missing could not be played because it couldn't be found!",
        "play state index: Animation State out of bounds!",
        "play frame 1: arm 0.00 1.00 walk 1.00 wave off",
        "play frame 2: arm 0.20 1.00 walk 1.00 wave off",
        "play frame 3: arm 0.40 1.00 walk 1.00 wave off",
        "play frame 4: arm 0.60 1.00 walk 0.67 wave 0.00",
        "play frame 5: arm 0.40 0.70 walk 0.33 wave 0.33",
        "play event OnStep 1.5 at walk 0.50",
        "play frame 6: arm 0.00 0.80 walk off wave 0.67",
        "play event OnWave hi from wave",
        "play event write: AnimationEvents sent by an Animation Event callback may not modify the "
        "AnimationEvent data",
        "play frame 7: arm 0.00 1.20 walk off wave 1.00",
        "play frame 8: arm 0.00 1.60 walk off wave 1.00",
        "play frame 9: arm 0.00 2.00 walk off wave 1.00",
        "play kept event: Animation Event is out of scope",
        // A queued copy plays at once; set keys are sorted; a curve clamps
        // for every mode but loop and ping-pong, read back as ClampForever.
        "play queued walk playing True",
        "play set keys 0 1 modes PingPong ClampForever",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"play ", "Can't remove", "The animation state"}), expected)
        << result.output;
}

TEST(Player, ScriptsLoadLevelsKeepObjectsAndFreeUnusedAssets)
{
    GameFolder folder("LevelsGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        // The first level's index and name hold from its first Awake on.
        "level 0 'Start' in Awake",
        "level 0 'Start' of 3",
        "level assets at start: note,other",
        "Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings.",
        "level unknown by name: True",
        // Built levels by name without regard to case; streamed ones too.
        "level streamable by name: True False",
        "Level '' (99) couldn't be loaded because it has not been added to the build settings.",
        "level unknown by index: True",
        "level queued: progress 0 done False loading True",
        // The old scene closes; the shared assets of level 1 that nothing
        // uses, the two preload lists and the unused prop's game object and
        // transform are freed.
        "level OnDisable Start",
        "Unloading 7 unused Assets to reduce memory usage. Loaded Objects now: ",
        "Unloading 3 Unused Serialized files (Serialized files now loaded: 0 / Dirty serialized files: 0)",
        // The kept game object is active again, the operation not done yet.
        "level kept OnLevelWasLoaded 1: progress 0.9 done False",
        "level OnLevelWasLoaded Second 1",
        "level resumed: progress 1 done True level 1 'Second' loading False",
        "level reporters: Second",
        // The settings' script, which only the script manager lists, is
        // not freed by the switch nor by the script's pass.
        "level created after the switch: True",
        "level assets after the switch: note,other note 'asset note' other 'asset other'",
        "level note after the pass: True done True",
        "level created after the pass: True",
        // Found by the lower-cased path, the first entry of the path first; a
        // key with capitals is not found, though it lies in the folder.
        // One result per entry: the prop's game object, or its transform.
        "level resources: 'asset note' True 4 3 1",
        "level additive: level 1 done True reporters: Extra,Second",
    };
    std::vector<std::string> lines = LinesStartingWith(result.output, {"level ", "Level ", "Unloading "});
    // The script's pass frees what the script dropped, unless the runtime's
    // conservative stack scan still sees it: its count is not compared.
    const auto explicitPass =
        std::find(lines.begin(), lines.end(),
                  "level assets after the switch: note,other note 'asset note' other 'asset other'");
    ASSERT_NE(explicitPass, lines.end()) << result.output;
    ASSERT_GE(lines.end() - explicitPass, 3) << result.output;
    EXPECT_NE(explicitPass[1].find(" unused Assets to reduce memory usage."), std::string::npos)
        << result.output;
    lines.erase(explicitPass + 1, explicitPass + 3);
    // How many objects stay depends on the managers the player builds.
    for (std::string& line : lines)
    {
        const std::size_t count = line.find("Loaded Objects now: ");
        if (count != std::string::npos)
            line.resize(count + std::strlen("Loaded Objects now: "));
    }
    const std::vector<std::string> head(lines.begin(),
                                        lines.begin() + std::min(lines.size(), expected.size()));
    EXPECT_EQ(head, expected) << result.output;
    // Both refused loads are reported from the player's level services.
    EXPECT_EQ(CountOf(result.output, "[Runtime/Misc/Player line 276]"), 2u) << result.output;
    // Where this game's levels come from, and how many it has.
    EXPECT_NE(result.output.find("To add a level to the build settings use the menu File->Build Settings...\n"
                                 "The levels are those of the build settings the game was built with (the "
                                 "\"levels\" of BuildSettings in its description): 3, by index from 0.\n"),
              std::string::npos)
        << result.output;
    // A load that must complete at once, asked for at the start of a frame,
    // switches at the start of the next: only that frame's update runs.
    EXPECT_NE(result.output.find("level kept OnLevelWasLoaded 1 after 1 updates\n"), std::string::npos)
        << result.output;
    // A second coroutine that yields the additive load is told and goes on,
    // and the first goes on once the load is done.
    EXPECT_NE(
        result.output.find("This asynchronous operation is already being yielded from another coroutine. An "
                           "asynchronous operation can only be yielded once.\n"),
        std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("first waiter goes on\n"), std::string::npos);
    EXPECT_EQ(result.output.find("Some objects were not cleaned up"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Exception"), std::string::npos) << result.output;
}

std::vector<uint8_t> BuiltBundleFile(const char* name)
{
    const std::string stored = ReadFile(fs::path(GAMES_FOLDER) / "WebGame" / "Bundles" / name);
    return std::vector<uint8_t>(stored.begin(), stored.end());
}

// A web archive of the files. The serialized files' fields align to 4 bytes
// counted from the start of the archive's data, where the first file begins
// after a directory of 4 bytes plus 9 and the name per file: the names are
// chosen to make that a multiple of 4.
std::vector<uint8_t> MakeArchiveOf(const std::vector<ArchiveFile>& files)
{
    std::size_t directorySize = 4;
    for (const ArchiveFile& file : files)
        directorySize += file.name.size() + 9;
    EXPECT_EQ(directorySize % 4, 0u) << files.front().name;
    const std::vector<uint8_t> body = MakeArchiveBody(files);
    const std::vector<uint8_t> compressed = CompressLzma(body);
    return MakeWebArchive({{static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(body.size())}}, 1,
                          compressed);
}

// 3 x 2 pixels, RGB.
const std::vector<uint8_t> kSmallPNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12,
    0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xc0, 0x00, 0xc1, 0x70, 0x16, 0x00, 0x3b, 0xd8, 0x05, 0xfb, 0xde, 0x10, 0x37,
    0x65, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The game's script downloads from this server, reads a local file and
// looks at the cache folders made here; another looks assets up in a bundle
// stored with the game.
TEST(Player, ScriptsDownloadAndManageTheCache)
{
    // A downloaded bundle and a streamed level: the builder's files in web
    // archives.
    const std::vector<uint8_t> notes = BuiltBundleFile("CustomAssetBundle-Notes");
    const std::vector<uint8_t> archive = MakeArchiveOf({{"CustomAssetBundle-Notes", notes}});
    const std::vector<uint8_t> levelArchive =
        MakeArchiveOf({{"BuildPlayer-StreamLevel", BuiltBundleFile("BuildPlayer-StreamLevel")}});
    // Its second file is no serialized file: the first must not stay loaded.
    const std::vector<uint8_t> brokenArchive =
        MakeArchiveOf({{"CustomAssetBundle-Notes", notes}, {"CustomAssetBundle-Zzzzz", NoiseBytes(64, 3)}});
    const std::vector<uint8_t> tone = MakeOggVorbis(2, 22050, 11025);
    LoopbackHttpServer server(
        [&archive, &levelArchive, &brokenArchive, &tone](const LoopbackHttpServer::Request& request)
        {
            LoopbackHttpServer::Response response;
            if (request.head.starts_with("GET /tone.ogg "))
                response.body.assign(tone.begin(), tone.end());
            else if (request.head.starts_with("GET /bundle.mivra3d "))
                response.body.assign(archive.begin(), archive.end());
            else if (request.head.starts_with("GET /broken.mivra3d "))
                response.body.assign(brokenArchive.begin(), brokenArchive.end());
            else if (request.head.starts_with("GET /streamed.mivra3d "))
                response.body.assign(levelArchive.begin(), levelArchive.end());
            else if (request.head.starts_with("GET /image.png "))
                response.body.assign(kSmallPNG.begin(), kSmallPNG.end());
            else if (request.head.starts_with("GET /garbage.png "))
            {
                const std::vector<uint8_t> noise = NoiseBytes(100, 7);
                response.body.assign(noise.begin(), noise.end());
            }
            else if (request.head.starts_with("GET /hello "))
            {
                response.head += "X-Test: yes\r\n";
                response.body = "hello body";
            }
            else if (request.head.starts_with("POST /echo "))
            {
                response.body = request.body;
                std::istringstream lines(request.head);
                for (std::string line; std::getline(lines, line);)
                    if (line.starts_with("X-"))
                        response.body += "|" + line.substr(0, line.find('\r'));
            }
            else if (request.head.starts_with("GET /slow "))
                response.trickleBytes = std::size_t(1) << 30;
            else
                response.head = "HTTP/1.1 404 Not Found\r\n";
            return response;
        });
    GameFolder folder("WebGame");
    folder.SetEnvironment("MIVRA_TEST_SERVER=" + server.URL("/"));
    const fs::path cache = folder.CacheFolder() / "mivra";
    const auto makeFolder = [&cache](const char* name, const char* expires)
    {
        fs::create_directories(cache / name);
        std::ofstream(cache / name / "__info") << expires;
    };
    makeFolder("Live", "2000000000\n");
    std::ofstream(cache / "Live" / "entry") << "12345";
    makeFolder("Old", "1000\n");
    fs::create_directories(cache / "Temp");

    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> failed;
    for (const std::string& line : LinesStartingWith(result.output, {"web check ", "bundle check "}))
        if (!line.ends_with(" ok"))
            failed.push_back(line);
    EXPECT_EQ(failed, std::vector<std::string>()) << result.output;
    EXPECT_NE(result.output.find("web done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("bundle done\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("streamed level started\n"), std::string::npos) << result.output;
    for (const char* report :
         {"You are trying to load data from a www stream which has not completed the download yet.",
          "You are trying to load data from a www stream which had the following error when "
          "downloading.",
          "Cache expiration may not be higher then 12960000",
          "CreateEngineObject cannot create an object of the class TimeManager.",
          "SaveAsset is not supported in the player!",
          "AssetUtility only reads files that are loaded already: '/etc/passwd' is not.",
          "can't be loaded because it was not built with the right version or build target.",
          "Resource file has already been unloaded."})
        EXPECT_NE(result.output.find(report), std::string::npos) << report;
    EXPECT_NE(result.output.find("The data downloaded from " + server.URL("/") +
                                 "garbage.png is no Ogg Vorbis sound: Unsupported file or audio format."),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(fs::exists(cache / "Old"));
    EXPECT_FALSE(fs::exists(cache / "Live"));
    // The garbage twice, the failed download once; never the PNG.
    EXPECT_EQ(CountOf(result.output, "neither a JPEG nor a PNG"), 3u) << result.output;
}

// A bundle archive of two files, served for the cached requests.
class CachedArchiveServer
{
public:
    CachedArchiveServer()
        : m_Archive(MakeArchiveOf({{"CustomAssetBundle-Notes", BuiltBundleFile("CustomAssetBundle-Notes")},
                                   {"CustomAssetBundle-Zzzzz", BuiltBundleFile("CustomAssetBundle-Notes")}})),
          m_Foreign(MakeArchiveOf({{"level1Xyyyy", BuiltBundleFile("CustomAssetBundle-Notes")}})),
          m_Level(MakeArchiveOf({{"BuildPlayer-StreamLevel", BuiltBundleFile("BuildPlayer-StreamLevel")}})),
          m_Server(
              [this](const LoopbackHttpServer::Request& request)
              {
                  LoopbackHttpServer::Response response;
                  if (request.head.starts_with("GET /cached.mivra3d "))
                      response.body.assign(m_Archive.begin(), m_Archive.end());
                  else if (request.head.starts_with("GET /foreign.mivra3d "))
                      response.body.assign(m_Foreign.begin(), m_Foreign.end());
                  else if (request.head.starts_with("GET /streamed.mivra3d "))
                      response.body.assign(m_Level.begin(), m_Level.end());
                  else
                      response.head = "HTTP/1.1 404 Not Found\r\n";
                  return response;
              })
    {
    }
    std::string URL() const { return m_Server.URL("/"); }

private:
    std::vector<uint8_t> m_Archive;
    std::vector<uint8_t> m_Foreign;
    std::vector<uint8_t> m_Level;
    LoopbackHttpServer m_Server;
};

std::string RunCachedChecks(GameFolder& folder, const std::string& server, int version,
                            const std::string& doneLine = "cached done\n")
{
    folder.SetEnvironment("MIVRA_TEST_SERVER=" + server);
    folder.SetEnvironment("MIVRA_CACHE_VERSION=" + std::to_string(version));
    const ChildProcessResult result = folder.Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> failed;
    for (const std::string& line : LinesStartingWith(result.output, {"web check "}))
        if (!line.ends_with(" ok"))
            failed.push_back(line);
    EXPECT_EQ(failed, std::vector<std::string>()) << result.output;
    EXPECT_NE(result.output.find(doneLine), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("WWWCached data can only be accessed using the assetBundle property!"),
              std::string::npos);
    return result.output;
}

// Downloaded once into the cache, then loaded from there without the
// server; another version downloads again, and so does an entry whose
// second file is damaged, which needs the first file closed again.
TEST(Player, CachedRequestsDownloadOnceAndLoadFromTheCache)
{
    GameFolder folder("WebGame");
    std::string url;
    {
        CachedArchiveServer server;
        url = server.URL();
        folder.SetEnvironment("MIVRA_CACHE_BAD_NAMES=1");
        const std::string first = RunCachedChecks(folder, url, 3);
        folder.SetEnvironment("MIVRA_CACHE_BAD_NAMES=0");
        EXPECT_EQ(CountOf(first, "starting www download: " + url + "cached.mivra3d\n"), 1u) << first;
        EXPECT_EQ(CountOf(first, "starting www download: " + url + "foreign.mivra3d\n"), 1u) << first;
        EXPECT_EQ(CountOf(first, "loading from cache: " + url + "cached.mivra3d\n"), 1u) << first;
    }
    const fs::path entries = folder.CacheFolder() / "mivra" / "Shared";
    {
        // As a running download holds its lock file.
        const int held = open((entries / "held").c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        folder.SetEnvironment("MIVRA_CACHE_LOCKED=1");
        const std::string offline = RunCachedChecks(folder, url, 3);
        EXPECT_EQ(offline.find("starting www download"), std::string::npos) << offline;
        EXPECT_NE(offline.find("Cannot delete cache folder, because it is in use."), std::string::npos)
            << offline;
        folder.SetEnvironment("MIVRA_CACHE_LOCKED=0");
        close(held);
        fs::remove(entries / "held");
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(entries))
        if (fs::exists(entry.path() / "CustomAssetBundle-Zzzzz"))
            std::ofstream(entry.path() / "CustomAssetBundle-Zzzzz", std::ios::trunc) << "damaged";
    CachedArchiveServer server;
    const std::string repaired = RunCachedChecks(folder, server.URL(), 3);
    EXPECT_EQ(CountOf(repaired, "starting www download: "), 1u) << repaired;
    const std::string newer = RunCachedChecks(folder, server.URL(), 4);
    EXPECT_EQ(CountOf(newer, "starting www download: "), 1u) << newer;
}

// The number a log line gives after its text, or -1.
long long NumberAfter(const std::string& log, const std::string& text)
{
    const std::size_t at = log.find(text);
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + text.size());
}

// The game reads cached requests' bundles before they are done: on a cache
// miss, from a server that stops sending, and inside OnLevelWasLoaded, where
// the loading thread waits for the script; a script there lets go of a
// request whose read waits. Each read gives null at once and the game goes
// on. The second run over the same cache folder finds the
// first one's entry and space, and keeps the folder from expiring.
TEST(Player, EarlyReadsOfCachedBundlesNeverHoldTheGame)
{
    CachedArchiveServer server;
    GameFolder folder("WebGame");
    folder.SetEnvironment("MIVRA_CACHE_EARLY=1");
    const auto run = [&folder, &server]
    {
        // It sends its head and a little of the body, then nothing; one per
        // run, as it never lets its connection go.
        LoopbackHttpServer stalling(
            [](const LoopbackHttpServer::Request&)
            {
                LoopbackHttpServer::Response response;
                response.sharedBody = std::make_shared<const std::string>(std::size_t(1) << 20, 'x');
                response.releasedBytes = std::make_shared<std::atomic<size_t>>(1000);
                return response;
            });
        folder.SetEnvironment("MIVRA_STALLING_SERVER=" + stalling.URL("/"));
        return RunCachedChecks(folder, server.URL(), 3, "early done\n");
    };
    const std::string first = run();
    const std::string cached = "starting www download: " + server.URL() + "cached.mivra3d\n";
    EXPECT_EQ(CountOf(first, cached), 1u) << first;
    EXPECT_EQ(NumberAfter(first, "cache space at start "), 0) << first;
    for (const char* report :
         {"You are trying to load data from a www stream which has not completed the download yet.",
          "A cached download cannot be waited for inside the main-thread step of a loading operation"})
        EXPECT_NE(first.find(report), std::string::npos) << report;
    const long long firstSpace = NumberAfter(first, "cache space at end ");
    EXPECT_GT(firstSpace, 0) << first;

    const fs::path folderIndex = folder.CacheFolder() / "mivra" / "Shared" / "__info";
    const long long before = static_cast<long long>(std::time(nullptr));
    const std::string second = run();
    EXPECT_EQ(CountOf(second, cached), 0u) << second;
    EXPECT_EQ(NumberAfter(second, "cache space at start "), firstSpace) << second;
    EXPECT_GE(std::atoll(ReadFile(folderIndex).c_str()), before + 12960000) << ReadFile(folderIndex);
}
} // namespace

// Preloaded shaders parse as they load: the fallback and the borrowed pass are
// found through the game's shader manager, and only the broken one is unsupported.
TEST(Player, PreloadedShadersFindTheirFallbacksAndBorrowedPassesByName)
{
    GameFolder folder("ShaderGame");
    const fs::path log = folder.Root() / "out.log";
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile", log.string()});
    const std::string text = ReadFile(log);
    ASSERT_EQ(result.exitCode, 0) << result.output << text;
    EXPECT_NE(text.find("Unsupported: Broken\n"), std::string::npos) << text;
    // The builder's built-in shaders are found through the shader manager.
    for (const char* builtin : {"shader Hidden/Camera-DepthTexture supported\n",
                                "shader Hidden/Camera-DepthNormalTexture supported\n"})
        EXPECT_NE(text.find(builtin), std::string::npos) << builtin << "\n" << text;
    for (const char* absent :
         {"Unsupported: Falling", "Unsupported: Borrowing", "not found", "Default Shader"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    EXPECT_NE(text.find("frame 3"), std::string::npos) << text;
}

// The speaker's source plays its 440 Hz tone (amplitude 0.5) on awake at
// volume 0.8 under the stored master volume of 0.5, then once more at
// volume 0.4, into the captured mix. The second play waits for a frame to see
// the first one's end, so the two onsets are measured against each other.
TEST(Player, AnAudioSourcePlaysItsClipThroughTheListenerIntoTheOutput)
{
    GameFolder folder("AudioGame");
    const fs::path wave = folder.Root() / "out.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const std::string& line : LinesStartingWith(result.output, {"audio check "}))
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    EXPECT_NE(result.output.find("audio play 2 ended"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("FMOD failed"), std::string::npos) << result.output;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    ASSERT_EQ(rate, 48000);
    const std::size_t first = FindOnset(left, 0, 0.02f);
    ASSERT_LT(first, left.size());
    // A 0.25 s window inside each half-second tone.
    const std::size_t window = std::size_t(rate / 4);
    const std::size_t firstStart = first + std::size_t(rate / 10);
    ASSERT_LT(firstStart + window, left.size());
    const float firstLevel = ToneAmplitude(left.data() + firstStart, window, 440.0f, rate);
    EXPECT_NEAR(firstLevel, 0.5f * 0.8f * 0.5f, 0.02f);
    const std::size_t second = FindOnset(left, first + std::size_t(rate / 2), 0.02f);
    ASSERT_LT(second + std::size_t(rate / 10) + window, left.size());
    EXPECT_GE(second - first, std::size_t(rate / 2) - std::size_t(rate / 100));
    const float secondLevel =
        ToneAmplitude(left.data() + second + std::size_t(rate / 10), window, 440.0f, rate);
    EXPECT_NEAR(secondLevel, 0.5f * 0.4f * 0.5f, 0.02f);
    // Between the two tones no other frequency sounds.
    EXPECT_LT(ToneAmplitude(left.data() + firstStart, window, 1000.0f, rate), 0.01f);
}

// A hinged pendulum from the scene, and joints a script adds: a motor, a
// weld, a spring, a joint that breaks at once and a ragdoll of character
// joints, each checked through the joint bindings after five seconds.
TEST(Player, JointsHoldTheirLimitsMotorsWeldsAndSpringsAndBreak)
{
    GameFolder folder("JointGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "joints pendulum limits 30.0 -30.0 use True",
        "joints motor idle 0.0 0.0",
        "joints motor record 180.0 free True",
        "joints weld connected True force Infinity",
        "joints spring 1.0 0.3",
        "joints ragdoll limits -20.0 70.0 40.0 drive 50.0",
        "joints break 1 above True",
        "joints broken gone True breaks 1",
        "joints pendulum within True swung True",
        "joints motor 180.0 turning True",
        "joints weld kept True",
        "joints spring range True stretched True",
        "joints ragdoll within True settled True",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"joints "}), expected) << result.output;
}

// A 3D speaker ten units to the listener's right plays a 440 Hz tone only on
// the right; a 2D speaker panned left plays a 1 kHz burst through an echo
// filter, whose repeats follow on the left 300 ms apart, the second at half
// the first. Onsets are taken relative to the burst's.
TEST(Player, ThreeDPanningAndAnEchoFilterShapeTheCapturedOutput)
{
    GameFolder folder("AudioEffectsGame");
    const fs::path wave = folder.Root() / "out.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"audio check "});
    EXPECT_EQ(checks.size(), 4u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    EXPECT_NE(result.output.find("audio burst ended"), std::string::npos) << result.output;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    const std::vector<float> right = ReadWaveChannel(wave, 1, rate);
    ASSERT_EQ(rate, 48000);
    const std::size_t tone = FindOnset(right, 0, 0.02f);
    const std::size_t window = std::size_t(rate / 5);
    ASSERT_LT(tone + std::size_t(rate / 10) + window, right.size());
    EXPECT_NEAR(ToneAmplitude(right.data() + tone + std::size_t(rate / 10), window, 440.0f, rate), 0.5f,
                0.03f);
    EXPECT_LT(ToneAmplitude(left.data() + tone + std::size_t(rate / 10), window, 440.0f, rate), 0.01f);

    const std::size_t burst = FindOnset(left, 0, 0.02f);
    const std::size_t delay = std::size_t(rate * 3 / 10);
    const std::size_t length = std::size_t(rate / 10);
    ASSERT_LT(burst + 2 * delay + length, left.size());
    const auto burstLevel = [&](std::size_t at)
    { return ToneAmplitude(left.data() + at, length, 1000.0f, rate); };
    const float dry = burstLevel(burst);
    EXPECT_NEAR(dry, 0.5f, 0.05f);
    // Each repeat starts where the burst started, a delay on.
    EXPECT_NEAR(double(FindOnset(left, burst + length + std::size_t(rate / 20), 0.02f)),
                double(burst + delay), 48.0);
    EXPECT_NEAR(burstLevel(burst + delay) / dry, 1.0f, 0.05f);
    EXPECT_NEAR(burstLevel(burst + 2 * delay) / dry, 0.5f, 0.05f);
    EXPECT_LT(ToneAmplitude(right.data() + burst, length, 1000.0f, rate), 0.01f);
}
