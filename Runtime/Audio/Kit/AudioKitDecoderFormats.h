#pragma once
// For the kit's decoders: each format's opening, which the opener of
// AudioKitDecoders.cpp chooses among by the data.

#include "Runtime/Audio/Kit/AudioKitByteSources.h"
#include "Runtime/Audio/Kit/AudioKitDecoders.h"

#include <cstdint>
#include <memory>

// Each opens its format's decoder on the bytes, checked as OpenAudioDecoderOn checks.
int OpenVorbisDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder);
int OpenSndfileDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder);
int OpenMpegDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder);
int OpenModuleDecoder(std::unique_ptr<AudioKitMemorySource> source, std::unique_ptr<AudioDecoder>* decoder);
// The data begins as a tracker module does.
bool IsTrackerModule(const void* data, unsigned length);
// Headerless PCM in memory, of the format, channels and rate of the info.
int OpenRawDecoder(const void* data, const AudioKitSoundInfo& info, std::unique_ptr<AudioDecoder>* decoder);
// 16-bit PCM from the info's reader.
int OpenUserPCMDecoder(const AudioKitSoundInfo& info, AudioKitSound* sound,
                       std::unique_ptr<AudioDecoder>* decoder);

inline bool IsAudioKitSoundRate(int rate)
{
    return rate >= kAudioKitLowestSoundRate && rate <= kAudioKitHighestSoundRate;
}

// Opens the decoder on the source; a sound without channels, at a rate out
// of range or longer than its bytes can hold is refused.
template <class Decoder, class Source>
int OpenAudioDecoderOn(std::unique_ptr<Source> source, std::unique_ptr<AudioDecoder>* decoder)
{
    const std::int64_t size = source->Size();
    auto opened = std::make_unique<Decoder>(std::move(source));
    const int result = opened->Open();
    if (result != kAudioKitOK)
        return result;
    if (opened->channels <= 0)
        return kAudioKitErrFormat;
    if (!IsAudioKitSoundRate(opened->frequency) || opened->frames > opened->MostFrames(std::uint64_t(size)))
        return kAudioKitErrFileBad;
    *decoder = std::move(opened);
    return kAudioKitOK;
}
