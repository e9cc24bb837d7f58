#include "Runtime/Misc/Player/PlayerManagerStubs.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(QualitySettings, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(QualitySettings)
MIVRA_IMPLEMENT_OBJECT_CLASS(RenderManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(RenderManager)

// The stand-ins store no fields of their own.
template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

QualitySettings* GetQualitySettingsPtr()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettingsSlot);
}

RenderManager* GetRenderManagerPtr()
{
    return GetManagerOfClass<RenderManager>(kRenderManagerSlot);
}

void AttachQualityAndRenderManagerClasses()
{
    AttachClass<QualitySettings>(&QualitySettings::InitializeClass, &QualitySettings::CleanupClass);
    AttachClass<RenderManager>();
}
