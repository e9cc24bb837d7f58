#pragma once
// The kit's decoders: each turns one sound's data into interleaved 16-bit
// samples, a block at a time.

#include "Runtime/Audio/Kit/AudioKit.h"

#include <cstdint>
#include <memory>

class AudioDecoder
{
public:
    // What Read answers besides a count of frames (0 at the end).
    static constexpr long kNotReady = -1;
    static constexpr long kFailed = -2;
    // Frames a byte of compressed data may hold at the most.
    static constexpr std::uint64_t kMostFramesPerByte = 4096;

    virtual ~AudioDecoder() = default;
    // Up to `frames` frames; 0 at the end, kNotReady while the data has not
    // arrived, kFailed for data that cannot be decoded (read no further).
    virtual long Read(std::int16_t* out, long frames) = 0;
    // To the sound's frame; false when the decoder cannot go there.
    virtual bool Seek(std::uint64_t frame) = 0;
    bool Rewind() { return Seek(0); }
    // The most frames data of this many bytes can hold.
    virtual std::uint64_t MostFrames(std::uint64_t bytes) const { return bytes * kMostFramesPerByte; }

    int channels = 0;
    int frequency = 0;
    int bitsPerSample = 16;
    // Sample frames of the whole sound; 0 when unknown.
    std::uint64_t frames = 0;
};

// Opens the decoder for the data that the name, mode and info describe.
int OpenAudioDecoder(const void* name, unsigned mode, const AudioKitSoundInfo& info, AudioKitSound* sound,
                     std::unique_ptr<AudioDecoder>* decoder);
