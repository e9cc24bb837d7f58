/*
 * Feeds archives built in memory to a web stream and checks the files, levels, progress and error
 * text that come out. Decoding runs on a thread of its own, so a test calls WaitForDecompression
 * before it checks final results. FeedAll cuts an archive into pieces and signals its end; tests
 * that need the state before the end call FeedDownloadData themselves. Streams with a cache URL
 * work through one static download cache, which a test sets before it creates such a stream and
 * clears after the stream is released.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

namespace
{
// A stream held by the test, as a web request holds it.
struct HeldStream
{
    MivraWebStream* stream;
    explicit HeldStream(const std::string& cacheURL = std::string()) : stream(new MivraWebStream(cacheURL, 2))
    {
        // Pairs with the Release in the destructor, so the reference is also given back when a
        // failed ASSERT leaves the test early.
        stream->Retain();
    }
    ~HeldStream() { stream->Release(); }
    MivraWebStream* operator->() const { return stream; }
};

// Sends the archive in random pieces of 1 to maxPiece bytes, then signals the end. maxPiece is
// only an upper bound: passing the archive's size may still give several pieces. The fixed seed
// makes the cuts repeat from run to run.
void FeedAll(MivraWebStream& stream, const std::vector<uint8_t>& archive, size_t maxPiece, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> piece(1, maxPiece);
    for (size_t position = 0; position < archive.size();)
    {
        // Clips the last piece to what is left: with 300 bytes remaining, a draw of 800 sends 300.
        size_t count = std::min(piece(random), archive.size() - position);
        stream.FeedDownloadData(archive.data() + position, count, false);
        position += count;
    }
    // The end comes as a call of its own without data, so the stream must accept a null pointer
    // with a count of 0.
    stream.FeedDownloadData(nullptr, 0, true);
}

} // namespace

TEST(MivraWebStream, DownloadInPiecesGivesEveryFileAndLevel)
{
    std::vector<ArchiveFile> files = {{"CustomAssetBundle-1", NoiseBytes(400000, 7)},
                                      {"CustomAssetBundle-2", std::vector<uint8_t>(300000, 'z')}};
    std::vector<uint8_t> body = MakeArchiveBody(files);
    std::vector<uint8_t> compressed = CompressLzma(body);
    uint32_t total = static_cast<uint32_t>(body.size());
    // Each pair is a level's compressed end and decompressed end, counted from the start of the
    // body. The last decompressed end equals the body's size exactly; the bad archive cases show
    // that a byte more or less is an error.
    std::vector<uint8_t> archive = MakeWebArchive({{static_cast<uint32_t>(compressed.size() / 2), total / 2},
                                                   {static_cast<uint32_t>(compressed.size()), total}},
                                                  1, compressed);
    for (size_t maxPiece : {size_t(1000), size_t(200000)})
    {
        HeldStream stream;
        EXPECT_EQ(stream->GetProgress(), 0.0f);
        FeedAll(*stream.stream, archive, maxPiece, 3);
        stream->WaitForDecompression();
        ASSERT_EQ(stream->GetError(), nullptr);
        EXPECT_TRUE(stream->IsReady());
        // Both levels are expected although the header asks for only one before the stream is
        // ready.
        EXPECT_EQ(stream->GetLevelsAvailable(), 2);
        EXPECT_TRUE(stream->IsLevelAvailable(1));
        EXPECT_FALSE(stream->IsInActiveList());
        EXPECT_EQ(stream->GetProgress(), 1.0f);
        // ReadArchivedFile returns no bytes for a file the reader doesn't list, and neither file
        // here is empty, so a missing entry fails the comparison too.
        for (const ArchiveFile& file : files)
            EXPECT_EQ(ReadArchivedFile(stream->GetReader(), file.name), file.bytes) << file.name;
    }
}

TEST(MivraWebStream, LevelsAreHandedOutTogetherAsTheyComplete)
{
    // 250 decompressed bytes against levels ending at 100, 200 and 250.
    std::vector<uint8_t> body = MakeArchiveBody({{"f", std::vector<uint8_t>(250 - 4 - 2 - 8, 'q')}});
    // The directory takes 4 bytes plus, for each file, its name with a NUL and 8 bytes more: 4 + 2
    // + 8 = 14 here, which leaves 236 bytes of data. If that layout changes, this stops the test
    // before the level ends below lose their meaning.
    ASSERT_EQ(body.size(), 250u);
    std::vector<uint8_t> compressed = CompressLzma(body);
    // The compressed ends 10, 20 and 30 are not measured from the real compressed data; only the
    // decompressed ends are matched to the body.
    std::vector<uint8_t> archive = MakeWebArchive({{10, 100}, {20, 200}, {30, 250}}, 1, compressed);
    HeldStream stream;
    FeedAll(*stream.stream, archive, archive.size(), 1);
    stream->WaitForDecompression();
    ASSERT_EQ(stream->GetError(), nullptr);
    EXPECT_EQ(stream->GetLevelsAvailable(), 3);
    EXPECT_TRUE(stream->IsReady());
    EXPECT_FALSE(stream->IsInActiveList());
    EXPECT_FALSE(stream->IsLevelAvailable(-1));
}

TEST(MivraWebStream, ArchiveWithoutLevelsIsReadyOnceDecompressed)
{
    // With an empty level table no level can ever complete, so readiness has to come from the end
    // of decompression alone.
    std::vector<uint8_t> archive = MakeWebArchive({}, 0, CompressLzma(MakeArchiveBody({{"a", {1, 2}}})));
    HeldStream stream;
    FeedAll(*stream.stream, archive, archive.size(), 1);
    stream->WaitForDecompression();
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_TRUE(stream->IsReady());
    EXPECT_FALSE(stream->IsInActiveList());
}

// Damages a valid archive in one way per case and expects the exact error text, no levels and no
// readiness. The body is 4 + 28 + 20,000 = 20,032 bytes, and the level ends in the table are set
// against that total.
TEST(MivraWebStream, BadArchivesEndWithTheirErrorText)
{
    std::vector<uint8_t> body = MakeArchiveBody({{"CustomAssetBundle-a", NoiseBytes(20000, 2)}});
    std::vector<uint8_t> compressed = CompressLzma(body);
    uint32_t total = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> longer = compressed;
    // Byte 5 is the lowest byte of the little-endian size that follows the 5 property bytes. For
    // 20,032 (0x4E40) it is 0x40, so adding 10 gives 20,042 without a carry.
    longer[5] += 10; // the LZMA header claims 10 bytes more
    std::vector<uint8_t> corrupt = compressed;
    // Starts after the 13 header bytes (5 of properties, 8 of size), so the properties still
    // decode and the failure comes from the coded data.
    for (size_t i = 13; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    std::vector<uint8_t> hugeDictionary = compressed;
    // Bytes 1 to 4 hold the dictionary size; byte 0, with the other coding parameters, stays
    // valid.
    std::fill(hugeDictionary.begin() + 1, hugeDictionary.begin() + 5, 0xFF);
    std::vector<uint8_t> notArchive = MakeWebArchive({{1, total}}, 1, compressed);
    notArchive[0] = 'm';
    std::vector<uint8_t> headerOnly = MakeWebArchive({{1, total}}, 1, compressed);
    // The compressed body is the tail of the archive, so dropping its length leaves exactly the
    // header.
    headerOnly.resize(headerOnly.size() - compressed.size());
    // Shared by four cases: three whose body is shorter than the 13-byte LZMA header, and the one
    // with the huge dictionary.
    const char kProperties[] = "Invalid Mivra Web File (Couldn't Decode Properties).";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> archive;
        const char* error;
    };
    // The length cases differ in which side is wrong. In "short body" the level end and the LZMA
    // size agree on 20,042, but the data stops at 20,032. In "a level past the total" the last
    // level ends at 20,033 and is never reached. In "body past the levels" the LZMA size of 20,032
    // exceeds the last level end of 20,031.
    const Case cases[] = {
        {"header past the first chunk", MakeWebArchive({{1, total}}, 1, compressed, 200000),
         "Invalid Mivra Web File (Can't parse header)."},
        {"not an archive", notArchive, "Invalid Mivra Web File (Can't parse header)."},
        {"12 body bytes",
         MakeWebArchive({{1, total}}, 1, std::vector<uint8_t>(compressed.begin(), compressed.begin() + 12)),
         kProperties},
        {"cut right after the header", headerOnly, kProperties},
        {"header as long as the file",
         MakeWebArchive({{1, total}}, 1, {}, static_cast<uint32_t>(headerOnly.size() + 40)), kProperties},
        {"dictionary of 4 GiB", MakeWebArchive({{1, total}}, 1, hugeDictionary), kProperties},
        {"corrupt LZMA", MakeWebArchive({{1, total}}, 1, corrupt),
         "Invalid Mivra Web File (Decompression Failure)."},
        {"short body", MakeWebArchive({{1, total + 10}}, 1, longer), "Bad file length."},
        {"empty LZMA body", MakeWebArchive({{1, total}}, 1, CompressLzma({})), "Bad file length."},
        {"a level past the total", MakeWebArchive({{1, total / 2}, {2, total + 1}}, 1, compressed),
         "Bad file length."},
        // More than the levels announce: refused before anything is decoded.
        {"body past the levels", MakeWebArchive({{1, total - 1}}, 1, compressed),
         "Invalid Mivra Web File (Decompressed size too large)."},
    };
    const char url[] = "http://127.0.0.1/bad.bundle";
    FolderCache cache;
    MivraWebStream::SetDownloadCache(&cache);
    for (const Case& c : cases)
    {
        // Runs each case without and with a cache URL, since both ways of storing the body must
        // report the same error.
        for (const std::string& cacheURL : {std::string(), std::string(url)})
        {
            HeldStream stream(cacheURL);
            FeedAll(*stream.stream, c.archive, 50000, 5);
            stream->WaitForDecompression();
            EXPECT_STREQ(stream->GetError(), c.error) << c.name << " " << cacheURL;
            EXPECT_EQ(stream->GetLevelsAvailable(), 0) << c.name;
            EXPECT_FALSE(stream->IsReady()) << c.name;
        }
        // Checked after both streams are released: a failed download must leave neither a folder
        // nor counted space behind. All cases share one cache, so leftovers would also show up in
        // later cases.
        EXPECT_FALSE(PathExists(cache.GetCachePath(url))) << c.name;
        EXPECT_EQ(cache.spaceUsed, 0) << c.name;
    }
    // The static pointer refers to a local object, so it must be cleared before that object goes
    // out of scope.
    MivraWebStream::SetDownloadCache(nullptr);
}

TEST(MivraWebStream, SmallDownloadWaitsForItsEnd)
{
    std::vector<uint8_t> body = MakeArchiveBody({{"a", {1, 2, 3}}});
    std::vector<uint8_t> archive =
        MakeWebArchive({{1, static_cast<uint32_t>(body.size())}}, 1, CompressLzma(body));
    HeldStream stream;
    stream->FeedDownloadData(archive.data(), archive.size(), false);
    // Its single chunk never fills: the thread's polls leave it queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(stream->GetReader().GetDecompressedSize(), 0u);
    EXPECT_EQ(stream->GetProgress(), 0.0f);
    // The end signal is what lets the partly filled chunk be decoded.
    stream->FeedDownloadData(nullptr, 0, true);
    stream->WaitForDecompression();
    EXPECT_EQ(stream->GetError(), nullptr);
    EXPECT_TRUE(stream->IsReady());
}

TEST(MivraWebStream, ProgressOfALevelOutOfRangeIsReported)
{
    HeldStream stream;
    // Two levels make 0 and 1 the valid indices, so -1 and 2 are the nearest ones outside on
    // either side. The body is only a 4-byte directory that never reaches the level ends; the test
    // needs the level table and doesn't check how decoding ended.
    std::vector<uint8_t> archive = MakeWebArchive({{1, 10}, {2, 20}}, 1, CompressLzma(MakeArchiveBody({})));
    FeedAll(*stream.stream, archive, archive.size(), 1);
    stream->WaitForDecompression();
    for (int level : {-1, 2})
    {
        // A new capture for each index keeps the message logged for -1 from satisfying the check
        // for 2.
        LogCapture log;
        EXPECT_EQ(stream->GetProgressForLevel(level), 0.0f) << level;
        EXPECT_TRUE(log.Contains("GetProgressForLevel level index is out of range")) << level;
    }
}

TEST(MivraWebStream, ReleaseDuringDecompressionStopsTheThread)
{
    // Far more than the chunk pool keeps: the leak check at exit sees any
    // queued buffer the destructor missed.
    std::vector<uint8_t> compressed = CompressLzma(MakeArchiveBody({{"big", NoiseBytes(3000000, 11)}}));
    std::vector<uint8_t> archive = MakeWebArchive({{1, 1}}, 1, compressed);
    auto* stream = new MivraWebStream();
    stream->Retain();
    // The end is never signalled, so the Release below gives up the test's reference while the
    // download is still open.
    stream->FeedDownloadData(archive.data(), archive.size(), false);
    stream->Release();
}

TEST(MivraWebStream, DiskCacheStreamHandsOutLevelsOnlyOnceCommitted)
{
    std::vector<ArchiveFile> files = {{"CustomAssetBundle-d", NoiseBytes(500000, 21)}};
    std::vector<uint8_t> body = MakeArchiveBody(files);
    std::vector<uint8_t> compressed = CompressLzma(body);
    // The first level ends after 100 of the 500,032 decompressed bytes, so it is passed long
    // before the download is over.
    std::vector<uint8_t> archive = MakeWebArchive(
        {{1000, 100}, {static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(body.size())}}, 1,
        compressed);
    FolderCache cache;
    MivraWebStream::SetDownloadCache(&cache);
    {
        const char url[] = "http://127.0.0.1/d.bundle";
        HeldStream stream(url);
        EXPECT_EQ(stream->GetMemoryReader(), nullptr);
        stream->FeedDownloadData(archive.data(), archive.size(), false);
        // Full chunks decode before the end, but no level is handed out.
        while (stream->GetReader().GetDecompressedSize() < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The first level's bytes are decoded by now, so a count of 0 after this call shows that
        // the level is held back, not that it is still incomplete.
        stream->Update();
        EXPECT_EQ(stream->GetLevelsAvailable(), 0);
        stream->FeedDownloadData(nullptr, 0, true);
        stream->WaitForDecompression();
        ASSERT_EQ(stream->GetError(), nullptr);
        EXPECT_EQ(stream->GetLevelsAvailable(), 2);
        EXPECT_TRUE(stream->IsReady());
        std::string info;
        EXPECT_TRUE(LoadFileIntoString(info, cache.GetCachePath(url) + "/__info"));
        EXPECT_EQ(info, "2\nCustomAssetBundle-d\n");
    }
    // The inner block has already released the stream, so it is gone before the cache is taken
    // away.
    MivraWebStream::SetDownloadCache(nullptr);
}

// Every reader reads the directory from the same first bytes of the body,
// across the memory reader's blocks, however the download is cut: one that
// ends past the first block is read by all, one that ends past the window
// by none.
TEST(MivraWebStream, EveryReaderGivesOneVerdictOnALongDirectory)
{
    // Builds an archive of empty files, so the body is nothing but directory. Counting from
    // 1000000 keeps every name at 31 characters: with the NUL and 8 bytes more, each entry takes
    // exactly 40 bytes.
    const auto archiveOf = [](int fileCount)
    {
        std::vector<ArchiveFile> files;
        for (int i = 0; i < fileCount; ++i)
            files.push_back({"CustomAssetBundle-entry-" + std::to_string(1000000 + i), {}});
        std::vector<uint8_t> body = MakeArchiveBody(files);
        std::vector<uint8_t> compressed = CompressLzma(body);
        return MakeWebArchive(
            {{static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(body.size())}}, 1, compressed);
    };
    // Entries of 40 bytes: 120,004 and 280,004 bytes of directory.
    const std::vector<uint8_t> pastTheBlock = archiveOf(3000);
    const std::vector<uint8_t> pastTheWindow = archiveOf(7000);
    FolderCache cache;
    MivraWebStream::SetDownloadCache(&cache);
    for (const bool onDisk : {false, true})
    {
        // The first limit is far above the archive's size, so a draw nearly always takes all that
        // is left; the second cuts it into pieces of at most 700 bytes.
        for (const size_t maxPiece : {size_t(1) << 30, size_t(700)})
        {
            SCOPED_TRACE(testing::Message() << (onDisk ? "disk" : "memory") << " in pieces of " << maxPiece);
            {
                // The inner block releases this stream before the one for the longer directory is
                // created.
                HeldStream stream(onDisk ? "http://127.0.0.1/long.bundle" : "");
                FeedAll(*stream.stream, pastTheBlock, maxPiece, 5);
                stream->WaitForDecompression();
                ASSERT_EQ(stream->GetError(), nullptr);
                EXPECT_TRUE(stream->IsReady());
                EXPECT_EQ(stream->GetReader().GetDirectory().size(), 3000u);
            }
            HeldStream stream(onDisk ? "http://127.0.0.1/longer.bundle" : "");
            FeedAll(*stream.stream, pastTheWindow, maxPiece, 5);
            stream->WaitForDecompression();
            // The archive itself is well formed; only the length of its directory makes it fail,
            // with the same text in all four combinations of storage and piece size.
            EXPECT_STREQ(stream->GetError(), "Invalid Mivra Web File (Can't read Directory).");
            EXPECT_FALSE(stream->IsReady());
        }
    }
    MivraWebStream::SetDownloadCache(nullptr);
}
