#pragma once
// A script class's parameterless per-frame methods called through Mono's
// unmanaged thunks: a direct call that skips the reflective invoke's
// per-call work. Each thunk is made on the method's first call; main thread.

#include <cstddef>
#include <mono/metadata/object.h>
#include <vector>

class ScriptThunkTable
{
public:
    // Forgets every thunk; count entries, one per method index.
    void Reset(std::size_t count);
    // Calls method, an instance method without parameters that sits at index
    // of the script's method table, on instance; the exception it threw or null.
    MonoObject* Call(std::size_t index, MonoMethod* method, MonoObject* instance);

private:
    // What a method returns comes back in a register (a value type boxed),
    // so one signature fits every parameterless method.
    using Thunk = void (*)(MonoObject* instance, MonoException** exception);
    std::vector<Thunk> m_Thunks;
};
