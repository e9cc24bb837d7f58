#pragma once
// Test tooling: with MIVRA_AUDIO_CAPTURE naming a file, the player mixes on
// the kit's loopback output in step with the game's clock and writes the mix
// there as 48 kHz 16-bit stereo WAVE. A real-time device fills with silence
// wherever a busy machine keeps the mixer from feeding it; the mix itself
// depends only on the game, and with Time.captureFramerate set so does the
// game's clock.

#include <cstdint>
#include <cstdio>
#include <memory>

class AudioKitSystem;

class AudioOutputCapture
{
public:
    static constexpr int kRate = 48000;

    // Null when the variable is not set; reported when the file cannot be made.
    static std::unique_ptr<AudioOutputCapture> FromEnvironment();
    ~AudioOutputCapture();
    AudioOutputCapture(const AudioOutputCapture&) = delete;
    AudioOutputCapture& operator=(const AudioOutputCapture&) = delete;

    // Mixes the frames the game clock advanced by since the last call and
    // appends them. A clock that starts over (a level load) adds nothing.
    // Decoder work done under the mixer lock since the last call, which
    // would keep a device waiting, is reported.
    void RenderUntil(AudioKitSystem& system, double gameSeconds);

private:
    explicit AudioOutputCapture(std::FILE* file);
    // The header's sizes, kept right after every append so that the file
    // is whole however the player ends.
    void WriteHeader();

    std::FILE* m_File;
    std::uint32_t m_Frames = 0;
    double m_LastSeconds = 0.0;
    double m_PendingFrames = 0.0;
    std::uint64_t m_DecoderCallsUnderLock = 0;
};
