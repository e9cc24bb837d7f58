#include "Tests/Runtime/BaseClasses/StaticSetup/StaticSetupUnits.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace linkorder
{
class PipelineManager : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PipelineManager, LevelGameManager, 31)
    PipelineManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};
MIVRA_IMPLEMENT_OBJECT_CLASS(PipelineManager, kConcreteClass)
} // namespace linkorder

namespace
{
MessageIdentifier kOwnMessage("OnLinkOrderThird", 0, kMsgParamFloat);
MIVRA_DEFINE_SHARED_LINK_ORDER_MESSAGE(kSharedMessage);
PooledIntMap g_PooledMap;

void AttachClasses()
{
    AttachClass<linkorder::PipelineManager>();
}

// Takes addresses of the statics above, which live as long as the process, so the recorded
// pointers stay valid during the tests.
const int kRecorded = RecordUnit("Third", kOwnMessage, kSharedMessage, g_PooledMap, &AttachClasses);
} // namespace
