/*
 * Applies four stored vectors, a force and a torque each in plain and relative form, to the game
 * object's body on every fixed update. Values are checked for being finite when they are stored,
 * on loading too, so FixedUpdate passes them on without a check.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/BehaviourManager.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(ConstantForce, kConcreteClass)

ConstantForce::ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

// Transfers a copy, so that a value read in passes the finite check before it reaches the field.
// When writing, the field is left untouched.
template <class TransferFunction>
void ConstantForce::TransferVector(TransferFunction& transfer, Vector3f ConstantForce::*field,
                                   const char* name)
{
    Vector3f value = this->*field;
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
        SetVectorIfFinite(field, value);
}

template <class TransferFunction> void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVector(transfer, &ConstantForce::m_Force, "m_Force");
    TransferVector(transfer, &ConstantForce::m_RelativeForce, "m_RelativeForce");
    TransferVector(transfer, &ConstantForce::m_Torque, "m_Torque");
    TransferVector(transfer, &ConstantForce::m_RelativeTorque, "m_RelativeTorque");
}

MIVRA_IMPLEMENT_SERIALIZE(ConstantForce)

void ConstantForce::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f::zero;
}

// Refuses the vector as a whole: (1, NaN, 0) leaves all three old components in place.
void ConstantForce::SetVectorIfFinite(Vector3f ConstantForce::*field, const Vector3f& value)
{
    if (!KitRefusesNonFinite(KitIsFinite(value), "constant force"))
        this->*field = value;
}

void ConstantForce::AddToManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, -1);
}

// The node unlinks itself, so this needs no manager, which may be null.
void ConstantForce::RemoveFromManager()
{
    m_FixedUpdateNode.Unlink();
}

void ConstantForce::FixedUpdate()
{
    // The body is looked up anew each time, so one added or removed later needs no notice here;
    // without one the forces are skipped.
    GameObject* gameObject = GetGameObject();
    Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
        return;
    // Zero vectors go through too: each call wakes the body.
    body->AddForce(m_Force, kKitForce);
    body->AddRelativeForce(m_RelativeForce, kKitForce);
    body->AddTorque(m_Torque, kKitForce);
    body->AddRelativeTorque(m_RelativeTorque, kKitForce);
}
