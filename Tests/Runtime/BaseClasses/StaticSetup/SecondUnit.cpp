#include "Tests/Runtime/BaseClasses/StaticSetup/StaticSetupUnits.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/NamedObject.h"

namespace linkorder
{
class TextAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};
MIVRA_IMPLEMENT_OBJECT_CLASS(TextAsset, kConcreteClass)
} // namespace linkorder

namespace
{
MessageIdentifier kOwnMessage("OnLinkOrderSecond", kMsgScriptMethods);
MIVRA_DEFINE_SHARED_LINK_ORDER_MESSAGE(kSharedMessage);
PooledIntMap g_PooledMap;

void AttachClasses()
{
    AttachClass<linkorder::TextAsset>();
}

// Runs after the messages and the map above are built. The class is only attached later, when
// start-up calls the function passed here.
const int kRecorded = RecordUnit("Second", kOwnMessage, kSharedMessage, g_PooledMap, &AttachClasses);
} // namespace
