#pragma once
// Pushes its game object's rigid body with the same force and torque every
// fixed step: one of each in world space and one of each in the body's frame.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class ConstantForce : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, 75)
    MIVRA_DECLARE_SERIALIZE()

    ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode);

    void ResetToDefaults() override;
    void FixedUpdate() override;

    // Scripts and loading set the vectors here: one that is not finite is
    // refused with one report and the field keeps its last finite value, so
    // that no fixed step meets it.
    void SetVectorIfFinite(Vector3f ConstantForce::*field, const Vector3f& value);

    // Read at the next fixed step.
    Vector3f m_Force = Vector3f::zero;
    Vector3f m_RelativeForce = Vector3f::zero;
    Vector3f m_Torque = Vector3f::zero;
    Vector3f m_RelativeTorque = Vector3f::zero;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template <class TransferFunction>
    void TransferVector(TransferFunction& transfer, Vector3f ConstantForce::*field, const char* name);

    UpdateListNode m_FixedUpdateNode{this};
};
