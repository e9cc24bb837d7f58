/*
 * Calls script methods through a cache of thunks indexed by method, and hands back the thrown
 * exception or null whichever way the call went.
 */
#include "Runtime/Mono/ScriptThunkTable.h"

void ScriptThunkTable::Reset(std::size_t count)
{
    m_Thunks.assign(count, nullptr);
}

MonoObject* ScriptThunkTable::Call(std::size_t index, MonoMethod* method, MonoObject* instance)
{
    Thunk thunk = nullptr;
    if (index < m_Thunks.size())
    {
        if (m_Thunks[index] == nullptr)
            m_Thunks[index] = reinterpret_cast<Thunk>(mono_method_get_unmanaged_thunk(method));
        thunk = m_Thunks[index];
    }
    // An index past the table, as before the first Reset, or a null thunk falls back to the
    // reflective invoke.
    if (thunk == nullptr)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, instance, nullptr, &exception);
        return exception;
    }
    MonoException* thrown = nullptr;
    thunk(instance, &thrown);
    return reinterpret_cast<MonoObject*>(thrown);
}
