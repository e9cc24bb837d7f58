/*
 * Gives decoders one sized, seekable stream of bytes over either a private copy of memory or a
 * file behind user callbacks. The base class holds the size and position, so Size, Tell and
 * SeekFrom answer without asking the backing; each source keeps both up to date. A memory source
 * is ready once constructed, while a callback source must have had a successful Open before it is
 * read or sought.
 */
#pragma once
// For the kit's decoders: where a decoder's bytes come from.

#include "Runtime/Audio/Kit/AudioKitTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Where a decoder's bytes come from: a copy of memory data, or a file read
// through the user's callbacks.
class AudioKitByteSource
{
public:
    virtual ~AudioKitByteSource() = default;
    // Sets notReady when the bytes have not arrived yet.
    virtual std::size_t Read(void* out, std::size_t bytes, bool& notReady) = 0;
    virtual bool Seek(std::int64_t position) = 0;
    std::int64_t Size() const { return m_Size; }
    std::int64_t Tell() const { return m_Position; }

    // Refuses a target outside 0..m_Size before Seek is called; the end itself is allowed. With a
    // size of 100, SEEK_END and -10 give 90, while SEEK_END and 1 give 101 and fail.
    bool SeekFrom(std::int64_t offset, int whence)
    {
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_Position : m_Size;
        const std::int64_t target = base + offset;
        return target >= 0 && target <= m_Size && Seek(target);
    }

protected:
    std::int64_t m_Size = 0;
    std::int64_t m_Position = 0;
};

class AudioKitMemorySource final : public AudioKitByteSource
{
public:
    AudioKitMemorySource(const void* data, unsigned length)
        : m_Data(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length)
    {
        m_Size = length;
    }
    std::size_t Read(void* out, std::size_t bytes, bool& notReady) override
    {
        notReady = false;
        // Held to what is left, so a read at the end copies nothing and returns 0.
        const std::size_t count = std::min<std::size_t>(bytes, std::size_t(m_Size - m_Position));
        std::memcpy(out, m_Data.data() + m_Position, count);
        m_Position += std::int64_t(count);
        return count;
    }
    // The position must lie within 0..m_Size, as SeekFrom ensures: past the end, the subtraction
    // in Read would go negative and become a huge count.
    bool Seek(std::int64_t position) override
    {
        m_Position = position;
        return true;
    }
    const std::uint8_t* Data() const { return m_Data.data(); }

private:
    std::vector<std::uint8_t> m_Data;
};

class AudioKitCallbackSource final : public AudioKitByteSource
{
public:
    explicit AudioKitCallbackSource(const AudioKitSoundInfo& info) : m_Info(info) {}
    ~AudioKitCallbackSource() override
    {
        if (m_Open)
            m_Info.fileClose(m_Handle, m_UserData);
    }
    int Open(const void* name)
    {
        unsigned size = 0;
        m_UserData = m_Info.userData;
        // The user data goes in by address, so the callback may replace it; the later calls pass
        // on whatever it left there.
        const int result = m_Info.fileOpen(static_cast<const char*>(name), 0, &size, &m_Handle, &m_UserData);
        if (result != kAudioKitOK)
            return result;
        m_Open = true;
        m_Size = size;
        return kAudioKitOK;
    }
    std::size_t Read(void* out, std::size_t bytes, bool& notReady) override
    {
        unsigned read = 0;
        const int result = m_Info.fileRead(m_Handle, out, unsigned(bytes), &read, m_UserData);
        notReady = result == kAudioKitErrNotReady;
        // Bytes that came before the end of the file still count. Any other failure, not ready
        // included, gives 0 and leaves the position alone.
        if (result != kAudioKitOK && result != kAudioKitErrFileEOF)
            read = 0;
        m_Position += read;
        return read;
    }
    bool Seek(std::int64_t position) override
    {
        if (m_Info.fileSeek(m_Handle, unsigned(position), m_UserData) != kAudioKitOK)
            return false;
        m_Position = position;
        return true;
    }

private:
    AudioKitSoundInfo m_Info;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    bool m_Open = false;
};
