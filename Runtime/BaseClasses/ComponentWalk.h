#pragma once
// A walk over a game object's components that calls into them. The calls
// may change the list: a component appended meanwhile is reached too, one
// taken out is stepped over, and none is reached twice. Each component is
// marked in use while it is called, so that a script cannot destroy it
// under the call.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/BaseClasses/VisitedInstanceIDs.h"

// Visits, in list order, the components whose entry's class ID `wants`
// accepts; entries of other classes are not resolved.
template <class Wants, class Visit> void WalkComponents(GameObject& gameObject, Wants&& wants, Visit&& visit)
{
    VisitedInstanceIDs visited;
    for (int index = 0; index < gameObject.GetComponentCount();)
    {
        if (!wants(gameObject.GetComponentClassIDAtIndex(index)))
        {
            ++index;
            continue;
        }
        Component* component = gameObject.GetComponentAtIndex(index);
        if (component == nullptr || visited.Contains(component->GetInstanceID()))
        {
            ++index;
            continue;
        }
        const int instanceID = component->GetInstanceID();
        visited.Add(instanceID);
        {
            const ObjectInUseScope inUse(*component);
            visit(*component);
        }
        // When it left the list, or an entry before it did, the walk starts
        // over and passes what it has reached.
        if (index < gameObject.GetComponentCount() &&
            gameObject.GetComponentInstanceIDAtIndex(index) == instanceID)
            ++index;
        else
            index = 0;
    }
}

inline bool AnyComponentClass(int)
{
    return true;
}
