/*
 * Stores and loads a box region's size, center, resolution and two volume flags, and gives them
 * their defaults. One templated Transfer describes the fields, so the order of its calls is the
 * layout of the data.
 */
#include "Runtime/Camera/OcclusionArea.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationRenames.h"

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(OcclusionArea, kConcreteClass, &OcclusionArea::InitializeClass,
                                            &OcclusionArea::CleanupClass)

template <class TransferFunction> void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Transfer(m_IsTargetVolume, "m_IsTargetVolume");
    // The padding after the two flags is part of the stored layout and has to stay between them
    // and the resolution.
    transfer.Align();
    transfer.TransferWithTypeString(m_TargetResolution, "m_TargetResolution", "int");
}

MIVRA_IMPLEMENT_SERIALIZE(OcclusionArea)

void OcclusionArea::InitializeClass()
{
    // Older data named the resolution differently.
    RegisterFieldRename(kClassName, "m_Resolution", "m_TargetResolution");
}

void OcclusionArea::ResetToDefaults()
{
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetResolution = 0;
    m_IsViewVolume = true;
    m_IsTargetVolume = true;
}
