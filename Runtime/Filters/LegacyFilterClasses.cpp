/*
 * Supplies the class and serialisation definitions of three classes without data of their own:
 * Filter is abstract and has no Transfer, while the two concrete ones transfer just what their
 * bases do.
 */
#include "Runtime/Filters/LegacyFilterClasses.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(Filter, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Pipeline, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(PipelineManager, kConcreteClass)

template <class TransferFunction> void Pipeline::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void PipelineManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(Pipeline)
MIVRA_IMPLEMENT_SERIALIZE(PipelineManager)
