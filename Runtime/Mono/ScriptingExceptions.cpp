/*
 * Turns an engine error into a managed exception in two steps. A raise writes the kind and the
 * formatted message into a record kept per thread, then throws a C++ exception that carries no
 * data itself. Once ScriptingBoundary has caught it, RaisePendingScriptingException reads the
 * record on the same thread, builds the managed exception and hands it to the runtime. Another
 * raise on the thread overwrites the record, so it has to be read before that.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mono/metadata/exception.h>

namespace
{
enum ExceptionKind
{
    kNullReference,
    kIndexOutOfRange,
    kSecurity,
    kMivra,
};

struct ExceptionClass
{
    const char* nameSpace;
    const char* name;
};

// Indexed by ExceptionKind, so the rows must keep the order of the enumerators: kSecurity is 2 and
// picks the third row.
constexpr ExceptionClass kExceptionClasses[] = {
    {"System", "NullReferenceException"},
    {"System", "IndexOutOfRangeException"},
    {"System.Security", "SecurityException"},
    {"MivraEngine", "MivraException"},
};

// Plain data, so that nothing needs freeing when the raise leaves the frame.
struct PendingException
{
    ExceptionKind kind;
    char message[kScriptingExceptionMessageSize];
};

thread_local PendingException t_Pending;

void RecordPending(ExceptionKind kind, const char* format, va_list arguments)
{
    t_Pending.kind = kind;
    // Emptied first, so that a null format leaves an empty message and not the text of an earlier
    // raise.
    t_Pending.message[0] = '\0';
    if (format != nullptr)
        vsnprintf(t_Pending.message, sizeof(t_Pending.message), format, arguments);
}

// The runtime aborts the process when asked for an exception class it
// cannot find, so a missing engine class falls back to System.Exception.
MonoClass* FindExceptionClass(ExceptionKind kind)
{
    MonoImage* image = mono_get_corlib();
    if (kind == kMivra)
    {
        MonoManager* manager = GetMonoManagerPtr();
        // Without a manager the image is null, the lookup below is skipped and the fallback class
        // is taken.
        image = manager != nullptr ? manager->GetEngineImage() : nullptr;
    }
    const ExceptionClass& wanted = kExceptionClasses[kind];
    MonoClass* klass =
        image != nullptr ? mono_class_from_name(image, wanted.nameSpace, wanted.name) : nullptr;
    return klass != nullptr ? klass : mono_get_exception_class();
}
} // namespace

void RaiseNullReferenceException()
{
    t_Pending.kind = kNullReference;
    t_Pending.message[0] = '\0';
    throw PendingScriptingException();
}

// A macro because va_start has to run in the variadic function itself; it relies on the last named
// parameter being called format.
#define MIVRA_THROW_PENDING(kind)                                                                            \
    va_list arguments;                                                                                       \
    va_start(arguments, format);                                                                             \
    RecordPending(kind, format, arguments);                                                                  \
    va_end(arguments);                                                                                       \
    throw PendingScriptingException()

void RaiseNullReferenceExceptionFormat(const char* format, ...)
{
    MIVRA_THROW_PENDING(kNullReference);
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    MIVRA_THROW_PENDING(kIndexOutOfRange);
}

void RaiseSecurityException(const char* format, ...)
{
    MIVRA_THROW_PENDING(kSecurity);
}

void RaiseMivraException(const char* format, ...)
{
    MIVRA_THROW_PENDING(kMivra);
}

void RaisePendingScriptingException()
{
    // The runtime refuses text that is not UTF-8, and the cut may have split
    // a character.
    ReplaceIllFormedUTF8(t_Pending.message, std::strlen(t_Pending.message));
    MonoClass* klass = FindExceptionClass(t_Pending.kind);
    // The image and names come from the class that was found, not from the table, so that after a
    // fallback the runtime is asked for System.Exception.
    MonoException* exception =
        mono_exception_from_name_msg(mono_class_get_image(klass), mono_class_get_namespace(klass),
                                     mono_class_get_name(klass), t_Pending.message);
    mono_raise_exception(exception);
    // The runtime does not come back here.
    abort();
}
