/*
 * Reads real files from a temporary folder through a small cache of 16-byte blocks, and checks the
 * bytes, which blocks are dropped, which files stay open and what a failed read yields. Locking a
 * block loads it and counts as a use; unlocking makes it free to be dropped. The byte at any
 * position follows from the position alone, so a block loaded from the wrong place shows at once.
 */
#include "Runtime/Serialize/BlockCacheCursor.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class FileCacherReadTest : public testing::Test
{
protected:
    FileCacherReadTest()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/mivra-filecacher-XXXXXX";
        m_Folder = mkdtemp(pattern);
    }
    ~FileCacherReadTest() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }

    // A file of `size` bytes whose byte i is i + 1 (mod 256).
    std::string MakeFile(const std::string& name, size_t size)
    {
        std::vector<UInt8> bytes(size);
        std::iota(bytes.begin(), bytes.end(), static_cast<UInt8>(1));
        const std::string path = m_Folder + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a cacher opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
        return path;
    }

    static UInt8 ByteAt(SInt64 position) { return static_cast<UInt8>(position + 1); }

    std::string m_Folder;
};

// Counts as one use of the block and leaves it unlocked. The byte is copied out before the unlock,
// after which the block may be freed.
UInt8 FirstByteOfBlock(FileCacherRead& cache, SInt32 block)
{
    const CacheBlock pinned = cache.LockCacheBlock(block, true);
    const UInt8 byte = pinned.begin[0];
    cache.UnlockCacheBlock(block);
    return byte;
}
} // namespace

TEST_F(FileCacherReadTest, ReadsTheFileThroughTheCursor)
{
    const std::string path = MakeFile("data", 1000);
    FileCacherRead cache(path, 16, 2);
    EXPECT_EQ(cache.GetFileLength(), 1000);
    EXPECT_EQ(cache.GetPathName(), path);
    BlockCacheCursor reader;
    reader.InitRead(cache, 3, 997);
    std::vector<UInt8> read(500);
    reader.ReadBulk(read.data(), read.size());
    SInt32 value;
    reader.Read(value);
    EXPECT_FALSE(reader.HasError());
    for (size_t i = 0; i < read.size(); i++)
        ASSERT_EQ(read[i], ByteAt(3 + i)) << i;
    // The start at 3 plus 500 bulk bytes and a 4-byte value.
    EXPECT_EQ(reader.CompleteWriting(), 507);
}

TEST_F(FileCacherReadTest, FreesTheLeastRecentlyUsedUnlockedBlock)
{
    FileCacherRead cache(MakeFile("data", 100), 16, 2);
    EXPECT_EQ(FirstByteOfBlock(cache, 0), ByteAt(0));
    EXPECT_EQ(FirstByteOfBlock(cache, 1), ByteAt(16));
    EXPECT_EQ(FirstByteOfBlock(cache, 0), ByteAt(0));
    // Block 1 was used least recently.
    EXPECT_EQ(FirstByteOfBlock(cache, 2), ByteAt(32));
    EXPECT_TRUE(cache.IsBlockCached(0));
    EXPECT_FALSE(cache.IsBlockCached(1));
    EXPECT_TRUE(cache.IsBlockCached(2));

    // While both are locked the cache grows, and shrinks once one is unlocked.
    cache.LockCacheBlock(0, true);
    cache.LockCacheBlock(2, true);
    cache.LockCacheBlock(3, true);
    EXPECT_EQ(cache.GetCachedBlockCount(), 3u);
    // Blocks 0 and 2 are still locked, so block 3 is the one to go even though it was used last.
    cache.UnlockCacheBlock(3);
    EXPECT_EQ(cache.GetCachedBlockCount(), 2u);
    EXPECT_FALSE(cache.IsBlockCached(3));
    cache.UnlockCacheBlock(0);
    cache.UnlockCacheBlock(2);
}

TEST_F(FileCacherReadTest, AtMostFiveFilesAreOpen)
{
    std::vector<std::unique_ptr<FileCacherRead>> caches;
    // One cacher more than may be open, so that using the last has to close another's file.
    for (int i = 0; i < FileCacherRead::kMaxOpenFiles + 1; i++)
        caches.push_back(std::make_unique<FileCacherRead>(MakeFile("file" + std::to_string(i), 64), 16, 2));
    for (int i = 0; i < FileCacherRead::kMaxOpenFiles; i++)
        FirstByteOfBlock(*caches[i], 0);
    // Touch the first file again: the second is now the least recently used.
    FirstByteOfBlock(*caches[0], 1);
    FirstByteOfBlock(*caches[5], 0);
    EXPECT_TRUE(caches[0]->IsFileOpen());
    EXPECT_FALSE(caches[1]->IsFileOpen());
    EXPECT_TRUE(caches[5]->IsFileOpen());

    // The closed file opens again when it is read, and its bytes are right.
    EXPECT_EQ(FirstByteOfBlock(*caches[1], 2), ByteAt(32));
    EXPECT_TRUE(caches[1]->IsFileOpen());
    EXPECT_FALSE(caches[2]->IsFileOpen());

    // A destroyed cacher frees its slot.
    caches[1].reset();
    // With one slot free, opening this file closes none of the others.
    FirstByteOfBlock(*caches[2], 1);
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_TRUE(caches[i]->IsFileOpen()) << i;
}

TEST_F(FileCacherReadTest, MissingFilesAndFifosReadAsEmpty)
{
    const std::string fifo = m_Folder + "/fifo";
    // A plain open of a FIFO for reading waits for a writer, and there is none here, so the cacher
    // has to turn it away without blocking.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {m_Folder + "/missing", fifo})
    {
        LogCapture log;
        FileCacherRead cache(path, 16, 2);
        EXPECT_EQ(cache.GetFileLength(), 0);
        BlockCacheCursor reader;
        reader.InitRead(cache, 0, 4);
        SInt32 value = -1;
        reader.Read(value);
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(log.Contains("The file '" + path + "' is corrupted!"));
        reader.CompleteWriting();
    }
}

TEST_F(FileCacherReadTest, WritesAndOverlongDirectReadsAreReported)
{
    const std::string path = MakeFile("data", 40);
    FileCacherRead cache(path, 16, 2);
    LogCapture log;
    cache.SetFileLength(10);
    EXPECT_TRUE(log.Contains("Never to be called"));
    EXPECT_EQ(cache.GetFileLength(), 40);

    std::vector<UInt8> read(16, 0xff);
    // Only 8 bytes remain after position 32 in a 40-byte file. They are delivered, and the rest of
    // the destination is zeroed.
    cache.DirectRead(read.data(), 32, 16);
    EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(read[i], ByteAt(32 + i));
    for (size_t i = 8; i < 16; i++)
        EXPECT_EQ(read[i], 0) << i;
}

TEST_F(FileCacherReadTest, BytesAFileNoLongerHoldsAreZeros)
{
    const std::string path = MakeFile("data", 64);
    FileCacherRead cache(path, 16, 2);
    // Shortened after the cacher took its length, so block 1, bytes 16 to 31, still counts as 16
    // valid bytes although only 16 to 19 exist.
    ASSERT_EQ(truncate(path.c_str(), 20), 0);
    const CacheBlock pinned = cache.LockCacheBlock(1, true);
    ASSERT_EQ(pinned.validBytes, 16u);
    EXPECT_EQ(pinned.begin[3], ByteAt(19));
    for (size_t i = 4; i < 16; i++)
        EXPECT_EQ(pinned.begin[i], 0) << i;
    cache.UnlockCacheBlock(1);
}
