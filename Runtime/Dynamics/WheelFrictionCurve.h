#pragma once
// A tire's force over its slip, along or across a wheel's rolling direction.

#include "Runtime/Dynamics/JointSpring.h"

struct WheelFrictionCurve
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;

    // Member by member: a NaN never equals.
    bool operator==(const WheelFrictionCurve&) const = default;

    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "extremumSlip", kJointMetaFlag);
        transfer.Transfer(extremumValue, "extremumValue", kJointMetaFlag);
        transfer.Transfer(asymptoteSlip, "asymptoteSlip", kJointMetaFlag);
        transfer.Transfer(asymptoteValue, "asymptoteValue", kJointMetaFlag);
        transfer.Transfer(stiffnessFactor, "stiffnessFactor", kJointMetaFlag);
    }
};
