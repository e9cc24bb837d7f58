// libFuzzer target over what reads serialized data: stored type trees of
// every file version and byte order, the stream readers over one object, and
// the tolerant reader over one object with its class's own tree or a tree
// taken from the input. The first byte picks the reader.
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const UInt8 selector = data[0];
    const std::vector<UInt8> input(data + 1, data + size);
    if (selector < 128)
    {
        TypeTree tree;
        const UInt8* iterator = input.data();
        ReadTypeTree(tree, iterator, input.data() + input.size(), 2 + selector % 7, (selector & 8) != 0);
    }
    else if (selector < 192)
    {
        TransferTestObject object;
        if (selector & 1)
            ReadTestObject<StreamReadSwappedTransfer>(object, input);
        else
            ReadTestObject<StreamReadTransfer>(object, input);
    }
    else
    {
        static const TypeTree generated = []
        {
            InitSafeBinaryReadConversions();
            TransferTestObject object;
            return GenerateTestTypeTree(object);
        }();
        const TypeTree* tree = &generated;
        TypeTree stored;
        const UInt8* data = input.data();
        const UInt8* end = data + input.size();
        if (selector & 2)
        {
            if (!ReadTypeTree(stored, data, end, 8, false))
                return 0;
            tree = &stored;
        }
        TransferTestObject object;
        ReadTolerantly(object, tree, std::vector<UInt8>(data, end),
                       (selector & 1) ? kSwapEndianess : kNoTransferInstructionFlags,
                       4 * (1 + (selector >> 2) % 4));
    }
    return 0;
}
