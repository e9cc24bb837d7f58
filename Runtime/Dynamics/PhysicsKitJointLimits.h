#pragma once
// The limits of a six-degree joint in the kit's own shapes, which Bullet's
// per-axis ranges cannot give: the limited linear axes keep the anchor
// inside a sphere (a circle or a segment when fewer axes are limited), the
// two swings keep the twist axis inside an elliptic cone, and the twist is
// measured apart from the swing. A limit with a spring is soft: instead of a
// hard row, a spring and damper push back once it is passed. Projection
// puts the first body back within reach of its limits when a step left it
// further off than the projection distance or angle.

#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <vector>

class KitLimitedD6Constraint : public btGeneric6DofSpring2Constraint
{
public:
    // The description must outlive the constraint.
    KitLimitedD6Constraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                           const btTransform& frameB, const KitD6JointDesc& desc);

    // Whether the joint's limited axes are this constraint's rather than the
    // per-axis ranges'.
    static bool OwnsLinearLimits(const KitD6JointDesc& desc);
    static bool OwnsAngularLimits(const KitD6JointDesc& desc);

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;

    // The springs and dampers of the soft limits that are passed.
    void ApplySoftLimits();
    // Moves the first body back towards its limits when it is further off
    // than the projection allows.
    void Project();

private:
    struct Row
    {
        btVector3 linearA, angularA, linearB, angularB;
        // How far the limit is passed; both ways for a locked axis.
        float error;
        bool twoSided;
        const KitSoftLimit* limit;
    };
    void Measure(std::vector<Row>& rows);
    void AddAngularRows(std::vector<Row>& rows) const;
    void AddLinearRow(std::vector<Row>& rows) const;
    float RateAlong(const Row& row) const;

    const KitD6JointDesc& m_Desc;
    int m_BaseRows = 0;
    std::vector<Row> m_Rows;
};
