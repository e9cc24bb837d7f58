/*
 * Holds each cloth node near its skinned target. The setters copy the owner's arrays, and
 * ApplyConstraints then corrects positions and velocities in place: first out of the collision
 * sphere, then into the allowed ball, so the ball wins where the two disagree. Normals are
 * optional; without them there is no sphere and the ball stays centred on the target.
 */
#include "Runtime/Dynamics/PhysicsKitCloth.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletSoftBody/btSoftBody.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void CopyStrided(const std::uint8_t* source, int stride, int count, std::vector<Vector3f>& target)
{
    // The source must hold count entries, stride bytes apart; memcpy puts no demand on their
    // alignment.
    target.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(&target[std::size_t(i)], source + std::ptrdiff_t(i) * stride, sizeof(Vector3f));
}

// Moves the point onto the sphere's surface when it lies on the wrong side;
// returns the direction it was pushed along, else zero.
btVector3 KeepOnSide(btVector3& point, const btVector3& center, float radius, bool keepInside,
                     const btVector3& fallback)
{
    const btVector3 offset = point - center;
    const float distance = offset.length();
    if (keepInside ? distance <= radius : distance >= radius)
        return btVector3(0, 0, 0);
    const btVector3 direction = distance > 1e-12f ? offset / distance : fallback;
    point = center + direction * radius;
    // The result points the way the point moved: from 2 on an axis, held inside radius 1 about the
    // origin, it goes to 1, and -1 along that axis comes back.
    return keepInside ? -direction : direction;
}
} // namespace

void KitCloth::SetConstrainPositions(const std::uint8_t* positions, int stride)
{
    CopyStrided(positions, stride, m_Body->m_nodes.size(), m_ConstrainPositions);
}

void KitCloth::SetConstrainNormals(const std::uint8_t* normals, int stride)
{
    CopyStrided(normals, stride, m_Body->m_nodes.size(), m_ConstrainNormals);
}

void KitCloth::SetConstrainCoefficients(const ClothConstrainCoefficients* coefficients, int count)
{
    m_ConstrainCoefficients.assign(coefficients, coefficients + std::max(count, 0));
}

void KitCloth::ApplyConstraints()
{
    const std::size_t nodes = std::size_t(m_Body->m_nodes.size());
    // Positions must match the node count exactly, so targets set before the count changed are not
    // applied. Spare coefficients do no harm.
    if (m_ConstrainPositions.size() != nodes || m_ConstrainCoefficients.size() < nodes)
        return;
    const bool haveNormals = m_ConstrainNormals.size() == nodes;
    for (std::size_t i = 0; i < nodes; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[int(i)];
        const ClothConstrainCoefficients& c = m_ConstrainCoefficients[i];
        const btVector3 target = ToBt(m_ConstrainPositions[i]);
        const btVector3 normal = haveNormals ? ToBt(m_ConstrainNormals[i]) : btVector3(0, 0, 0);
        // A pinned vertex, or one a non-finite acceleration threw off, goes
        // back onto its target.
        if (!(c.maxDistance > 0.0f) || !std::isfinite(node.m_x.length2()) ||
            !std::isfinite(node.m_v.length2()))
        {
            node.m_x = target;
            node.m_v = btVector3(0, 0, 0);
            continue;
        }
        btVector3 pushed(0, 0, 0);
        if (c.collisionSphereRadius > 0.0f && normal.length2() > 0.0f &&
            std::isfinite(c.collisionSphereRadius) && std::isfinite(c.collisionSphereDistance))
        {
            const float radius = c.collisionSphereRadius;
            // With a unit normal, radius 0.5 and distance 0.1, the centre lies 0.6 behind the
            // target and the surface 0.1 behind it.
            const btVector3 center = target - normal * (c.collisionSphereDistance + radius);
            pushed = KeepOnSide(node.m_x, center, radius, false, normal);
        }
        const float bias =
            std::isfinite(c.maxDistanceBias) ? std::clamp(c.maxDistanceBias, -1.0f, 1.0f) : 0.0f;
        // With maxDistance 0.1 and bias 0.5 the centre is 0.05 out and the radius 0.05, so the
        // ball spans 0 to 0.1 along the normal. A bias of 1 or -1 leaves a single point.
        const btVector3 center = target + normal * (bias * c.maxDistance);
        const btVector3 pulled =
            KeepOnSide(node.m_x, center, c.maxDistance * (1.0f - std::fabs(bias)), true, normal);
        // Motion against the surface that stopped the particle is lost.
        for (const btVector3& direction : {pushed, pulled})
        {
            // A speed of 3 against the direction gives 3 here and ends at 0, while sideways motion
            // stays. A zero direction changes nothing.
            const float into = -node.m_v.dot(direction);
            if (into > 0.0f)
                node.m_v += direction * into;
        }
    }
    // The nodes were moved by hand, so the normals and bounds Bullet keeps for them are out of
    // date until recomputed.
    m_Body->updateNormals();
    m_Body->updateBounds();
}
