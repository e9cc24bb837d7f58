#pragma once
// Welds its body to the connected body, or to the world, in the relative
// pose they have when the kit joint is made; a six-degree joint with every
// motion locked.

#include "Runtime/Dynamics/Joint.h"

class FixedJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(FixedJoint, Joint, 138)
    MIVRA_DECLARE_SERIALIZE()

    FixedJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;
};
