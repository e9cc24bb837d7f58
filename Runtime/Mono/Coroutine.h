#pragma once
// Coroutines: script methods that return an enumerator, stepped with
// MoveNext and resumed according to what they yield: the next frame, a game
// time, the next fixed step, the end of the frame, another coroutine, a web
// download or an asynchronous operation. A record is shared, by reference
// count, by whoever will resume it; a managed Coroutine object that a
// script holds keeps it from being freed. Main thread only, except the
// release of a managed Coroutine by its finalizer, which is carried out on
// the main thread later.

#include "Runtime/BaseClasses/ScriptingHooks.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <mono/metadata/object.h>

class MonoBehaviour;
class Object;
class ScriptAsyncOperation;

class Coroutine
{
public:
    // One reference, the starter's; appended to the behaviour's list.
    Coroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* startMethod, MonoMethod* moveNext,
              MonoMethod* current);
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    static Coroutine& OfListNode(IntrusiveListNode& node)
    {
        return *static_cast<ListNode<Coroutine>&>(node).GetData();
    }

    MonoObject* m_Enumerator;
    ScriptingHandle m_EnumeratorHandle;
    // Null when started from an enumerator object.
    MonoMethod* m_StartMethod;
    MonoMethod* m_MoveNext;
    MonoMethod* m_Current;
    // Cleared when the behaviour stops all its coroutines.
    MonoBehaviour* m_Behaviour;
    int m_RefCount = 1;
    // A managed Coroutine refers to the record.
    bool m_IsHeld = false;
    // The coroutine waiting for this one to finish; that wait holds one of
    // the waiter's references.
    Coroutine* m_Waiter = nullptr;
    Coroutine* m_Awaited = nullptr;
    ScriptAsyncOperation* m_AsyncOperation = nullptr;
    ListNode<Coroutine> m_Node{this};
};

// One step: MoveNext, then the wake-up for what the enumerator yielded.
void ContinueCoroutine(Coroutine& coroutine);
// The callback of every wake-up; the object is the owning behaviour.
void ContinueCoroutineCallback(Object* object, void* coroutine);
// Drops one reference; the cleanup of every wake-up. At 0 the record
// leaves everything and is freed unless a managed Coroutine holds it.
void ReleaseCoroutineReference(void* coroutine);

// Calls the script method of that name with the argument (or none) and
// starts its result as a coroutine; the record, or null when the method is
// missing, the game object inactive, or the coroutine finished at once.
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, MonoObject* argument);
// A managed Coroutine, or null.
MonoObject* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator);
// Stops the coroutines started from a method of that name that wait for a
// frame, a time, a fixed step or the end of the frame.
void StopCoroutinesByName(MonoBehaviour& behaviour, const char* name);

// A new managed Coroutine holding the record, which it then holds.
MonoObject* CreateManagedCoroutine(Coroutine& coroutine);
// A managed Coroutine lets go of its record (null is ignored); off the main
// thread the release waits for ReleaseDeferredCoroutines.
void ReleaseCoroutine(Coroutine* coroutine);
// Carries out the releases that finalizers handed over; every coroutine
// start and step does it too.
void ReleaseDeferredCoroutines();
