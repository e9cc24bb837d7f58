// libFuzzer target over what reads serialized data: stored type trees of
// every file version and byte order, and the stream readers over one object.
// The first byte picks the reader.
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include <cstddef>
#include <cstdint>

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
    else
    {
        TransferTestObject object;
        if (selector & 1)
            ReadTestObject<StreamReadSwappedTransfer>(object, input);
        else
            ReadTestObject<StreamReadTransfer>(object, input);
    }
    return 0;
}
