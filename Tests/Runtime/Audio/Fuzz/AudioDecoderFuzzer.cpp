// Any bytes opened as each sound type the kit decodes, then decoded to the
// end: nothing may read outside its buffers, and decoding must end.
#include "Runtime/Audio/Kit/AudioKitDecoders.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the type, the second the raw layout.
    constexpr int kTypes[] = {kAudioKitTypeUnknown, kAudioKitTypeOggVorbis, kAudioKitTypeWav,
                              kAudioKitTypeRaw};
    AudioKitSoundInfo info;
    info.suggestedType = kTypes[data[0] % 4];
    info.channels = data[1] % 9;
    info.format = data[1] & 0x10 ? kAudioKitFormatPCM8 : kAudioKitFormatPCM16;
    info.defaultFrequency = 8000;
    info.length = unsigned(size - 2);
    std::unique_ptr<AudioDecoder> decoder;
    if (OpenAudioDecoder(data + 2, kAudioKitModeOpenMemory, info, nullptr, &decoder) != kAudioKitOK)
        return 0;
    constexpr long kBlock = 4096;
    std::vector<std::int16_t> block(std::size_t(kBlock) * std::size_t(decoder->channels));
    for (long total = 0; total < (1L << 22);)
    {
        const long got = decoder->Read(block.data(), kBlock);
        if (got <= 0)
            break;
        total += got;
    }
    decoder->Rewind();
    return 0;
}
