/*
 * Renders tracker modules held in memory through libopenmpt as interleaved 16-bit stereo. Open
 * creates the module and sets the format and length that Read and Seek rely on, so it has to
 * succeed before either is called. IsTrackerModule only probes the data and makes no decoder.
 */
#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#include <libopenmpt/libopenmpt.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{
// A tracker module rendered by libopenmpt as 48 kHz stereo, played once.
class ModuleDecoder final : public AudioDecoder
{
public:
    explicit ModuleDecoder(std::unique_ptr<AudioKitMemorySource> source) : m_Source(std::move(source)) {}
    ~ModuleDecoder() override
    {
        // Still null when Open was not called or could not read the data.
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }

    int Open()
    {
        m_Module =
            openmpt_module_create_from_memory2(m_Source->Data(), std::size_t(m_Source->Size()), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (m_Module == nullptr)
            return kAudioKitErrFormat;
        channels = 2;
        frequency = kRate;
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        // A song of 2.5 seconds gives 120000 frames; a duration of zero or less gives 0.
        frames = seconds > 0.0 ? std::uint64_t(seconds * kRate) : 0;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        // The library counts in frames, not samples, and gives 0 once the song is over.
        return long(openmpt_module_read_interleaved_stereo(m_Module, kRate, std::size_t(wanted), out));
    }
    bool Seek(std::uint64_t frame) override
    {
        // The library seeks by time: frame 24000 becomes 0.5 seconds.
        openmpt_module_set_position_seconds(m_Module, double(frame) / kRate);
        return true;
    }
    // A song repeats its patterns: a few bytes may play for hours.
    std::uint64_t MostFrames(std::uint64_t /*bytes*/) const override
    {
        return std::numeric_limits<std::uint64_t>::max();
    }

private:
    static constexpr int kRate = 48000;
    std::unique_ptr<AudioKitMemorySource> m_Source;
    openmpt_module* m_Module = nullptr;
};
} // namespace

int OpenModuleDecoder(std::unique_ptr<AudioKitMemorySource> source, std::unique_ptr<AudioDecoder>* decoder)
{
    return OpenAudioDecoderOn<ModuleDecoder>(std::move(source), decoder);
}

bool IsTrackerModule(const void* data, unsigned length)
{
    // The length is given twice, as the size of the data and of the whole file, so the probe knows
    // that no more will follow. Any answer but a clear success counts as no module.
    const int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data, length, length,
                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return probe == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}
