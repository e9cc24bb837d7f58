/*
 * Makes sound files in memory by two separate routes. The tone is encoded by libsndfile, which
 * sees a growing byte vector as its file through callbacks that share one read and write position.
 * The tracker module needs no library: its bytes are put at fixed offsets of a zeroed buffer, so
 * whatever is not written stays zero.
 */
#include "Tests/TestSupport/Audio/SoundFileFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
struct MemoryFile
{
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* file)
{
    return sf_count_t(static_cast<MemoryFile*>(file)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* file)
{
    MemoryFile& memory = *static_cast<MemoryFile*>(file);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory.position : Length(file);
    // The position may go past the end but not below 0: Read then finds nothing available, and
    // Write grows the bytes to reach it.
    memory.position = std::max<sf_count_t>(0, base + offset);
    return memory.position;
}

sf_count_t Read(void* out, sf_count_t count, void* file)
{
    MemoryFile& memory = *static_cast<MemoryFile*>(file);
    const sf_count_t available = std::max<sf_count_t>(0, Length(file) - memory.position);
    const sf_count_t read = std::min(count, available);
    std::memcpy(out, memory.bytes.data() + memory.position, std::size_t(read));
    memory.position += read;
    return read;
}

sf_count_t Write(const void* data, sf_count_t count, void* file)
{
    MemoryFile& memory = *static_cast<MemoryFile*>(file);
    // An encoder may seek back to fill in its header, so bytes within the present size are
    // overwritten and only an end beyond it grows the vector.
    const std::size_t end = std::size_t(memory.position + count);
    if (memory.bytes.size() < end)
        memory.bytes.resize(end);
    std::memcpy(memory.bytes.data() + memory.position, data, std::size_t(count));
    memory.position += count;
    return count;
}

sf_count_t Tell(void* file)
{
    return static_cast<MemoryFile*>(file)->position;
}

void PutBigEndian16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value)
{
    out[at] = std::uint8_t(value >> 8);
    out[at + 1] = std::uint8_t(value);
}
} // namespace

std::vector<std::uint8_t> MakeSoundFile(int sndfileFormat, int channels, int rate, long frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sndfileFormat;
    if (!sf_format_check(&info))
        return {};
    MemoryFile memory;
    SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr)
        return {};
    // Interleaved frames, the same tone in each channel, peaking at 16000 of 32767, just under
    // half of full scale.
    std::vector<short> samples(std::size_t(frames) * std::size_t(channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] =
                short(std::lrint(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate)));
    // Float formats hold samples within -1 to 1.
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    // Without a peak chunk, as many writers make them: with one, libsndfile
    // reads floats as integers at their level unasked, which would hide the
    // silence of a reader that does not ask.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_writef_short(file, samples.data(), frames);
    // Closing completes the file through the callbacks, so the bytes are taken only afterwards.
    sf_close(file);
    return memory.bytes;
}

std::vector<std::uint8_t> MakeTrackerModule(int orders, int speed, int tempo)
{
    // Title, 31 sample records of 30 bytes, song length and restart bytes, 128 orders and the
    // 4-byte mark: 20 + 930 + 2 + 128 + 4 = 1084.
    constexpr std::size_t kHeader = 1084;
    constexpr std::size_t kPattern = 64 * 4 * 4;
    constexpr std::size_t kSampleBytes = 64;
    std::vector<std::uint8_t> out(kHeader + kPattern + kSampleBytes, 0);
    const std::string title = "mivra test";
    std::copy(title.begin(), title.end(), out.begin());
    // Sample 1: its length and loop in words, full volume, looping whole.
    const std::size_t sample = 20;
    PutBigEndian16(out, sample + 22, kSampleBytes / 2);
    out[sample + 25] = 64;
    PutBigEndian16(out, sample + 26, 0);
    PutBigEndian16(out, sample + 28, kSampleBytes / 2);
    // Song length; every order plays pattern 0.
    out[950] = std::uint8_t(std::clamp(orders, 1, 128));
    out[951] = 127; // restart position
    std::memcpy(out.data() + 1080, "M.K.", 4);
    // Row 0, channel 0: sample 1 at period 428.
    out[kHeader] = 0x01;
    // 428 is 0x1ac: its top digit sits in the low half of the first byte, the rest here. The
    // sample number's low digit is the high half of the third byte.
    out[kHeader + 1] = 0xac;
    out[kHeader + 2] = 0x10;
    // Channels 1 and 2 of row 0 set the speed and the tempo (effect F).
    if (speed != 6 || tempo != 125)
    {
        out[kHeader + 4 + 2] = 0x0f;
        // Effect F takes a value below 32 as ticks a row and one from 32 up as the tempo, hence
        // the two clamps.
        out[kHeader + 4 + 3] = std::uint8_t(std::clamp(speed, 1, 31));
        out[kHeader + 8 + 2] = 0x0f;
        out[kHeader + 8 + 3] = std::uint8_t(std::clamp(tempo, 32, 255));
    }
    // Samples are signed bytes: half the loop at 64, half at -64.
    for (std::size_t i = 0; i < kSampleBytes; ++i)
        out[kHeader + kPattern + i] = i < kSampleBytes / 2 ? 0x40 : 0xc0;
    return out;
}
