/*
 * Chooses a decoder for a sound and opens it. The mode decides first between the user's PCM
 * reader, data in memory and a file behind callbacks; for memory, the suggested type or else the
 * first bytes pick the format. Except for raw and user PCM, the chosen opener is handed ownership
 * of a new byte source, and its result goes back to the caller.
 */
#include "Runtime/Audio/Kit/AudioKitDecoders.h"

#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
bool StartsWith(const AudioKitSoundInfo& info, const void* data, const char* magic)
{
    // The length is tested first, so memcmp never reads past shorter data.
    return info.length >= 4 && std::memcmp(data, magic, 4) == 0;
}

enum class Container
{
    kNone,
    kVorbis,
    kSndfile,
    kMpeg,
    kModule,
};

// The decoder the data's first bytes call for.
Container DetectContainer(const void* data, const AudioKitSoundInfo& info)
{
    // Unsigned bytes, so that the sync test compares 0xff as 255. The bytes 0xff 0xfb pass it, as
    // 0xfb & 0x06 is 0x02; 0xff 0xe0 fails, its layer bits being 0.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (StartsWith(info, data, "OggS"))
        return Container::kVorbis;
    if (StartsWith(info, data, "RIFF") || StartsWith(info, data, "FORM"))
        return Container::kSndfile;
    // An ID3 tag, or a frame sync of eleven set bits with a valid layer.
    if ((info.length >= 3 && std::memcmp(data, "ID3", 3) == 0) ||
        (info.length >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0 && (bytes[1] & 0x06) != 0))
        return Container::kMpeg;
    // Asked last, once none of the signatures above has matched.
    return IsTrackerModule(data, info.length) ? Container::kModule : Container::kNone;
}
} // namespace

int OpenAudioDecoder(const void* name, unsigned mode, const AudioKitSoundInfo& info, AudioKitSound* sound,
                     std::unique_ptr<AudioDecoder>* decoder)
{
    if (mode & kAudioKitModeOpenUser)
        return OpenUserPCMDecoder(info, sound, decoder);
    if (mode & kAudioKitModeOpenMemory)
    {
        if (name == nullptr || info.length == 0)
            return kAudioKitErrInvalidParam;
        // Settled before detection, since headerless data has no signature to go by.
        if ((mode & kAudioKitModeOpenRaw) || info.suggestedType == kAudioKitTypeRaw)
            return OpenRawDecoder(name, info, decoder);
        // The two types the engine names fix the decoder; for others the content does.
        const Container container = info.suggestedType == kAudioKitTypeOggVorbis ? Container::kVorbis
                                    : info.suggestedType == kAudioKitTypeWav     ? Container::kSndfile
                                                                             : DetectContainer(name, info);
        // Each memory source copies the data, so the decoder reads its own bytes rather than the
        // caller's buffer.
        switch (container)
        {
        case Container::kVorbis:
            return OpenVorbisDecoder(std::make_unique<AudioKitMemorySource>(name, info.length), decoder);
        case Container::kSndfile:
            return OpenSndfileDecoder(std::make_unique<AudioKitMemorySource>(name, info.length), decoder);
        case Container::kMpeg:
            return OpenMpegDecoder(std::make_unique<AudioKitMemorySource>(name, info.length), decoder);
        case Container::kModule:
            return OpenModuleDecoder(std::make_unique<AudioKitMemorySource>(name, info.length), decoder);
        default:
            return kAudioKitErrFormat;
        }
    }
    // A file read through the callbacks: Ogg Vorbis only.
    if (info.fileOpen == nullptr || info.fileRead == nullptr || info.fileSeek == nullptr ||
        info.fileClose == nullptr)
        return kAudioKitErrInvalidParam;
    // An unknown type is taken for Vorbis without a look at the data.
    if (info.suggestedType != kAudioKitTypeUnknown && info.suggestedType != kAudioKitTypeOggVorbis)
        return kAudioKitErrFormat;
    auto source = std::make_unique<AudioKitCallbackSource>(info);
    // Opened before the hand-over, because the size that the opener checks the frame count against
    // is known only then. On failure the source is dropped without calling fileClose.
    const int result = source->Open(name);
    if (result != kAudioKitOK)
        return result;
    return OpenVorbisDecoder(std::move(source), decoder);
}
