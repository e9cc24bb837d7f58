// libFuzzer target over opening a serialized file from memory and reading
// every loadable object, references followed once. The input's length picks
// the block provider: odd lengths go through 4096-byte blocks, even ones
// through one block of a memory stream.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reports are expected by the thousand here; they are counted, not printed.
static size_t g_Reports = 0;

void ReportLogMessage(const char*, int, const char*, int, int, int, int)
{
    g_Reports++;
}

void ReportLogMessageString(const std::string&, int, const char*, int, int, int, int)
{
    g_Reports++;
}

namespace
{
const char* const kPath = "fuzzed.assets";

void ReadObjects(PathNamePersistentManager& manager, SerializedFile& file, int index, bool throughPPtr)
{
    std::vector<SInt32> localIDs;
    file.GetLoadableObjects(localIDs);
    for (SInt32 localID : localIDs)
    {
        const SInt32 instanceID = manager.PathAndLocalIDToInstanceID(kPath, localID);
        Object* object = nullptr;
        if (throughPPtr)
            object = PPtr<Object>(instanceID);
        else
        {
            manager.PushActiveStream(index);
            file.ReadObject(localID, instanceID, kCreateObjectDefault, nullptr, nullptr, object);
            manager.PopActiveStream();
        }
        if (auto* asset = CastWithClassTest<SerializeTestAsset>(object))
        {
            for (const PPtr<Object>& reference : asset->m_References)
                static_cast<void>(static_cast<Object*>(reference));
        }
    }
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    for (Object* object : objects)
        DestroyObjectLocked(object);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RecordMainThread(), RegisterGameBuilderClasses(), true);
    (void)registered;
    std::vector<UInt8> bytes(data, data + size);
    PathNamePersistentManager manager(2);
    const int index = manager.InsertPathName(kPath, true);
    if (size % 2 == 1)
    {
        SerializedFile file;
        if (file.InitializeMemory(bytes.data(), static_cast<SInt64>(bytes.size()), 0))
            ReadObjects(manager, file, index, false);
    }
    else
    {
        UInt8* blocks[] = {bytes.data()};
        if (manager.LoadStreamFromMemory(kPath, blocks, static_cast<SInt64>(bytes.size()), 0))
            ReadObjects(manager, *manager.GetSerializedFile(kPath), index, true);
    }
    return 0;
}
