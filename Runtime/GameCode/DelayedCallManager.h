#pragma once
// Calls made later on behalf of an engine object: after a delay in game
// time, at chosen points of the frame, optionally repeating. A call whose
// object is gone by then is dropped; its cleanup still releases the user
// data. Main thread only; callbacks may add, query and cancel calls freely.

#include "Runtime/Allocator/MemoryPoolAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <functional>
#include <map>

// The points of the frame a call may run at (the masks the frame loop
// passes), and one flag of the call itself.
enum DelayedCallMode
{
    // After each fixed step.
    kDelayedCallFixedStep = 1 << 0,
    // After the behaviours' Update, and again after their LateUpdate.
    kDelayedCallFrame = 1 << 1,
    // At the start of every frame, after its input, before the fixed steps.
    kDelayedCallFrameStart = 1 << 2,
    // Flag: not before the next frame; a repeating call is held back again
    // after each run.
    kDelayedCallNotThisFrame = 1 << 3,
    // Once a level has been loaded.
    kDelayedCallAfterLevelLoad = 1 << 4,
    // At the end of a rendered frame.
    kDelayedCallEndOfFrame = 1 << 5,
};

using DelayedCallback = void (*)(Object* object, void* userData);
using DelayedCallCleanup = void (*)(void* userData);
// Tells apart calls that share object and callback, by their user data.
using DelayedCallCompare = bool (*)(void* userData, void* compareUserData);

class DelayedCallManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, 98)

    DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Runs every pending cleanup.
    ~DelayedCallManager() override;

    // Due at the game time plus the delay; a delay of 0 (or NaN) counts as
    // -1, so the call is due at the next run whatever the rounding and runs
    // before those queued with small positive delays. Calls due at the same
    // time run in the order they were added. A repeat rate of 0 (or NaN)
    // runs the call once.
    void AddDelayedCall(DelayedCallback callback, PPtr<Object> object, float delay, void* userData,
                        float repeatRate, DelayedCallCleanup cleanup, int mode);
    // Without compare function, object and callback decide.
    bool HasDelayedCall(PPtr<Object> object, DelayedCallback callback, DelayedCallCompare compare,
                        void* compareUserData) const;
    // Cancelled calls run their cleanup.
    void CancelDelayedCall(PPtr<Object> object, DelayedCallback callback, DelayedCallCompare compare,
                           void* compareUserData);
    void CancelCallsOfEitherCallback(PPtr<Object> object, DelayedCallback callbackA,
                                     DelayedCallback callbackB);
    void CancelAllCallsOfObject(PPtr<Object> object);
    // Cancels everything, cleanups in due-time order.
    void ClearAll();

    // Runs the due calls whose mode shares a bit with the mask, in due-time
    // order. Calls added during the run, repeating calls' next runs
    // included, wait for a later run.
    void Update(int mask);

private:
    struct DelayedCall
    {
        // -1 for none; otherwise the first frame the call may run in.
        int frameGate;
        float repeatRate;
        bool repeats;
        void* userData;
        DelayedCallback callback;
        DelayedCallCleanup cleanup;
        int objectID;
        int mode;
        // The pass counter when the call was added.
        unsigned passStamp;
    };
    using Container = std::multimap<float, DelayedCall, std::less<float>,
                                    MemoryPoolAllocator<std::pair<const float, DelayedCall>>>;

    // Keeps the running pass's next entry valid.
    void Remove(Container::iterator entry);
    // Removes every matching call, then runs their cleanups, which may
    // themselves cancel calls.
    template <class Matches> void CancelMatching(Matches matches);

    // Keyed by due time; a NaN key would break the ordering, so none is ever stored.
    Container m_Calls;
    Container::iterator m_NextEntry;
    unsigned m_PassCounter = 0;
};

// Null while the slot is empty.
DelayedCallManager* GetDelayedCallManager();

// DelayedCallManager::AddDelayedCall on the manager. Without one the call
// cannot be queued: it is dropped, with its cleanup.
void AddDelayedCall(DelayedCallback callback, PPtr<Object> object, float delay, void* userData,
                    float repeatRate, DelayedCallCleanup cleanup, int mode);

// Destroys the object after the delay, at a fixed step or during the frame.
void DestroyObjectDelayed(Object* object, float delay);
