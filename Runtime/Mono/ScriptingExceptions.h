#pragma once
// Exceptions that engine code raises into the script that called it. A raise
// never returns to its caller. It records the exception and unwinds the
// engine's frames as a C++ exception, so that their destructors run, up to
// the internal call's entry (ScriptingBoundary); the entry then raises the
// managed exception into the script. The runtime's own unwinding would skip
// every C++ destructor on the way.
//
// Raise only from code that an internal call entered through
// ScriptingBoundary (RegisterInternalCall does that for every call).

#include "Runtime/Utilities/PlayerLog.h"

#include <type_traits>

// Messages are cut to 5119 bytes.
inline constexpr int kScriptingExceptionMessageSize = 5120;

// System.NullReferenceException with an empty message.
[[noreturn]] void RaiseNullReferenceException();
[[noreturn]] void RaiseNullReferenceExceptionFormat(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
// System.Security.SecurityException.
[[noreturn]] void RaiseSecurityException(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
// MivraEngine.MivraException of the engine's scripting library.
[[noreturn]] void RaiseMivraException(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);

// What a raise throws; only ScriptingBoundary catches it.
struct PendingScriptingException
{
};

// Raises into the script the exception that this thread's last raise
// recorded. Call it only from the internal call's own entry frame.
[[noreturn]] void RaisePendingScriptingException();

// Marks the thread as inside an internal call. Engine code reached from
// script code always runs below one, so without one no script is on the
// thread's stack; the log hook tests this before asking the runtime.
class InternalCallScope
{
public:
    InternalCallScope() { ++t_Depth; }
    ~InternalCallScope() { --t_Depth; }
    InternalCallScope(const InternalCallScope&) = delete;
    InternalCallScope& operator=(const InternalCallScope&) = delete;

    static bool IsInsideInternalCall() { return t_Depth > 0; }

private:
    static inline thread_local int t_Depth = 0;
};

// The entry of an internal call: ScriptingBoundary<&Function>::Enter has
// Function's signature.
template <auto Function> struct ScriptingBoundary;

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Quaternionf;
class Matrix4x4f;
class AABB;
struct Ray;
struct Rectf;
struct ColorRGBAf;

// The value types that scripts pass by reference. The runtime hands such an
// argument over as a pointer, which a call through reflection can leave
// null.
template <typename T> inline constexpr bool kIsScriptValueReference = false;
template <typename T> inline constexpr bool kIsScriptValueReference<T*> =
    std::is_same_v<std::remove_const_t<T>, Vector2f> || std::is_same_v<std::remove_const_t<T>, Vector3f> ||
    std::is_same_v<std::remove_const_t<T>, Vector4f> || std::is_same_v<std::remove_const_t<T>, Quaternionf> ||
    std::is_same_v<std::remove_const_t<T>, Matrix4x4f> || std::is_same_v<std::remove_const_t<T>, AABB> ||
    std::is_same_v<std::remove_const_t<T>, Ray> || std::is_same_v<std::remove_const_t<T>, Rectf> ||
    std::is_same_v<std::remove_const_t<T>, ColorRGBAf>;

template <typename Argument> void RaiseIfNullValueReference(Argument argument)
{
    if constexpr (kIsScriptValueReference<Argument>)
        if (argument == nullptr)
            RaiseNullReferenceException();
}

template <typename Result, typename... Arguments, Result (*Function)(Arguments...)>
struct ScriptingBoundary<Function>
{
    static Result Enter(Arguments... arguments)
    {
        try
        {
            InternalCallScope scope;
            (RaiseIfNullValueReference(arguments), ...);
            return Function(arguments...);
        }
        catch (const PendingScriptingException&)
        {
        }
        // Outside the handler, so that the C++ exception is already gone.
        RaisePendingScriptingException();
    }
};
