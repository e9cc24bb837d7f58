#pragma once
// A game object moved as an upright capsule under script control: Move and
// SimpleMove sweep the kit's controller through the scene, which slides
// along colliders, climbs steps and refuses steep slopes, and every collider
// touched on the way gets to the scripts as "OnControllerColliderHit". The
// controller's one kit shape is the collider's shape, so queries and reports
// find it like any other collider; it is never part of a body.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>

class GameObject;
class KitController;

class CharacterController : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(CharacterController, Collider, 143)
    MIVRA_DECLARE_SERIALIZE()

    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CharacterController() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void ResetToDefaults() override;
    void ResetWithContext() override;
    void CreateShape() override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    void TransformChanged(int mask);

    // Returns the collision flags of the move: 1 sides, 2 above, 4 below.
    std::uint32_t Move(const Vector3f& displacement);
    // Moves at the speed's x and z with gravity; true when standing on something.
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & 4) != 0; }
    std::uint32_t GetCollisionFlags() const { return m_CollisionFlags; }
    Vector3f GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);

    // The kit's radius and cylinder height under the transform's scale.
    void GetGlobalRadiusAndHeight(float& radius, float& height) const;
    // The capsule's centre in the world.
    Vector3f GetWorldCenterPosition() const;
    // Null while the game object is inactive or physics is unavailable.
    KitController* GetKitController() const { return m_Controller; }

private:
    void ApplyScaledSize();
    // Sends the last move's touches to the scripts; this may destroy the
    // controller.
    void SendHits();

    KitController* m_Controller = nullptr;
    float m_MinMoveDistance = 0.0f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center = Vector3f::zero;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity = Vector3f::zero;
    // The speed of the last SimpleMove that started on the ground.
    Vector3f m_GroundVelocity = Vector3f::zero;
    std::uint32_t m_CollisionFlags = 0;
    ListNode<CharacterController> m_ListNode{this};
};

// A touch of a collider during a move, as "OnControllerColliderHit" hands it
// to the scripts.
struct ControllerColliderHit
{
    CharacterController* controller;
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

// The script side makes the hit's script object and sends the message to
// the game object; without a sender no hit reaches anyone. Null uninstalls.
using ControllerHitSender = void (*)(GameObject& receiver, const ControllerColliderHit& hit);
void SetControllerHitSender(ControllerHitSender sender);

// The process-wide controller manager, from physics start-up to clean-up.
void CreateControllerManager();
void ReleaseControllerManager();
// Once a frame after the behaviours' updates: every controlled transform
// takes its controller's position and tells the other components.
void UpdateCharacterControllers();
