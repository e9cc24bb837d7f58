#pragma once
// What the audio components' headers need of the kit: result codes, sound
// modes and formats, the creation record, callbacks, vectors and 3D records,
// and the kit's classes declared.

#include <cstdint>

enum AudioKitResult
{
    kAudioKitOK = 0,
    kAudioKitErrFileBad = 13,
    kAudioKitErrFormat = 19,
    kAudioKitErrFileCouldNotSeek = 20,
    kAudioKitErrFileEOF = 22,
    kAudioKitErrOutputInit = 30,
    kAudioKitErrInvalidHandle = 36,
    kAudioKitErrInvalidParam = 37,
    kAudioKitErrNoFreeChannel = 41,
    kAudioKitErrNotReady = 56,
    kAudioKitErrUninitialized = 64,
};

// The kit's text for a result code; "Unknown error." for a code it does not know.
const char* AudioKitErrorString(int result);

// Sound-type codes a sound may be asked to open as; for any other code the
// data's content chooses the decoder.
enum AudioKitSoundType
{
    kAudioKitTypeUnknown = 0,
    kAudioKitTypeOggVorbis = 14,
    kAudioKitTypeRaw = 16,
    kAudioKitTypeWav = 20,
};

// The sample rates a sound may have.
constexpr int kAudioKitLowestSoundRate = 1000;
constexpr int kAudioKitHighestSoundRate = 384000;

// Sample formats of raw data and of a user PCM reader.
enum AudioKitFormat
{
    kAudioKitFormatNone = 0,
    kAudioKitFormatPCM8 = 1,
    kAudioKitFormatPCM16 = 2,
};

enum AudioKitMode : unsigned
{
    kAudioKitMode2D = 0,
    kAudioKitMode3D = 1u << 0,
    // Decoded while it plays instead of decompressed whole at creation.
    kAudioKitModeStream = 1u << 1,
    // The name argument is the data; the info's length is its byte count.
    kAudioKitModeOpenMemory = 1u << 2,
    // Headerless PCM with the info's channels, frequency and format.
    kAudioKitModeOpenRaw = 1u << 3,
    // Samples come from the info's PCM reader.
    kAudioKitModeOpenUser = 1u << 4,
};

class AudioKitSound;
class AudioKitChannel;
class AudioKitChannelGroup;
class AudioKitDSP;
class AudioKitReverb3D;
class AudioDecoder;

// File callbacks through which a streamed sound reads its file. The kit may
// call them on its mixer thread. Open receives the creation record's user
// data in *userData and may replace it with its own; the others get that.
using AudioKitFileOpen = int (*)(const char* name, int unicode, unsigned* fileSize, void** handle,
                                 void** userData);
using AudioKitFileClose = int (*)(void* handle, void* userData);
using AudioKitFileRead = int (*)(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData);
using AudioKitFileSeek = int (*)(void* handle, unsigned position, void* userData);
// Fills all of the destination or answers an error and gives nothing.
using AudioKitPCMRead = int (*)(AudioKitSound* sound, void* destination, unsigned bytes);
// The gain of a 3D channel at a distance from the listener; called with the
// mixer lock held whenever the channel or the listener moves.
using AudioKitRolloffCallback = float (*)(AudioKitChannel* channel, float distance);

// The extended creation record.
struct AudioKitSoundInfo
{
    unsigned length = 0;
    int channels = 0;
    int defaultFrequency = 0;
    int format = kAudioKitFormatNone;
    int suggestedType = kAudioKitTypeUnknown;
    // Bytes a PCM reader is asked for at a time, and read ahead; 0 for the
    // kit's own size and the system's read-ahead.
    unsigned decodeBufferSize = 0;
    void* userData = nullptr;
    AudioKitPCMRead pcmRead = nullptr;
    AudioKitFileOpen fileOpen = nullptr;
    AudioKitFileClose fileClose = nullptr;
    AudioKitFileRead fileRead = nullptr;
    AudioKitFileSeek fileSeek = nullptr;
};

enum AudioKitTimeUnit
{
    kAudioKitTimeMilliseconds,
    kAudioKitTimePCM,
    // Bytes of a sound's own samples.
    kAudioKitTimeRawBytes,
};

// What the system callback is told.
enum AudioKitCallbackKind
{
    // The output devices changed, or the one in use went away.
    kAudioKitCallbackDeviceListChanged = 0,
};
class AudioKitSystem;
// Called on the thread that runs AudioKitSystem::Update, never under the
// mixer lock.
using AudioKitSystemCallback = int (*)(AudioKitSystem* system, int kind, void* data1, void* data2);
// Nanoseconds of a steady clock.
using AudioKitClock = std::uint64_t (*)();

struct AudioKitVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class AudioKitSystem;

// The kit's listener found at a caller's listener position: the mark holds
// until the listener, the 3D settings or the roll-off callback change or the
// system updates, so that a pass over many channels compares the positions
// once. A default mark never holds.
struct AudioKitListenerMark
{
    const AudioKitSystem* system = nullptr;
    std::uint64_t generation = 0;
};

// What a 3D source gives its channel in each frame pass, stored under one
// hold of the mixer lock.
struct AudioKitChannel3DFrame
{
    AudioKitVector position, velocity;
    // The caller's distance from the listener position it marked: the
    // roll-off uses it while the mark holds, and measures its own otherwise.
    AudioKitListenerMark listener;
    float distance = 0.0f;
    // As Set3DPanLevel and Set3DSpread; NaN leaves the value as it is.
    float panLevel = 1.0f;
    float spread = 0.0f;
};

// The properties of a 3D reverb: levels in whole millibels, times in
// seconds, references in Hz, diffusion and density in percent.
struct AudioKitReverbProperties
{
    int room = -10000;
    int roomHF = -10000;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 1.0f;
    int reflections = -2602;
    float reflectionsDelay = 0.007f;
    int reverb = 200;
    float reverbDelay = 0.011f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
};
