/*
 * Drives a cursor over memory split into very small blocks, so that values keep straddling block
 * boundaries, and checks the bytes, the position and the number of blocks left pinned. A recording
 * provider sits between the cursor and the real one to count pins and direct reads, and the same
 * data is served both from one array and from separately allocated blocks. Each cursor is given a
 * start by InitRead or InitWrite, moves data, and ends with CompleteWriting, which lets go of the
 * last block and returns the final position. When writing, that call also cuts the array to the
 * length written.
 */
#include "Runtime/Serialize/BlockCacheCursor.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <random>

namespace
{
// Passes every call on to a memory provider and records pins and direct reads.
class RecordingCache : public CacheBase
{
public:
    // Holds only a reference, so the wrapped provider has to outlive this object.
    explicit RecordingCache(CacheBase& inner) : m_Inner(inner) {}

    CacheBlock LockCacheBlock(SInt32 block, bool reading) override
    {
        pinned++;
        // The high-water mark shows whether two blocks were ever held at once, which the balance
        // in pinned would hide after they are released.
        maxPinned = std::max(maxPinned, pinned);
        lastLocked = block;
        return m_Inner.LockCacheBlock(block, reading);
    }
    void UnlockCacheBlock(SInt32 block) override
    {
        pinned--;
        m_Inner.UnlockCacheBlock(block);
    }
    void SetFileLength(SInt64 length) override { m_Inner.SetFileLength(length); }
    SInt64 GetFileLength() const override { return m_Inner.GetFileLength(); }
    void DirectRead(void* destination, SInt64 position, size_t size) override
    {
        // Counts the bytes that reach the destination without a block being locked for them.
        directBytes += size;
        m_Inner.DirectRead(destination, position, size);
    }
    void DirectWrite(const void* source, SInt64 position, size_t size) override
    {
        m_Inner.DirectWrite(source, position, size);
    }
    SInt32 GetCacheSize() const override { return m_Inner.GetCacheSize(); }
    std::string GetPathName() const override { return m_Inner.GetPathName(); }

    int pinned = 0;
    int maxPinned = 0;
    SInt32 lastLocked = -1;
    size_t directBytes = 0;

private:
    CacheBase& m_Inner;
};

// Byte i is (i + 1) mod 256, so a byte read from a wrong offset nearby differs from the expected
// one. Byte 255 wraps to 0.
std::vector<UInt8> CountingBytes(size_t size)
{
    std::vector<UInt8> bytes(size);
    std::iota(bytes.begin(), bytes.end(), static_cast<UInt8>(1));
    return bytes;
}

// The same bytes as a list of separate blocks.
struct BlockList
{
    // Each block is allocated at full size and zero-filled, so a short last block is padded: 50
    // bytes in blocks of 12 make five blocks, the last with 2 bytes of data and 10 zeros.
    BlockList(const std::vector<UInt8>& data, SInt32 blockSize)
    {
        for (size_t start = 0; start < data.size(); start += blockSize)
        {
            auto& block = storage.emplace_back(std::make_unique<UInt8[]>(blockSize));
            std::memcpy(block.get(), data.data() + start, std::min<size_t>(blockSize, data.size() - start));
            pointers.push_back(block.get());
        }
    }
    // Owns the blocks that pointers refers to. Growing this vector moves the owners but not the
    // arrays, so pointers already taken stay valid.
    std::vector<std::unique_ptr<UInt8[]>> storage;
    std::vector<UInt8*> pointers;
};

// With blocks of 4, an 8-byte value at an odd offset touches three blocks: at offset 3 it takes 1,
// 4 and 3 bytes. 12 covers a size that is not a power of two.
const SInt32 kTinyBlockSizes[] = {4, 8, 12, 16, 256};
} // namespace

TEST(BlockCacheCursor, ValuesOfEverySizeCrossEveryBlockBoundary)
{
    // One round is 38 bytes, not a multiple of 4, so later rounds meet the block boundaries at
    // other offsets. Twenty rounds make 760 bytes, enough to need a third block even at 256.
    const size_t sizes[] = {1, 2, 4, 8, 3, 8, 4, 2, 1, 1, 4};
    for (SInt32 blockSize : kTinyBlockSizes)
    {
        SCOPED_TRACE(blockSize);
        // Writes a pattern of mixed widths through a growing memory stream.
        std::vector<UInt8> written;
        std::vector<UInt8> expected;
        MemoryCacher writeCache(written, 0, blockSize);
        RecordingCache recordingWrite(writeCache);
        BlockCacheCursor writer;
        writer.InitWrite(recordingWrite, 0);
        UInt8 next = 1;
        for (int round = 0; round < 20; round++)
        {
            for (size_t size : sizes)
            {
                UInt8 value[8];
                for (size_t i = 0; i < size; i++)
                    expected.push_back(value[i] = next++);
                writer.Write(value, size);
            }
        }
        // Has to come before the comparison below, since the array can be longer than the data
        // until the cursor is completed.
        EXPECT_EQ(writer.CompleteWriting(), static_cast<SInt64>(expected.size()));
        EXPECT_EQ(written, expected);
        EXPECT_EQ(recordingWrite.pinned, 0);
        // A value that spans blocks must release one before locking the next.
        EXPECT_EQ(recordingWrite.maxPinned, 1);

        BlockList blocks(expected, blockSize);
        MemoryCacherRead contiguous(expected.data(), static_cast<SInt64>(expected.size()), blockSize);
        MemoryCacherReadBlocks separate(blocks.pointers.data(), static_cast<SInt64>(expected.size()),
                                        blockSize);
        for (CacheBase* cache : {static_cast<CacheBase*>(&contiguous), static_cast<CacheBase*>(&separate)})
        {
            RecordingCache recording(*cache);
            BlockCacheCursor reader;
            reader.InitRead(recording, 0, static_cast<SInt64>(expected.size()));
            std::vector<UInt8> read;
            for (int round = 0; round < 20; round++)
            {
                for (size_t size : sizes)
                {
                    UInt8 value[8];
                    reader.Read(value, size);
                    read.insert(read.end(), value, value + size);
                }
            }
            EXPECT_FALSE(reader.HasError());
            EXPECT_EQ(reader.CompleteWriting(), static_cast<SInt64>(expected.size()));
            EXPECT_EQ(read, expected);
            EXPECT_EQ(recording.pinned, 0);
            EXPECT_EQ(recording.maxPinned, 1);
        }
    }
}

TEST(BlockCacheCursor, BulkReadsMatchTheSourceAndSkipTheBlockCache)
{
    // The fixed seed gives the same sequence of sizes on every run.
    std::mt19937 random(7);
    const std::vector<UInt8> data = CountingBytes(1000);
    for (SInt32 blockSize : kTinyBlockSizes)
    {
        SCOPED_TRACE(blockSize);
        BlockList blocks(data, blockSize);
        MemoryCacherRead contiguous(data.data(), static_cast<SInt64>(data.size()), blockSize);
        MemoryCacherReadBlocks separate(blocks.pointers.data(), static_cast<SInt64>(data.size()), blockSize);
        for (CacheBase* cache : {static_cast<CacheBase*>(&contiguous), static_cast<CacheBase*>(&separate)})
        {
            RecordingCache recording(*cache);
            BlockCacheCursor reader;
            reader.InitRead(recording, 0, static_cast<SInt64>(data.size()));
            size_t position = 0;
            while (position < data.size())
            {
                // Sizes run from 0 to 99, so empty bulk reads are covered too. The loop still
                // moves forward after one, because the single-byte read below takes a byte.
                const size_t size = std::min<size_t>(random() % 100, data.size() - position);
                std::vector<UInt8> read(size);
                reader.ReadBulk(read.data(), size);
                ASSERT_TRUE(std::equal(read.begin(), read.end(), data.begin() + position));
                position += size;
                ASSERT_EQ(reader.GetPosition(), static_cast<SInt64>(position));
                // Small reads between bulk reads continue where they left off.
                if (position < data.size())
                {
                    UInt8 byte;
                    reader.Read(byte);
                    ASSERT_EQ(byte, data[position]);
                    position++;
                }
            }
            EXPECT_FALSE(reader.HasError());
            EXPECT_EQ(reader.CompleteWriting(), static_cast<SInt64>(data.size()));
            EXPECT_EQ(recording.pinned, 0);
            // A read of at most 99 bytes can never cover a whole 256-byte block, so direct reads
            // are demanded only for the smaller sizes.
            if (blockSize < 100)
            {
                EXPECT_GT(recording.directBytes, 0u);
            }
        }
    }
}

TEST(BlockCacheCursor, ValueSplitOverTwoBlocksLeavesTheSecondPinned)
{
    const std::vector<UInt8> data = CountingBytes(16);
    MemoryCacherRead cache(data.data(), 16, 8);
    RecordingCache recording(cache);
    BlockCacheCursor reader;
    // The range starts at byte 6 and is 10 long, so it ends with the data at 16. The four bytes
    // read are 6 to 9, two from block 0 and two from block 1.
    reader.InitRead(recording, 6, 10);
    UInt8 value[4];
    reader.Read(value, 4);
    EXPECT_EQ(std::vector<UInt8>(value, value + 4), std::vector<UInt8>({7, 8, 9, 10}));
    // The second block stays locked for the reads that follow, and only CompleteWriting gives it
    // up.
    EXPECT_EQ(recording.lastLocked, 1);
    EXPECT_EQ(recording.pinned, 1);
    EXPECT_EQ(reader.GetPosition(), 10);
    reader.CompleteWriting();
    EXPECT_EQ(recording.pinned, 0);
}

TEST(BlockCacheCursor, ReadOutsideTheRangeIsReportedAndYieldsZeros)
{
    const std::vector<UInt8> data = CountingBytes(200);
    MemoryCacherRead cache(data.data(), 200, 8);
    LogCapture log;
    BlockCacheCursor reader;
    // The range covers bytes 100 to 107 of a 200-byte cache. Twelve bytes would fit in the cache
    // but not in the range, and the range is what counts.
    reader.InitRead(cache, 100, 8);
    UInt8 value[12];
    // Filled with 0xff so that zeros afterwards must have been written by the read.
    std::memset(value, 0xff, sizeof(value));
    reader.ReadBulk(value, 12);
    EXPECT_TRUE(reader.HasError());
    // The whole destination is zeroed, including the eight bytes that lay inside the range and are
    // not zero in the source.
    EXPECT_EQ(std::vector<UInt8>(value, value + 12), std::vector<UInt8>(12, 0));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "The file 'none' is corrupted! Remove it and launch mivra again!\n[Position out of bounds!]");
    EXPECT_EQ(log.Entries()[0].logType, kLogTypeError);

    // Later reads that leave the pinned block yield zeros and report nothing more.
    SInt32 number = -1;
    // Only the log is checked for these reads, not the values they return.
    for (int i = 0; i < 4; i++)
        reader.Read(number);
    UInt8 crossing[8];
    reader.Read(crossing, 8);
    EXPECT_EQ(std::vector<UInt8>(crossing, crossing + 8), std::vector<UInt8>(8, 0));
    EXPECT_EQ(log.Count(), 1u);
    reader.CompleteWriting();
}

TEST(BlockCacheCursor, RangeChecksReportTheirReason)
{
    const std::vector<UInt8> data = CountingBytes(64);
    MemoryCacherRead cache(data.data(), 64, 16);
    struct Case
    {
        SInt64 position;
        SInt64 size;
        SInt64 count;
        size_t elementSize;
        const char* reason;
    };
    // Seventeen elements of 4 bytes need 68 of the 64 available. In the row starting at 60 the
    // stated size of 100 would allow 8 more bytes, but the data ends at 64. The first and last
    // rows ask for nothing and still fail, because the position itself is invalid.
    const Case cases[] = {
        {-4, 8, 0, 1, "[Position smaller than 0]"},  {0, 64, -1, 4, "[Size smaller than 0]"},
        {0, 64, 17, 4, "[Position out of bounds!]"}, {60, 100, 2, 4, "[Position out of bounds!]"},
        {70, 4, 0, 1, "[Position out of bounds!]"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.reason);
        // A fresh capture for each row, since several rows share a reason and an earlier message
        // would satisfy a later check.
        LogCapture log;
        BlockCacheCursor reader;
        reader.InitRead(cache, test.position, test.size);
        EXPECT_FALSE(reader.CheckReadCount(test.count, test.elementSize));
        EXPECT_TRUE(log.Contains(test.reason));
        reader.CompleteWriting();
    }

    BlockCacheCursor reader;
    reader.InitRead(cache, 0, 64);
    // 16 elements of 4 bytes end exactly at 64, which is still inside; an empty read is valid as
    // well.
    EXPECT_TRUE(reader.CheckReadCount(16, 4));
    EXPECT_TRUE(reader.CheckReadCount(0, 4));
    reader.CompleteWriting();
}

TEST(BlockCacheCursor, WritingAlignmentAndLength)
{
    std::vector<UInt8> array = {9, 9, 9};
    {
        MemoryCacher cache(array, 3);
        BlockCacheCursor writer;
        writer.InitWrite(cache, 0);
        // Completing at position 0 drops the three bytes the array held before, so the final
        // length follows the cursor and not the old contents.
        EXPECT_EQ(writer.CompleteWriting(), 0);
        EXPECT_TRUE(array.empty());
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
    {
        MemoryCacher cache(array, 0);
        BlockCacheCursor writer;
        writer.InitWrite(cache, 0);
        // Position 0 is already a multiple of four, so no padding is added; after five bytes the
        // second call adds three zeros.
        writer.AlignWrite();
        EXPECT_EQ(writer.GetPosition(), 0);
        const UInt8 five[5] = {1, 2, 3, 4, 5};
        writer.Write(five, 5);
        writer.AlignWrite();
        EXPECT_EQ(writer.CompleteWriting(), 8);
        EXPECT_EQ(array, std::vector<UInt8>({1, 2, 3, 4, 5, 0, 0, 0}));
    }
    {
        MemoryCacher cache(array, 0);
        BlockCacheCursor writer;
        writer.InitWrite(cache, 0);
        const std::vector<UInt8> bytes = CountingBytes(300);
        writer.WriteBulk(bytes.data(), bytes.size());
        // The array grows ahead of the data, to 512 bytes for the 300 written, and completing the
        // cursor cuts it back.
        EXPECT_EQ(array.size(), 512u);
        EXPECT_EQ(writer.CompleteWriting(), 300);
        EXPECT_EQ(array, bytes);
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
}

TEST(BlockCacheCursor, AlignedReadSkipsToTheNextMultipleOfFour)
{
    const std::vector<UInt8> data = CountingBytes(16);
    MemoryCacherRead cache(data.data(), 16, 4);
    BlockCacheCursor reader;
    reader.InitRead(cache, 0, 16);
    UInt8 byte;
    reader.Read(byte);
    reader.AlignRead();
    EXPECT_EQ(reader.GetPosition(), 4);
    // An aligned position must not move, or a second call would skip four good bytes.
    reader.AlignRead();
    EXPECT_EQ(reader.GetPosition(), 4);
    reader.Read(byte);
    EXPECT_EQ(byte, 5);
    reader.CompleteWriting();
}

TEST(ReadFromCache, CopiesAcrossBlocks)
{
    const std::vector<UInt8> data = CountingBytes(50);
    BlockList blocks(data, 12);
    MemoryCacherReadBlocks cache(blocks.pointers.data(), 50, 12);
    std::vector<UInt8> out(31);
    // Bytes 7 to 37 take 5 from the first block, 12 from each of the next two and 2 from the
    // fourth.
    ReadFromCache(cache, out.data(), 7, out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 7));
}
