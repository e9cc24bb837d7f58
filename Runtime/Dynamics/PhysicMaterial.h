#pragma once
// The surface of colliders: friction, bounciness, how two surfaces combine
// them and a second friction direction. Each material owns one kit material
// in the main scene; colliders hand the kit its index.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Dynamics/PhysicsKit.h"

class PhysicMaterial : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, 134)
    MIVRA_DECLARE_SERIALIZE()

    PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    // -1 before the kit material exists.
    int GetMaterialIndex() const { return m_MaterialIndex; }
    KitMaterialDesc GetKitDesc() const;
    // For the world's re-creation: the kit material goes, and comes again
    // with the saved settings.
    void ReleaseKitMaterial();
    void CreateKitMaterial(const KitMaterialDesc& desc);
    void CopyToDefaultKitMaterial() const;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& direction);
    float GetDynamicFriction2() const { return m_DynamicFriction2; }
    void SetDynamicFriction2(float value);
    float GetStaticFriction2() const { return m_StaticFriction2; }
    void SetStaticFriction2(float value);
    int GetFrictionCombine() const { return m_FrictionCombine; }
    void SetFrictionCombine(int mode);
    int GetBounceCombine() const { return m_BounceCombine; }
    void SetBounceCombine(int mode);

    int GetInstanceOwner() const { return m_InstanceOwner; }
    void SetInstanceOwner(int owner) { m_InstanceOwner = owner; }

private:
    void UpdateKitMaterial(bool alsoDefault);

    Vector3f m_FrictionDirection2 = Vector3f::zero;
    int m_FrictionCombine = 0;
    int m_BounceCombine = 0;
    float m_DynamicFriction = 0.4f;
    float m_StaticFriction = 0.4f;
    float m_Bounciness = 0.0f;
    float m_DynamicFriction2 = 0.0f;
    float m_StaticFriction2 = 0.0f;
    int m_MaterialIndex = -1;
    int m_InstanceOwner = 0;
};

// The owner's private copy of the material (a new one, named after it with
// " (Instance)", or "Default (Instance)" without a material).
PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, const Object* owner);
