// The tolerant reader over 10,000 objects of a 20-field class, against the
// stream reader over the same bytes in the same run: with the stored tree
// equal to the class's, with the fields asked for in reverse order, and with
// one field found under its old name.
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

#include <benchmark/benchmark.h>

#include <tuple>
#include <utility>
#include <vector>

namespace
{
// StoredObjects writes one object 10,000 times back to back and builds the type tree that
// describes it, once, on first use. Every benchmark then reads those bytes object by object,
// finding object i at i times the measured size. A single Transfer method serves the tree builder,
// the writer and both readers; the template arguments change only the order and the names in which
// it presents the fields. The stream reader has just the order to go by, while the tolerant reader
// is also given the tree.
const int kObjects = 10000;

// Entry i names field i of the tuple in BenchObject::Transfer, so the tables and the tuple must
// keep the same length and order.
const char* const kStoredNames[] = {"m_Int0",   "m_Int1",   "m_Int2",   "m_Int3",   "m_Int4",
                                    "m_Int5",   "m_Int6",   "m_Int7",   "m_Float0", "m_Float1",
                                    "m_Float2", "m_Float3", "m_Float4", "m_Float5", "m_Byte0",
                                    "m_Byte1",  "m_Byte2",  "m_Byte3",  "m_Short0", "m_Short1"};
// The same layout with one field renamed since it was stored.
const char* const kRenamedNames[] = {"m_Int0",   "m_Int1",   "m_Int2",   "m_Int3",   "m_Int4",
                                     "m_Int5",   "m_Int6",   "m_Count7", "m_Float0", "m_Float1",
                                     "m_Float2", "m_Float3", "m_Float4", "m_Float5", "m_Byte0",
                                     "m_Byte1",  "m_Byte2",  "m_Byte3",  "m_Short0", "m_Short1"};

// 8 ints, 6 floats, 4 bytes and 2 shorts make the 20 fields. A field added here is not stored
// until the tuple and both name tables have it too.
struct BenchFields
{
    SInt32 ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float floats[6] = {1, 2, 3, 4, 5, 6};
    UInt8 bytes[4] = {1, 2, 3, 4};
    UInt16 shorts[2] = {1, 2};
};

template <bool kReversed, const char* const* kNames> struct BenchObject : BenchFields
{
    // The same string for every variant: the root is read under this type name, and the rename is
    // registered for it.
    static const char* GetTypeString() { return "BenchObject"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // A tuple of references, so a reader fills the object itself and a writer takes its
        // current values.
        auto fields = std::tie(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], ints[6], ints[7],
                               floats[0], floats[1], floats[2], floats[3], floats[4], floats[5], bytes[0],
                               bytes[1], bytes[2], bytes[3], shorts[0], shorts[1]);
        constexpr size_t kCount = std::tuple_size_v<decltype(fields)>;
        // The fold over the comma operator makes the calls strictly from left to right, which the
        // stream formats need. Field and name use the same index, so a pair stays together when
        // reversed: with 20 fields, I = 0 gives index 19, m_Short1, and I = 19 gives m_Int0.
        [&]<size_t... I>(std::index_sequence<I...>)
        {
            (transfer.Transfer(std::get < kReversed ? kCount - 1 - I : I > (fields),
                               kNames[kReversed ? kCount - 1 - I : I]),
             ...);
        }
        (std::make_index_sequence<kCount>{});
    }
};

using StoredOrder = BenchObject<false, kStoredNames>;
using ReverseOrder = BenchObject<true, kStoredNames>;
using OneRenamed = BenchObject<false, kRenamedNames>;

struct Stored
{
    TypeTree tree;
    std::vector<UInt8> data;
    // Bytes taken by one object, used both as the stride between objects and as the length of each
    // read.
    SInt64 objectSize;
};

const Stored& StoredObjects()
{
    static const Stored stored = []
    {
        Stored result;
        StoredOrder object;
        TypeTreeTransfer treeTransfer(result.tree, 0, &object, sizeof(object));
        // The fields must be transferred between Begin and End so that they are recorded beneath
        // the root.
        treeTransfer.BeginTransfer("Base", StoredOrder::GetTypeString(), &object, kNoTransferFlags);
        object.Transfer(treeTransfer);
        treeTransfer.EndTransfer();

        MemoryCacher cache(result.data, 0);
        StreamWriteTransfer writer;
        // The cursor is reset and pointed at the cache before the first field is written.
        writer.GetCursor().Reset();
        writer.SetFlagsAndTargetPlatform(0, kNoTargetPlatform);
        writer.GetCursor().InitWrite(cache, 0);
        for (int i = 0; i < kObjects; i++)
            object.Transfer(writer);
        // Every pass writes the same fields with the same values, so an even share of the total is
        // the size of each object. A total of 640,000 would give 64, with object 3 starting at
        // 192.
        result.objectSize = writer.GetCursor().CompleteWriting() / kObjects;
        // The stored name comes first, then the current one. It has to be registered before
        // OneRenamed reads, which holds because each benchmark calls StoredObjects first.
        RegisterFieldRename("BenchObject", "m_Int7", "m_Count7");
        return result;
    }();
    return stored;
}

void StreamRead(benchmark::State& state)
{
    const Stored& stored = StoredObjects();
    MemoryCacherRead cache(stored.data.data(), static_cast<SInt64>(stored.data.size()));
    StoredOrder object;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjects; i++)
        {
            // A new reader for each object, as in TolerantRead, so both loops bear the cost of
            // setting one up.
            StreamReadTransfer reader;
            reader.GetCursor().InitRead(cache, i * stored.objectSize, stored.objectSize);
            // No tree is consulted here, so the object type must present its fields exactly as
            // they were written; that is why this uses StoredOrder.
            object.Transfer(reader);
            reader.GetCursor().CompleteWriting();
        }
        benchmark::DoNotOptimize(object.ints[0]);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

template <class Object> void TolerantRead(benchmark::State& state)
{
    const Stored& stored = StoredObjects();
    MemoryCacherRead cache(stored.data.data(), static_cast<SInt64>(stored.data.size()));
    Object object;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjects; i++)
        {
            SafeBinaryRead reader;
            // Init and InitRead must be given the same start and size: the first places the tree
            // over the object, the second places the cursor on its bytes.
            reader.Init(&stored.tree, i * stored.objectSize, stored.objectSize, 0);
            reader.GetCursor().InitRead(cache, i * stored.objectSize, stored.objectSize);
            reader.TransferRoot(object, Object::GetTypeString());
            reader.GetCursor().CompleteWriting();
        }
        // Reading one field back keeps the compiler from dropping the reads as unused.
        benchmark::DoNotOptimize(object.ints[0]);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
} // namespace

// Each of these can run alone or in any order, since whichever comes first builds the stored data.
BENCHMARK(StreamRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(TolerantRead<StoredOrder>)->Unit(benchmark::kMicrosecond);
BENCHMARK(TolerantRead<ReverseOrder>)->Unit(benchmark::kMicrosecond);
BENCHMARK(TolerantRead<OneRenamed>)->Unit(benchmark::kMicrosecond);
