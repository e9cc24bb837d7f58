#pragma once
// Tolerant reading in tests: an object written with one layout (its tree and
// its bytes, as a file stores them) is read into another.

#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include <mutex>

// The stored tree and data of one object.
struct StoredObject
{
    TypeTree tree;
    std::vector<UInt8> data;
};

// As the writer's class lays it out; `swapped` gives the data of a machine of
// the other byte order.
template <class T> StoredObject StoreObject(T& object, bool swapped = false)
{
    StoredObject stored{GenerateTestTypeTree(object), WriteTestObject(object)};
    if (swapped)
        SwapStreamByTypeTree(stored.tree, stored.data);
    return stored;
}

struct TolerantReadResult
{
    SInt64 end;
    bool failed;
};

// What the serialized file reader does for an object whose stored layout
// differs from its class's.
template <class T>
TolerantReadResult ReadTolerantly(T& object, const TypeTree* tree, const std::vector<UInt8>& data,
                                  TransferInstructionFlags flags = 0,
                                  SInt32 blockSize = MemoryCacherRead::kDefaultBlockSize,
                                  const char* className = T::GetTypeString())
{
    const SInt64 size = static_cast<SInt64>(data.size());
    MemoryCacherRead cache(data.data(), size, blockSize);
    SafeBinaryRead reader;
    reader.Init(tree, 0, size, flags);
    reader.GetCursor().InitRead(cache, 0, size);
    reader.TransferRoot(object, className);
    const bool failed = reader.HasFailed();
    return {reader.GetCursor().CompleteWriting(), failed};
}

template <class T>
TolerantReadResult ReadTolerantly(T& object, const StoredObject& stored, TransferInstructionFlags flags = 0,
                                  SInt32 blockSize = MemoryCacherRead::kDefaultBlockSize)
{
    return ReadTolerantly(object, &stored.tree, stored.data, flags, blockSize);
}

// What the persistent manager's construction registers, once per process.
inline void EnsureSafeBinaryReadConversions()
{
    static std::once_flag once;
    std::call_once(once, [] { InitSafeBinaryReadConversions(); });
}

// A reference record under any type name.
template <class Name> struct NamedReference
{
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return Name::kTypeString; }
    SInt32 GetInstanceIDForTransfer() const { return instanceID; }
    void SetInstanceIDFromTransfer(SInt32 id) { instanceID = id; }

    SInt32 instanceID = 0;
};

struct TestVector2
{
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    float x = 0, y = 0;
};

struct TestVector4
{
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
    float x = 0, y = 0, z = 0, w = 0;
};
