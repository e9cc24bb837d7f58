/*
 * Builds web archives in memory for tests, reads files back out of them and provides a cache in a
 * temporary folder. MakeArchiveBody lays out the directory and the files, CompressLzma packs that
 * body, and MakeWebArchive puts a header in front of the packed bytes. The numbers in the
 * directory and the header are big-endian, while the size inside the LZMA stream is little-endian.
 * ReadArchivedFile goes the other way, through a reader's decompressed blocks. FolderCache keeps
 * its files under a root that it creates and deletes itself.
 */
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <filesystem>
#include <unistd.h>

#include <lzma/LzmaEnc.h>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "Runtime/Utilities/File.h"

namespace
{
void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void* Allocate(void*, size_t size)
{
    return std::malloc(size);
}
void Free(void*, void* address)
{
    std::free(address);
}
// The encoder takes its memory through these two callbacks; their unused first parameter is the
// allocator itself.
ISzAlloc gAllocator = {Allocate, Free};
} // namespace

std::vector<uint8_t> MakeArchiveBody(const std::vector<ArchiveFile>& files)
{
    // The file count takes 4 bytes, and each entry its name, a closing zero and two 4-byte
    // numbers. The size is needed first because offsets count from the start of the body: a single
    // file "a" of 3 bytes has a 14-byte directory and so offset 14.
    size_t directorySize = 4;
    for (const ArchiveFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    std::vector<uint8_t> body;
    AppendBigEndian(body, static_cast<uint32_t>(files.size()));
    size_t offset = directorySize;
    for (const ArchiveFile& file : files)
    {
        body.insert(body.end(), file.name.begin(), file.name.end());
        body.push_back(0);
        AppendBigEndian(body, static_cast<uint32_t>(offset));
        AppendBigEndian(body, static_cast<uint32_t>(file.bytes.size()));
        offset += file.bytes.size();
    }
    for (const ArchiveFile& file : files)
        body.insert(body.end(), file.bytes.begin(), file.bytes.end());
    return body;
}

std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& body)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 1;
    props.dictSize = 1 << 20;
    // Room for the 13 header bytes and for coded data larger than its input, as noise does not
    // shrink.
    std::vector<uint8_t> stream(13 + body.size() + body.size() / 2 + 1024);
    SizeT propsSize = 5;
    SizeT codedSize = stream.size() - 13;
    // The encoder writes its five property bytes to the front of the stream and the coded data
    // behind the header. The 0 asks for no end mark, so a decoder relies on the size stored below.
    if (LzmaEncode(stream.data() + 13, &codedSize, body.data(), body.size(), &props, stream.data(),
                   &propsSize, 0, nullptr, &gAllocator, &gAllocator) != SZ_OK)
        throw std::runtime_error("LZMA encoding failed");
    uint64_t size = body.size();
    // The size fills bytes 5 to 12, lowest byte first.
    for (int i = 0; i < 8; ++i)
        stream[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    stream.resize(13 + codedSize);
    return stream;
}

std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
    {
        // Unsigned arithmetic wraps, so a seed gives the same bytes on every run. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> MakeWebArchive(const std::vector<std::pair<uint32_t, uint32_t>>& levels,
                                    uint32_t levelsBeforeReady, const std::vector<uint8_t>& compressedBody,
                                    uint32_t headerSize)
{
    std::vector<uint8_t> header;
    // Copies the closing zero too, which ends the text in the header.
    auto appendText = [&header](const char* text)
    { header.insert(header.end(), text, text + std::strlen(text) + 1); };
    appendText("MivraWeb");
    AppendBigEndian(header, 1);
    appendText("3.0.0f5");
    appendText("test");
    AppendBigEndian(header, 0);
    size_t headerSizeAt = header.size();
    // A placeholder: the header's size is known only after the level table and the padding, and is
    // copied in here then.
    AppendBigEndian(header, 0);
    AppendBigEndian(header, levelsBeforeReady);
    AppendBigEndian(header, static_cast<uint32_t>(levels.size()));
    for (const auto& [compressedEnd, uncompressedEnd] : levels)
    {
        AppendBigEndian(header, compressedEnd);
        AppendBigEndian(header, uncompressedEnd);
    }
    // Only ever pads; a header already longer than headerSize keeps its length.
    header.resize(std::max<size_t>(header.size(), headerSize), 0);
    std::vector<uint8_t> size;
    AppendBigEndian(size, static_cast<uint32_t>(header.size()));
    std::copy(size.begin(), size.end(), header.begin() + headerSizeAt);
    header.insert(header.end(), compressedBody.begin(), compressedBody.end());
    return header;
}

std::vector<uint8_t> ReadArchivedFile(const CompressedFileStream& reader, const std::string& name)
{
    const ArchiveFileEntry* entry = reader.FindFile(name);
    if (entry == nullptr)
        return {};
    std::vector<uint8_t> bytes(entry->end - entry->begin);
    CopyFromBlocks(entry->blocks, entry->begin, entry->end, bytes.data());
    return bytes;
}

FolderCache::FolderCache()
{
    static int serial = 0;
    // The process ID keeps test processes running side by side apart, the serial number the caches
    // within one process.
    m_Root = std::filesystem::temp_directory_path().string() + "/web_cache_" + std::to_string(getpid()) +
             "_" + std::to_string(++serial);
    CreateFoldersPrivate(m_Root);
}

FolderCache::~FolderCache()
{
    DeletePathAt(m_Root);
}

std::string FolderCache::GetCachePath(const std::string& url)
{
    return m_Root + "/cache/" + url.substr(url.rfind('/') + 1);
}

std::string FolderCache::GetTemporaryFolder()
{
    CreateFoldersPrivate(m_Root + "/cache/Temp");
    return m_Root + "/cache/Temp";
}

bool FolderCache::CreateCacheFolder()
{
    return CreateFoldersPrivate(m_Root + "/cache");
}

bool FolderCache::DeleteFromCache(const std::string& url)
{
    return DeletePathAt(GetCachePath(url));
}
