/*
 * Ties cloth nodes to the shapes they overlap and frees them again, on request or when the cloth
 * is overstretched. Each AttachToShape call leaves one record of node indices, whose nodes are
 * held either by Bullet anchors or by zero mass. Riding points carry one-way nodes along with a
 * moving body. Letting go has to undo both kinds of hold: drop the anchor and put back the mass
 * kept in m_NodeMasses.
 */
#include "Runtime/Dynamics/PhysicsKitCloth.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletSoftBody/btSoftBody.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

void KitCloth::AttachToShape(const KitShape& shape, std::uint32_t attachmentFlags)
{
    // ridingPoints stays empty unless the hold is one-way on a dynamic body; then entry k belongs
    // to nodes[k], and the two lists must stay in step.
    Attachment attachment{&shape, {}, attachmentFlags, {}};
    btRigidBody* body = btRigidBody::upcast(&shape.GetActor().GetCollisionObject());
    const bool dynamic = shape.GetActor().IsDynamic() && body != nullptr;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
    {
        const Vector3f point = FromBt(m_Body->m_nodes[i].m_x);
        if (!shape.CheckOverlapSphere(point, m_Thickness))
            continue;
        attachment.nodes.push_back(i);
        // The true switches off collision between the cloth and the body, so contacts do not work
        // against the anchors. Zero mass gives a node zero inverse mass, so the solver's
        // corrections cannot move it.
        if (dynamic && (attachmentFlags & kKitClothAttachmentTwoWay))
            m_Body->appendAnchor(i, body, true, m_AttachmentResponse);
        else
            m_Body->setMass(i, 0.0f);
        // A one-way node rides on the body where it was attached.
        if (dynamic && !(attachmentFlags & kKitClothAttachmentTwoWay))
            attachment.ridingPoints.push_back(body->getWorldTransform().invXform(m_Body->m_nodes[i].m_x));
    }
    m_Attachments.push_back(std::move(attachment));
}

void KitCloth::DetachFromShape(const KitShape& shape)
{
    const btCollisionObject* object = &shape.GetActor().GetCollisionObject();
    auto& anchors = m_Body->m_anchors;
    // Walking backwards suits removeAtIndex, which moves the last anchor, already checked, into
    // the gap.
    for (int i = anchors.size() - 1; i >= 0; --i)
        if (anchors[i].m_body == object)
        {
            anchors[i].m_node->m_battach = 0;
            anchors.removeAtIndex(i);
        }
    for (auto it = m_Attachments.begin(); it != m_Attachments.end();)
    {
        if (it->shape != &shape)
        {
            ++it;
            continue;
        }
        for (int node : it->nodes)
            m_Body->setMass(node, m_NodeMasses[std::size_t(node)]);
        it = m_Attachments.erase(it);
    }
}

int KitCloth::GetAttachedNodeCount() const
{
    int count = 0;
    for (const Attachment& attachment : m_Attachments)
        count += int(attachment.nodes.size());
    return count;
}

void KitCloth::RideOnBodies()
{
    for (const Attachment& attachment : m_Attachments)
    {
        if (attachment.ridingPoints.empty())
            continue;
        const btRigidBody* body = btRigidBody::upcast(&attachment.shape->GetActor().GetCollisionObject());
        for (std::size_t k = 0; k < attachment.nodes.size(); ++k)
        {
            btSoftBody::Node& node = m_Body->m_nodes[attachment.nodes[k]];
            node.m_x = body->getWorldTransform() * attachment.ridingPoints[k];
            // A node off the body's centre also gets the spin's share: 0.5 out from an axis
            // turning at 2 rad/s, that is 1 unit per second on top of the linear velocity.
            node.m_v = body->getVelocityInLocalPoint(node.m_x - body->getWorldTransform().getOrigin());
        }
    }
}

void KitCloth::TearAttachments()
{
    // A tearable attachment lets go of a node once a link at the node is
    // stretched past the attachment tear factor.
    if (std::ranges::none_of(m_Attachments, [](const Attachment& attachment)
                             { return (attachment.flags & kKitClothAttachmentTearable) != 0; }))
        return;
    std::vector<int> released;
    for (int i = 0; i < m_Body->m_links.size(); ++i)
    {
        const btSoftBody::Link& link = m_Body->m_links[i];
        // With a rest length of 0.1 and a factor of 1.5, a link lets go once it is longer than
        // 0.15. Bending links do not count.
        if (link.m_bbending ||
            (link.m_n[0]->m_x - link.m_n[1]->m_x).length() <= link.m_rl * m_AttachmentTearFactor)
            continue;
        for (const btSoftBody::Node* node : link.m_n)
            released.push_back(int(node - &m_Body->m_nodes[0]));
    }
    if (released.empty())
        return;
    for (Attachment& attachment : m_Attachments)
    {
        if (!(attachment.flags & kKitClothAttachmentTearable))
            continue;
        // Going from the back keeps the indices still to be visited valid after an erase.
        for (std::size_t k = attachment.nodes.size(); k-- > 0;)
        {
            if (std::ranges::find(released, attachment.nodes[k]) == released.end())
                continue;
            ReleaseNode(attachment, attachment.nodes[k]);
            attachment.nodes.erase(attachment.nodes.begin() + std::ptrdiff_t(k));
            if (!attachment.ridingPoints.empty())
                attachment.ridingPoints.erase(attachment.ridingPoints.begin() + std::ptrdiff_t(k));
        }
    }
}

void KitCloth::ReleaseNode(const Attachment& attachment, int node)
{
    const btCollisionObject* object = &attachment.shape->GetActor().GetCollisionObject();
    auto& anchors = m_Body->m_anchors;
    // Matching the node as well as the body leaves the attachment's other anchors in place. For a
    // node held only by zero mass nothing matches, and the mass below is what frees it.
    for (int i = anchors.size() - 1; i >= 0; --i)
        if (anchors[i].m_body == object && anchors[i].m_node == &m_Body->m_nodes[node])
        {
            anchors[i].m_node->m_battach = 0;
            anchors.removeAtIndex(i);
        }
    m_Body->setMass(node, m_NodeMasses[std::size_t(node)]);
}
