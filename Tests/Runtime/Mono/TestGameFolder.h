#pragma once
// Shared by the script runtime tests and their scenario driver: a temporary
// game folder whose "Data/Managed" holds the engine library and the test
// game's assembly with their debug symbols, the engine classes the tests
// map to script classes, and the test game's internal calls.

#include "Runtime/Mono/MonoManager.h"

#include <string>
#include <vector>

inline constexpr const char* kTestGameAssembly = "TestGame.dll";
inline constexpr const char* kEngineAssembly = "MivraEngine.dll";

class TestGameFolder
{
public:
    // Each test folder has a test game assembly of its own.
    explicit TestGameFolder(const std::string& testGameAssembly, bool withEngineLibrary = true);
    ~TestGameFolder();
    TestGameFolder(const TestGameFolder&) = delete;
    TestGameFolder& operator=(const TestGameFolder&) = delete;

    const std::string& GetDataFolder() const { return m_DataFolder; }
    std::string GetManagedFolder() const { return m_DataFolder + "/Managed"; }
    // Writes a file into "Managed".
    void WriteManagedFile(const std::string& name, const std::string& bytes) const;

private:
    std::string m_Root;
    std::string m_DataFolder;
};

// Engine classes named like script classes, and some that have none.
enum TestClassID
{
    kTestGameObjectClassID = 1,
    kTestComponentClassID = 2,
    kTestBehaviourClassID = 8,
    kTestParticleEmitterClassID = 12,
    kTestEllipsoidParticleEmitterClassID = 15,
    kTestCameraClassID = 20,
    kTestMonoBehaviourClassID = 114,
};
void RegisterTestClasses();

// Counts the destructors that ran in the raising internal call.
int GetRaiseDestructorCount();

// Records the main thread, keeps the console on the terminal, registers
// the classes and the test game's internal calls, sets the base directory
// to the data folder and starts the runtime on its "Managed" folder.
bool StartTestRuntime(const TestGameFolder& folder, int argumentCount, const char* const* arguments);
// A MonoManager in its slot with the names; not loaded yet.
MonoManager* CreateTestMonoManager(const std::vector<std::string>& assemblyNames);

// A static method of MivraTests.TestGame, found in the manager's assemblies.
MonoMethod* FindTestGameMethod(const char* name);
// Invokes it; a thrown exception is a test failure the caller checks.
MonoObject* InvokeTestGame(const char* name, void** arguments, MonoObject** exception);
