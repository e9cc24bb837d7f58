#pragma once
// Shared by the binding tests, one of which includes it per program: the
// script runtime with the engine library and the test game loaded once per
// process, a stand-in persistent manager, the internal call that resolves a
// twin, and a recorder of reports with their file, line and object.

#include "TestGameFolder.h"

#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mutex>
#include <string>
#include <vector>

namespace bindingtest
{
// The persistent manager's part: "files" hold objects by instance ID and
// class ID, and keep providing them after they are destroyed (as after an
// unload). Reads are counted.
class FileObjects : public PersistentManagerInterface
{
public:
    FileObjects() { SetPersistentManagerInterface(this); }
    ~FileObjects() override { SetPersistentManagerInterface(nullptr); }

    Object* ReadAndActivateObject(int instanceID) override
    {
        ++mainThreadReads;
        return Read(instanceID, kCreateObjectDefault);
    }
    Object* ReadObjectThreaded(int instanceID) override
    {
        ++threadedReads;
        return Read(instanceID, kCreateObjectFromLoadingThread);
    }
    bool CanProduceObject(int instanceID) override { return stored.count(instanceID) != 0; }
    void MakeObjectTransient(int, int) override {}

    std::map<int, int> stored;
    int mainThreadReads = 0;
    int threadedReads = 0;

private:
    Object* Read(int instanceID, ObjectCreationMode mode)
    {
        std::map<int, int>::const_iterator found = stored.find(instanceID);
        if (found == stored.end())
            return nullptr;
        Object* object = Object::CreateObjectByClassID(found->second, instanceID, nullptr, mode);
        object->SetIsPersistent(true);
        return object;
    }
};

struct Report
{
    std::string message;
    std::string file;
    int line;
    int mode;
    int instanceID;
};

// Every report made while it lives, with what the entry names.
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Clear();
        SetLogListenerCallback(Record);
    }
    ~ReportRecorder() { SetLogListenerCallback(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    std::vector<Report> Reports() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Storage();
    }
    // The first report whose message holds the text; null when none does.
    const Report* Find(const std::string& text)
    {
        m_Snapshot = Reports();
        for (const Report& report : m_Snapshot)
        {
            if (report.message.find(text) != std::string::npos)
                return &report;
        }
        return nullptr;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Storage().clear();
    }

private:
    static std::vector<Report>& Storage()
    {
        static std::vector<Report> reports;
        return reports;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void Record(const std::string& text, int, const char* file, int line, int mode, int instanceID,
                       int)
    {
        // The listener sees the text with its line break.
        std::string message = text;
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        std::lock_guard<std::mutex> lock(Mutex());
        Storage().push_back({message, file != nullptr ? file : "", line, mode, instanceID});
    }

    std::vector<Report> m_Snapshot;
};

inline int NativeInstanceID(MonoObject* twin)
{
    return ScriptingObjectToNative(twin)->GetInstanceID();
}

inline void RegisterBindingTestCalls()
{
    RegisterInternalCall<&NativeInstanceID>("MivraTests.BindingTests::NativeInstanceID");
}

struct LoadedGame
{
    TestGameFolder* folder = nullptr;
    MonoManager* manager = nullptr;
    FileObjects* files = nullptr;
    bool started = false;
};

inline LoadedGame g_Game;

class BindingTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Traces of managed exceptions get files and lines.
        setenv("MONO_ARGUMENTS", "--soft-breakpoints", 1);
        g_Game.folder = new TestGameFolder(TEST_GAME_DLL);
        SetInternalCallRegistrar(kBaseClassBindings, RegisterBindingTestCalls);
        g_Game.started = StartTestRuntime(*g_Game.folder, 0, nullptr);
        g_Game.manager = CreateTestMonoManager({kEngineAssembly, "", kTestGameAssembly});
        g_Game.manager->OnAfterLoad(1);
        g_Game.files = new FileObjects;
    }

    void TearDown() override
    {
        delete g_Game.files;
        DestroyObjectLocked(g_Game.manager);
        CleanupMono();
        delete g_Game.folder;
    }
};

inline MonoClass* TestClass(const char* name, const char* nameSpace = "MivraTests")
{
    return GetMonoManager().FindScriptClass(name, nameSpace);
}

inline MonoClass* EngineClass(const char* name)
{
    return TestClass(name, "MivraEngine");
}

// A static method of MivraTests.BindingTests; an exception fails the test.
inline MonoObject* InvokeBindingTests(const char* name, void** arguments)
{
    MonoMethod* method = mono_class_get_method_from_name(TestClass("BindingTests"), name, -1);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << name;
    return result;
}

// What the script's internal call found behind the twin.
inline std::string Resolve(MonoObject* twin)
{
    void* arguments[] = {twin};
    return ManagedStringToString(reinterpret_cast<MonoString*>(InvokeBindingTests("Resolve", arguments)));
}

inline Object* CreateObject(int classID, int instanceID = 0)
{
    return Object::CreateObjectByClassID(classID, instanceID, nullptr, kCreateObjectDefault);
}

template <class T> T ReadField(MonoObject* object, const char* name)
{
    T value{};
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}

inline std::string ClassNameOf(MonoObject* object)
{
    return object != nullptr ? mono_class_get_name(mono_object_get_class(object)) : "(none)";
}

inline std::string BindingTestsSource()
{
    return (std::filesystem::path(TEST_GAME_SOURCE).parent_path() / "BindingTests.cs").string();
}

// The line of the binding tests' script source that holds the marker.
inline int ScriptLineOf(const std::string& marker)
{
    std::ifstream source(BindingTestsSource());
    std::string text;
    for (int line = 1; std::getline(source, text); ++line)
    {
        if (text.find(marker) != std::string::npos)
            return line;
    }
    return -1;
}
} // namespace bindingtest
