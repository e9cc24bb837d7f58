/*
 * Lays out a temporary game folder on disk, starts the script runtime on it and gives the test
 * game's scripts native calls that raise, log or fault on demand. A test builds a TestGameFolder,
 * passes it to StartTestRuntime and then creates a MonoManager, through which methods are looked
 * up and invoked. The folder is deleted together with its object, so it has to outlive the
 * runtime's use of its files. The raising calls share one global counter, which shows whether
 * native destructors ran on the way out.
 */
#include "TestGameFolder.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mono/metadata/class.h>
#include <thread>

namespace
{
// The classes below add no data or behaviour; what counts is their class ID and their place in the
// tree. Camera, for example, has ID 20 and leads through Behaviour and Component up to
// EditorExtension.
class GameObject : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, kTestGameObjectClassID)
    GameObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

class Component : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(Component, EditorExtension, kTestComponentClassID)
    Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

class Behaviour : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Behaviour, Component, kTestBehaviourClassID)
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class ParticleEmitter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(ParticleEmitter, Component, kTestParticleEmitterClassID)
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    MIVRA_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter,
                               kTestEllipsoidParticleEmitterClassID)
    EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
        : ParticleEmitter(allocator, mode)
    {
    }
};

class Camera : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Camera, Behaviour, kTestCameraClassID)
    Camera(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
};

class MonoBehaviour : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, kTestMonoBehaviourClassID)
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
};

// Behaviour and ParticleEmitter are registered as abstract, while Component is concrete although
// other classes derive from it.
MIVRA_IMPLEMENT_OBJECT_CLASS(GameObject, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Component, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Behaviour, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(ParticleEmitter, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Camera, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MonoBehaviour, kConcreteClass)

int g_RaiseDestructorCount = 0;

// Placed as a local in both raising functions: a raise that unwinds both frames adds 2 to the
// counter, and one that jumped over them would add nothing.
struct CountsDestruction
{
    ~CountsDestruction() { ++g_RaiseDestructorCount; }
};

// Below the internal call's entry, as engine code that raises would be.
void RaiseByKind(int kind, const std::string& message)
{
    CountsDestruction guard;
    // A second local that owns memory, so the raise also has a real string to clean up, though
    // only the guard is counted.
    std::string copy = message;
    // The cases have no break because they rely on the raise calls not returning. Kind 0 drops the
    // message, and a kind outside 0 to 3, such as 7 or -1, ends in the default.
    switch (kind)
    {
    case 0:
        RaiseNullReferenceException();
    case 1:
        // The message goes in as an argument to "%s", so a percent sign in it is not read as a
        // format.
        RaiseNullReferenceExceptionFormat("%s", copy.c_str());
    case 2:
        RaiseIndexOutOfRangeException("%s", copy.c_str());
    case 3:
        RaiseSecurityException("%s", copy.c_str());
    default:
        RaiseMivraException("%s", copy.c_str());
    }
}

void RaiseException(int kind, MonoString* message)
{
    CountsDestruction guard;
    RaiseByKind(kind, ManagedStringToString(message));
}

void LogFromEngine(MonoString* message, int mode)
{
    ReportLogMessageString(ManagedStringToString(message), 0, __FILE__, __LINE__, mode, 0, 0);
}

void LogFromUnattachedThread(MonoString* message)
{
    // The managed string is converted on the calling thread, so the new thread, which the script
    // runtime does not know, touches only native text. Capturing it by reference works because
    // join() waits before the string goes out of scope.
    std::string text = ManagedStringToString(message);
    std::thread([&text] { ErrorString(text); }).join();
}

void FaultInEngine()
{
    // Sends the signal itself rather than touching a bad address, so the fault does not depend on
    // memory layout.
    std::raise(SIGSEGV);
}

void RegisterTestGameCalls()
{
    // The names have the form "Namespace.Class::Method" and have to match the extern methods
    // declared in the test game's assembly.
    RegisterInternalCall<&RaiseException>("MivraTests.TestGame::RaiseException");
    RegisterInternalCall<&LogFromEngine>("MivraTests.TestGame::LogFromEngine");
    RegisterInternalCall<&LogFromUnattachedThread>("MivraTests.TestGame::LogFromUnattachedThread");
    RegisterInternalCall<&FaultInEngine>("MivraTests.TestGame::FaultInEngine");
}

// The symbols lie beside the assembly with ".mdb" added to the full name, as in
// "TestGame.dll.mdb". Without copy options copy_file throws if a source is missing or the target
// already exists.
void CopyWithSymbols(const std::string& assembly, const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path source(assembly);
    const fs::path target = fs::path(folder) / source.filename();
    fs::copy_file(source, target);
    fs::copy_file(source.string() + ".mdb", target.string() + ".mdb");
}
} // namespace

TestGameFolder::TestGameFolder(const std::string& testGameAssembly, bool withEngineLibrary)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mivra-mono-XXXXXX";
    m_Root = mkdtemp(pattern);
    m_DataFolder = m_Root + "/Data";
    std::filesystem::create_directories(GetManagedFolder());
    if (withEngineLibrary)
        CopyWithSymbols(MIVRA_ENGINE_DLL, GetManagedFolder());
    CopyWithSymbols(testGameAssembly, GetManagedFolder());
}

TestGameFolder::~TestGameFolder()
{
    // The error_code overload reports failure without throwing, which matters in a destructor; a
    // folder that can't be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
}

void TestGameFolder::WriteManagedFile(const std::string& name, const std::string& bytes) const
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete on return. A file of the same name is replaced.
    std::ofstream(GetManagedFolder() + "/" + name, std::ios::binary) << bytes;
}

void RegisterTestClasses()
{
    // The ID limit is set before the classes are added, and the registry is initialised only once
    // all of them are in. MonoManager is the engine's own class, registered beside the test ones.
    Object::SetMaxClassID(200);
    GameObject::AddClassCallbacks();
    Component::AddClassCallbacks();
    Behaviour::AddClassCallbacks();
    ParticleEmitter::AddClassCallbacks();
    EllipsoidParticleEmitter::AddClassCallbacks();
    Camera::AddClassCallbacks();
    MonoBehaviour::AddClassCallbacks();
    MonoManager::AddClassCallbacks();
    Object::InitializeClassRegistry();
    FillManagerClassIDs(GetManagerTable());
}

int GetRaiseDestructorCount()
{
    return g_RaiseDestructorCount;
}

bool StartTestRuntime(const TestGameFolder& folder, int argumentCount, const char* const* arguments)
{
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    RegisterTestClasses();
    // Only hands over the function; the registrar has to be in place before the runtime starts
    // below.
    SetInternalCallRegistrar(kUtilsBindings, RegisterTestGameCalls);
    SetBaseDirectory(folder.GetDataFolder());
    return InitializeMonoFromMain({folder.GetManagedFolder()}, kMonoSystemConfigFolder, argumentCount,
                                  arguments);
}

MonoManager* CreateTestMonoManager(const std::vector<std::string>& assemblyNames)
{
    auto* manager = static_cast<MonoManager*>(
        Object::CreateObjectByClassID(MonoManager::kClassID, 0, nullptr, kCreateObjectDefault));
    manager->SetAssemblyNames(assemblyNames);
    SetManagerInSlot(kMonoManagerSlot, manager);
    return manager;
}

MonoMethod* FindTestGameMethod(const char* name)
{
    // Yields null when either the class or the method is missing. The -1 accepts a method with any
    // number of parameters, so overloads can't be told apart here.
    MonoClass* klass = GetMonoManager().FindScriptClass("TestGame", "MivraTests");
    return klass != nullptr ? mono_class_get_method_from_name(klass, name, -1) : nullptr;
}

MonoObject* InvokeTestGame(const char* name, void** arguments, MonoObject** exception)
{
    *exception = nullptr;
    // A missing method gives a null result with a null exception, just as a void method that ran
    // does. A caller that needs to tell them apart can call FindTestGameMethod first.
    MonoMethod* method = FindTestGameMethod(name);
    return method != nullptr ? mono_runtime_invoke(method, nullptr, arguments, exception) : nullptr;
}
