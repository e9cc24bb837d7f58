/*
 * Keeps a component's place in its update managers in step with its enabled flag and its game
 * object's active state. Loading and SetEnabled both end in UpdateManagerMembership, which
 * compares the wanted state with m_IsAddedToManager and calls the virtual join or leave only on a
 * difference. Deactivate leaves directly, without looking at the game object.
 */
#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(Behaviour, kAbstractClass)

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | 0x100);
    transfer.Align();
}

MIVRA_IMPLEMENT_SERIALIZE(Behaviour)

Behaviour::Behaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

void Behaviour::OnAfterLoad(int mode)
{
    Component::OnAfterLoad(mode);
    UpdateManagerMembership();
}

void Behaviour::Deactivate(int)
{
    // A repeated call, or one on a disabled behaviour, stops here, so RemoveFromManager runs once
    // per join.
    if (!m_IsAddedToManager)
        return;
    m_IsAddedToManager = false;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // Joining or leaving may run a script that destroys the behaviour.
    const ObjectInUseScope inUse(*this);
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerMembership();
    SetDirty();
}

void Behaviour::UpdateManagerMembership()
{
    const GameObject* gameObject = GetGameObject();
    const bool wanted = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (wanted == m_IsAddedToManager)
        return;
    // Set first: joining or leaving may run code that asks.
    m_IsAddedToManager = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}
