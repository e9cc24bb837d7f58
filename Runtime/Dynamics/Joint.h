#pragma once
// What every joint kind shares: the connected body (or the world), the
// anchor and axis in the game object's local space, the break limits, and
// the one kit joint in the main scene that stands for the component. The
// kinds fill the kit's description; the base finishes it, picks the actors,
// computes the frames and decides between reloading and re-creating.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Runtime/Dynamics/Rigidbody.h"

#include <limits>

class Transform;

// What SetupJointDesc writes.
enum JointFrameParts
{
    kJointAxes = 1,
    kJointAnchors = 2,
    kJointFrames = 3,
};

// Trades the two actors' frames.
void ExchangeJointFrames(KitJointDesc& desc);

class Joint : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Joint, Component, 57)

    Joint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Joint() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(int deactivationCode) override;

    virtual void SetAxis(const Vector3f& axis) = 0;
    virtual void SetAnchor(const Vector3f& anchor) = 0;
    virtual void CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;

    Rigidbody* GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(PPtr<Rigidbody> body);
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);

    KitJoint* GetKitJoint() const { return m_Joint; }
    // The kit dropped the joint (it broke); nothing is released.
    void ForgetKitJoint() { m_Joint = nullptr; }

    void SetupJointDesc(KitJointDesc& desc, int parts) const;
    // Finishes a filled description: break limits, user data, the actors,
    // and fresh frames when no live joint is kept. False when the own body
    // has no actor, so that no kit joint can exist; framesComputed tells
    // whether the frames were written.
    bool CreateKitJoint(KitJointDesc& desc, bool ownBodySecond, bool* framesComputed = nullptr);

protected:
    bool IsGameObjectActive() const;
    void ReleaseKitJoint();
    // The world anchor, and the axis and the second axis made orthonormal in
    // local space, for the kinds with a second axis; the game object's
    // transform is returned.
    const Transform& LocalAnchorAndAxes(const Vector3f& second, Vector3f& anchor, Vector3f& axis,
                                        Vector3f& normal) const;
    template <class KitType> KitType* Live() const { return static_cast<KitType*>(m_Joint); }

    // The shape of every kind's Create: the live description when it is
    // simulating, the kind's parameters, then reload or create.
    template <class Desc, class Fill> void CreateJointOfKind(Fill fill)
    {
        Desc desc;
        if (auto* live = Live<typename Desc::Joint>();
            live != nullptr && live->GetState() == kKitJointSimulating)
            live->SaveToDesc(desc);
        fill(desc);
        if (!CreateKitJoint(desc, false))
            return;
        LoadOrCreate(desc);
    }

    template <class Desc> void LoadOrCreate(const Desc& desc)
    {
        if (auto* live = Live<typename Desc::Joint>())
            live->LoadFromDesc(desc);
        else if (KitScene* scene = SceneForJoints())
            m_Joint = scene->GetJoints().Create(desc);
    }

    // The shape of the axis and anchor setters: store, then rewrite the live
    // joint's frames from the transforms of now. The frames are written in
    // the own body's order; with the own body second they trade places
    // around that, so each stays with its body.
    template <class Desc, class Rewrite>
    void SetFrameSetting(Vector3f& field, const Vector3f& value, int parts, Rewrite rewrite,
                         bool ownBodySecond = false)
    {
        field = value;
        SetDirty();
        auto* live = Live<typename Desc::Joint>();
        if (live == nullptr || !IsGameObjectActive())
            return;
        Desc desc;
        live->SaveToDesc(desc);
        rewrite(desc);
        if (ownBodySecond)
            ExchangeJointFrames(desc);
        SetupJointDesc(desc, parts);
        if (ownBodySecond)
            ExchangeJointFrames(desc);
        live->LoadFromDesc(desc);
    }

    template <class TransferFunction> void TransferConnectedBody(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointMetaFlag);
    }

    template <class TransferFunction> void TransferBreakLimits(TransferFunction& transfer)
    {
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    }

    KitJoint* m_Joint = nullptr;
    Vector3f m_Anchor = Vector3f::zero;
    Vector3f m_Axis = Vector3f::xAxis;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    PPtr<Rigidbody> m_ConnectedBody;

private:
    static KitScene* SceneForJoints();
    // The connected body's transform when the body takes part; else the world.
    const Transform* ConnectedTransform() const;
};

// A break limit as the kit takes it: +infinity becomes the largest float.
float KitBreakLimit(float limit);

// The axis, with a near-zero one taken as (1, 0, 0).
Vector3f UsableJointAxis(const Vector3f& axis);

// The hinge, fixed and spring joints change nothing when a frame is rewritten.
constexpr auto kKeepJointDesc = [](auto&) {};
