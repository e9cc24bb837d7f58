/*
 * Holds a six-degree joint's limited axes with rows of its own: a sphere for the linear ones, a
 * twist range and an elliptic swing cone for the angular ones. Measure turns the current frames
 * into a list of violated limits, each with its directions and error. Hard ones become solver rows
 * through getInfo1 and getInfo2, which must run in that order; soft ones, whose spring is above
 * zero, become forces in ApplySoftLimits before the step. Project works after the step, moving the
 * first body straight to an allowed pose when the error passes the tolerances.
 */
#include "Runtime/Dynamics/PhysicsKitJointLimits.h"

#include <algorithm>
#include <cmath>

// Frames as in the other joints: X is the twist axis, Y the normal (swing 1
// turns about it), Z their cross (swing 2 turns about it). Angles are the
// first body's frame against the second's.

namespace
{
// Bullet's default lets a fast body sink well into its limits.
constexpr float kLimitErp = 0.8f;
// Swing limits below this act as locked ones.
constexpr float kSmallestCone = 1e-3f;

// The bound a motion sets: 0 locked, the limit's value when limited; false
// when free.
bool Bound(int motion, const KitSoftLimit& limit, float& bound)
{
    // A free motion leaves the bound untouched, so callers may use it only when the answer is
    // true.
    if (motion == kKitMotionFree)
        return false;
    bound = motion == kKitMotionLocked ? 0.0f : std::abs(limit.value);
    return true;
}

// A rotation as a twist about X followed by a swing about an axis in the YZ plane.
struct SwingTwist
{
    // In radians, from -pi to pi.
    float twist = 0.0f;
    // In radians, from 0 to pi; the direction lies in the axis alone.
    float swing = 0.0f;
    // Stays a unit vector even without a swing, so that ConeReach never divides by a zero length.
    btVector3 axis{0, 1, 0};
};

SwingTwist Decompose(btQuaternion q)
{
    // A quaternion and its negative are the same turn; a positive w picks the shorter way. A turn
    // of 240 degrees about X thus comes out as a twist of -120.
    if (q.w() < 0)
        q = -q;
    const btScalar length = std::sqrt(q.x() * q.x() + q.w() * q.w());
    // When the swing is a half turn, x and w both vanish and the twist cannot be told; it is then
    // taken as none.
    const btQuaternion twist =
        length > 1e-6f ? btQuaternion(q.x() / length, 0, 0, q.w() / length) : btQuaternion::getIdentity();
    // Taking the twist off on the right leaves the swing, so the whole turn is swing * twist, the
    // order in which Compose puts them together again.
    btQuaternion swing = q * twist.inverse();
    if (swing.w() < 0)
        swing = -swing;
    SwingTwist result;
    result.twist = 2.0f * std::atan2(float(twist.x()), float(twist.w()));
    const btVector3 v(0, swing.y(), swing.z());
    const btScalar sine = v.length();
    result.swing = 2.0f * std::atan2(float(sine), float(swing.w()));
    if (sine > 1e-9f)
        result.axis = v / sine;
    return result;
}

btQuaternion Compose(const SwingTwist& parts)
{
    const btQuaternion swing =
        parts.swing > 0.0f ? btQuaternion(parts.axis, parts.swing) : btQuaternion::getIdentity();
    return swing * btQuaternion(btVector3(1, 0, 0), parts.twist);
}

// The largest swing the elliptic cone allows in the direction of the axis.
float ConeReach(const btVector3& axis, float swing1, float swing2)
{
    // Solves the ellipse for a unit axis. With limits of 0.5 and 1, the Y axis gives 0.5, and the
    // axis (0, 0.6, 0.8) gives 1 / sqrt(1.44 + 0.64), about 0.69. Neither limit may be zero, which
    // BothSwingsInCone sees to.
    const float y = float(axis.y()) / swing1;
    const float z = float(axis.z()) / swing2;
    return 1.0f / std::sqrt(y * y + z * z);
}

// A cone needs two bounded swings of some width: a free or a locked one answers false, and the
// swings are then held one by one. On false the outputs may be only partly set, so callers ask
// Bound again.
bool BothSwingsInCone(const KitD6JointDesc& desc, float& swing1, float& swing2)
{
    return Bound(desc.swing1Motion, desc.swing1Limit, swing1) &&
           Bound(desc.swing2Motion, desc.swing2Limit, swing2) && swing1 > kSmallestCone &&
           swing2 > kSmallestCone;
}

// The parts held inside the limits.
SwingTwist Clamped(const KitD6JointDesc& desc, SwingTwist parts)
{
    if (desc.twistMotion == kKitMotionLocked)
        parts.twist = 0.0f;
    else if (desc.twistMotion == kKitMotionLimited)
        parts.twist = std::clamp(parts.twist, desc.twistLimitLow.value, desc.twistLimitHigh.value);
    float swing1 = 0.0f, swing2 = 0.0f;
    if (BothSwingsInCone(desc, swing1, swing2))
    {
        parts.swing = std::min(parts.swing, ConeReach(parts.axis, swing1, swing2));
        return parts;
    }
    // Without a cone each component is held on its own. A swing of 1 about (0, 0.6, 0.8) splits
    // into 0.6 and 0.8; with swing 1 limited to 0.5 and swing 2 free, 0.5 and 0.8 remain, a swing
    // of about 0.94.
    float y = parts.swing * float(parts.axis.y());
    float z = parts.swing * float(parts.axis.z());
    if (Bound(desc.swing1Motion, desc.swing1Limit, swing1))
        y = std::clamp(y, -swing1, swing1);
    if (Bound(desc.swing2Motion, desc.swing2Limit, swing2))
        z = std::clamp(z, -swing2, swing2);
    parts.swing = std::sqrt(y * y + z * z);
    if (parts.swing > 0.0f)
        parts.axis = btVector3(0, y, z) / parts.swing;
    return parts;
}

bool IsSoft(const KitSoftLimit* limit)
{
    // Locked axes pass no limit and so are always hard.
    return limit != nullptr && limit->spring > 0.0f;
}
} // namespace

KitLimitedD6Constraint::KitLimitedD6Constraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                               const btTransform& frameB, const KitD6JointDesc& desc)
    : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ), m_Desc(desc)
{
}

bool KitLimitedD6Constraint::OwnsLinearLimits(const KitD6JointDesc& desc)
{
    // One limited axis is enough; Configure still leaves the locked linear axes to Bullet.
    return desc.xMotion == kKitMotionLimited || desc.yMotion == kKitMotionLimited ||
           desc.zMotion == kKitMotionLimited;
}

bool KitLimitedD6Constraint::OwnsAngularLimits(const KitD6JointDesc& desc)
{
    return desc.twistMotion == kKitMotionLimited || desc.swing1Motion == kKitMotionLimited ||
           desc.swing2Motion == kKitMotionLimited;
}

void KitLimitedD6Constraint::AddAngularRows(std::vector<Row>& rows) const
{
    const btTransform& a = getCalculatedTransformA();
    const btTransform& b = getCalculatedTransformB();
    // The first frame as seen from the second, so a joint at rest decomposes into no twist and no
    // swing.
    const SwingTwist parts = Decompose(b.getRotation().inverse() * a.getRotation());
    // Turning the first body about the axis undoes the error.
    const auto add = [&rows](const btVector3& axis, float error, bool twoSided, const KitSoftLimit* limit)
    {
        // The row is a pure turn: no linear part, and the two bodies turned in opposite senses.
        const btVector3 zero(0, 0, 0);
        rows.push_back(Row{zero, axis, zero, -axis, error, twoSided, limit});
    };

    // The twist comes first in the composed turn, so turning the first body about its own X axis
    // changes the twist and leaves the swing alone. With a high limit of 0.5, a twist of 0.7 gives
    // an error of 0.2 about the negative axis.
    const btVector3 twistAxis = a.getBasis().getColumn(0);
    if (m_Desc.twistMotion == kKitMotionLocked)
        add(-twistAxis, parts.twist, true, nullptr);
    else if (m_Desc.twistMotion == kKitMotionLimited && parts.twist > m_Desc.twistLimitHigh.value)
        add(-twistAxis, parts.twist - m_Desc.twistLimitHigh.value, false, &m_Desc.twistLimitHigh);
    else if (m_Desc.twistMotion == kKitMotionLimited && parts.twist < m_Desc.twistLimitLow.value)
        add(twistAxis, m_Desc.twistLimitLow.value - parts.twist, false, &m_Desc.twistLimitLow);

    float swing1 = 0.0f, swing2 = 0.0f;
    if (BothSwingsInCone(m_Desc, swing1, swing2))
    {
        const float reach = ConeReach(parts.axis, swing1, swing2);
        // The limit of the swing nearer the axis takes the push.
        const KitSoftLimit* limit =
            std::abs(parts.axis.y()) >= std::abs(parts.axis.z()) ? &m_Desc.swing1Limit : &m_Desc.swing2Limit;
        if (parts.swing > reach)
            add(-(b.getBasis() * parts.axis), parts.swing - reach, false, limit);
        return;
    }
    const struct
    {
        int motion;
        const KitSoftLimit& limit;
        float angle;
        int column;
    } swings[] = {{m_Desc.swing1Motion, m_Desc.swing1Limit, parts.swing * float(parts.axis.y()), 1},
                  {m_Desc.swing2Motion, m_Desc.swing2Limit, parts.swing * float(parts.axis.z()), 2}};
    for (const auto& swing : swings)
    {
        float bound = 0.0f;
        if (!Bound(swing.motion, swing.limit, bound))
            continue;
        // The swing was measured in the second frame, so its axes come from there, unlike the
        // twist's.
        const btVector3 axis = b.getBasis().getColumn(swing.column);
        const KitSoftLimit* limit = swing.motion == kKitMotionLimited ? &swing.limit : nullptr;
        if (bound <= kSmallestCone)
            add(-axis, swing.angle, true, limit);
        else if (std::abs(swing.angle) > bound)
            add(swing.angle > 0 ? -axis : axis, std::abs(swing.angle) - bound, false, limit);
    }
}

void KitLimitedD6Constraint::AddLinearRow(std::vector<Row>& rows) const
{
    const btTransform& a = getCalculatedTransformA();
    const btTransform& b = getCalculatedTransformB();
    const btVector3 offset = b.getBasis().transpose() * (a.getOrigin() - b.getOrigin());
    const int motions[3] = {m_Desc.xMotion, m_Desc.yMotion, m_Desc.zMotion};
    btVector3 limited(0, 0, 0);
    // Only the limited axes count towards the distance. With x and y limited, z free, an offset of
    // (3, 4, 7) and a reach of 4, the distance is 5 and the error 1.
    for (int i = 0; i < 3; ++i)
        if (motions[i] == kKitMotionLimited)
            limited[i] = offset[i];
    const float distance = float(limited.length());
    const float reach = std::abs(m_Desc.linearLimit.value);
    // The second test keeps a reach of zero from dividing by a vanishing distance.
    if (!(distance > reach) || distance < 1e-6f)
        return;
    // From the second anchor out to the first: the first is pulled back.
    const btVector3 out = b.getBasis() * (limited / distance);
    const btVector3 armA = a.getOrigin() - getRigidBodyA().getCenterOfMassPosition();
    const btVector3 armB = b.getOrigin() - getRigidBodyB().getCenterOfMassPosition();
    rows.push_back(
        Row{-out, armA.cross(-out), out, armB.cross(out), distance - reach, false, &m_Desc.linearLimit});
}

void KitLimitedD6Constraint::Measure(std::vector<Row>& rows)
{
    // Reads the frames that Bullet last calculated, so these must be brought up to date before the
    // call.
    rows.clear();
    if (OwnsAngularLimits(m_Desc))
        AddAngularRows(rows);
    if (OwnsLinearLimits(m_Desc))
        AddLinearRow(rows);
}

float KitLimitedD6Constraint::RateAlong(const Row& row) const
{
    // Positive while the bodies move back towards the limit, negative while they move further out.
    const btRigidBody& a = getRigidBodyA();
    const btRigidBody& b = getRigidBodyB();
    return float(row.linearA.dot(a.getLinearVelocity()) + row.angularA.dot(a.getAngularVelocity()) +
                 row.linearB.dot(b.getLinearVelocity()) + row.angularB.dot(b.getAngularVelocity()));
}

void KitLimitedD6Constraint::getInfo1(btConstraintInfo1* info)
{
    // Bullet's call comes first: it updates the frames that Measure reads and sets the row count
    // to which ours are added.
    btGeneric6DofSpring2Constraint::getInfo1(info);
    m_BaseRows = info->m_numConstraintRows;
    Measure(m_Rows);
    info->m_numConstraintRows +=
        int(std::count_if(m_Rows.begin(), m_Rows.end(), [](const Row& row) { return !IsSoft(row.limit); }));
}

void KitLimitedD6Constraint::getInfo2(btConstraintInfo2* info)
{
    btGeneric6DofSpring2Constraint::getInfo2(info);
    // Our rows follow Bullet's. They come from the list that getInfo1 counted, and the same soft
    // ones are skipped, so the number written matches the number announced.
    int index = m_BaseRows;
    for (const Row& row : m_Rows)
    {
        if (IsSoft(row.limit))
            continue;
        const int s = index++ * info->rowskip;
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[s + i] = row.linearA[i];
            info->m_J1angularAxis[s + i] = row.angularA[i];
            info->m_J2linearAxis[s + i] = row.linearB[i];
            info->m_J2angularAxis[s + i] = row.angularB[i];
        }
        // At 60 steps a second an error of 0.01 asks for a speed of 0.48 back. If the bodies move
        // out at 2 with a restitution of 0.5, the bounce asks for 1 and wins; once they move back
        // in, the bounce term is negative and drops out.
        float target = info->fps * kLimitErp * row.error;
        if (!row.twoSided && row.limit != nullptr && row.limit->restitution > 0.0f)
            target = std::max(target, -row.limit->restitution * RateAlong(row));
        info->m_constraintError[s] = target;
        info->cfm[s] = 0;
        // Each one-sided row points back inside, so an impulse from zero up can push but never
        // hold the bodies at the limit.
        info->m_lowerLimit[s] = row.twoSided ? -SIMD_INFINITY : 0;
        info->m_upperLimit[s] = SIMD_INFINITY;
    }
}

void KitLimitedD6Constraint::ApplySoftLimits()
{
    calculateTransforms();
    // A list of its own, so that m_Rows stays as getInfo1 left it for getInfo2.
    std::vector<Row> rows;
    Measure(rows);
    btRigidBody& a = getRigidBodyA();
    btRigidBody& b = getRigidBodyB();
    // With a spring of 100, an error of 0.2 and a damping of 10, moving out at 1 gives a push of
    // 30, while moving back at 3 would give -10 and is cut to 0.
    for (const Row& row : rows)
    {
        if (!IsSoft(row.limit))
            continue;
        // It only pushes back; the damper works against going further out.
        const float push =
            std::max(0.0f, row.limit->spring * row.error - row.limit->damping * RateAlong(row));
        for (auto [body, linear, angular] :
             {std::tuple{&a, row.linearA, row.angularA}, std::tuple{&b, row.linearB, row.angularB}})
            if (body->getInvMass() > 0)
            {
                body->applyCentralForce(linear * push);
                body->applyTorque(angular * push);
                body->activate();
            }
    }
}

void KitLimitedD6Constraint::Project()
{
    btRigidBody& body = getRigidBodyA();
    // Only the first body is ever moved, so one without mass to move leaves nothing to project.
    if (m_Desc.projectionMode == 0 || !(body.getInvMass() > 0))
        return;
    calculateTransforms();
    const btTransform frame = getFrameOffsetA();
    btTransform pose = body.getCenterOfMassTransform();
    // The point distance mode also turns the body back; the linear one only moves it.
    if (m_Desc.projectionMode == 1)
    {
        const btQuaternion b = getCalculatedTransformB().getRotation();
        const btQuaternion relative = b.inverse() * getCalculatedTransformA().getRotation();
        const btQuaternion allowed = Compose(Clamped(m_Desc, Decompose(relative)));
        // Beyond the tolerance the turn goes all the way to the allowed one, not just to the
        // tolerance's edge.
        if (relative.angleShortestPath(allowed) > m_Desc.projectionAngle)
        {
            const btVector3 anchor = getCalculatedTransformA().getOrigin();
            // The joint frame is the body's pose times its frame offset, so the offset is undone
            // to get the pose. The origin is then set so that the anchor stays where it was.
            pose.setRotation(b * allowed * frame.getRotation().inverse());
            pose.setOrigin(anchor - quatRotate(pose.getRotation(), frame.getOrigin()));
            body.setCenterOfMassTransform(pose);
            // The linear part below must see the frames of the turned body.
            calculateTransforms();
        }
    }
    const btTransform& a = getCalculatedTransformA();
    const btTransform& b = getCalculatedTransformB();
    const btVector3 offset = b.getBasis().transpose() * (a.getOrigin() - b.getOrigin());
    btVector3 allowed = offset;
    btVector3 limited(0, 0, 0);
    const int motions[3] = {m_Desc.xMotion, m_Desc.yMotion, m_Desc.zMotion};
    for (int i = 0; i < 3; ++i)
    {
        if (motions[i] == kKitMotionLocked)
            allowed[i] = 0;
        if (motions[i] == kKitMotionLimited)
            limited[i] = offset[i];
    }
    const float reach = std::abs(m_Desc.linearLimit.value);
    // A limited offset of (3, 4, 0) with a reach of 4 is 5 long, so a fifth of it is taken off,
    // leaving (2.4, 3.2, 0). Free axes keep their offset.
    if (limited.length() > reach)
        allowed -= limited * (1.0f - reach / float(limited.length()));
    // The offsets are in the second frame; the body's origin moves in the world.
    const btVector3 correction = b.getBasis() * (allowed - offset);
    if (correction.length() > m_Desc.projectionDistance)
    {
        pose.setOrigin(pose.getOrigin() + correction);
        body.setCenterOfMassTransform(pose);
    }
}
