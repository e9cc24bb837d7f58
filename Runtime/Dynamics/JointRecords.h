#pragma once
// The settings records that joints store and scripts pass: the hinge's motor
// and limits, soft limits and drives. Angles are degrees.

#include "Runtime/Dynamics/JointSpring.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include <limits>
#include <utility>

struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    SInt32 freeSpin = 0;

    static const char* GetTypeString() { return "JointMotor"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", kJointMetaFlag);
        transfer.Transfer(force, "force");
        transfer.TransferWithTypeString(freeSpin, "freeSpin", "int", 256);
    }
};

// The hardness values live only in memory.
struct JointLimits
{
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;

    static const char* GetTypeString() { return "JointLimits"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", kJointMetaFlag);
        transfer.Transfer(max, "max", kJointMetaFlag);
        transfer.Transfer(minBounce, "minBounce", kJointMetaFlag);
        transfer.Transfer(maxBounce, "maxBounce", kJointMetaFlag);
    }
};

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;

    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", kJointMetaFlag);
        transfer.Transfer(bounciness, "bounciness", kJointMetaFlag);
        transfer.Transfer(spring, "spring", kJointMetaFlag);
        transfer.Transfer(damper, "damper", kJointMetaFlag);
    }
};

// Mode bits: 1 towards the target position or rotation, 2 the velocity.
struct JointDrive
{
    SInt32 mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = std::numeric_limits<float>::max();

    static const char* GetTypeString() { return "JointDrive"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(mode, "mode", kJointMetaFlag);
        transfer.Transfer(positionSpring, "positionSpring", kJointMetaFlag);
        transfer.Transfer(positionDamper, "positionDamper", kJointMetaFlag);
        transfer.Transfer(maximumForce, "maximumForce", kJointMetaFlag);
        // The first layout had no force limit for position drives.
        if (transfer.IsOldVersion(1) && mode == 1)
            maximumForce = std::numeric_limits<float>::max();
    }
};

// Degrees to the kit's radians, and back, in single precision.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.14159274f;
}

inline float JointDegrees(float radians)
{
    return radians * 0.5f / 3.14159274f * 360.0f;
}

inline KitSoftLimit ToKitLimit(const SoftJointLimit& limit, bool angular)
{
    return KitSoftLimit{angular ? JointRadians(limit.limit) : limit.limit, limit.bounciness, limit.spring,
                        limit.damper};
}

inline KitJointDrive ToKitDrive(const JointDrive& drive)
{
    return KitJointDrive{drive.mode, drive.positionSpring, drive.positionDamper, drive.maximumForce};
}

// The low and high pair in order: a low limit above the high one trades places.
template <class Limit> void OrderLimitPair(Limit& low, Limit& high)
{
    if (low.value > high.value)
        std::swap(low, high);
}
