#pragma once
// The kit's decoders: each turns one sound's data into interleaved 16-bit
// samples, a block at a time.

#include "Runtime/Audio/Kit/AudioKit.h"

#include <cstdint>
#include <memory>

class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;
    // Up to `frames` frames; 0 at the end, -1 while the data has not arrived.
    virtual long Read(std::int16_t* out, long frames) = 0;
    virtual bool Rewind() = 0;

    int channels = 0;
    int frequency = 0;
    int bitsPerSample = 16;
    // Sample frames of the whole sound; 0 when unknown.
    std::uint64_t frames = 0;
};

// Opens the decoder for the data that the name, mode and info describe.
int OpenAudioDecoder(const void* name, unsigned mode, const AudioKitSoundInfo& info, AudioKitSound* sound,
                     std::unique_ptr<AudioDecoder>* decoder);
