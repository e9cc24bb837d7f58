#include "Runtime/Misc/Player/PlayerManagerStubs.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Misc/Player/QualitySettings.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(RenderManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(RenderManager)

// The stand-in stores no fields of its own.
template <class TransferFunction> void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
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
