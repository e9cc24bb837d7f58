#pragma once
// A spring towards a target with damping: the hinge's spring and the wheel's
// suspension.

#include "Runtime/Serialize/SerializeTypes.h"

// Serialized fields of joints that an inspector shows.
constexpr TransferMetaFlags kJointMetaFlag = 2048;

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    // Member by member: a NaN never equals.
    bool operator==(const JointSpring&) const = default;

    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kJointMetaFlag);
        transfer.Transfer(damper, "damper", kJointMetaFlag);
        transfer.Transfer(targetPosition, "targetPosition", kJointMetaFlag);
    }
};
