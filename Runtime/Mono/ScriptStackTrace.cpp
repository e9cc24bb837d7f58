/*
 * Turns Mono stack traces into log text and points log entries at script source lines. The log
 * hook has the engine library build a trace of the running script, takes file and line from its
 * raw text and then makes the display form. LogManagedException goes the other way round: it gets
 * message and trace from the exception, makes the display form and reads file and line from that.
 * Managed helper methods do the text work, so each step copes with a helper that is absent or
 * throws.
 */
#include "Runtime/Mono/ScriptStackTrace.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>

namespace
{
// An exception entry that carries its script trace.
constexpr int kManagedExceptionMode = 0x20104;

MonoMethod* FindOwnMethod(MonoClass* klass, const char* name)
{
    // Mono's iteration starts from a null iterator and covers the class's own methods, not
    // inherited ones. The first name match wins whatever its parameters; the log hook invokes the
    // result with no instance and no arguments.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::string(mono_method_get_name(method)) == name)
            return method;
    }
    return nullptr;
}

// One "(at file:line)" frame found at or after the position.
struct TraceFrame
{
    std::string file;
    int line = 0;
    // Just past the frame's colon, where the search for the next frame resumes.
    std::size_t end = std::string::npos;
};

// Leaves frame untouched when it returns false. In "Foo () (at Assets/A.cs:12)" the file becomes
// Assets/A.cs and the text given to ParseInt is "12)".
bool FindFrame(const std::string& trace, std::size_t from, TraceFrame& frame)
{
    static const std::string kMarker = "(at ";
    const std::size_t start = trace.find(kMarker, from);
    if (start == std::string::npos)
        return false;
    const std::size_t fileStart = start + kMarker.size();
    const std::size_t colon = trace.find(':', fileStart);
    if (colon == std::string::npos)
        return false;
    frame.file = trace.substr(fileStart, colon - fileStart);
    frame.line = ParseInt(trace.substr(colon + 1, 16));
    frame.end = colon + 1;
    return true;
}

// Only the main thread, and only with a script on its stack; the runtime is
// asked last and only about a thread attached to it.
bool IsScriptOnMainThreadStack()
{
    return InternalCallScope::IsInsideInternalCall() && IsMainThread() && mono_domain_get() != nullptr &&
           mono_method_get_last_managed() != nullptr;
}
} // namespace

void ScriptStackTraceLogHook(const std::string&, std::string& cleanedTrace, std::string& fullTrace, int,
                             std::string& file, int* line, int mode, int)
{
    if ((mode & kLogModeNoStackTrace) != 0 || !IsScriptOnMainThreadStack())
        return;
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* utility =
        manager != nullptr ? manager->FindScriptClass("StackTraceUtility", "MivraEngine") : nullptr;
    MonoMethod* extract = utility != nullptr ? FindOwnMethod(utility, "ExtractStackTrace") : nullptr;
    if (extract == nullptr)
        return;

    MonoObject* exception = nullptr;
    MonoObject* trace = mono_runtime_invoke(extract, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        ConsolePrintf("Failed to extract mono stacktrace from Log message\n");
        return;
    }
    // From here on the caller's full trace is replaced, even by an empty one; the returns above
    // leave every output as it came.
    fullTrace = ManagedStringToString(reinterpret_cast<MonoString*>(trace));
    if (fullTrace.empty())
        return;

    // The extraction below may overwrite file and line, so the place that reported the message is
    // kept for the suffix.
    const std::string reportedFile = file;
    const int reportedLine = *line;
    ExtractFileAndLineFromStackTrace(fullTrace, *line, file);
    if ((mode & kLogModeNoLineSuffix) == 0)
        fullTrace += "\n[" + reportedFile + " line " + std::to_string(reportedLine) + "]";
    PostprocessScriptStackTrace(fullTrace.c_str(), cleanedTrace);
}

void PostprocessScriptStackTrace(const char* trace, std::string& output)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* postprocess =
        manager != nullptr ? manager->GetCommonMethod(kCommonPostprocessStacktrace) : nullptr;
    if (postprocess == nullptr)
        return;
    // Mono takes a reference argument as the object itself but a value-type argument as the
    // address of its value.
    MonoBoolean stripEngineFrames = 1;
    void* arguments[] = {CStringToManagedString(trace), &stripEngineFrames};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(postprocess, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    output = ManagedStringToString(reinterpret_cast<MonoString*>(result));
}

void ExtractFileAndLineFromStackTrace(const std::string& trace, int& line, std::string& file)
{
    TraceFrame frame;
    if (!FindFrame(trace, 0, frame))
        return;
    file = frame.file;
    line = frame.line;
    // A relative path, or one under the base directory, is taken at once. With /game as base, the
    // frames /lib/List.cs:80 and then Assets/A.cs:12 give Assets/A.cs and 12; without a later
    // relative frame, /lib/List.cs and 80 stand.
    if (HasPrefix(frame.file, GetBaseDirectory()) || !IsAbsolutePath(frame.file))
        return;
    while (FindFrame(trace, frame.end, frame))
    {
        if (!IsAbsolutePath(frame.file))
        {
            file = frame.file;
            line = frame.line;
            return;
        }
    }
}

void LogManagedException(MonoObject* exception, int instanceID, const std::string& prefix)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* extract =
        manager != nullptr ? manager->GetCommonMethod(kCommonExtractStringFromExceptionInternal) : nullptr;
    MonoString* messageString = nullptr;
    MonoString* traceString = nullptr;
    if (extract != nullptr)
    {
        // The two strings are outputs: Mono gets the addresses of the local pointers, and the
        // managed method stores its strings through them.
        void* arguments[] = {exception, &messageString, &traceString};
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(extract, nullptr, arguments, &thrown);
        if (thrown != nullptr)
        {
            ErrorString(std::string("Couldn't extract exception string from exception (another exception of "
                                    "class '") +
                        mono_class_get_name(mono_object_get_class(thrown)) +
                        "' was thrown while processing the stack trace)");
            return;
        }
    }

    // Without the extraction method both strings are still null here, and an entry is written all
    // the same.
    const std::string message = prefix + ManagedStringToString(messageString);
    const std::string trace = ManagedStringToString(traceString);
    std::string cleanedTrace;
    std::string file;
    int line = -1;
    if (!trace.empty())
    {
        // If the display form cannot be made, cleanedTrace stays empty, no frame is found in it
        // and the entry keeps an empty file and line -1.
        PostprocessScriptStackTrace(trace.c_str(), cleanedTrace);
        ExtractFileAndLineFromStackTrace(cleanedTrace, line, file);
    }
    WriteLogEntry(message.c_str(), cleanedTrace.c_str(), traceString != nullptr ? trace.c_str() : nullptr, 0,
                  file.c_str(), line, kManagedExceptionMode, instanceID, 0);
}
