/*
 * Hands the physics classes to AttachClass one after another; no state is kept here and no result
 * is returned. An entry passes either both of a class's static hooks, InitializeClass and
 * CleanupClass, or neither. Joint stands ahead of FixedJoint and HingeJoint, and Cloth ahead of
 * InteractiveCloth, so these bases are attached before the classes derived from them.
 */
#include "Runtime/Dynamics/DynamicsRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/WheelCollider.h"

// A class added to this list goes below its base, and its two hooks are passed together or left
// out together.
void AttachDynamicsClasses()
{
    AttachClass<PhysicsManager>(&PhysicsManager::InitializeClass, &PhysicsManager::CleanupClass);
    AttachClass<PhysicMaterial>(&PhysicMaterial::InitializeClass, &PhysicMaterial::CleanupClass);
    AttachClass<Rigidbody>(&Rigidbody::InitializeClass, &Rigidbody::CleanupClass);
    AttachClass<Collider>(&Collider::InitializeClass, &Collider::CleanupClass);
    AttachClass<BoxCollider>(&BoxCollider::InitializeClass, &BoxCollider::CleanupClass);
    AttachClass<SphereCollider>(&SphereCollider::InitializeClass, &SphereCollider::CleanupClass);
    AttachClass<CapsuleCollider>(&CapsuleCollider::InitializeClass, &CapsuleCollider::CleanupClass);
    // Joint is abstract, so no object is made of it directly, yet it is attached like the concrete
    // kinds that derive from it.
    AttachClass<Joint>();
    AttachClass<HingeJoint>();
    AttachClass<FixedJoint>();
    AttachClass<SpringJoint>();
    AttachClass<CharacterJoint>();
    // The one joint kind in this list that brings hooks of its own.
    AttachClass<ConfigurableJoint>(&ConfigurableJoint::InitializeClass, &ConfigurableJoint::CleanupClass);
    AttachClass<MeshCollider>(&MeshCollider::InitializeClass, &MeshCollider::CleanupClass);
    AttachClass<RaycastCollider>(&RaycastCollider::InitializeClass, &RaycastCollider::CleanupClass);
    AttachClass<ConstantForce>();
    AttachClass<Cloth>();
    AttachClass<InteractiveCloth>();
    AttachClass<ClothRenderer>();
    AttachClass<CharacterController>(&CharacterController::InitializeClass,
                                     &CharacterController::CleanupClass);
    AttachClass<WheelCollider>(&WheelCollider::InitializeClass, &WheelCollider::CleanupClass);
    AttachClass<SkinnedCloth>();
}
