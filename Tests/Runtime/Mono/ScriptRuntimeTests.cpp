// The script runtime with the engine library and the test game loaded, once
// for the whole program: class tables, lookups, exceptions raised into
// scripts, and script stack traces in the log.

#include "TestGameFolder.h"

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptSecurity.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

namespace
{
// Shared by all tests of the program. The environment fills it before the first test and frees the
// pointers after the last, so tests may use them but must not keep or delete them.
struct LoadedGame
{
    TestGameFolder* folder = nullptr;
    MonoManager* manager = nullptr;
    bool started = false;
    // What was logged during start and load. It is kept because the capture ends with SetUp, while
    // the first test below examines the entries.
    std::vector<LogCapture::Entry> loadReports;
};

LoadedGame g_Game;

class ScriptRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Turns the runtime's debug support on, so that traces have lines.
        setenv("MONO_ARGUMENTS", "--soft-breakpoints", 1);
        g_Game.folder = new TestGameFolder(TEST_GAME_DLL);
        // Entry 1 is never loaded; as garbage it would be reported.
        g_Game.folder->WriteManagedFile("Editor.dll", "not an assembly");
        // Capturing begins before the runtime starts, so that reports from the start, the creation
        // of the manager and the load are all kept.
        LogCapture capture;
        g_Game.started = StartTestRuntime(*g_Game.folder, 0, nullptr);
        // The position in this list is the assembly's index in the tests: 0 for the engine
        // library, 1 for the entry left out and 2 for the game.
        g_Game.manager = CreateTestMonoManager({kEngineAssembly, "Editor.dll", kTestGameAssembly});
        g_Game.manager->OnAfterLoad(1);
        g_Game.loadReports = capture.Entries();
    }

    void TearDown() override
    {
        // Taken down in reverse order: the manager while the runtime still exists, then the
        // runtime, and last the folder its assemblies were loaded from.
        DestroyObjectLocked(g_Game.manager);
        CleanupMono();
        delete g_Game.folder;
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment);

std::string ClassName(void* klass)
{
    // Null gets a printable name, so tables of expected classes can state "no class" as text.
    if (klass == nullptr)
        return "(none)";
    MonoClass* k = static_cast<MonoClass*>(klass);
    // The dot is added even when the namespace is empty, so a class outside any namespace comes
    // out as ".GlobalScript".
    return std::string(mono_class_get_namespace(k)) + "." + mono_class_get_name(k);
}

// The line of the test game's source that holds the marker comment.
int SourceLineOf(const std::string& marker)
{
    std::ifstream source(TEST_GAME_SOURCE);
    std::string text;
    // Counting starts at 1 to agree with the line numbers in stack traces. Finding the line by its
    // marker keeps the tests valid when the script source is edited.
    for (int line = 1; std::getline(source, text); ++line)
    {
        if (text.find(marker) != std::string::npos)
            return line;
    }
    // Also the result when the source cannot be opened, as getline then fails at once.
    return -1;
}

std::string CatchRaised(int kind, const std::string& message)
{
    // Mono takes a value type by the address of its value and a reference type as the object
    // pointer itself, hence the & on the number alone.
    void* arguments[] = {&kind, StringToManagedString(message)};
    MonoObject* exception = nullptr;
    MonoObject* result = InvokeTestGame("CatchRaised", arguments, &exception);
    // The script is meant to catch what is raised and describe it in its result, so an exception
    // that gets out here is a failure.
    EXPECT_EQ(exception, nullptr);
    return ManagedStringToString(reinterpret_cast<MonoString*>(result));
}

void InvokeWithMessage(const char* method, const std::string& message, int mode)
{
    // The order follows the script methods' parameters: message first, then mode. Methods with
    // another signature cannot be called through this helper.
    void* arguments[] = {StringToManagedString(message), &mode};
    MonoObject* exception = nullptr;
    InvokeTestGame(method, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

const LogCapture::Entry* FindReport(const std::vector<LogCapture::Entry>& reports, const std::string& text)
{
    // The result points into the caller's vector and is valid only as long as that vector lives,
    // which is why callers store the entries in a local first.
    for (const LogCapture::Entry& report : reports)
    {
        if (report.message.find(text) != std::string::npos)
            return &report;
    }
    return nullptr;
}
} // namespace

TEST(ScriptRuntime, LoadsTheEngineLibraryAndTheGameButNeverTheSecondEntry)
{
    // The remaining checks work on the running runtime, so the test stops here when the start
    // failed.
    ASSERT_TRUE(g_Game.started);
    MonoManager& manager = GetMonoManager();
    ASSERT_NE(manager.GetEngineImage(), nullptr);
    EXPECT_NE(manager.GetAssembly(2), nullptr);
    // Index 1 is in the list but was not loaded, while 3 and -1 lie outside it. All three give
    // null.
    EXPECT_EQ(manager.GetAssembly(1), nullptr);
    EXPECT_EQ(manager.GetAssembly(3), nullptr);
    EXPECT_EQ(manager.GetAssembly(-1), nullptr);
    // Any entry at all is a failure. Had the garbage in Editor.dll been loaded, its report would
    // appear here.
    for (const LogCapture::Entry& entry : g_Game.loadReports)
        ADD_FAILURE() << "reported while loading: " << entry.message;

    MonoImage* gameImage = mono_assembly_get_image(manager.GetAssembly(2));
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(gameImage), 2);
    EXPECT_EQ(manager.GetAssemblyName(gameImage), kTestGameAssembly);
    // The runtime's core library is an image the manager does not list, so it has no name there.
    EXPECT_EQ(manager.GetAssemblyName(mono_get_corlib()), "");
    EXPECT_EQ(manager.GetAssemblyIndexFromAssemblyName(kTestGameAssembly), 2);
    // The lookup distinguishes upper and lower case.
    EXPECT_EQ(manager.GetAssemblyIndexFromAssemblyName("testgame.dll"), -1);
    EXPECT_EQ(manager.GetAssemblyPath(2), "Managed/TestGame.dll");
    // Entry 1 is left out although its file exists.
    EXPECT_EQ(manager.GetAvailableAssemblyMask(), AssemblyMask({true, false, true}));
}

TEST(ScriptRuntime, CommonTableHoldsEveryEntryTheEngineLibraryOffers)
{
    MonoManager& manager = GetMonoManager();
    // The entry that is never assigned.
    const std::vector<int> absent = {kCommonUnassigned};
    for (int i = 0; i < kCommonScriptClassCount; ++i)
    {
        const bool expectAbsent = std::find(absent.begin(), absent.end(), i) != absent.end();
        // Comparing two truth values checks both directions: an entry that should exist but is
        // null fails, and so does one that should be null but exists.
        EXPECT_EQ(manager.GetCommonClass(i) == nullptr, expectAbsent) << "entry " << i;
    }
    EXPECT_EQ(manager.GetCommonClass(kCommonMonoBehaviour), manager.GetScriptClassForClassID(114));
    EXPECT_EQ(ClassName(manager.GetCommonClass(kCommonMonoBehaviour)), "MivraEngine.MonoBehaviour");
    // Two entries of the table share one class.
    EXPECT_EQ(manager.GetCommonClass(kCommonGUIEvent), manager.GetCommonClass(kCommonEvent));
    EXPECT_EQ(manager.GetCommonClass(kCommonEnum), mono_get_enum_class());
    EXPECT_EQ(manager.GetCommonClass(kCommonString), mono_get_string_class());
    EXPECT_EQ(ClassName(manager.GetCommonClass(kCommonIEnumerator)), "System.Collections.IEnumerator");
    EXPECT_EQ(ClassName(manager.GetCommonClass(kCommonIDList)), "MivraEngine.IDList");
    // Compared as text, since these are C strings and plain equality would compare addresses.
    EXPECT_STREQ(mono_method_get_name(manager.GetCommonMethod(kCommonInvokeStatic)), "InvokeStatic");
    EXPECT_STREQ(mono_method_get_name(manager.GetCommonMethod(kCommonPostprocessStacktrace)),
                 "PostprocessStacktrace");
    EXPECT_STREQ(mono_method_get_name(manager.GetCommonMethod(kCommonCullAllTerrains)), "CullAllTerrains");
}

TEST(ScriptRuntime, ClassIDTableMapsEachEngineClassToItsNearestScriptedAncestor)
{
    // An engine class without a script class of its own takes that of its closest ancestor: the
    // ellipsoid emitter maps to ParticleEmitter and the manager itself to Object. An ID that is
    // not registered, negative or far too large gives no class.
    const struct
    {
        int classID;
        const char* scriptClass;
    } cases[] = {
        {Object::kClassID, "MivraEngine.Object"},
        {kTestComponentClassID, "MivraEngine.Component"},
        {kTestBehaviourClassID, "MivraEngine.Behaviour"},
        {kTestCameraClassID, "MivraEngine.Camera"},
        {kTestMonoBehaviourClassID, "MivraEngine.MonoBehaviour"},
        {kTestGameObjectClassID, "MivraEngine.GameObject"},
        {kTestParticleEmitterClassID, "MivraEngine.ParticleEmitter"},
        // No script class of their own.
        {kTestEllipsoidParticleEmitterClassID, "MivraEngine.ParticleEmitter"},
        {MonoManager::kClassID, "MivraEngine.Object"},
        // Not registered.
        {3, "(none)"},
        {-1, "(none)"},
        {100000, "(none)"},
    };
    MonoManager& manager = GetMonoManager();
    for (const auto& c : cases)
    {
        EXPECT_EQ(ClassName(manager.GetScriptClassForClassID(c.classID)), c.scriptClass) << c.classID;
        // The two lookups must agree: a vtable exists exactly where a script class does.
        EXPECT_EQ(GetScriptVTableForClassID(c.classID) != nullptr, std::string(c.scriptClass) != "(none)")
            << c.classID;
    }
}

TEST(ScriptRuntime, ClassLookupsByNameAndAssembly)
{
    MonoManager& manager = GetMonoManager();
    // The namespace contains a dot itself, so the class name is just what follows the last dot:
    // Deep in MivraTests.Nested.
    EXPECT_EQ(ClassName(manager.FindScriptClassByFullName("MivraTests.Nested.Deep")),
              "MivraTests.Nested.Deep");
    EXPECT_EQ(ClassName(manager.FindScriptClassByFullName("GlobalScript")), ".GlobalScript");
    EXPECT_EQ(manager.FindScriptClassByFullName("MivraTests.Missing"), nullptr);
    EXPECT_EQ(ClassName(manager.FindScriptClass("Object", "MivraEngine")), "MivraEngine.Object");
    EXPECT_NE(manager.GetScriptClassFromAssembly(kTestGameAssembly, "MivraTests", "TestGame"), nullptr);
    // The class exists, but in another assembly: the search does not go beyond the one named. The
    // next two cases are an assembly that is listed but not loaded and one that is not listed.
    EXPECT_EQ(manager.GetScriptClassFromAssembly(kEngineAssembly, "MivraTests", "TestGame"), nullptr);
    EXPECT_EQ(manager.GetScriptClassFromAssembly("Editor.dll", "MivraTests", "TestGame"), nullptr);
    EXPECT_EQ(manager.GetScriptClassFromAssembly("Unknown.dll", "MivraTests", "TestGame"), nullptr);
    EXPECT_NE(FindMethodInEngineOrEditorClass("StackTraceUtility", "ExtractStackTrace"), nullptr);
    EXPECT_EQ(FindMethodInEngineOrEditorClass("NoSuchClass", "Init"), nullptr);
    EXPECT_EQ(manager.CreateObjectOfClass(nullptr), nullptr);
    EXPECT_NE(manager.CreateObjectOfClass(manager.GetCommonClass(kCommonCoroutine)), nullptr);

    LogCapture capture;
    // With true as the last argument a missing class is not reported. This call has to come before
    // the reporting one, because the capture's count must still be zero.
    EXPECT_EQ(FindEngineScriptClass(manager, "NoSuchClass", true), nullptr);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(FindEngineScriptClass(manager, "NoSuchClass", false), nullptr);
    EXPECT_TRUE(
        capture.Contains("Mono Class NoSuchClass couldn't be found! This might lead to random crashes "
                         "later on!"));
    EXPECT_EQ(FindEngineScriptMethod(manager, "StackTraceUtility", "NoSuchMethod"), nullptr);
    EXPECT_TRUE(capture.Contains("Mono Class StackTraceUtility and method NoSuchMethod couldn't be found!"));
}

TEST(ScriptRuntime, ObjectWithArgumentIsBuiltByItsOneParameterConstructor)
{
    MonoClass* idList = GetMonoManager().GetCommonClass(kCommonIDList);
    // Only the address of this variable matters; it stands in for an engine record and is compared
    // below.
    int record = 0;
    const std::uint32_t handle = CreateScriptObjectWithArgument(&record, idList);
    ASSERT_NE(handle, 0u);
    void* stored = nullptr;
    // Copies the pointer-sized field out of the object, showing that the constructor received the
    // address unchanged.
    mono_field_get_value(mono_gchandle_get_target(handle), mono_class_get_field_from_name(idList, "m_Ptr"),
                         &stored);
    EXPECT_EQ(stored, &record);
    // A handle keeps its object from being collected until it is freed.
    mono_gchandle_free(handle);
    EXPECT_EQ(CreateScriptObjectWithArgument(&record, nullptr), 0u);
}

TEST(ScriptRuntime, RaisedExceptionsReachTheScriptWithTheirClassAndMessage)
{
    // Longer than a raised message may be: of the 6000 bytes, 5119 arrive, as the expected text
    // below states.
    const std::string longMessage(6000, 'x');
    // A cut through the last character leaves a byte that is not UTF-8.
    const std::string cutCharacter = std::string(5118, 'a') + "\xc3\xa9";
    // The last case is 5118 letters and a two-byte character, 5120 bytes in all. Cut to 5119 bytes
    // it ends in the lone lead byte \xc3, which arrives as "?".
    const struct
    {
        int kind;
        std::string message;
        // Class name and message as the script joins them, with a bar between. Kind 0 raises
        // without a message, so nothing follows its bar.
        std::string expected;
    } cases[] = {
        {0, "ignored", "System.NullReferenceException|"},
        {1, "no object", "System.NullReferenceException|no object"},
        {2, "index 7 of 3", "System.IndexOutOfRangeException|index 7 of 3"},
        {3, "No valid crossdomain policy", "System.Security.SecurityException|No valid crossdomain policy"},
        {4, "Tag: Enemy is not defined!", "MivraEngine.MivraException|Tag: Enemy is not defined!"},
        {4, "gr\xc3\xbc\xc3\x9f", "MivraEngine.MivraException|gr\xc3\xbc\xc3\x9f"},
        {4, longMessage, "MivraEngine.MivraException|" + std::string(5119, 'x')},
        {2, cutCharacter, "System.IndexOutOfRangeException|" + std::string(5118, 'a') + "?"},
    };
    for (const auto& c : cases)
    {
        // The counter runs on from case to case, so the difference is what belongs to this raise.
        // If the exception skipped the engine frames, their destructors would not run and the
        // difference would fall short of 2.
        const int destructorsBefore = GetRaiseDestructorCount();
        EXPECT_EQ(CatchRaised(c.kind, c.message), c.expected) << c.kind << " " << c.message.substr(0, 40);
        // Both engine frames between the raise and the entry unwound.
        EXPECT_EQ(GetRaiseDestructorCount() - destructorsBefore, 2);
    }
}

TEST(ScriptRuntime, MessageLoggedFromScriptCarriesTheScriptTrace)
{
    // Looked up before the captures begin, and asserted below, because a missing marker would make
    // the console check meaningless.
    const int logLine = SourceLineOf("// the logging line");
    ASSERT_GT(logLine, 0);
    ConsoleCapture capture;
    LogCapture log;
    InvokeWithMessage("Log", "from script", kLogModeError);
    InvokeWithMessage("Log", "without engine line", kLogModeError | kLogModeNoLineSuffix);
    InvokeWithMessage("Log", "left alone", kLogModeError | kLogModeNoStackTrace);
    // Called straight from native code, with no script frame beneath it, so there is no script
    // trace to attach.
    ErrorString("outside script code");
    // Finished before the checks, so that their own failure output does not end up in the captured
    // text.
    const std::string console = capture.Finish();
    const std::vector<LogCapture::Entry> reports = log.Entries();

    const LogCapture::Entry* traced = FindReport(reports, "from script");
    ASSERT_NE(traced, nullptr) << console;
    // The report names the script's source file instead of the native file that passed the message
    // on.
    EXPECT_EQ(traced->file, TEST_GAME_SOURCE);
    EXPECT_NE(traced->trace.find("MivraTests.TestGame:Log(String, Int32) (at "), std::string::npos)
        << traced->trace;
    EXPECT_NE(console.find("Line: " + std::to_string(logLine) + ")"), std::string::npos) << console;
    // The native position is still printed, in brackets, next to the script's line.
    EXPECT_NE(console.find("[Tests/Runtime/Mono/TestGameFolder.cpp line "), std::string::npos) << console;

    const LogCapture::Entry* noSuffix = FindReport(reports, "without engine line");
    ASSERT_NE(noSuffix, nullptr);
    EXPECT_EQ(noSuffix->file, TEST_GAME_SOURCE);
    // One bracket for four messages: the first has the engine's position, the second asked for
    // none, and the other two must not print one either. Any other "[" in the output would upset
    // the count.
    EXPECT_EQ(std::count(console.begin(), console.end(), '['), 1) << console;

    for (const char* text : {"left alone", "outside script code"})
    {
        const LogCapture::Entry* plain = FindReport(reports, text);
        ASSERT_NE(plain, nullptr) << text;
        EXPECT_EQ(plain->trace.find("(at "), std::string::npos) << plain->trace;
        // Only the folder is compared, because the two messages are logged from different source
        // files in it.
        EXPECT_NE(plain->file.find("Tests/Runtime/Mono/"), std::string::npos) << plain->file;
    }
}

TEST(ScriptRuntime, MessageFromAThreadOutsideTheRuntimePassesUnchanged)
{
    ConsoleCapture capture;
    LogCapture log;
    InvokeWithMessage("LogOnUnattachedThread", "from a worker", 0);
    // Ends the console capture; the text is not needed here.
    capture.Finish();
    const std::vector<LogCapture::Entry> reports = log.Entries();
    const LogCapture::Entry* report = FindReport(reports, "from a worker");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->message, "from a worker");
    // Without a script trace the file stays that of the native caller, in contrast to the test
    // above.
    EXPECT_EQ(report->file, "Tests/Runtime/Mono/TestGameFolder.cpp");
}

TEST(ScriptRuntime, UnhandledExceptionOnAScriptThreadIsLoggedAndTheGameGoesOn)
{
    LogCapture capture;
    // The helper expects no exception to come back, so the one thrown must stay on its own thread.
    InvokeWithMessage("ThrowOnScriptThread", "boom on a script thread", 0);
    std::vector<LogCapture::Entry> entries = capture.Entries();
    auto found =
        std::find_if(entries.begin(), entries.end(),
                     [](const LogCapture::Entry& entry) {
                         return entry.message.find("InvalidOperationException: boom on a script thread") !=
                                std::string::npos;
                     });
    // The iterator is read below, which would be undefined at the end of the list, so the test has
    // to stop here when nothing was found.
    ASSERT_NE(found, entries.end());
    EXPECT_EQ(found->logType, kLogTypeException);
    // A complete round trip into scripts after the failure shows that the runtime still runs code
    // and raises exceptions.
    EXPECT_EQ(CatchRaised(2, "still here"), "System.IndexOutOfRangeException|still here");
}

TEST(ScriptRuntime, ManagedExceptionIsLoggedWithTheScriptFrame)
{
    const int throwLine = SourceLineOf("// the throwing line");
    void* arguments[] = {StringToManagedString("thrown by a script")};
    MonoObject* exception = nullptr;
    // Invoked directly and not through InvokeWithMessage, which would treat the exception wanted
    // here as a failure.
    InvokeTestGame("Throw", arguments, &exception);
    ASSERT_NE(exception, nullptr);

    // The captures start after the throw, so what they hold comes from the explicit logging call
    // below.
    ConsoleCapture capture;
    LogCapture log;
    LogManagedException(exception, 42, "While testing: ");
    const std::string console = capture.Finish();
    const std::vector<LogCapture::Entry> reports = log.Entries();
    // The text spans the given prefix, the class name and the start of the message, and so checks
    // how they are joined.
    const LogCapture::Entry* report = FindReport(reports, "While testing: MivraException: thrown");
    ASSERT_NE(report, nullptr) << console;
    EXPECT_EQ(report->file, TEST_GAME_SOURCE);
    EXPECT_EQ(report->mode, 0x20104);
    EXPECT_NE(console.find("Line: " + std::to_string(throwLine) + ")"), std::string::npos) << console;
}

TEST(ScriptRuntime, PostprocessedTracesAreRelativeToTheDataFolder)
{
    const std::string data = g_Game.folder->GetDataFolder();
    // Filled beforehand, so the comparison shows that the old content is replaced and not added
    // to.
    std::string output = "unchanged";
    // The data folder goes together with the slash behind it: with "/tmp/x" as the folder,
    // "/tmp/x/Scripts/A.cs:3" becomes "Scripts/A.cs:3".
    PostprocessScriptStackTrace(("A:B() (at " + data + "/Scripts/A.cs:3)\n").c_str(), output);
    EXPECT_EQ(output, "A:B() (at Scripts/A.cs:3)\n");
}

TEST(ScriptRuntime, FileAndLineComeFromTheFirstUsefulFrame)
{
    const std::string data = g_Game.folder->GetDataFolder();
    const struct
    {
        std::string trace;
        std::string file;
        int line;
    } cases[] = {
        {"A:B() (at Assets/A.cs:12)\nC:D() (at Assets/C.cs:4)\n", "Assets/A.cs", 12},
        {"A:B() (at /elsewhere/A.cs:3)\nC:D() (at Assets/B.cs:7)\n", "Assets/B.cs", 7},
        {"A:B() (at /elsewhere/A.cs:3)\nC:D() (at /elsewhere/B.cs:7)\n", "/elsewhere/A.cs", 3},
        {"A:B() (at " + data + "/A.cs:5)\nC:D() (at Assets/B.cs:7)\n", data + "/A.cs", 5},
        {"A:B() (at Assets/A.cs:x)\n", "Assets/A.cs", 0},
        {"A:B()\n", "engine.cpp", 99},
        {"A:B() (at no colon", "engine.cpp", 99},
    };
    for (const auto& c : cases)
    {
        // Set afresh for each case, since a trace without a usable position must leave both values
        // as they were.
        std::string file = "engine.cpp";
        int line = 99;
        ExtractFileAndLineFromStackTrace(c.trace, line, file);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

TEST(ScriptRuntime, PlatformAssembliesLieDirectlyInTheManagedFolder)
{
    namespace fs = std::filesystem;
    const std::string managed = g_Game.folder->GetManagedFolder();
    fs::create_directories(managed + "/Sub");
    const std::string link = g_Game.folder->GetDataFolder() + "/Linked";
    // A second path to the same folder: an assembly reached through the link must still count as
    // lying in it.
    fs::create_directory_symlink(managed, link);
    std::string backslashed = managed + "/TestGame.dll";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    // Lying directly in the folder is what counts: a subfolder fails even with the same file name,
    // and so do a bare file name and a path through a folder that does not exist. Backslashes are
    // accepted as separators.
    const struct
    {
        std::string path;
        bool platform;
    } cases[] = {
        {managed + "/TestGame.dll", true},
        {backslashed, true},
        {managed + "/Sub/TestGame.dll", false},
        {link + "/TestGame.dll", true},
        {"TestGame.dll", false},
        {g_Game.folder->GetDataFolder() + "/Missing/A.dll", false},
    };
    ConsoleCapture capture;
    for (const auto& c : cases)
        EXPECT_EQ(IsPlatformAssembly(c.path.c_str()), c.platform) << c.path;
    // The function prints a line about its decision, which the checks below read, so the capture
    // has to span the whole loop.
    const std::string console = capture.Finish();
    EXPECT_NE(console.find("Platform assembly: " + managed + "/TestGame.dll (this message is harmless)"),
              std::string::npos);
    EXPECT_NE(console.find("Non platform assembly: TestGame.dll (this message is harmless)"),
              std::string::npos);
}

TEST(ScriptRuntime, StringsTheRuntimeCannotConvertBecomeEmpty)
{
    // A high surrogate without its low half has no UTF-8 form. The whole string then becomes
    // empty; the "a" before it is not kept. The array has no terminator, so its length is passed
    // along.
    const mono_unichar2 loneSurrogate[] = {'a', 0xD800, 'b'};
    EXPECT_EQ(ManagedStringToString(nullptr), "");
    EXPECT_EQ(ManagedStringToString(mono_string_new_utf16(mono_domain_get(), loneSurrogate, 3)), "");
    // Each text must survive the way into the runtime and back unchanged, from the empty one up to
    // 302 bytes ending in a two-byte character.
    for (const std::string& text : {std::string(), std::string(256, 'a'), std::string(257, 'b'),
                                    std::string("gr\xc3\xbc\xc3\x9f"), std::string(300, 'c') + "\xc3\xa9"})
        EXPECT_EQ(ManagedStringToString(StringToManagedString(text)), text);
    // The byte \xff occurs nowhere in UTF-8. The result is an empty string object and not null, so
    // callers can go on using it.
    MonoString* refused = CStringToManagedString("not UTF-8: \xff");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(mono_string_length(refused), 0);
}

TEST(ScriptRuntime, IllFormedUTF8IsMendedByteByByte)
{
    const struct
    {
        std::string text;
        std::string mended;
    } cases[] = {
        {"plain", "plain"},
        {"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {"\xff\xfe", "??"},
        {"a\xc3", "a?"},
        {"\xe2\x82", "??"},
        {"\xed\xa0\x80", "???"},
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
    };
    for (const auto& c : cases)
    {
        // The function writes into the buffer it is given, so it works on a copy and the table
        // keeps the original.
        std::string text = c.text;
        ReplaceIllFormedUTF8(text.data(), text.size());
        EXPECT_EQ(text, c.mended);
    }
}
