/*
 * Tests the reader that decompresses a downloaded LZMA archive while its bytes arrive, in its
 * in-memory and its disk-cache form. The tests build an archive body from named files, compress
 * it, pass it to Feed whole or in pieces, and compare directory, contents and error text with the
 * source. For the memory reader the directory is read explicitly before files are looked up. For
 * the disk cache, Finish is what commits an entry, so its tests also look at the folders, locks
 * and space count left behind.
 */
#include <gtest/gtest.h>

#include <random>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

namespace
{
using Status = CompressedFileStream::DirectoryStatus;

// The mix covers noise that hardly compresses, a long run that expands from very little input, an
// empty file and a tiny one. The names are not in sorted order.
std::vector<ArchiveFile> SampleFiles()
{
    return {{"CustomAssetBundle-b", NoiseBytes(300000, 1)},
            {"CustomAssetBundle-a", std::vector<uint8_t>(700000, 'a')},
            {"CustomAssetBundle-empty", {}},
            {"CustomAssetBundle-c", NoiseBytes(5, 3)}};
}

void FeedInChunks(CompressedFileStream& reader, const std::vector<uint8_t>& stream, std::mt19937& random,
                  size_t maxChunk)
{
    // Piece sizes are drawn from 1 to maxChunk and cut to what is left. With a maxChunk of 17, a
    // first draw of 5 is raised to 13, while later pieces may be a single byte.
    std::uniform_int_distribution<size_t> chunk(1, maxChunk);
    size_t position = 0;
    while (position < stream.size())
    {
        // The first piece carries at least the 13 header bytes, as the
        // decompression thread's first chunk does.
        size_t count = std::min(std::max(chunk(random), position == 0 ? size_t(13) : size_t(1)),
                                stream.size() - position);
        reader.Feed(stream.data() + position, count);
        position += count;
    }
}
} // namespace

TEST(CompressedFileStreamMemory, RandomChunksGiveTheOneShotDirectoryAndBytes)
{
    std::vector<ArchiveFile> files = SampleFiles();
    std::vector<uint8_t> body = MakeArchiveBody(files);
    std::vector<uint8_t> stream = CompressLzma(body);

    // The fixed seed makes the sequence of piece sizes repeat from run to run.
    std::mt19937 random(61);
    // The first limit is 1 GiB, so the stream nearly always arrives in one piece; the last gives
    // pieces of at most 17 bytes, so decoding stops and resumes thousands of times.
    for (size_t maxChunk : {size_t(1) << 30, size_t(128) << 10, size_t(4096), size_t(17)})
    {
        CompressedFileStreamMemory reader;
        FeedInChunks(reader, stream, random, maxChunk);
        ASSERT_EQ(reader.GetError(), nullptr) << maxChunk;
        EXPECT_EQ(reader.GetTotalSize(), body.size());
        EXPECT_EQ(reader.GetDecompressedSize(), body.size());
        ASSERT_EQ(reader.ReadDirectoryFromMemory(), Status::kComplete);
        ASSERT_EQ(reader.GetDirectory().size(), files.size());
        for (const ArchiveFile& file : files)
            EXPECT_EQ(ReadArchivedFile(reader, file.name), file.bytes) << file.name << " " << maxChunk;
        std::vector<uint8_t> whole(body.size());
        // Decoded data lies in separate blocks, so the whole body is put together again here. This
        // also checks the directory bytes, which the comparison by file does not cover.
        CopyFromBlocks(reader.GetBlocks(), 0, static_cast<uint32_t>(body.size()), whole.data());
        EXPECT_EQ(whole, body);
    }
}

TEST(CompressedFileStreamMemory, BlocksFollowTheDecompressedSize)
{
    // The subtracted bytes are the file count (4), "f" with its NUL (2), and the offset and size
    // (8), so the body is exactly 300,000 bytes.
    std::vector<uint8_t> body = MakeArchiveBody({{"f", NoiseBytes(300000 - 4 - 2 - 8, 9)}});
    ASSERT_EQ(body.size(), 300000u);
    CompressedFileStreamMemory reader;
    std::vector<uint8_t> stream = CompressLzma(body);
    reader.Feed(stream.data(), stream.size());
    ASSERT_EQ(reader.GetError(), nullptr);
    // Blocks are 102,400 bytes: two full ones hold 204,800, and the remaining 95,200 need a third.
    ASSERT_EQ(reader.GetBlockCount(), 3u);
    // Byte 204,800 is the first byte of block 2.
    EXPECT_EQ(reader.GetBlocks()[2][0], body[204800]);
}

TEST(CompressedFileStreamMemory, FilesAreListedOnceTheirLastByteIsDecoded)
{
    // The first file is small and lies at the front, while the second is noise and makes up nearly
    // the whole stream. A third of the stream thus decodes all of the first file but not the end
    // of the second.
    std::vector<ArchiveFile> files = {{"first", std::vector<uint8_t>(1000, 'x')},
                                      {"second", NoiseBytes(600000, 5)}};
    std::vector<uint8_t> stream = CompressLzma(MakeArchiveBody(files));
    CompressedFileStreamMemory reader;
    EXPECT_EQ(reader.ReadDirectoryFromMemory(), Status::kComplete); // nothing decoded yet
    size_t part = stream.size() / 3;
    reader.Feed(stream.data(), part);
    ASSERT_EQ(reader.GetError(), nullptr);
    ASSERT_EQ(reader.ReadDirectoryFromMemory(), Status::kComplete);
    // The lookup sees the files listed by the latest directory read. The second file appears only
    // after the rest is fed and the directory is read again.
    EXPECT_NE(reader.FindFile("first"), nullptr);
    EXPECT_EQ(reader.FindFile("second"), nullptr);
    reader.Feed(stream.data() + part, stream.size() - part);
    ASSERT_EQ(reader.ReadDirectoryFromMemory(), Status::kComplete);
    EXPECT_EQ(ReadArchivedFile(reader, "second"), files[1].bytes);
}

TEST(CompressedFileStreamMemory, EmptyDirectory)
{
    // The body is just a count of zero. That is a complete directory without entries, not an
    // error.
    std::vector<uint8_t> stream = CompressLzma(MakeArchiveBody({}));
    CompressedFileStreamMemory reader;
    reader.Feed(stream.data(), stream.size());
    EXPECT_EQ(reader.ReadDirectoryFromMemory(), Status::kComplete);
    EXPECT_TRUE(reader.GetDirectory().empty());
    EXPECT_EQ(reader.GetError(), nullptr);
}

TEST(CompressedFileStream, PropertiesNeedThirteenBytes)
{
    std::vector<uint8_t> stream = CompressLzma(MakeArchiveBody({{"a", {1, 2, 3}}}));
    {
        CompressedFileStreamMemory reader;
        // An LZMA header is 5 property bytes and an 8-byte size, so 12 bytes are one short.
        reader.Feed(stream.data(), 12);
        EXPECT_STREQ(reader.GetError(), "Invalid Mivra Web File (Couldn't Decode Properties).");
        // The error stays; later bytes change nothing.
        reader.Feed(stream.data(), stream.size());
        EXPECT_EQ(reader.GetDecompressedSize(), 0u);
    }
    {
        CompressedFileStreamMemory reader;
        // Exactly the header is enough to start, and nothing can be decoded from it yet.
        reader.Feed(stream.data(), 13);
        EXPECT_EQ(reader.GetError(), nullptr);
        EXPECT_EQ(reader.GetDecompressedSize(), 0u);
        reader.Feed(stream.data() + 13, stream.size() - 13);
        EXPECT_EQ(reader.GetDecompressedSize(), reader.GetTotalSize());
    }
    {
        // lc/lp/pb byte out of range
        std::vector<uint8_t> refused = stream;
        // The byte packs (pb * 5 + lp) * 9 + lc. Its largest valid value is (4 * 5 + 4) * 9 + 8 =
        // 224, so 225 is the first one refused.
        refused[0] = 225;
        CompressedFileStreamMemory reader;
        reader.Feed(refused.data(), refused.size());
        EXPECT_STREQ(reader.GetError(), "Invalid Mivra Web File (Couldn't Decode Properties).");
    }
}

TEST(CompressedFileStream, BadBodiesGetTheirErrorText)
{
    std::vector<uint8_t> body = MakeArchiveBody({{"a", NoiseBytes(50000, 4)}});
    std::vector<uint8_t> stream = CompressLzma(body);

    // Coded data that is not LZMA.
    std::vector<uint8_t> corrupt = stream;
    // The header is left alone so that the properties still decode. Coded LZMA data begins with a
    // zero byte, which becomes 0xFF here, so the failure comes from the decoder.
    for (size_t i = 13; i < corrupt.size(); ++i)
        corrupt[i] = static_cast<uint8_t>(0xFF - corrupt[i]);
    {
        CompressedFileStreamMemory reader;
        reader.Feed(corrupt.data(), corrupt.size());
        EXPECT_STREQ(reader.GetError(), "Invalid Mivra Web File (Decompression Failure).");
    }
    // A decompressed size no download may claim.
    std::vector<uint8_t> huge = stream;
    // Bytes 5 to 12 hold the size, lowest byte first, so byte 8 is its fourth byte. 0xF0 there
    // claims more than 4,026,531,840 bytes.
    huge[8] = 0xF0;
    {
        CompressedFileStreamMemory reader;
        reader.Feed(huge.data(), huge.size());
        EXPECT_STREQ(reader.GetError(), "Invalid Mivra Web File (Decompressed size too large).");
        // The size is refused before any block exists for it.
        EXPECT_EQ(reader.GetBlockCount(), 0u);
    }
}

TEST(CompressedFileStream, DirectoryErrors)
{
    std::vector<uint8_t> valid = MakeArchiveBody({{"abc", {1, 2, 3, 4}}});
    auto with = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> body = valid;
        // The bytes overwrite part of a copy, so the body keeps its 20 bytes and only the chosen
        // field changes.
        std::copy(bytes.begin(), bytes.end(), body.begin() + at);
        return body;
    };
    // The cuts end inside the count, the name and the size field. Of the edited bodies, size 5 at
    // offset 16 ends at 21, past the 20 bytes, and offset 0xFFFFFFFF plus size 4 wraps to 3 in 32
    // bits, so the sum alone would look valid.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(valid.begin(), valid.begin() + size); };
    // Layout: count (4), "abc\0" (4), offset (4), size (4), the bytes (4).
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"fewer than 4 bytes", cut(3)},
        {"name without its NUL", cut(7)},
        {"offset and size cut", cut(15)},
        {"more entries than bytes", with(0, {0, 0, 0, 2})},
        {"past the body", with(12, {0, 0, 0, 5})},
        {"offset plus size wraps", with(8, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& [name, body] : cases)
    {
        CompressedFileStreamMemory reader;
        std::vector<uint8_t> stream = CompressLzma(body);
        reader.Feed(stream.data(), stream.size());
        // The stream itself decompresses without error, so the error checked below comes from
        // reading the directory.
        ASSERT_EQ(reader.GetError(), nullptr) << name;
        // The reader's total size equals the bytes given, so no more can follow and a short
        // directory is malformed instead of incomplete.
        EXPECT_EQ(reader.ReadDirectory(body.data(), body.size()), Status::kMalformed) << name;
        EXPECT_STREQ(reader.GetError(), "Invalid Mivra Web File (Can't read Directory).") << name;
    }
    // Fewer bytes than the body holds may be followed by the rest.
    CompressedFileStreamMemory reader;
    std::vector<uint8_t> stream = CompressLzma(valid);
    reader.Feed(stream.data(), stream.size());
    // These are the lengths of the three cuts above, but this reader knows the body has 20 bytes,
    // so the answer is to wait and no error is set.
    for (size_t count : {3, 7, 15})
        EXPECT_EQ(reader.ReadDirectory(valid.data(), count), Status::kIncomplete) << count;
    EXPECT_EQ(reader.GetError(), nullptr);
    EXPECT_EQ(reader.ReadDirectory(valid.data(), valid.size()), Status::kComplete);
}

namespace
{
std::string ReadCacheFile(const std::string& path)
{
    std::string contents;
    LoadFileIntoString(contents, path);
    return contents;
}

const char kURL[] = "http://127.0.0.1/bundles/level.bundle";
} // namespace

TEST(CompressedFileStreamDiskCache, WritesEveryFileAndCommitsTheEntry)
{
    // Names sort opposite to their offsets, and several share pieces.
    std::vector<ArchiveFile> files = {{"b", NoiseBytes(300000, 1)},
                                      {"a", NoiseBytes(1000, 2)},
                                      {"empty", {}},
                                      {"0", std::vector<uint8_t>(600000, 'z')}};
    std::vector<uint8_t> stream = CompressLzma(MakeArchiveBody(files));
    FolderCache cache;
    std::mt19937 random(62);
    std::string temporary;
    {
        CompressedFileStreamDiskCache reader(kURL, 3, cache);
        temporary = reader.GetTemporaryFolder();
        // The temporary folder is locked for as long as the reader is writing into it.
        EXPECT_TRUE(IsAnyFileLockedUnder(temporary));
        // The directory comes from the first decoding step, which a first
        // chunk of 128 KB (as the web stream gives) always covers.
        reader.Feed(stream.data(), 128 << 10);
        // The 300,000 bytes of noise keep the stream longer than 128 KB, so there is a remainder
        // to feed in random pieces.
        FeedInChunks(reader, std::vector<uint8_t>(stream.begin() + (128 << 10), stream.end()), random, 50000);
        ASSERT_STREQ(reader.GetError(), nullptr);
        reader.Finish();
        ASSERT_EQ(reader.GetError(), nullptr);
    }
    std::string entry = cache.GetCachePath(kURL);
    // The index starts with the version given to the constructor, followed by the file names in
    // sorted order, one per line.
    EXPECT_EQ(ReadCacheFile(entry + "/__info"), "3\n0\na\nb\nempty\n");
    for (const ArchiveFile& file : files)
        EXPECT_EQ(ReadCacheFile(entry + "/" + file.name), std::string(file.bytes.begin(), file.bytes.end()))
            << file.name;
    // The reader has gone out of scope by now. Neither a lock inside the entry nor one beside it
    // may remain, and the temporary folder must be gone.
    EXPECT_FALSE(PathExists(entry + "/__lock"));
    EXPECT_FALSE(PathExists(entry + "__lock"));
    EXPECT_FALSE(PathExists(temporary));
    // 300,000 + 1,000 + 0 + 600,000 bytes of files, and 2 + 2 + 2 + 2 + 6 bytes of index lines.
    EXPECT_EQ(cache.spaceUsed, 901000 + 14); // the files and the index

    // Another writer commits the same entry while this download runs: the
    // entry is left as it is.
    CompressedFileStreamDiskCache again(kURL, 3, cache);
    // Both readers are open before either finishes. This one commits without error; the other then
    // finds the entry in place, reports it from Finish and leaves the index alone.
    CompressedFileStreamDiskCache other(kURL, 3, cache);
    other.Feed(stream.data(), stream.size());
    other.Finish();
    ASSERT_EQ(other.GetError(), nullptr);
    again.Feed(stream.data(), stream.size());
    again.Finish();
    EXPECT_STREQ(again.GetError(), "Data already exists. Aborting.");
    EXPECT_EQ(ReadCacheFile(entry + "/__info"), "3\n0\na\nb\nempty\n");
}

TEST(CompressedFileStreamDiskCache, FailuresNeverCommit)
{
    std::vector<uint8_t> good = CompressLzma(MakeArchiveBody({{"a", NoiseBytes(5000, 3)}}));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
        // The free bytes the cache reports: 100 is too few for the 5,000-byte file, while 1 << 30
        // is ample.
        int64_t freeSpace;
        // Whether the test itself holds the entry's lock while the reader runs.
        bool lockEntry;
        const char* error;
    };
    const Case cases[] = {
        {"no space", good, 100, false, "Not enough space in cache to write file."},
        {"outside name", CompressLzma(MakeArchiveBody({{"../escape", {1}}})), 1 << 30, false,
         "Couldn't write to cache file!"},
        {"line break in a name", CompressLzma(MakeArchiveBody({{"a\nb", {1}}})), 1 << 30, false,
         "Couldn't write to cache file!"},
        // The cache's own index and lock file.
        {"index name", CompressLzma(MakeArchiveBody({{"__info", {'9', '\n'}}, {"a", {1}}})), 1 << 30, false,
         "Couldn't write to cache file!"},
        {"lock name", CompressLzma(MakeArchiveBody({{"a", {1}}, {"__lock", {2}}})), 1 << 30, false,
         "Couldn't write to cache file!"},
        {"overlapping files", CompressLzma(MakeArchiveBody({{"a", NoiseBytes(100, 1)}})), 1 << 30, false,
         nullptr},
        {"locked entry", good, 1 << 30, true, "Cache directory is currently locked for writing."},
    };
    for (const Case& c : cases)
    {
        FolderCache cache;
        cache.freeSpace = c.freeSpace;
        std::vector<uint8_t> stream = c.stream;
        const char* expected = c.error;
        // This case is recognised by its name: its stream is built here and its null error is
        // replaced, so the stream in the table is not used.
        if (std::string(c.name) == "overlapping files")
        {
            // Two entries over the same bytes, past the first decoding step:
            // the second never gets its turn.
            std::vector<uint8_t> body =
                MakeArchiveBody({{"a", NoiseBytes(300000, 1)}, {"b", NoiseBytes(300000, 2)}});
            // After the count (0 to 3) and "a" with its NUL (4 and 5), the first offset is at 6 to
            // 9. Its size, then "b" with its NUL, put the second offset at 16 to 19, so both
            // entries now start at the same byte.
            std::copy(body.begin() + 6, body.begin() + 10, body.begin() + 16);
            stream = CompressLzma(body);
            expected = "Couldn't write to cache file!";
        }
        // Declared outside the branch so that the lock is held until the end of this round, past
        // the reader's Finish.
        File holder;
        if (c.lockEntry)
        {
            cache.CreateCacheFolder();
            holder.Open(cache.GetCachePath(kURL) + "__lock", File::kWritePermission);
            holder.Lock(File::kExclusiveLock, false);
        }
        std::string temporary;
        {
            CompressedFileStreamDiskCache reader(kURL, 1, cache);
            // Taken while the reader exists, because the folder is checked after the reader is
            // gone.
            temporary = reader.GetTemporaryFolder();
            reader.Feed(stream.data(), stream.size());
            // Finish is called even when Feed has already failed, and must then keep the error and
            // commit nothing.
            reader.Finish();
            EXPECT_STREQ(reader.GetError(), expected) << c.name;
        }
        EXPECT_FALSE(PathExists(cache.GetCachePath(kURL))) << c.name;
        EXPECT_FALSE(PathExists(temporary)) << c.name;
        // A failed download is not charged to the cache's space, even if some of its files were
        // written first.
        EXPECT_EQ(cache.spaceUsed, 0) << c.name;
    }
}
