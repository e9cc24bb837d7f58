#pragma once
// A component that can be switched on and off. While it is on and its game
// object is active it is in its update managers; which managers, and with
// which queue index, each concrete class decides in AddToManager.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Behaviour;

// A behaviour's link into one update manager's lists; a concrete class
// embeds one per manager it joins, constructed with itself as owner. The
// node leaves its list when it is destroyed, so no pass reaches a dead
// behaviour.
using UpdateListNode = ListNode<Behaviour>;

class Behaviour : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Behaviour, Component, 8)
    MIVRA_DECLARE_SERIALIZE()

    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    // Joins the managers when the game object is active and the behaviour enabled.
    void OnAfterLoad(int mode) override;
    // Leaves the managers; m_Enabled is kept, so the behaviour rejoins when
    // its game object is activated again.
    void Deactivate(int deactivationCode) override;

    // The work of each pass.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // Setting the present value changes nothing, not even the dirty mark.
    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAddedToManager; }

protected:
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    UInt8 m_Enabled = 1;

private:
    void UpdateManagerMembership();

    bool m_IsAddedToManager = false;
};
