/*
 * Renders sines and clicks through effect units and filter components, then judges the samples by
 * level, position or exact equality. A test builds a clip, a source plays it, the manager updates
 * once and the fixture's Render pulls the mix. Units placed on the wet group act on every source
 * mixed there, so reference levels are taken before a unit is added, and loops release their unit
 * before the next pass. A source is stopped before the next one is measured, because both would
 * sound in the same output.
 */
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using namespace audiotest;

class AudioFilterTest : public AudioSourceTest
{
protected:
    // A unit of the kind on the manager's wet group, where every source's effects mix.
    AudioKitDSP* AddUnit(int type)
    {
        // The unit stays on the group after the call. A test that adds several in a loop has to
        // release each one, or the next pass hears them in series.
        AudioKitDSP* dsp = nullptr;
        EXPECT_EQ(m_Manager->GetKitSystem()->CreateDSPByType(type, &dsp), kAudioKitOK);
        EXPECT_EQ(m_Manager->GetWetGroup()->AddDSP(dsp), kAudioKitOK);
        return dsp;
    }

    AudioClip* Sine(float frequency)
    {
        // The amplitude of 0.5 gives a root mean square of 0.5 / sqrt(2), about 0.354. That is why
        // the tests take a level above 0.3 as proof that the sine came through.
        return MakeClip(
            MakeWave(kRate, [frequency](unsigned i)
                     { return 0.5f * float(std::sin(2.0 * std::numbers::pi * frequency * i / kRate)); }));
    }

    // Past the fade every start begins with.
    AudioClip* Click()
    {
        // One full-scale sample among zeros: whatever else appears in the output was added by a
        // unit.
        return MakeClip(MakeWave(kRate, [](unsigned i) { return i == 200 ? 1.0f : 0.0f; }));
    }

    // The left output of `frames` from the start of the clip.
    std::vector<float> PlayFromStart(AudioSource& source, AudioClip* clip, unsigned frames)
    {
        // Keeps the first block, unlike PlayAndRender, so an index into the result counts from the
        // start of playback. The update has to come between Play and the render.
        source.SetClip(clip);
        source.Play(0);
        m_Manager->Update();
        return Render(frames).left;
    }

    // The level of the left output over `frames` after the first block, which holds the onset.
    std::vector<float> PlayAndRender(AudioSource& source, AudioClip* clip, unsigned frames)
    {
        // Hands back the samples themselves; callers pass them to Level or compare them directly.
        // One block is rendered and dropped first, so the onset does not weigh on a level.
        source.SetClip(clip);
        source.Play(0);
        m_Manager->Update();
        Render(AudioKitSystem::kBlockFrames);
        return Render(frames).left;
    }

    static float Level(const std::vector<float>& samples)
    {
        // Root mean square, summed in double so that thousands of small squares keep their
        // precision. The samples must not be empty: 0 / 0 would give NaN, which fails every
        // comparison made with it.
        double sum = 0.0;
        for (float sample : samples)
            sum += double(sample) * sample;
        return float(std::sqrt(sum / double(samples.size())));
    }
};

TEST_F(AudioFilterTest, ALowPassAtOneKilohertzTakesAtLeastTwelveDecibelsOffFiveKilohertz)
{
    AudioClip* sine = Sine(5000.0f);
    AudioSource& plain = MakeSource();
    // Measured before the low pass exists, since the unit would act on this source too.
    const float open = Level(PlayAndRender(plain, sine, 4096));
    plain.Stop();
    AudioKitDSP* lowPass = AddUnit(kAudioKitDSPLowPass);
    ASSERT_EQ(lowPass->SetParameter(0, 1000.0f), kAudioKitOK);
    AudioSource& filtered = MakeSource();
    const float closed = Level(PlayAndRender(filtered, sine, 4096));
    EXPECT_GT(open, 0.3f);
    // A fall of 12 dB is a ratio of about 0.251, so from an open level near 0.354 the closed one
    // has to drop below about 0.089.
    EXPECT_LT(20.0f * std::log10(closed / open), -12.0f);
    filtered.Stop();
    DestroyObjectLocked(sine);
}

TEST_F(AudioFilterTest, AnEchoRepeatsAfterItsDelayAtTheDecayRatio)
{
    AudioClip* click = Click();
    AudioKitDSP* echo = AddUnit(kAudioKitDSPEcho);
    // Parameter 0 is the delay in milliseconds and parameter 1 the share of the level each repeat
    // keeps.
    ASSERT_EQ(echo->SetParameter(0, 300.0f), kAudioKitOK);
    ASSERT_EQ(echo->SetParameter(1, 0.5f), kAudioKitOK);
    AudioSource& source = MakeSource();
    const std::vector<float> out = PlayFromStart(source, click, kRate);
    // The dry click itself. Requiring it within the first block leaves room for both repeats: the
    // second comes 0.6 s later, inside the kRate frames rendered.
    const std::size_t onset = FirstSound(out);
    ASSERT_LT(onset, std::size_t(AudioKitSystem::kBlockFrames));
    const auto peakNear = [&](std::size_t at)
    {
        // Searches the three samples around the expected place by magnitude but returns the signed
        // value. With silence there the result stays at - 1, so the exact position checks below
        // fail instead of passing on zeros.
        std::size_t best = at - 1;
        for (std::size_t i = at - 1; i <= at + 1; ++i)
            if (std::fabs(out[i]) > std::fabs(out[best]))
                best = i;
        return std::pair(best, out[best]);
    };
    // Milliseconds to frames in whole numbers: at a rate of 48000 this is 14400.
    const std::size_t delay = 300 * kRate / 1000;
    const auto [first, firstLevel] = peakNear(onset + delay);
    const auto [second, secondLevel] = peakNear(onset + 2 * delay);
    EXPECT_EQ(first, onset + delay);
    EXPECT_EQ(second, onset + 2 * delay);
    // Compares the two repeats with each other and not with the dry click, so the gain of the
    // echoed signal cancels out.
    EXPECT_NEAR(secondLevel / firstLevel, 0.5f, 1e-3f);
    // Nothing between the repeats.
    EXPECT_LT(std::fabs(out[onset + delay / 2]), 1e-4f);
    source.Stop();
    DestroyObjectLocked(click);
}

TEST_F(AudioFilterTest, UnitsShapeTheSignalByTheirParametersAndABypassedOnePassesIt)
{
    AudioClip* sine = Sine(440.0f);
    AudioSource& plain = MakeSource();
    // Serves as an exact reference: a bypassed unit must give back these very samples, not merely
    // a similar level.
    const std::vector<float> reference = PlayAndRender(plain, sine, 2048);
    plain.Stop();
    for (int type : {kAudioKitDSPLowPass, kAudioKitDSPHighPass, kAudioKitDSPEcho, kAudioKitDSPDistortion,
                     kAudioKitDSPChorus, kAudioKitDSPReverb})
    {
        SCOPED_TRACE(type);
        AudioKitDSP* dsp = AddUnit(type);
        // Values far out of range are held at the range's ends, never NaN;
        // at its lowest distortion passes the signal as it is.
        const float extreme = type == kAudioKitDSPDistortion ? 1e30f : -1e30f;
        // The results are not checked here; what counts is that the output stays finite and
        // differs from the reference.
        for (int index = 0; index < 8; ++index)
            dsp->SetParameter(index, extreme);
        // NaN has no nearer end of the range to be held at, so it is refused with an error.
        EXPECT_EQ(dsp->SetParameter(0, std::nanf("")), kAudioKitErrInvalidParam);
        AudioSource& shaped = MakeSource();
        const std::vector<float> out = PlayAndRender(shaped, sine, 2048);
        shaped.Stop();
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float sample) { return std::isfinite(sample); }));
        EXPECT_NE(out, reference);
        // The same unit stays on the group, so the match that follows comes from the bypass and
        // not from its absence.
        ASSERT_EQ(dsp->SetBypass(true), kAudioKitOK);
        AudioSource& bypassed = MakeSource();
        EXPECT_EQ(PlayAndRender(bypassed, sine, 2048), reference);
        bypassed.Stop();
        dsp->Release();
    }
    DestroyObjectLocked(sine);
}

TEST_F(AudioFilterTest, TheDistortionLevelSharpensTheClipper)
{
    AudioKitDSP* distortion = AddUnit(kAudioKitDSPDistortion);
    AudioSource& source = MakeSource();
    // At level 0.5 the knee is 2: 0.5 becomes 3 x 0.5 / 2.
    EXPECT_NEAR(PlayAndRender(source, m_Clip, 64)[10], 0.75f, 1e-5f);
    source.Stop();
    ASSERT_EQ(distortion->SetParameter(0, 0.0f), kAudioKitOK);
    // With level 0 the knee is 0 and the curve is a straight line: 0.5 stays 0.5.
    EXPECT_NEAR(PlayAndRender(source, m_Clip, 64)[10], 0.5f, 1e-5f);
    source.Stop();
}

TEST_F(AudioFilterTest, AFilterBesideASourceActsOnlyWhileEnabledAndAfterItsSettingsArePushed)
{
    AudioClip* sine = Sine(5000.0f);
    AudioSource& source = MakeSource(0.0f, {"Transform", "AudioSource", "AudioLowPassFilter"});
    auto& filter = *source.GetGameObject()->QueryComponent<AudioLowPassFilter>();
    filter.SetEnabled(false);
    // Set while the filter is disabled: the value has to be in force once the filter is switched
    // on.
    filter.SetCutoffFrequency(10.0f);
    const float open = Level(PlayAndRender(source, sine, 4096));
    // A disabled filter still has its unit; it is bypassed, not removed.
    ASSERT_NE(filter.GetDSP(), nullptr);
    bool bypassed = false;
    filter.GetDSP()->GetBypass(&bypassed);
    EXPECT_TRUE(bypassed);
    filter.SetEnabled(true);
    // The source is still playing and no update runs in between, so enabling has to reach the unit
    // by itself.
    const float closed = Level(Render(4096).left);
    EXPECT_GT(open, 0.3f);
    // A hundredth of the level is a fall of 40 dB, far more than a change in playback alone would
    // give.
    EXPECT_LT(closed, 0.01f * open);
    float cutoff = 0.0f;
    filter.GetDSP()->GetParameter(0, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 10.0f);
    source.Stop();
    DestroyObjectLocked(sine);
}

// The listener's filters sit on the manager's wet group: sources that bypass
// effects mix past them, and a restart of the kit puts them back.
TEST_F(AudioFilterTest, AListenersFilterActsOnWetSourcesAndReturnsAfterARestart)
{
    GameObject* ears =
        CreateGameObjectWithComponents("Ears", {"Transform", "AudioListener", "AudioLowPassFilter"});
    m_GameObjects.push_back(ears);
    ears->QueryComponent<AudioLowPassFilter>()->SetCutoffFrequency(10.0f);
    AudioClip* sine = Sine(5000.0f);
    // The second pass repeats the check after the restart with the same clip, so the clip has to
    // remain playable across it as well.
    for (const bool restart : {false, true})
    {
        SCOPED_TRACE(restart);
        if (restart)
            m_Manager->SetSpeakerMode(2);
        AudioSource& wet = MakeSource();
        const float filtered = Level(PlayAndRender(wet, sine, 4096));
        wet.Stop();
        AudioSource& dry = MakeSource();
        // Bypassing effects takes this source past the wet group, so it serves as the unfiltered
        // level for its own pass.
        dry.SetBypassEffects(true);
        const float passed = Level(PlayAndRender(dry, sine, 4096));
        dry.Stop();
        EXPECT_GT(passed, 0.3f);
        EXPECT_LT(filtered, 0.01f * passed);
    }
    DestroyObjectLocked(sine);
}

TEST_F(AudioFilterTest, LoadedSettingsAreClampedAndTheEchoDelayIsWholeMilliseconds)
{
    GameObject* gameObject = CreateGameObjectWithComponents(
        "Effects", {"Transform", "AudioSource", "AudioLowPassFilter", "AudioHighPassFilter",
                    "AudioEchoFilter", "AudioChorusFilter", "AudioDistortionFilter"});
    m_GameObjects.push_back(gameObject);
    auto& lowPass = *gameObject->QueryComponent<AudioLowPassFilter>();
    auto& highPass = *gameObject->QueryComponent<AudioHighPassFilter>();
    auto& echo = *gameObject->QueryComponent<AudioEchoFilter>();
    auto& chorus = *gameObject->QueryComponent<AudioChorusFilter>();
    auto& distortion = *gameObject->QueryComponent<AudioDistortionFilter>();
    // Both cutoffs share the range 10 to 22000: 5 rises to the lower end and 30000 falls to the
    // upper one.
    for (const auto& [stored, loaded] : std::vector<std::pair<float, float>>{{5, 10}, {30000, 22000}})
    {
        lowPass.SetCutoffFrequency(stored);
        highPass.SetCutoffFrequency(stored);
        lowPass.CheckConsistency();
        highPass.CheckConsistency();
        EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), loaded);
        EXPECT_FLOAT_EQ(highPass.GetCutoffFrequency(), loaded);
    }
    for (const auto& [stored, loaded] : std::vector<std::pair<float, float>>{{0.5f, 1}, {12, 10}})
    {
        lowPass.SetLowpassResonanceQ(stored);
        lowPass.CheckConsistency();
        EXPECT_FLOAT_EQ(lowPass.GetLowpassResonanceQ(), loaded);
    }
    // The setter alone already drops the fraction and holds the value within an unsigned 32-bit
    // integer: 20.9 becomes 20, -5 becomes 0 and 1e12 ends at the largest such value.
    for (const auto& [set, stored] :
         std::vector<std::pair<float, float>>{{-5, 0}, {20.9f, 20}, {1e12f, 4294967295.0f}})
    {
        echo.SetDelay(set);
        EXPECT_FLOAT_EQ(echo.GetDelay(), stored) << set;
    }
    // Above 2^31 the stored delay counts as negative.
    for (const auto& [set, loaded] : std::vector<std::pair<float, float>>{{3, 10}, {6000, 5000}, {3e9f, 10}})
    {
        // 3e9 read as a signed 32-bit integer is -1294967296, so the check lifts it to 10 where
        // 6000 comes down to 5000.
        echo.SetDelay(set);
        echo.CheckConsistency();
        EXPECT_FLOAT_EQ(echo.GetDelay(), loaded) << set;
    }
    // Each value lies just outside one end of its range, and the check moves it to that end: 0.05
    // to 0.1, 4 to 1 and -1 to 0.
    chorus.Set(AudioChorusFilter::kDelay, 0.05f);
    chorus.Set(AudioChorusFilter::kFeedBack, 4.0f);
    distortion.SetDistortionLevel(-1.0f);
    chorus.CheckConsistency();
    distortion.CheckConsistency();
    EXPECT_FLOAT_EQ(chorus.Get(AudioChorusFilter::kDelay), 0.1f);
    EXPECT_FLOAT_EQ(chorus.Get(AudioChorusFilter::kFeedBack), 1.0f);
    EXPECT_FLOAT_EQ(distortion.GetDistortionLevel(), 0.0f);
}

// The tail of a click falls 60 dB over the decay time: over 0.3 s the
// level drops by 60 x 0.3 / T dB.
TEST_F(AudioFilterTest, AReverbsTailAfterAClickFallsAtItsDecayTime)
{
    AudioClip* click = Click();
    for (const float decay : {0.5f, 1.0f, 4.0f})
    {
        SCOPED_TRACE(decay);
        AudioKitDSP* reverb = AddUnit(kAudioKitDSPReverb);
        ASSERT_EQ(reverb->SetParameter(4, decay), kAudioKitOK);
        // Even decay over the band and no high shelf: the fall is the mid one.
        ASSERT_EQ(reverb->SetParameter(5, 1.0f), kAudioKitOK);
        ASSERT_EQ(reverb->SetParameter(2, 0.0f), kAudioKitOK);
        AudioSource& source = MakeSource();
        const std::vector<float> out = PlayFromStart(source, click, kRate / 2);
        source.Stop();
        // A tenth of a second starting at the given time. The later window ends at 0.5 s, exactly
        // where the rendered output ends, so a later start or a longer window needs more frames.
        const auto window = [&](float from)
        {
            const auto begin = out.begin() + std::ptrdiff_t(from * kRate);
            return Level(std::vector<float>(begin, begin + kRate / 10));
        };
        const float early = window(0.1f);
        const float late = window(0.4f);
        EXPECT_GT(early, 1e-3f);
        // For a decay of 0.5 s the expected fall is 36 dB, for 1 s it is 18 dB and for 4 s it is
        // 4.5 dB. The tolerance is 30 percent of each, so it narrows with the fall.
        EXPECT_NEAR(20.0f * std::log10(late / early), -60.0f * 0.3f / decay, 0.3f * 60.0f * 0.3f / decay);
        // Without this the next decay time would be measured through two reverbs.
        reverb->Release();
    }
    DestroyObjectLocked(click);
}

TEST_F(AudioFilterTest, AReverbFilterAtPresetZeroAddsNothingToTheDrySignal)
{
    AudioClip* click = Click();
    AudioSource& source = MakeSource(0.0f, {"Transform", "AudioSource", "AudioReverbFilter"});
    auto& filter = *source.GetGameObject()->QueryComponent<AudioReverbFilter>();
    // Preset 0 has to go first: its tail must be exactly zero, and a room left ringing by preset 1
    // would spoil that.
    for (const auto& [preset, wet] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}})
    {
        SCOPED_TRACE(preset);
        filter.SetReverbPreset(preset);
        const std::vector<float> out = PlayFromStart(source, click, kRate / 4);
        source.Stop();
        // The click is the loudest sample; the last preset's room may still ring before it.
        const std::size_t onset =
            std::size_t(std::max_element(out.begin(), out.end(),
                                         [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                        out.begin());
        EXPECT_NEAR(out[onset], 1.0f, 1e-4f);
        // Starts one sample after the click, which would otherwise outweigh the tail.
        const float tail = Level(std::vector<float>(out.begin() + std::ptrdiff_t(onset) + 1, out.end()));
        if (wet)
            EXPECT_GT(tail, 1e-3f);
        else
            EXPECT_EQ(tail, 0.0f);
    }
    DestroyObjectLocked(click);
}

TEST_F(AudioFilterTest, AReverbFiltersPresetOverridesItsSettingsButTheDryLevelAndReflectionsDelay)
{
    GameObject* gameObject =
        CreateGameObjectWithComponents("Room", {"Transform", "AudioSource", "AudioReverbFilter"});
    m_GameObjects.push_back(gameObject);
    auto& filter = *gameObject->QueryComponent<AudioReverbFilter>();
    // A new filter's settings reach its unit.
    const float defaults[] = {0, 0, 0, 10, 1, 0.5f, -10000, 0, 0, 0.04f, 100, 100, 5000, 0, 250};
    ASSERT_NE(filter.GetDSP(), nullptr);
    for (int i = 0; i < AudioReverbFilter::kSettingCount; ++i)
    {
        float value = 0.0f;
        filter.GetDSP()->GetParameter(i, &value);
        EXPECT_FLOAT_EQ(value, defaults[i]) << i;
    }
    filter.SetReverbPreset(5);
    // Under a preset this has no effect: the room stays at the preset's -1000, both in the filter
    // and in its unit. The two settings after it are the ones a preset leaves to the user.
    filter.Set(AudioReverbFilter::kRoom, -500.0f);
    filter.Set(AudioReverbFilter::kDryLevel, -300.0f);
    filter.Set(AudioReverbFilter::kReflectionsDelay, 0.2f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoom), -1000.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kDecayTime), 0.5f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoomRolloff), 0.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kDryLevel), -300.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kReflectionsDelay), 0.2f);
    float room = 0.0f;
    filter.GetDSP()->GetParameter(AudioReverbFilter::kRoom, &room);
    EXPECT_FLOAT_EQ(room, -1000.0f);
    // Preset 0 silences the room; leaving the presets keeps the last one's values as the user's.
    filter.SetReverbPreset(0);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoomHF), -10000.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kDensity), 0.0f);
    // From here the settings belong to the user again, starting from what preset 0 left, so the
    // room reads -10000 until it is set.
    filter.SetReverbPreset(27);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoom), -10000.0f);
    filter.Set(AudioReverbFilter::kRoom, -500.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoom), -500.0f);
    // Loading clamps every setting but the reflections delay; the low reference reaches 10 kHz.
    filter.Set(AudioReverbFilter::kLFReference, 5000.0f);
    // These values hold until the check only because no preset is in force any more. The check
    // then brings 50 down to 20 and a room of 100 down to 0.
    filter.Set(AudioReverbFilter::kDecayTime, 50.0f);
    filter.Set(AudioReverbFilter::kReflectionsDelay, 5.0f);
    filter.Set(AudioReverbFilter::kRoom, 100.0f);
    filter.CheckConsistency();
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kLFReference), 5000.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kDecayTime), 20.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kReflectionsDelay), 5.0f);
    EXPECT_FLOAT_EQ(filter.Get(AudioReverbFilter::kRoom), 0.0f);
}
} // namespace
