// The player's internal-call registrars against the declarations of the
// engine's scripting library: every name registered is declared there as an
// internal call and every such declaration is registered.
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Tests/TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> DeclaredInternalCalls()
{
    const ChildProcessResult result = RunChildProcess(
        MONO_PROGRAM, {MONO_PROGRAM, INTERNAL_CALL_LIST, ENGINE_DLL}, GetProcessEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// "MivraEngine.Transform::get_parent" counts for "Transform".
std::map<std::string, int> CallsPerClass(const std::vector<std::string>& names)
{
    std::map<std::string, int> counts;
    for (const std::string& name : names)
    {
        const std::string qualified = name.substr(0, name.find("::"));
        ++counts[qualified.substr(qualified.rfind('.') + 1)];
    }
    return counts;
}

TEST(InternalCallTables, ThePlayerRegistersWhatTheEngineLibraryDeclares)
{
    InstallScriptBindings();
    const std::string managed = std::filesystem::path(ENGINE_DLL).parent_path().string();
    ASSERT_TRUE(InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr));
    const std::vector<std::string> registered = Sorted(GetRegisteredInternalCallNames());
    CleanupMono();

    const std::vector<std::string> declared = DeclaredInternalCalls();
    std::vector<std::string> undeclared;
    std::set_difference(registered.begin(), registered.end(), declared.begin(), declared.end(),
                        std::back_inserter(undeclared));
    std::vector<std::string> unregistered;
    std::set_difference(declared.begin(), declared.end(), registered.begin(), registered.end(),
                        std::back_inserter(unregistered));
    EXPECT_EQ(undeclared, std::vector<std::string>());
    EXPECT_EQ(unregistered, std::vector<std::string>());

    // The classes whose calls are complete.
    const std::map<std::string, int> expected = {
        {"Object", 14},
        {"Component", 27},
        {"Behaviour", 2},
        {"Transform", 31},
        {"LayerMask", 2},
        {"Vector3", 4},
        {"Quaternion", 11},
        {"Matrix4x4", 7},
        {"Bounds", 3},
        {"Mathf", 2},
        {"Input", 28},
        {"Random", 9},
        {"PlayerPrefs", 9},
        {"Application", 37},
        {"Time", 16},
        {"Debug", 5},
        {"Profiler", 7},
        {"Reproduction", 1},
        {"SystemInfo", 17},
        {"Caching", 11},
        {"MivraLogWriter", 1},
        {"AssetBundle", 6},
        {"AssetUtility", 6},
        {"MonoBehaviour", 13},
        {"Material", 26},
        {"Shader", 17},
        {"MaterialPropertyBlock", 7},
        {"Renderer", 28},
        {"Skybox", 2},
        {"GL", 25},
        {"Screen", 11},
        {"QualitySettings", 18},
        {"RenderSettings", 14},
        {"Light", 25},
        {"GeometryUtility", 2},
        {"LightmapSettings", 4},
        {"Texture", 16},
        {"Texture2D", 16},
        {"Cubemap", 7},
        {"Mesh", 34},
        {"RenderTexture", 26},
        {"MovieTexture", 8},
        {"Camera", 68},
        {"GameObject", 41},
        {"Graphics", 9},
        {"MeshFilter", 4},
        {"LineRenderer", 6},
        {"TrailRenderer", 8},
        {"Projector", 16},
        {"OcclusionArea", 4},
        {"ParticleEmitter", 39},
        {"ParticleAnimator", 18},
        {"ParticleRenderer", 24},
        {"GUIText", 20},
        {"GUITexture", 6},
        {"GUIElement", 2},
        {"GUILayer", 1},
        {"Font", 5},
        {"Network", 58},
        {"NetworkPlayer", 9},
        {"NetworkViewID", 5},
        {"NetworkView", 12},
        {"BitStream", 11},
        {"Ping", 5},
        {"MasterServer", 13},
        {"TextMesh", 8},
    };
    const std::map<std::string, int> counts = CallsPerClass(registered);
    for (const auto& [className, count] : expected)
        EXPECT_EQ(counts.count(className) ? counts.at(className) : 0, count) << className;
}
} // namespace
