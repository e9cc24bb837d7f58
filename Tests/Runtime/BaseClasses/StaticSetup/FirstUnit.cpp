#include "Tests/Runtime/BaseClasses/StaticSetup/StaticSetupUnits.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Component.h"

namespace linkorder
{
class Pipeline : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Pipeline, Component, 17)
    Pipeline(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};
MIVRA_IMPLEMENT_OBJECT_CLASS(Pipeline, kConcreteClass)
} // namespace linkorder

namespace
{
MessageIdentifier kOwnMessage("OnLinkOrderFirst");
MIVRA_DEFINE_SHARED_LINK_ORDER_MESSAGE(kSharedMessage);
PooledIntMap g_PooledMap;

void AttachClasses()
{
    AttachClass<linkorder::Pipeline>();
}

// Must stay last: statics of one unit are set up from top to bottom, and RecordUnit needs the ones
// above.
const int kRecorded = RecordUnit("First", kOwnMessage, kSharedMessage, g_PooledMap, &AttachClasses);
} // namespace
