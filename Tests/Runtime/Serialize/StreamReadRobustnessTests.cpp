// Corrupted, truncated and random streams: a clear report, never a crash, a
// hang or an allocation larger than the data can hold.
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
const char* const kCorrupted = "The file 'none' is corrupted! Remove it and launch mivra again!";

void AppendInt(std::vector<UInt8>& bytes, SInt32 value)
{
    const UInt8* raw = reinterpret_cast<const UInt8*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// The elements the readers allocated, summed over every container.
size_t HeldElements(const TransferTestObject& object)
{
    size_t total = object.m_Name.size() + object.m_Numbers.size() + object.m_Bytes.size() +
                   object.m_Path.size() + object.m_Pairs.size() + object.m_Lookup.size() +
                   object.m_Scripts.size() + object.m_Image.size();
    // Map keys are strings with their own storage, so their characters count in addition to the
    // entries.
    for (const auto& entry : object.m_Lookup)
        total += entry.first.size();
    return total;
}

// Returns the reader's verdict and leaves it to the caller whether failure is expected; the
// allocation bound is checked either way.
template <class Reader> bool ReadsCleanly(const std::vector<UInt8>& stream, TransferTestObject& object)
{
    const bool ok = ReadTestObject<Reader>(object, stream);
    // Every element read needs at least one byte of the stream.
    EXPECT_LE(HeldElements(object), stream.size());
    return ok;
}

struct ByteContainers
{
    static const char* GetTypeString() { return "ByteContainers"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(numbers, "m_Numbers");
    }
    std::string name;
    std::vector<double> numbers;
};
} // namespace

TEST(StreamReadRobustness, EveryTruncationIsReportedAndReadsZeros)
{
    TransferTestObject original = MakeFilledTestObject();
    const std::vector<UInt8> stream = WriteTestObject(original);
    // The full length is left out because the complete native stream reads successfully.
    for (size_t length = 0; length < stream.size(); length++)
    {
        SCOPED_TRACE(length);
        const std::vector<UInt8> truncated(stream.begin(), stream.begin() + length);
        LogCapture log;
        TransferTestObject native;
        EXPECT_FALSE(ReadsCleanly<StreamReadTransfer>(truncated, native));
        TransferTestObject swapped;
        // The stream is in native order, so this reader also sees reversed counts: the length 5 of
        // "Hello" becomes 0x05000000, far more than the stream holds.
        EXPECT_FALSE(ReadsCleanly<StreamReadSwappedTransfer>(truncated, swapped));
        EXPECT_TRUE(log.Contains(kCorrupted));
        EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    }
}

TEST(StreamReadRobustness, CountsThatDoNotFitAreRejectedBeforeAllocating)
{
    struct Case
    {
        SInt32 stringLength;
        SInt32 elementCount;
        const char* reason;
    };
    // Each stream is 12 bytes: the string length, the element count and a zero. With a length of 0
    // the two counts use 8 bytes and leave 4, less than one double. The count 0x20000000 times 8
    // bytes is 0x100000000, which wraps to 0 in 32 bits, so a size computed that narrowly would
    // seem to fit.
    const Case cases[] = {
        {0x7fffffff, 0, "[Position out of bounds!]"},
        {-1, 0, "[Size smaller than 0]"},
        {0, 0x7fffffff, "[Position out of bounds!]"},
        {0, 0x20000000, "[Position out of bounds!]"},
        {0, -5, "[Size smaller than 0]"},
        // One double more than the four bytes that remain.
        {0, 1, "[Position out of bounds!]"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.reason);
        std::vector<UInt8> stream;
        AppendInt(stream, test.stringLength);
        AppendInt(stream, test.elementCount);
        AppendInt(stream, 0);
        LogCapture log;
        ByteContainers read;
        // Old content makes a rejected length visible: the string must end up empty rather than
        // keep this text.
        read.name = "kept?";
        EXPECT_FALSE(ReadTestObject<StreamReadTransfer>(read, stream));
        EXPECT_TRUE(log.Contains(test.reason));
        EXPECT_TRUE(read.name.empty());
        EXPECT_TRUE(read.numbers.empty());
    }
}

TEST(StreamReadRobustness, RandomAndMutatedStreamsNeverCrash)
{
    // The fixed seed produces the same streams on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    TransferTestObject filled = MakeFilledTestObject();
    const std::vector<UInt8> valid = WriteTestObject(filled);
    LogCapture log;
    for (int round = 0; round < 3000; round++)
    {
        std::vector<UInt8> stream;
        if (round % 2 == 0)
        {
            stream.resize(random() % 300);
            for (UInt8& byte : stream)
                byte = static_cast<UInt8>(random());
        }
        else
        {
            stream = valid;
            // One to four bytes are overwritten while the stream still has its full length, which
            // keeps the modulus above zero; the cut comes afterwards and may leave anything from
            // nothing to the whole stream.
            for (int flips = 1 + random() % 4; flips > 0; flips--)
                stream[random() % stream.size()] = static_cast<UInt8>(random());
            stream.resize(random() % (stream.size() + 1));
        }
        TransferTestObject native;
        // The result is ignored because a changed stream may still be readable; what counts is
        // that the read ends and keeps within the bound.
        ReadsCleanly<StreamReadTransfer>(stream, native);
        TransferTestObject swapped;
        ReadsCleanly<StreamReadSwappedTransfer>(stream, swapped);
        log.Clear();
    }
}
