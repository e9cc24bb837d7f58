/*
 * Checks how an audio clip gets a playable sound from encoded bytes, from the layouts of older
 * stored versions, from a download still arriving and from a movie, and what it reports when it
 * gets none. Small builders make the input in memory; SetAudioData turns it into a sound at once,
 * while a clip filled by ReadOldClip has none until one of its after-load calls has run. The tests
 * share one audio manager, started once for the suite on a silent output, so a test that swaps its
 * kit has to put a working one back. Clips made through the fixture are destroyed after each test.
 */
#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ScriptedAudioKit.h"
#include "Tests/TestSupport/Audio/SoundFileFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "Tests/TestSupport/Web/FakeDownload.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Appends the low bytes of the value, lowest first: 44100 is 0xAC44, so with four bytes it becomes
// 44 AC 00 00. Ask for four bytes at most, because shifting a 32-bit value by 32 or more is
// undefined.
void PutLittleEndian(std::vector<std::uint8_t>& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A RIFF WAVE image of `frames` frames of zero samples.
std::vector<std::uint8_t> MakeWave(int channels, int rate, int bits, unsigned frames)
{
    // The bytes of one frame over all channels: 2 channels of 16 bits give 4, so 4800 frames take
    // 19200 bytes.
    const unsigned blockAlign = unsigned(channels * bits / 8);
    const unsigned dataBytes = frames * blockAlign;
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes of tag and size: the 44 header bytes less 8 are 36,
    // plus the samples.
    PutLittleEndian(out, dataBytes + 36, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(std::uint8_t(c));
    // The format chunk is 16 bytes long and its first field, 1, means plain PCM. The fields after
    // it have to keep this order and these widths, since readers find them by position.
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, unsigned(channels), 2);
    PutLittleEndian(out, unsigned(rate), 4);
    PutLittleEndian(out, unsigned(rate) * blockAlign, 4);
    PutLittleEndian(out, blockAlign, 2);
    PutLittleEndian(out, unsigned(bits), 2);
    for (char c : std::string("data"))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, dataBytes, 4);
    // Wave samples of 8 bits are unsigned, so their silence is 128; those of 16 bits are signed
    // and rest at 0.
    out.resize(out.size() + dataBytes, bits == 8 ? 128 : 0);
    return out;
}

// The stored layout of versions 1 and 2.
struct OldClip
{
    // Also picks the name under which the frequency is stored: m_Freq in version 1, m_Frequency in
    // version 2.
    int version;
    SInt32 format;
    SInt32 frequency;
    std::vector<std::uint8_t> data;
    bool decompressOnLoad = false;

    // One routine serves both the type tree and the byte writer, so the described layout and the
    // written bytes cannot drift apart. The order of the calls is the stored order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        std::string name = "old";
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(format, "m_Format");
        transfer.TransferWithTypeString(frequency, version == 1 ? "m_Freq" : "m_Frequency", "int");
        // The byte count goes out twice, once as a field of its own and once as the header of the
        // raw data.
        UInt32 size = UInt32(data.size());
        transfer.TransferWithTypeString(size, "m_Size", "unsigned int");
        SInt32 byteCount = SInt32(data.size());
        transfer.TransferTypelessDataHeader(byteCount, "audio data");
        transfer.TransferTypelessData(byteCount, data.data());
        transfer.Transfer(decompressOnLoad, "m_DecompressOnLoad");
    }
};

// `swapped` stores the 32-bit fields as a machine of the other byte order does.
void ReadOldClip(OldClip old, AudioClip& clip, bool swapped = false)
{
    // The old clip passes through its Transfer twice, first to describe its layout as a type tree
    // and then to write its bytes. The safe reader works from both: the tree tells it which fields
    // the bytes hold, whatever the current layout is.
    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, &old, sizeof(old));
    typeTree.BeginTransfer("Base", "AudioClip", &old, 0);
    old.Transfer(typeTree);
    typeTree.EndTransfer();
    std::vector<UInt8> data;
    // A failed ASSERT leaves only this helper; the calling test runs on with a clip that was never
    // read.
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](StreamWriteTransfer& transfer) { old.Transfer(transfer); }));
    // The name's length, then (after "old" and its padding) format, frequency, size and byte count.
    for (std::size_t offset : {0, 8, 12, 16, 20})
    {
        if (swapped)
            std::reverse(data.begin() + std::ptrdiff_t(offset), data.begin() + std::ptrdiff_t(offset + 4));
    }
    MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
    SafeBinaryRead reader;
    // The flag makes the reader turn the 32-bit fields back. The loop above leaves the sample
    // bytes alone, so putting those in order is up to the clip.
    reader.Init(&tree, 0, static_cast<SInt64>(data.size()),
                swapped ? TransferInstructionFlags(kSwapEndianess) : 0);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(data.size()));
    clip.DoSafeBinaryRead(reader);
    EXPECT_FALSE(reader.HasFailed());
}

// Keeps each clip from Make until TearDown destroys it. A test that destroys a clip itself has to
// take it out of m_Clips, or it would be destroyed twice.
class AudioClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The kit mixes into OpenAL Soft's null output, whatever the machine has.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // The environment variable has to be set before this call, as OpenAL Soft reads it when it
        // starts up.
        StartObjectModelWith(
            []
            {
                AttachAudioClasses();
                RegisterAllClasses();
            });
        ASSERT_NE(GetAudioManager().GetKitSystem(), nullptr);
    }
    static void TearDownTestSuite() { CleanupAudioManager(); }

    void TearDown() override
    {
        for (AudioClip* clip : m_Clips)
            DestroyObjectLocked(clip);
    }

    AudioClip* Make()
    {
        m_Clips.push_back(NewObject<AudioClip>());
        return m_Clips.back();
    }

    AudioClip* FromOgg(const std::vector<std::uint8_t>& ogg, bool stream)
    {
        // The third of the four flags chooses streaming; the other flags stay off for every clip
        // made here.
        AudioClip* clip = Make();
        EXPECT_TRUE(clip->SetAudioData(ogg.data(), unsigned(ogg.size()), false, false, stream, false,
                                       kAudioKitTypeOggVorbis, kAudioKitFormatPCM16));
        return clip;
    }

    std::vector<AudioClip*> m_Clips;
};

TEST_F(AudioClipTest, OggVorbisDataGivesTheSoundsFormatAndLengthStreamedOrDecompressed)
{
    struct Case
    {
        int channels;
        int rate;
        long frames;
        bool stream;
    };
    for (const Case& c :
         {Case{1, 22050, 11025, false}, Case{2, 44100, 66150, true}, Case{2, 32000, 8000, false}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels, " << c.rate << " Hz, stream " << c.stream);
        AudioClip* clip = FromOgg(MakeOggVorbis(c.channels, c.rate, c.frames), c.stream);
        ASSERT_NE(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->GetChannels(), c.channels);
        EXPECT_EQ(clip->GetFrequency(), c.rate);
        EXPECT_EQ(clip->GetBitsPerSample(), 16);
        EXPECT_EQ(clip->GetSampleCount(), unsigned(c.frames));
        // The length is expected in whole milliseconds, rounded down: 66150 frames at 44100 Hz are
        // 1500 ms, so 1.5 s.
        const float milliseconds = std::floor(1000.0f * float(c.frames) / float(c.rate));
        EXPECT_FLOAT_EQ(clip->GetLength(), milliseconds / 1000.0f);
        EXPECT_TRUE(clip->IsReadyToPlay());
        AudioKitChannel* channel = clip->CreateChannel();
        ASSERT_NE(channel, nullptr);
        // Starts as the opposite of what is expected, so the check also proves that GetPaused
        // wrote an answer. A new channel comes paused, and the caller sets its volume or mode
        // before letting it run.
        bool paused = false;
        EXPECT_EQ(channel->GetPaused(&paused), kAudioKitOK);
        EXPECT_TRUE(paused);
    }
}

TEST_F(AudioClipTest, TheKitOpensEveryFormatFromMemoryByItsTypeOrItsContent)
{
    // What goes into the kit and what the finished sound has to report. The type and format are
    // the hints given along with the data.
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
        int type;
        int format;
        int channels;
        int rate;
        int bits;
        unsigned frames;
        // Encoders and renderers may round the length to their own units.
        unsigned slack = 0;
    };
    // A type code the kit does not name: the content chooses.
    constexpr int kOtherType = 13;
    // Raw frames follow from the bytes: 4000 bytes of 16-bit stereo are 4000 / 4 = 1000 frames.
    // The module's rows last 6 ticks each, so 64 * 6 * 20 ms = 7.68 s, which is 368640 frames at
    // 48000 Hz. The MPEG case allows 2304 frames either way, so 8721 to 13329 pass.
    const Case cases[] = {
        {"8-bit wave", MakeWave(1, 11025, 8, 1000), kAudioKitTypeWav, kAudioKitFormatNone, 1, 11025, 8, 1000},
        {"16-bit wave", MakeWave(2, 48000, 16, 4800), kAudioKitTypeWav, kAudioKitFormatNone, 2, 48000, 16,
         4800},
        {"wave told by its header", MakeWave(1, 8000, 16, 80), kAudioKitTypeUnknown, kAudioKitFormatNone, 1,
         8000, 16, 80},
        {"raw 16-bit", std::vector<std::uint8_t>(4000), kAudioKitTypeRaw, kAudioKitFormatPCM16, 2, 22050, 16,
         1000},
        {"raw 8-bit", std::vector<std::uint8_t>(3000), kAudioKitTypeRaw, kAudioKitFormatPCM8, 1, 8000, 8,
         3000},
        {"AIFF told by its header", MakeSoundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 22050, 2205),
         kOtherType, kAudioKitFormatNone, 2, 22050, 16, 2205},
        {"Ogg Vorbis told by its header", MakeOggVorbis(1, 16000, 1600), kOtherType, kAudioKitFormatNone, 1,
         16000, 16, 1600},
        {"MPEG told by its frame sync",
         MakeSoundFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 11025), kOtherType,
         kAudioKitFormatNone, 1, 44100, 16, 11025, 1152 * 2},
        // The song's 64 rows at 20 ms a tick; the renderer's own end of song may lie up to 0.1 s later.
        {"tracker module told by its signature", MakeTrackerModule(), kOtherType, kAudioKitFormatNone, 2,
         48000, 16, 368640, 4800},
    };
    AudioManager& manager = GetAudioManager();
    for (const Case& c : cases)
    {
        // Each fixture is opened both decoded as a whole and as a stream, and both have to report
        // the same format and length.
        for (const bool stream : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (stream ? ", stream" : ""));
            if (c.data.empty())
            {
                // Counts as a failure but lets the remaining formats be tried.
                ADD_FAILURE() << "this libsndfile cannot write the fixture";
                continue;
            }
            AudioKitSound* sound = manager.CreateSound(c.data.data(), unsigned(c.data.size()), true, c.type,
                                                       c.format, c.rate, c.channels, stream);
            ASSERT_NE(sound, nullptr) << manager.GetLastErrorString();
            int channels = 0;
            int bits = 0;
            float rate = 0.0f;
            unsigned frames = 0;
            sound->GetFormat(&channels, &bits);
            sound->GetDefaultFrequency(&rate);
            sound->GetLengthPCM(&frames);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(bits, c.bits);
            EXPECT_EQ(rate, float(c.rate));
            EXPECT_NEAR(double(frames), double(c.frames), double(c.slack));
            AudioKitChannel* channel = manager.PlaySound(sound, true);
            EXPECT_NE(channel, nullptr);
            // Releasing the sound ends the channel that was playing it. The channel pointer can
            // still be asked, but it answers with an invalid handle and writes false over the true
            // set below.
            sound->Release();
            bool playing = true;
            EXPECT_EQ(channel->IsPlaying(&playing), kAudioKitErrInvalidHandle);
            EXPECT_FALSE(playing);
        }
    }
    // Raw data needs its layout.
    const std::vector<std::uint8_t> raw(100);
    // A rate and channel count of 0 leave the size of a frame and its duration open, and raw bytes
    // have no header to fill them in.
    EXPECT_EQ(manager.CreateSound(raw.data(), 100, true, kAudioKitTypeRaw, kAudioKitFormatPCM16, 0, 0, false),
              nullptr);
    EXPECT_EQ(manager.GetLastResult(), kAudioKitErrFormat);
}

TEST_F(AudioClipTest, OldDataBecomesAWaveImageOrKeepsItsOggVorbis)
{
    const std::vector<std::uint8_t> pcm = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // The old format number fixes both channels and sample size: 1 is mono 8-bit, 2 mono 16-bit, 3
    // stereo 8-bit and 4 stereo 16-bit. Number 5, further down, is Ogg Vorbis.
    struct Case
    {
        int version;
        SInt32 format;
        int channels;
        int bits;
        bool threeD;
    };
    for (const Case& c :
         {Case{1, 2, 1, 16, true}, Case{2, 4, 2, 16, false}, Case{2, 1, 1, 8, true}, Case{1, 3, 2, 8, false}})
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", old format " << c.format);
        AudioClip* clip = Make();
        ReadOldClip({c.version, c.format, 8000, pcm, true}, *clip);
        clip->OnAfterLoad(0);
        ASSERT_NE(clip->GetSound(), nullptr) << GetAudioManager().GetLastErrorString();
        EXPECT_EQ(clip->GetChannels(), c.channels);
        EXPECT_EQ(clip->GetBitsPerSample(), c.bits);
        EXPECT_EQ(clip->GetFrequency(), 8000);
        // The same 8 bytes give a different count for each layout: 8 frames as mono 8-bit, 4 as
        // mono 16-bit or stereo 8-bit, 2 as stereo 16-bit.
        EXPECT_EQ(clip->GetSampleCount(), unsigned(8 / (c.channels * c.bits / 8)));
        // The image as stored again.
        std::vector<UInt8> stored;
        ASSERT_TRUE(
            WriteToMemoryBuffer(stored, 0, [&](StreamWriteTransfer& transfer) { clip->Transfer(transfer); }));
        // Counts back from the end: one byte of stream flag, 8 sample bytes and the 44-byte wave
        // header. That image is 52 bytes, a multiple of four, so no padding comes before the flag.
        const std::size_t header = stored.size() - 44 - pcm.size() - 1;
        const std::vector<UInt8> image(stored.begin() + std::ptrdiff_t(header), stored.end() - 1);
        std::vector<UInt8> expected =
            MakeWave(c.channels, 8000, c.bits, 8 / unsigned(c.channels * c.bits / 8));
        std::copy(pcm.begin(), pcm.end(), expected.end() - 8);
        // Old 8-bit samples were signed and wave samples are not. Flipping the top bit moves them
        // over: 0x01 becomes 0x81.
        if (c.bits == 8)
            for (auto it = expected.end() - 8; it != expected.end(); ++it)
                *it ^= 0x80;
        EXPECT_EQ(image, expected);
        EXPECT_EQ(stored.back(), 0) << "decompressed on load";
    }
    // Samples of the other byte order are swapped.
    AudioClip* swapped = Make();
    // OnAfterLoad is not called here, so the swapped bytes found below show that the wave image is
    // already built while the clip is being read.
    ReadOldClip({2, 2, 8000, {0x12, 0x34}, false}, *swapped, true);
    EXPECT_EQ(swapped->GetFrequency(), 8000);
    std::vector<UInt8> stored;
    ASSERT_TRUE(
        WriteToMemoryBuffer(stored, 0, [&](StreamWriteTransfer& transfer) { swapped->Transfer(transfer); }));
    // The two samples, two bytes of padding and the stream flag end the stored clip.
    EXPECT_EQ(stored[stored.size() - 5], 0x34);
    EXPECT_EQ(stored[stored.size() - 4], 0x12);

    // Ogg Vorbis takes its channel count from its identification header.
    for (const int channels : {1, 2})
    {
        AudioClip* clip = Make();
        // The frequency stored here is 0: for Ogg Vorbis the sound is made from the stream's own
        // headers.
        ReadOldClip({2, 5, 0, MakeOggVorbis(channels, 11025, 1100), false}, *clip);
        clip->OnAfterLoad(0);
        EXPECT_EQ(clip->GetChannels(), channels);
        EXPECT_EQ(clip->GetSampleCount(), 1100u);
    }
    // An old format number that never existed is no sound, and says so.
    LogCapture log;
    AudioClip* unknown = Make();
    ReadOldClip({2, 9, 8000, pcm, false}, *unknown);
    unknown->OnAfterLoad(0);
    EXPECT_EQ(unknown->GetSound(), nullptr);
    EXPECT_TRUE(log.Contains("The audio clip's stored format 9 is unknown; it has no sound.")) << log.Count();
}

// A loaded clip whose data cannot hold the sound it declares has no sound
// and says so once; its frequency stays a rate a sound may have.
TEST_F(AudioClipTest, StoredDataThatCannotHoldItsSoundIsRefusedWithAReport)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
        int type;
        const char* report;
    };
    // Only the header is altered. A mono 16-bit frame has 2 bytes, so the byte rate 4294967294 is
    // exactly twice the rate 2147483647, and the two fields still agree with each other.
    std::vector<std::uint8_t> fastWave = MakeWave(1, 48000, 16, 100);
    // The header's rate and byte rate.
    for (const auto& [offset, value] :
         {std::pair<std::size_t, std::uint32_t>{24, 2147483647u}, {28, 4294967294u}})
        for (int i = 0; i < 4; ++i)
            fastWave[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    const Case cases[] = {
        {"a wave at 2147483647 Hz", fastWave, kAudioKitTypeWav,
         "makes no sound of its data: The data does not hold the sound it declares."},
        {"Ogg Vorbis with a damaged end stored as a wave",
         WithLastPageDamaged(MakeOggVorbis(1, 44100, 22050)), kAudioKitTypeWav,
         "makes no sound of its data: The data does not hold the sound it declares."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        AudioClip* clip = Make();
        // The failed call reports nothing itself; the single log entry counted below comes from
        // OnAfterLoad.
        EXPECT_FALSE(clip->SetAudioData(c.data.data(), unsigned(c.data.size()), false, false, false, false,
                                        c.type, kAudioKitFormatPCM16));
        clip->OnAfterLoad(0);
        EXPECT_EQ(clip->GetSound(), nullptr);
        EXPECT_GE(clip->GetFrequency(), 0);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(c.report)) << log.Entries()[0].message;
    }
    // Headerless data of old versions brings its rate along.
    LogCapture log;
    AudioClip* old = Make();
    ReadOldClip({2, 2, 2147483647, {0x12, 0x34}, true}, *old);
    old->OnAfterLoad(0);
    EXPECT_EQ(old->GetSound(), nullptr);
    // A rate out of range is replaced by 0 and not kept, so later arithmetic never sees it.
    EXPECT_EQ(old->GetFrequency(), 0);
    EXPECT_TRUE(
        log.Contains("The audio clip's stored frequency 2147483647 Hz lies outside 1000 to 384000 Hz; it "
                     "has no sound."))
        << log.Count();
}

TEST_F(AudioClipTest, AClipReadOnTheLoadingThreadMakesItsSoundThereAndNotAgainAfterwards)
{
    // A kit that notes the thread of every sound it makes.
    auto made = std::make_unique<ScriptedAudioKit>();
    // Taken before the move, which leaves the unique_ptr empty. The manager owns the kit from then
    // on, so this reference is good only until another kit is adopted at the end.
    ScriptedAudioKit& kit = *made;
    GetAudioManager().AdoptKitSystem(std::move(made));
    AudioClip* clip = Make();
    ReadOldClip({2, 2, 8000, {0x01, 0x02, 0x03, 0x04}, true}, *clip);
    ASSERT_EQ(clip->GetSound(), nullptr);
    AudioKitSound* madeThere = nullptr;
    std::thread::id loading;
    std::thread loader(
        [&]
        {
            loading = std::this_thread::get_id();
            clip->OnAfterLoadThreaded();
            madeThere = clip->GetSound();
        });
    // The join has to come first: it makes what the loader wrote to madeThere and loading visible
    // to this thread.
    loader.join();
    ASSERT_NE(madeThere, nullptr) << GetAudioManager().GetLastErrorString();
    // The flag says the threaded step has already run. The same sound pointer afterwards, and a
    // list of exactly one thread, show that no second sound was made.
    clip->OnAfterLoad(kAfterLoadOnLoadingThread);
    EXPECT_EQ(clip->GetSound(), madeThere);
    EXPECT_EQ(clip->GetSampleCount(), 2u);
    EXPECT_EQ(kit.soundThreads, std::vector<std::thread::id>{loading});
    GetAudioManager().AdoptKitSystem(std::make_unique<AudioKitSystem>());
}

// A stream has a single read position, so two channels cannot share one. Paused channels count as
// busy too: neither of the first two has been started.
TEST_F(AudioClipTest, AStreamedClipGetsOneStreamPerBusyChannelAndReusesAFinishedOne)
{
    AudioClip* clip = FromOgg(MakeOggVorbis(1, 22050, 4410), true);
    AudioKitChannel* first = clip->CreateChannel();
    AudioKitChannel* second = clip->CreateChannel();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // GetSound gives the stream of the channel created last. Once the stopped first channel is
    // handed out again, the clip points back at that channel's stream, which is why the sound
    // differs.
    AudioKitSound* secondSound = clip->GetSound();
    first->Stop();
    EXPECT_EQ(clip->CreateChannel(), first);
    EXPECT_NE(clip->GetSound(), secondSound);
    // Released and made again, as when the kit restarts.
    GetAudioManager().ReinitializeAudio();
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_EQ(clip->GetSampleCount(), 4410u);
}

TEST_F(AudioClipTest, AnUnpausedChannelPlaysToTheEndOfItsSoundAndIsThenReused)
{
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "decompressed");
        // Four blocks of the streaming thread, 0.7 seconds.
        AudioClip* clip = FromOgg(MakeOggVorbis(2, 44100, 30000), stream);
        AudioKitChannel* channel = clip->CreateChannel();
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->SetPaused(false), kAudioKitOK);
        bool playing = true;
        // Waits for at most 1000 * 10 ms = 10 s, so a channel that never ends fails the test and
        // does not hang it.
        for (int i = 0; i < 1000 && playing; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            channel->IsPlaying(&playing);
        }
        EXPECT_FALSE(playing);
        bool paused = false;
        EXPECT_EQ(channel->GetPaused(&paused), kAudioKitErrInvalidHandle);
        // The same pointer comes back although its handle was invalid a moment ago; creating a
        // channel makes it valid again.
        EXPECT_EQ(clip->CreateChannel(), channel);
    }
}

TEST_F(AudioClipTest, DataThatIsNoSoundMakesNoneAndNothingCrashes)
{
    LogCapture log;
    const std::vector<std::uint8_t> ogg = MakeOggVorbis(2, 44100, 44100);
    // A fixed pattern, the same in every run. The product is shifted and then cut to a byte: for i
    // = 1, 7919 >> 3 is 989, which leaves 221.
    std::vector<std::uint8_t> noise(3000);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::uint8_t(i * 7919u >> 3);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int type;
    };
    // The identification packet of an Ogg Vorbis file starts at byte 28, so the cut at 30 keeps
    // just two bytes of it. The cut at 200 comes before the headers are complete.
    const std::vector<Case> cases = {
        {"noise", noise, kAudioKitTypeOggVorbis},
        {"first page cut", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 30), kAudioKitTypeOggVorbis},
        {"headers cut", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 200), kAudioKitTypeOggVorbis},
        {"noise as a wave", noise, kAudioKitTypeWav},
        {"noise of a type the content must tell", noise, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = Make();
        EXPECT_FALSE(clip->SetAudioData(c.bytes.data(), unsigned(c.bytes.size()), false, false, false, false,
                                        c.type, kAudioKitFormatPCM16));
        EXPECT_EQ(GetAudioManager().GetLastErrorString(), "Unsupported file or audio format.");
        EXPECT_EQ(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->CreateChannel(), nullptr);
        EXPECT_EQ(clip->GetLength(), 0.0f);
        EXPECT_EQ(clip->GetSampleCount(), 0u);
    }
    // Audio cut short plays what arrived.
    const std::vector<std::uint8_t> longer = MakeOggVorbis(2, 44100, 5 * 44100);
    AudioClip* cut = Make();
    EXPECT_TRUE(cut->SetAudioData(longer.data(), unsigned(longer.size() * 3 / 4), false, false, false, false,
                                  kAudioKitTypeOggVorbis, kAudioKitFormatPCM16))
        << GetAudioManager().GetLastErrorString();
    // The count has to reflect the data that is there, not the 220500 frames of the whole sound.
    EXPECT_GT(cut->GetSampleCount(), 0u);
    EXPECT_LT(cut->GetSampleCount(), 5u * 44100);
    // The manager keeps the failure; reporting it is the caller's.
    EXPECT_EQ(log.Count(), 0u);
    // No data at all is no sound either, and ready.
    AudioClip* empty = Make();
    EXPECT_FALSE(empty->CreateSound());
    EXPECT_TRUE(empty->IsReadyToPlay());
}

TEST_F(AudioClipTest, ADownloadedStreamOpensOnceAVorbisStartHasArrived)
{
    FakeDownload download("http://localhost/tone.ogg");
    download.bytes = MakeOggVorbis(2, 44100, 22050);
    // One byte short of the 40 with which StreamFileOpen first succeeds in the callback test
    // below.
    download.Arrive(39);
    AudioClip* clip = Make();
    clip->SetStreamSources(&download, nullptr);
    EXPECT_EQ(download.references, 1);
    EXPECT_FALSE(clip->IsReadyToPlay());
    download.Arrive(download.bytes.size());
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetChannels(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_EQ(clip->GetSampleCount(), 22050u);
    EXPECT_FLOAT_EQ(clip->GetLength(), 0.5f);
    EXPECT_NE(clip->CreateChannel(), nullptr);
    // Destroyed here and not in TearDown, so that the counts of the download can be checked while
    // it still exists. Emptying the list is right because this is the only clip.
    DestroyObjectLocked(clip);
    m_Clips.clear();
    // No callback runs once the clip's sound is released.
    EXPECT_EQ(download.locks, 0);
    EXPECT_EQ(download.references, 0);
}

TEST_F(AudioClipTest, TheFileCallbacksReadTheDownloadInPlace)
{
    FakeDownload download("http://localhost/tone.ogg");
    download.bytes = MakeOggVorbis(1, 8000, 800);
    unsigned size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    download.Arrive(39);
    const auto open = [&]
    {
        // Set afresh before each open, since the callback takes the record by address. The cast to
        // WWW comes first because a void pointer loses the type, and a base class may lie at
        // another address than the whole object.
        record = static_cast<WWW*>(&download);
        return AudioClip::StreamFileOpen(download.GetUrl(), 0, &size, &handle, &record);
    };
    EXPECT_EQ(open(), kAudioKitErrNotReady);
    record = nullptr;
    EXPECT_EQ(AudioClip::StreamFileOpen("", 0, &size, &handle, &record), kAudioKitErrInvalidParam);
    // Each value breaks the start of the file on its own: byte 4 is the Ogg page version, which is
    // 0; byte 5 holds the flags, which are just 0x02 on a first page; byte 29 begins the
    // lower-case word "vorbis". The open refuses although all bytes have arrived.
    for (const auto& [offset, byte] :
         {std::pair{4, 1}, std::pair{5, 0x03}, std::pair{5, 0x06}, std::pair{29, int('V')}})
    {
        std::vector<std::uint8_t> original = download.bytes;
        download.bytes[std::size_t(offset)] = std::uint8_t(byte);
        download.Arrive(download.bytes.size());
        EXPECT_EQ(open(), kAudioKitErrNotReady) << offset;
        download.bytes = original;
    }
    // The size the kit is told: what has arrived over the progress.
    download.Arrive(40);
    // With 40 bytes there, a progress of 0.25 gives 160 and 2.0 gives 20. Dividing by 0 gives the
    // largest value and a negative result becomes 0. NaN also gives the largest value, although
    // FloatToUInt32Clamped turns NaN itself into 0.
    for (const auto& [progress, expected] :
         {std::pair{0.0f, 4294967295u}, std::pair{std::nanf(""), 4294967295u}, std::pair{0.25f, 160u},
          std::pair{2.0f, 20u}, std::pair{-1.0f, 0u}})
    {
        download.progress = progress;
        ASSERT_EQ(open(), kAudioKitOK) << progress;
        EXPECT_EQ(size, expected) << progress;
        EXPECT_EQ(handle, &download);
        AudioClip::StreamFileClose(handle, record);
    }

    // The next checks depend on these numbers: 100 bytes there and a told size of 100 / 0.5 = 200.
    // The reads take 64, then the remaining 36, then nothing.
    download.Arrive(100);
    download.progress = 0.5f;
    ASSERT_EQ(open(), kAudioKitOK);
    EXPECT_EQ(size, 200u);
    std::uint8_t buffer[64];
    unsigned read = 0;
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitOK);
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(std::memcmp(buffer, download.bytes.data(), 64), 0);
    // Short of the end of a download still arriving: what is there, then not ready.
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitOK);
    EXPECT_EQ(read, 36u);
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitErrNotReady);
    EXPECT_EQ(read, 0u);
    // At the end of a finished one: end of file.
    download.bytes.resize(100);
    // The file now ends at byte 100, where the read position already stands.
    download.done = true;
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitErrFileEOF);
    EXPECT_EQ(read, 0u);
    AudioClip::StreamFileSeek(handle, 90, record);
    // A short read of a finished download delivers its 10 bytes and reports the end in the same
    // call, whereas the short read of the arriving one above returned OK.
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitErrFileEOF);
    EXPECT_EQ(read, 10u);
    // Seeking is limited by the size told at opening, 200, and not by the 100 bytes there. The
    // read that follows therefore finds nothing at its position.
    EXPECT_EQ(AudioClip::StreamFileSeek(handle, 200, record), kAudioKitOK);
    EXPECT_EQ(AudioClip::StreamFileSeek(handle, 201, record), kAudioKitErrFileCouldNotSeek);
    EXPECT_EQ(AudioClip::StreamFileRead(handle, buffer, 64, &read, record), kAudioKitErrNotReady);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(AudioClip::StreamFileRead(nullptr, buffer, 64, &read, record), kAudioKitErrInvalidParam);
    EXPECT_EQ(AudioClip::StreamFileSeek(nullptr, 0, record), kAudioKitErrInvalidParam);
    EXPECT_EQ(AudioClip::StreamFileClose(nullptr, record), kAudioKitErrInvalidParam);
    EXPECT_EQ(AudioClip::StreamFileClose(handle, record), kAudioKitOK);
    EXPECT_EQ(download.locks, 0);
}

TEST_F(AudioClipTest, TheMovieQueueHoldsThreeBlocksAndReadsOnlyWhatIsThere)
{
    AudioClip* clip = Make();
    // Filled with 7 so that bytes copied from the queue stand out from the zeros in the output
    // buffer.
    std::vector<std::uint8_t> block(16384, 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(clip->AppendStreamData(block.data(), int(block.size()))) << i;
    EXPECT_FALSE(clip->AppendStreamData(block.data(), int(block.size())));
    std::vector<std::uint8_t> out(3 * 16384 + 1, 0);
    // One byte more than the 49152 queued. A read gives the whole request or nothing, so the
    // output stays untouched and the queue keeps its data.
    EXPECT_FALSE(clip->ReadStreamData(out.data(), unsigned(out.size())));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(clip->ReadStreamData(out.data(), 16384));
    EXPECT_EQ(out[16383], 7);
    // Reading one block has made room for exactly the block refused before.
    EXPECT_TRUE(clip->AppendStreamData(block.data(), int(block.size())));
    clip->ClearStreamBuffer();
    EXPECT_FALSE(clip->ReadStreamData(out.data(), 1));
}

TEST_F(AudioClipTest, AMovieFedClipCountsSamplesFromTheMoviesDuration)
{
    struct Case
    {
        const char* comment;
        float length;
        unsigned samples;
    };
    // A movie's count covers every channel, 2 s * 22050 * 2 = 88200, while the clips above count
    // frames. A negative duration gives 0, and 1e9 s would be about 4.4e13, so it stops at the
    // largest 32-bit value.
    const Case cases[] = {
        {nullptr, -1.0f, 0},
        {"DURATION=-2.5", -2.5f, 0},
        {"DURATION=2", 2.0f, 2 * 22050 * 2},
        {"DURATION=1e9", 1e9f, 4294967295u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.comment != nullptr ? c.comment : "no duration");
        const std::vector<std::uint8_t> movie = MakeOggVorbis(2, 22050, 2205, c.comment);
        MoviePlayback playback;
        ASSERT_TRUE(playback.LoadMovieData(movie.data(), int(movie.size())));
        AudioClip* clip = Make();
        // The link is made from both sides: the movie needs the clip to feed and the clip needs
        // the movie to ask for format and duration.
        playback.SetClip(clip);
        clip->SetMoviePlayback(&playback);
        EXPECT_EQ(clip->GetChannels(), 2);
        EXPECT_EQ(clip->GetFrequency(), 22050);
        EXPECT_EQ(clip->GetLength(), c.length);
        EXPECT_EQ(clip->GetSampleCount(), c.samples);
        EXPECT_TRUE(clip->IsReadyToPlay());
        EXPECT_NE(clip->CreateChannel(), nullptr);
        // The clip goes while the movie still lives, and it has to clear the movie's pointer to
        // it, as the last check shows.
        DestroyObjectLocked(clip);
        m_Clips.pop_back();
        EXPECT_EQ(playback.GetClip(), nullptr);
    }
    EXPECT_EQ(FloatToUInt32Clamped(std::nanf("")), 0u);
    EXPECT_EQ(FloatToUInt32Clamped(-1.0f), 0u);
    EXPECT_EQ(FloatToUInt32Clamped(4294967296.0f), 4294967295u);
    // Without a duration the stream is as long as the type allows. One second of 16-bit stereo at
    // 44100 Hz is 176400 bytes, and the length expected on the next line is twice that, 352800.
    EXPECT_EQ(MovieStreamLength(-1.0f, 44100, 2, 16), 4294967295u);
    EXPECT_EQ(MovieStreamLength(1.0f, 44100, 2, 16), 2u * 44100 * 2 * 2);
}
} // namespace
