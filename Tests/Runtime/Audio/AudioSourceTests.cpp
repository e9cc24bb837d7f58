/*
 * Runs audio sources through the manager and the kit and judges them mainly by the samples that
 * come out of the mix. A source's Play is only scheduled: the manager's Update starts it, and
 * rendering then moves it on, while a one-shot sounds without that pass. Panning two sources hard
 * left and hard right lets one render show both apart. Where a gain change or a stop would still
 * be ramping, a test calls Settle before it reads a level. A test that makes its own clip stops
 * the sources that may still play it, then destroys it.
 */
#include "Runtime/Audio/Kit/AudioKitSpectrum.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using namespace audiotest;

TEST_F(AudioSourceTest, SourcesScheduledInOneFrameWithOneDelayStartOnTheSameOutputFrame)
{
    AudioSource& left = MakeSource(-1.0f);
    AudioSource& right = MakeSource(1.0f);
    Render(1000);
    left.Play(300);
    right.Play(300);
    // Nothing sounds before the frame pass, however long the mixer runs.
    Output waiting = Render(700);
    EXPECT_EQ(FirstSound(waiting.left), waiting.left.size());
    EXPECT_TRUE(left.IsPlaying());
    m_Manager->Update();
    Output out = Render(2000);
    // The delay counts from the pass, not from Play: the 700 frames rendered in between take
    // nothing off the 300.
    EXPECT_EQ(FirstSound(out.left), 300u);
    EXPECT_EQ(FirstSound(out.right), 300u);
    EXPECT_NEAR(out.left[400], 0.5f, 1e-3f);
    EXPECT_NEAR(out.right[400], 0.5f, 1e-3f);

    // Without a delay the channel starts with the next mix after the pass.
    AudioSource& now = MakeSource(-1.0f);
    left.Stop();
    now.Play(0);
    m_Manager->Update();
    EXPECT_EQ(FirstSound(Render(100).left), 0u);
}

TEST_F(AudioSourceTest, TheMasterVolumeScalesTheMixButNotSourcesThatIgnoreIt)
{
    AudioSource& heard = MakeSource(-1.0f);
    AudioSource& ignoring = MakeSource(1.0f);
    ignoring.SetIgnoreListenerVolume(true);
    heard.Play(0);
    ignoring.Play(0);
    m_Manager->Update();
    m_Manager->SetVolume(0.25f);
    // The volume changed after the sources had started, so the ramp has to pass before the left
    // side reads 0.5 x 0.25 = 0.125.
    Settle();
    Output out = Render(100);
    EXPECT_NEAR(out.left[50], 0.5f * 0.25f, 1e-3f);
    EXPECT_NEAR(out.right[50], 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(m_Manager->GetVolume(), 0.25f);
}

TEST_F(AudioSourceTest, EffectsOnTheWetGroupActOnlyOnSourcesThatDoNotBypassThem)
{
    AudioKitDSP* mute = nullptr;
    // A gain of zero silences whatever runs through the group, so a side that still sounds proves
    // that its source goes around it.
    ASSERT_EQ(m_Manager->GetKitSystem()->AddDSP(std::make_unique<AudioKitGainDSP>(0.0f), &mute), kAudioKitOK);
    ASSERT_EQ(m_Manager->GetWetGroup()->AddDSP(mute), kAudioKitOK);
    AudioSource& wet = MakeSource(-1.0f);
    AudioSource& dry = MakeSource(1.0f);
    dry.SetBypassEffects(true);
    wet.Play(0);
    dry.Play(0);
    m_Manager->Update();
    Settle();
    Output out = Render(100);
    EXPECT_NEAR(out.left[50], 0.0f, 1e-6f);
    EXPECT_NEAR(out.right[50], 0.5f, 1e-3f);
    // A bypassed unit passes the signal unchanged.
    mute->SetBypass(true);
    EXPECT_NEAR(Render(100).left[50], 0.5f, 1e-3f);
    mute->Release();
}

TEST_F(AudioSourceTest, AOneShotPlaysAtItsScaleOfTheSourceVolumeAndFollowsIt)
{
    AudioSource& source = MakeSource();
    source.SetVolume(0.8f);
    source.PlayOneShot(*m_Clip, 0.5f);
    // IsPlaying answers for the main channel alone, which a one-shot does not use.
    EXPECT_FALSE(source.IsPlaying());
    Settle();
    // The gains multiply: volume 0.8 x scale 0.5 = 0.4, so the clip's 0.5 arrives as 0.2. At
    // volume 0.6 below, the same one-shot drops to 0.15.
    EXPECT_NEAR(Render(100).left[50], 0.5f * 0.4f, 1e-3f);
    source.SetVolume(0.6f);
    Settle();
    EXPECT_NEAR(Render(100).left[50], 0.5f * 0.3f, 1e-3f);
    source.Stop();
    // The count falls to zero at once, but the mix still carries the fade of the stop, hence the
    // Settle before listening for silence.
    EXPECT_EQ(source.GetOneShotCount(), 0);
    Settle();
    EXPECT_EQ(FirstSound(Render(100).left), 100u);
}

// Heard in the mix, where the mute arrives: one-shots already playing fall
// silent with their source, and one played while it is muted starts silent.
TEST_F(AudioSourceTest, AOneShotIsSilentWhileItsSourceIsMuted)
{
    AudioSource& source = MakeSource();
    source.PlayOneShot(*m_Clip, 1.0f);
    source.SetMute(true);
    Settle();
    EXPECT_EQ(FirstSound(Render(100).left), 100u);
    source.SetMute(false);
    Settle();
    EXPECT_NEAR(Render(100).left[50], 0.5f, 1e-3f);
    // Ends the first one-shot, so that the second half hears nothing but the one started under the
    // mute.
    source.Stop();
    source.SetMute(true);
    source.PlayOneShot(*m_Clip, 1.0f);
    Settle();
    EXPECT_EQ(FirstSound(Render(100).left), 100u);
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndPlayOnAPlayingSourceStartsOverAtItsStartPosition)
{
    AudioSource& source = MakeSource();
    source.SetTimeSamples(100);
    source.Play(0);
    m_Manager->Update();
    Render(1000);
    // The start position of 100 plus 1000 rendered frames.
    EXPECT_EQ(source.GetTimeSamples(), 1100u);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    Render(1000);
    EXPECT_EQ(source.GetTimeSamples(), 1100u);
    // Resuming ignores the delay.
    source.Play(5000);
    EXPECT_TRUE(source.IsPlaying());
    Render(500);
    // The paused position 1100 plus 500 frames. Had the delay of 5000 applied, the position would
    // not have moved yet.
    EXPECT_EQ(source.GetTimeSamples(), 1600u);
    source.Play(0);
    m_Manager->Update();
    // The second Play returns to the 100 set before the first one, not to zero and not to the 1600
    // reached.
    EXPECT_EQ(source.GetTimeSamples(), 100u);
}

TEST_F(AudioSourceTest, TheGamesPauseHoldsPlayingSourcesAndResumesOnlyThose)
{
    AudioSource& playing = MakeSource();
    AudioSource& stopped = MakeSource();
    playing.Play(0);
    stopped.Play(0);
    m_Manager->Update();
    // Paused on its own before the game's pause, so lifting that pause must leave this source as
    // it is.
    stopped.Pause();
    m_Manager->SetPause(true);
    EXPECT_FALSE(playing.IsPlaying());
    EXPECT_EQ(FirstSound(Render(100).left), 100u);
    m_Manager->SetPause(false);
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_FALSE(stopped.IsPlaying());
    Settle();
    // One source alone gives 0.5 here; if both had resumed, their equal signals would add up to
    // twice that.
    EXPECT_NEAR(Render(100).left[50], 0.5f, 1e-3f);
}

TEST_F(AudioSourceTest, SettersWithoutAChannelClampAndWithOneReadBack)
{
    AudioSource& source = MakeSource();
    source.SetPriority(300);
    source.SetPan(-2.0f);
    source.SetDopplerLevel(9.0f);
    source.SetMinDistance(-3.0f);
    source.SetMaxDistance(-1.0f);
    source.SetVolume(2.0f);
    // Values out of range are pulled to the nearest limit: priority to 0 to 255, pan to -1 to 1,
    // the Doppler level to at most 5, volume to at most 1 and negative distances to 0.
    EXPECT_EQ(source.GetPriority(), 255);
    EXPECT_FLOAT_EQ(source.GetPan(), -1.0f);
    EXPECT_FLOAT_EQ(source.GetDopplerLevel(), 5.0f);
    EXPECT_FLOAT_EQ(source.GetMinDistance(), 0.0f);
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), 0.0f);
    EXPECT_FLOAT_EQ(source.GetVolume(), 1.0f);
    // Play hands the source a channel at once, before a frame pass, so the setters below act with
    // one present.
    source.Play(0);
    source.SetPriority(-4);
    source.SetPan(3.0f);
    EXPECT_EQ(source.GetPriority(), 0);
    EXPECT_FLOAT_EQ(source.GetPan(), 1.0f);
    source.SetPitch(10.0f);
    // Pitch is not cut down to a small range as the Doppler level is.
    EXPECT_FLOAT_EQ(source.GetPitch(), 10.0f);
}

TEST_F(AudioSourceTest, TheRolloffFollowsTheSourcesModeAndDistances)
{
    AudioSource& source = MakeSource();
    source.Play(0);
    AudioKitChannel* channel = source.GetMainChannel();
    ASSERT_NE(channel, nullptr);
    // The default mode gives the inverse of the distance, 1/3 at 3, and a large finite gain at 0
    // where the division has no result.
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 0.0f), 1000000.0f);
    EXPECT_NEAR(AudioSource::RolloffCallback(channel, 3.0f), 1.0f / 3.0f, 1e-6f);
    source.SetRolloffMode(1);
    source.SetMinDistance(1.0f);
    source.SetMaxDistance(11.0f);
    // Mode 1 falls in a straight line, (11 - distance) / (11 - 1): 6 gives 0.5. It is not held at
    // zero past the maximum distance, so 16 gives -0.5.
    for (const auto& [distance, gain] :
         std::vector<std::pair<float, float>>{{1, 1}, {6, 0.5f}, {11, 0}, {16, -0.5f}})
        EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, distance), gain) << distance;
    // A mode the callback does not know leaves the gain at 1, even at distance 100.
    source.SetRolloffMode(7);
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 100.0f), 1.0f);
}
TEST_F(AudioSourceTest, ASpeakerModeChangeRestartsTheKitStoppingSourcesButKeepingVolumeAndClips)
{
    AudioSource& source = MakeSource();
    source.Play(0);
    m_Manager->Update();
    m_Manager->SetVolume(0.5f);
    m_Manager->SetSpeakerMode(2);
    EXPECT_FALSE(source.IsPlaying());
    // The restart takes the channels away, so a channel pointer fetched before a change of speaker
    // mode must not be used after it. The clip has a sound again without being loaded anew by the
    // test.
    EXPECT_EQ(source.GetMainChannel(), nullptr);
    ASSERT_NE(m_Clip->GetSound(), nullptr);
    EXPECT_EQ(FirstSound(Render(100).left), 100u);
    // The volume in force stays in force after the restart.
    source.Play(0);
    m_Manager->Update();
    Settle();
    EXPECT_NEAR(Render(100).left[50], 0.5f * 0.5f, 1e-3f);
}

TEST_F(AudioSourceTest, EndedOneShotsGoEvenUnderAVelocityModeThatUpdatesNothing)
{
    const std::vector<std::uint8_t> shortWave = MakeWave(64, [](unsigned) { return 0.5f; });
    AudioClip* blip = MakeClip(shortWave);
    AudioSource& source = MakeSource();
    source.SetVelocityUpdateMode(3);
    for (int i = 0; i < 3; ++i)
        source.PlayOneShot(*blip, 1.0f);
    EXPECT_EQ(source.GetOneShotCount(), 3);
    // The clip is 64 frames long, so 200 frames carry all three one-shots past their end. The
    // Update that follows is what clears them from the count.
    Render(200);
    m_Manager->Update();
    EXPECT_EQ(source.GetOneShotCount(), 0);
    source.Stop();
    DestroyObjectLocked(blip);
}

TEST_F(AudioSourceTest, TheOutputsWaveDataAndSpectrumShowWhatWasMixed)
{
    // At 1500 Hz one period is 32 frames, so a window of 2048 holds exactly 64 of them and the
    // peak stays centred on one bin.
    AudioClip* sine = MakeClip(
        MakeWave(kRate, [](unsigned i) { return 0.5f * std::sin(2.0 * M_PI * 1500.0 * i / kRate); }));
    AudioSource& source = MakeSource(-1.0f);
    source.SetClip(sine);
    source.Play(0);
    m_Manager->Update();
    const Output out = Render(20000);
    std::vector<float> wave(1024);
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    ASSERT_EQ(system.GetOutputWaveData(wave.data(), 1024, 0), kAudioKitOK);
    // The wave data is the newest 1024 frames of the left side, oldest first, and equals the
    // rendered samples bit for bit.
    EXPECT_EQ(wave, std::vector<float>(out.left.end() - 1024, out.left.end()));
    std::vector<float> spectrum(1024);
    ASSERT_EQ(system.GetOutputSpectrum(spectrum.data(), 1024, 0, kAudioKitWindowHanning), kAudioKitOK);
    // 1500 Hz falls on bin 1500 x 2048 / 48000 = 64.
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(peak, 64);
    // The amplitude 0.5 is halved by the Hann window's mean and halved again because a real sine
    // shares its level between positive and negative frequencies, giving 0.125.
    EXPECT_NEAR(spectrum[64], 0.5f * 0.5f * 0.5f, 0.01f);
    // Channel 1 is the right side, which stays empty because the source is panned fully left.
    ASSERT_EQ(system.GetOutputSpectrum(spectrum.data(), 1024, 1, kAudioKitWindowRectangular), kAudioKitOK);
    EXPECT_LT(*std::max_element(spectrum.begin(), spectrum.end()), 1e-4f);
    // 100 is no power of two, and 16384 is refused although it is one.
    for (const int count : {0, 100, 16384})
        EXPECT_EQ(system.GetOutputSpectrum(spectrum.data(), count, 0, 0), kAudioKitErrInvalidParam) << count;
    source.Stop();
    DestroyObjectLocked(sine);
}
TEST_F(AudioSourceTest, TwoSourcesOfOneStreamedClipPlayTwoStreamsAndALaterPlayReusesTheFirstOnceDone)
{
    constexpr unsigned kFrames = 4800;
    // Sample i holds i / 4800, so a rendered level tells which frame of the clip was read: 0.25 is
    // frame 1200.
    const std::vector<std::uint8_t> wave = MakeWave(kFrames, [](unsigned i) { return float(i) / kFrames; });
    AudioClip* ramp = NewObject<AudioClip>();
    ASSERT_TRUE(ramp->SetAudioData(wave.data(), unsigned(wave.size()), false, false, true, false,
                                   kAudioKitTypeWav, kAudioKitFormatPCM16));
    AudioSource& first = MakeSource(-1.0f);
    AudioSource& second = MakeSource(1.0f);
    AudioSource& later = MakeSource(1.0f);
    for (AudioSource* source : {&first, &second, &later})
        source->SetClip(ramp);
    first.Play(0);
    m_Manager->Update();
    AudioKitSound* firstStream = ramp->GetSound();
    AudioKitChannel* firstChannel = first.GetMainChannel();
    Render(1200);
    second.Play(0);
    m_Manager->Update();
    // GetSound follows the latest play. The first source keeps its own stream, which the levels
    // below confirm.
    EXPECT_NE(ramp->GetSound(), firstStream);
    EXPECT_NE(second.GetMainChannel(), firstChannel);
    // Each stream reads on from its own start: the second lags by 1200 frames.
    Output both = Render(2000);
    for (unsigned i : {0u, 1000u, 1999u})
    {
        EXPECT_NEAR(both.left[i], float(1200 + i) / kFrames, 1e-3f) << i;
        EXPECT_NEAR(both.right[i], float(i) / kFrames, 1e-3f) << i;
    }
    EXPECT_TRUE(first.IsPlaying());
    // The first stream has 1600 frames left and the second 2800, so 4800 more bring both to their
    // end.
    Render(kFrames);
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_FALSE(second.IsPlaying());
    later.Play(0);
    m_Manager->Update();
    // The finished stream and its channel are taken up again instead of a third being made. Sample
    // 150 below reads 150 / 4800, so the stream has gone back to its beginning.
    EXPECT_EQ(ramp->GetSound(), firstStream);
    EXPECT_EQ(later.GetMainChannel(), firstChannel);
    // Past the start's fade.
    EXPECT_NEAR(Render(200).right[150], 150.0f / kFrames, 1e-3f);
    later.Stop();
    DestroyObjectLocked(ramp);
}
// A stored clip whose data would decode to too much streams: two sources
// play it at once, each on a stream of its own.
TEST_F(AudioSourceTest, TwoSourcesPlayAStoredClipThatStreamsForItsLengthAtOnce)
{
    const std::vector<std::uint8_t> hour = MakeLongOggVorbis(1, kRate, 3600L * kRate);
    AudioClip* clip = NewObject<AudioClip>();
    ASSERT_TRUE(clip->SetAudioData(hour.data(), unsigned(hour.size()), false, false, false, false,
                                   kAudioKitTypeOggVorbis, kAudioKitFormatNone));
    // No flag passed above differs from those of an ordinary stored clip; the clip chose to stream
    // by itself.
    ASSERT_TRUE(clip->GetSound()->IsStream());
    AudioSource& left = MakeSource(-1.0f);
    AudioSource& right = MakeSource(1.0f);
    // Each source gets its own pass and block, so the second one starts while the first stream is
    // already being read.
    for (AudioSource* source : {&left, &right})
    {
        source->SetClip(clip);
        source->Play(0);
        m_Manager->Update();
        Render(AudioKitSystem::kBlockFrames);
    }
    EXPECT_TRUE(left.IsPlaying());
    EXPECT_TRUE(right.IsPlaying());
    // The tone lies at 1/128 of the rate.
    const Output both = Render(kRate / 10);
    // The tone is 375 Hz at amplitude 0.4. Finding that level on both sides shows that neither
    // stream takes samples away from the other.
    EXPECT_NEAR(ToneAmplitude(both.left.data(), both.left.size(), kRate / 128.0f, kRate), 0.4f, 0.02f);
    EXPECT_NEAR(ToneAmplitude(both.right.data(), both.right.size(), kRate / 128.0f, kRate), 0.4f, 0.02f);
    left.Stop();
    right.Stop();
    DestroyObjectLocked(clip);
}
TEST_F(AudioSourceTest, ASourcesOutputDataIsWhatItsMainChannelPlayedAndNoneWithoutOne)
{
    AudioSource& source = MakeSource(1.0f);
    EXPECT_FALSE(source.GetOutputData(1024, 0).has_value());
    // A one-shot is no main channel.
    source.PlayOneShot(*m_Clip, 1.0f);
    EXPECT_FALSE(source.GetOutputData(1024, 0).has_value());
    source.SetVolume(0.5f);
    source.Play(0);
    m_Manager->Update();
    // The first ask starts the channel's record: zeros until it holds enough.
    const std::vector<float> early = source.GetOutputData(1024, 0).value();
    EXPECT_EQ(early, std::vector<float>(1024, 0.0f));
    // Twice the 1024 samples asked for, so the record is full of the clip and no leading zeros
    // remain.
    Render(2048);
    // The clip's constant 0.5 at the source's volume, before its pan to the right.
    const std::vector<float> samples = source.GetOutputData(1024, 0).value();
    ASSERT_EQ(samples.size(), 1024u);
    EXPECT_NEAR(samples[0], 0.25f, 1e-4f);
    EXPECT_NEAR(samples[1023], 0.25f, 1e-4f);
    const std::vector<float> spectrum = source.GetSpectrumData(1024, 0, 0).value();
    // A constant signal has its energy at frequency zero, so the peak is bin 0.
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 0);
    // A mono clip has no second side, and a spectrum has a power-of-two size.
    EXPECT_EQ(source.GetOutputData(1024, 1).value(), std::vector<float>(1024, 0.0f));
    // Once a main channel exists, a request that cannot be met gives zeros of the size asked for.
    // An empty result is kept for a source without such a channel.
    EXPECT_EQ(source.GetSpectrumData(1000, 0, 0).value(), std::vector<float>(1000, 0.0f));
    source.Stop();
}

} // namespace
