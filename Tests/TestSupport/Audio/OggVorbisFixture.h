#pragma once
// Encodes a tone or a sweep as an Ogg Vorbis file in memory, and decodes one.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class OggSignal
{
    // 440 Hz.
    kTone,
    // Rising from 200 Hz to 4 kHz over the sound, a different sweep per
    // channel: no stretch of it repeats another.
    kSweep,
};

// `comment` is a "NAME=value" user comment, or null for none.
std::vector<std::uint8_t> MakeOggVorbis(int channels, int rate, long frames, const char* comment = nullptr,
                                        OggSignal signal = OggSignal::kTone);

// A tone of 1/128 of the rate at 0.4, `frames` long, whose blocks are all
// alike: one encoded block repeated, so that an hour costs a few megabytes
// and no time to make.
std::vector<std::uint8_t> MakeLongOggVorbis(int channels, int rate, long frames);

// The streams one after another, each a link of a chained stream.
std::vector<std::uint8_t> ChainOggVorbis(const std::vector<std::vector<std::uint8_t>>& links);

// The stream with the signature of its setup header spoilt: its headers
// cannot be read.
std::vector<std::uint8_t> WithSetupHeaderBroken(const std::vector<std::uint8_t>& ogg);

// The byte at the offset of the stream's body bytes flipped by the mask,
// with its page's checksum set again, so that the damage reaches the
// decoder. An offset in a page header, or past the end, changes nothing.
std::vector<std::uint8_t> WithByteDamaged(const std::vector<std::uint8_t>& ogg, std::size_t offset,
                                          std::uint8_t flips);

// The same stream with a bit of its last page flipped, so that readers
// skip that page: the end of the stream and its length are unknown.
std::vector<std::uint8_t> WithLastPageDamaged(std::vector<std::uint8_t> ogg);

// A read position in bytes held in memory, and a vorbisfile read callback
// over it.
struct OggMemoryCursor
{
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};
std::size_t ReadOggMemory(void* out, std::size_t size, std::size_t count, void* cursor);

// The interleaved 16-bit samples of the whole file; empty when it is no Ogg Vorbis.
std::vector<std::int16_t> DecodeOggVorbis(const std::vector<std::uint8_t>& ogg);
