/*
 * Decodes an LZMA body that arrives in pieces and reads the big-endian file directory at the start
 * of the decoded bytes. The first Feed parses the header and sets up the decoder; each decoded
 * piece then lands in one reused buffer, goes to OnDecompressed, and is added to the decompressed
 * size afterwards. An error stays set and stops further decoding. The memory reader stores the
 * output in equal blocks and can build its directory again as more bytes arrive. Sizes and error
 * are atomic, so another thread can poll them.
 */
#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <lzma/LzmaDec.h>

namespace
{
const char kPropertiesError[] = "Invalid Mivra Web File (Couldn't Decode Properties).";
const char kDecompressionError[] = "Invalid Mivra Web File (Decompression Failure).";
const char kDirectoryError[] = "Invalid Mivra Web File (Can't read Directory).";
const char kTooLargeError[] = "Invalid Mivra Web File (Decompressed size too large).";
const char kOutOfMemoryError[] = "Out of memory for the decompressed web file.";

// LZMA properties, then the decompressed size of which the low 32 bits count.
constexpr size_t kLzmaHeaderSize = 13;
// The smallest window the decoder works with.
constexpr uint32_t kMinDictionarySize = 1 << 12;

void* AllocateForDecoder(void*, size_t size)
{
    return std::malloc(size);
}

void FreeForDecoder(void*, void* address)
{
    std::free(address);
}

// LzmaDec_Allocate and LzmaDec_Free must be given the same allocator, as one frees what the other
// obtained.
ISzAlloc gDecoderAllocator = {AllocateForDecoder, FreeForDecoder};

uint32_t ReadBigEndian(const uint8_t* bytes)
{
    // Each byte is widened before shifting: left as int, a top byte of 0x80 or more would overflow
    // at 24 bits. The bytes 0, 0, 1, 2 give 258.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}
} // namespace

struct CompressedFileStream::Decoder
{
    CLzmaDec state;
};

CompressedFileStream::CompressedFileStream() = default;

// Defined here because destroying the unique_ptr needs the complete Decoder type.
CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

// Can be called repeatedly. No Feed may follow, since without a decoder it would take its bytes
// for a new header.
void CompressedFileStream::ReleaseDecoder()
{
    m_OutputBuffer.reset();
    if (m_Decoder)
    {
        // Frees the window and the probability tables; resetting the pointer frees just the
        // struct.
        LzmaDec_Free(&m_Decoder->state, &gDecoderAllocator);
        m_Decoder.reset();
    }
}

bool CompressedFileStream::SetUpDecoder(const uint8_t* bytes, uint32_t totalSize)
{
    // The dictionary comes from the download: one beyond any body accepted
    // is refused, and the window allocated never exceeds the body, since no
    // distance can reach further back than the bytes decoded.
    uint8_t properties[LZMA_PROPS_SIZE];
    // A copy, because the dictionary size in it is rewritten below and the input is const.
    std::memcpy(properties, bytes, LZMA_PROPS_SIZE);
    uint32_t dictionarySize =
        uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
    if (dictionarySize > kMaxTotalSize)
        return false;
    // A 64 MB dictionary with a 1 MB body gets a 1 MB window; with a 100-byte body it gets 4096
    // bytes.
    uint32_t window = std::min(dictionarySize, std::max<uint32_t>(totalSize, kMinDictionarySize));
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = static_cast<uint8_t>(window >> (8 * i));
    auto decoder = std::make_unique<Decoder>();
    // Nulls the state's pointers, which LzmaDec_Allocate looks at before it allocates.
    LzmaDec_Construct(&decoder->state);
    if (LzmaDec_Allocate(&decoder->state, properties, LZMA_PROPS_SIZE, &gDecoderAllocator) != SZ_OK)
        return false;
    LzmaDec_Init(&decoder->state);
    // Stored only after success, so a failed setup leaves no decoder behind.
    m_Decoder = std::move(decoder);
    m_OutputBuffer = std::make_unique<uint8_t[]>(kOutputBufferSize);
    return true;
}

void CompressedFileStream::Feed(const uint8_t* bytes, size_t count)
{
    if (GetError() != nullptr)
        return;
    if (!m_Decoder)
    {
        // The first call must bring the whole header at once; 12 bytes already end in the error.
        if (count < kLzmaHeaderSize)
            return SetError(kPropertiesError);
        // Little-endian, unlike the directory: the bytes 0, 0, 16, 0 mean 1,048,576.
        uint32_t totalSize = uint32_t(bytes[5]) | uint32_t(bytes[6]) << 8 | uint32_t(bytes[7]) << 16 |
                             uint32_t(bytes[8]) << 24;
        if (totalSize > std::min(kMaxTotalSize, m_AnnouncedSize))
            return SetError(kTooLargeError);
        if (!SetUpDecoder(bytes, totalSize))
            return SetError(kPropertiesError);
        // Set after the checks and the setup, so a refused header leaves the total at 0.
        m_TotalSize = totalSize;
        bytes += kLzmaHeaderSize;
        count -= kLzmaHeaderSize;
    }

    // Stops at the first error, so that nothing builds on a broken piece.
    while (count > 0 && GetError() == nullptr)
    {
        uint32_t remaining = m_TotalSize.load() - m_DecompressedSize.load();
        SizeT produced = kOutputBufferSize;
        ELzmaFinishMode mode = LZMA_FINISH_ANY;
        // The last stretch is capped at what the header promised, and the decoder must end there.
        // Given enough input, a 600,000-byte body takes two full buffers and then 75,712 bytes in
        // this mode.
        if (remaining <= kOutputBufferSize)
        {
            produced = remaining;
            mode = LZMA_FINISH_END;
        }
        // In and out: the bytes on offer before the call, the bytes used after it. The same holds
        // for produced.
        SizeT consumed = count;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&m_Decoder->state, m_OutputBuffer.get(), &produced, bytes, &consumed, mode,
                                &status) != SZ_OK)
            return SetError(kDecompressionError);
        // Without progress the next round would have the same arguments and loop forever.
        if (produced == 0 && consumed == 0)
            return;
        if (produced > 0)
        {
            // Must come before the size grows: the handler takes the old size as its write
            // position, and readers polling the size must not see bytes that are not stored yet.
            OnDecompressed(produced);
            if (GetError() != nullptr)
                return;
            m_DecompressedSize.fetch_add(static_cast<uint32_t>(produced));
        }
        bytes += consumed;
        count -= consumed;
    }
}

void CompressedFileStream::EndBody()
{
    // Call this before Finish, since a released decoder looks the same as a header that never
    // came.
    if (!m_Decoder && GetError() == nullptr)
        SetError(kPropertiesError);
}

// The layout is a 4-byte count, then per file a name, a zero byte, a 4-byte offset and a 4-byte
// size. A directory with the single file "a" takes 4 + 1 + 1 + 8 = 14 bytes.
CompressedFileStream::DirectoryStatus CompressedFileStream::ReadDirectory(const uint8_t* bytes, size_t count)
{
    // Every read starts over, which lets a later call with more bytes replace a partial result.
    m_Directory.clear();
    const size_t window = GetDirectoryWindow();
    count = std::min(count, window);
    // Bytes that run out before the window ends may be followed by more.
    const auto ranOut = [&]
    {
        if (count < window)
            return DirectoryStatus::kIncomplete;
        SetError(kDirectoryError);
        return DirectoryStatus::kMalformed;
    };
    if (count < 4)
        return ranOut();
    uint32_t fileCount = ReadBigEndian(bytes);
    size_t position = 4;
    for (uint32_t i = 0; i < fileCount; ++i)
    {
        const void* nul = std::memchr(bytes + position, 0, count - position);
        size_t nameEnd = nul ? static_cast<const uint8_t*>(nul) - bytes : count;
        // The subtraction cannot wrap: it is evaluated only when the zero byte was found, so
        // nameEnd is below count. It also keeps position within count for the next search, and
        // bounds the loop however large fileCount is.
        if (nul == nullptr || count - nameEnd - 1 < 8)
            return ranOut();
        std::string name(reinterpret_cast<const char*>(bytes + position), nameEnd - position);
        uint32_t offset = ReadBigEndian(bytes + nameEnd + 1);
        uint32_t size = ReadBigEndian(bytes + nameEnd + 5);
        position = nameEnd + 9;
        // In 64 bits: a range past the body, or one that wraps, names bytes
        // that never exist.
        if (uint64_t(offset) + size > GetTotalSize())
        {
            SetError(kDirectoryError);
            return DirectoryStatus::kMalformed;
        }
        AddFile(name, offset, offset + size);
    }
    return DirectoryStatus::kComplete;
}

const ArchiveFileEntry* CompressedFileStream::FindFile(const std::string& name) const
{
    auto found = m_Directory.find(name);
    // The pointer refers into the map, so the next ReadDirectory invalidates it.
    return found == m_Directory.end() ? nullptr : &found->second;
}

CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
        std::free(m_Blocks[i]);
}

void CompressedFileStreamMemory::OnDecompressed(size_t count)
{
    if (!m_Blocks)
    {
        // A body of 250,000 bytes gets 2 + 1 = 3 entries. An exact multiple gets one entry more
        // than it fills, and that one stays null.
        m_BlockCount = GetTotalSize() / kBlockSize + 1;
        m_Blocks.reset(new (std::nothrow) uint8_t*[m_BlockCount]());
        if (!m_Blocks)
        {
            std::printf("Could not allocate decompress buffer blocks array (size %d)\n",
                        static_cast<int>(GetTotalSize()));
            m_BlockCount = 0;
            return SetError(kOutOfMemoryError);
        }
    }
    uint32_t position = GetDecompressedSize();
    const uint8_t* source = OutputBuffer();
    while (count > 0)
    {
        // Splits at block borders: 1,000 bytes at position 102,000 put 400 at the end of block 0
        // and 600 at the start of block 1.
        uint32_t block = position / kBlockSize;
        uint32_t offset = position % kBlockSize;
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(std::malloc(kBlockSize));
            if (m_Blocks[block] == nullptr)
            {
                std::printf("Could not allocate small decompress buffer block (size %d)\n", kBlockSize);
                return SetError(kOutOfMemoryError);
            }
        }
        size_t piece = std::min<size_t>(count, kBlockSize - offset);
        std::memcpy(m_Blocks[block] + offset, source, piece);
        source += piece;
        position += static_cast<uint32_t>(piece);
        count -= piece;
    }
}

void CompressedFileStreamMemory::AddFile(const std::string& name, uint32_t begin, uint32_t end)
{
    // A file still arriving is left out and gets listed by a later directory read.
    if (GetDecompressedSize() >= end)
        m_Directory[name] = ArchiveFileEntry{end, m_Blocks.get(), begin};
}

CompressedFileStream::DirectoryStatus CompressedFileStreamMemory::ReadDirectoryFromMemory()
{
    if (!m_Blocks || m_Blocks[0] == nullptr)
        return DirectoryStatus::kComplete;
    // The directory may run on past the first block.
    const uint32_t count = std::min(GetDecompressedSize(), GetDirectoryWindow());
    std::vector<uint8_t> bytes(count);
    // Joined into one run of bytes, because ReadDirectory searches names that may cross a block
    // border.
    CopyFromBlocks(m_Blocks.get(), 0, count, bytes.data());
    return ReadDirectory(bytes.data(), count);
}

// The whole range must already be decoded, as the blocks are not checked for null, and destination
// needs room for end - begin bytes.
void CopyFromBlocks(uint8_t* const* blocks, uint32_t begin, uint32_t end, uint8_t* destination)
{
    using Memory = CompressedFileStreamMemory;
    for (uint32_t position = begin; position < end;)
    {
        uint32_t offset = position % Memory::kBlockSize;
        uint32_t piece = std::min(end - position, Memory::kBlockSize - offset);
        std::memcpy(destination, blocks[position / Memory::kBlockSize] + offset, piece);
        destination += piece;
        position += piece;
    }
}
