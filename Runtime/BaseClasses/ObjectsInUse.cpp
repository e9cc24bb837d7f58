#include "Runtime/BaseClasses/ObjectsInUse.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
constexpr std::size_t kNotInUse = static_cast<std::size_t>(-1);

struct WaitingDestruction
{
    int instanceID;
    DeferredDestruction destroy;
    // The position of the mark that holds it back. Marks are taken and
    // released in nested order: while more are held, that one still is.
    std::size_t blockedAtDepth;
};

// Marks in the order they were taken. Both lists outlive the static
// destructors, which may still destroy objects.
std::vector<int>& Marks()
{
    static std::vector<int>& marks = *new std::vector<int>();
    return marks;
}

std::vector<WaitingDestruction>& Waiting()
{
    static std::vector<WaitingDestruction>& waiting = *new std::vector<WaitingDestruction>();
    return waiting;
}

bool g_RunningWaiting = false;

// The position of the first mark that destroying the object would take
// along, or kNotInUse.
std::size_t FirstMarkDestroyedWith(Object& object)
{
    const std::vector<int>& marks = Marks();
    if (marks.empty())
        return kNotInUse;
    std::size_t first = kNotInUse;
    for (const Object* along : CollectDestroyedWith(object))
    {
        const auto mark = std::find(marks.begin(), marks.end(), along->GetInstanceID());
        if (mark != marks.end())
            first = std::min(first, static_cast<std::size_t>(mark - marks.begin()));
    }
    return first;
}

// Those that wait for nothing any more run, one at a time, as each may
// change what the others take along.
void RunWaitingDestructions()
{
    if (g_RunningWaiting)
        return;
    g_RunningWaiting = true;
    std::vector<WaitingDestruction>& waiting = Waiting();
    for (std::size_t index = 0; index < waiting.size();)
    {
        WaitingDestruction& entry = waiting[index];
        if (Marks().size() > entry.blockedAtDepth)
        {
            ++index;
            continue;
        }
        Object* object = Object::LookupInstanceIDNoLock(entry.instanceID);
        const std::size_t blocked = object != nullptr ? FirstMarkDestroyedWith(*object) : kNotInUse;
        if (blocked != kNotInUse)
        {
            entry.blockedAtDepth = blocked;
            ++index;
            continue;
        }
        const WaitingDestruction ready = entry;
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
        if (object != nullptr)
            ready.destroy(ready.instanceID);
        index = 0;
    }
    g_RunningWaiting = false;
}
} // namespace

ObjectInUseScope::ObjectInUseScope(const Object& object) : m_InstanceID(object.GetInstanceID())
{
    MarkObjectInUse(m_InstanceID);
}

ObjectInUseScope::~ObjectInUseScope()
{
    UnmarkObjectInUse(m_InstanceID);
}

void MarkObjectInUse(int instanceID)
{
    Marks().push_back(instanceID);
}

void UnmarkObjectInUse(int instanceID)
{
    std::vector<int>& marks = Marks();
    const auto mark = std::find(marks.rbegin(), marks.rend(), instanceID);
    if (mark == marks.rend())
        return;
    marks.erase(std::next(mark).base());
    if (!Waiting().empty())
        RunWaitingDestructions();
}

bool WouldDestroyObjectInUse(Object& object)
{
    return FirstMarkDestroyedWith(object) != kNotInUse;
}

void DeferDestructionWhileInUse(int instanceID, DeferredDestruction destroy)
{
    std::vector<WaitingDestruction>& waiting = Waiting();
    if (std::any_of(waiting.begin(), waiting.end(),
                    [instanceID](const WaitingDestruction& entry) { return entry.instanceID == instanceID; }))
        return;
    Object* object = Object::LookupInstanceIDNoLock(instanceID);
    const std::size_t blocked = object != nullptr ? FirstMarkDestroyedWith(*object) : kNotInUse;
    waiting.push_back({instanceID, destroy, blocked != kNotInUse ? blocked : 0});
}

bool IsDestructionWaiting(Object& object)
{
    for (const WaitingDestruction& entry : Waiting())
    {
        Object* destroyed = Object::LookupInstanceIDNoLock(entry.instanceID);
        if (destroyed == nullptr)
            continue;
        const std::vector<Object*> along = CollectDestroyedWith(*destroyed);
        if (std::find(along.begin(), along.end(), &object) != along.end())
            return true;
    }
    return false;
}
