#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace audiotest;
using namespace serializetest;

class AudioSource3DTest : public AudioSourceTest
{
protected:
    // A listener at the origin facing +z, so that +x is its right.
    AudioListener& MakeListener()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Ear", {"Transform", "AudioListener"});
        m_GameObjects.push_back(gameObject);
        AudioListener& listener = *gameObject->QueryComponent<AudioListener>();
        listener.UpdateListenerAttributes();
        return listener;
    }

    static void MoveTo(AudioSource& source, const Vector3f& position)
    {
        source.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(position);
    }

    static void SetCurve(AnimationCurve& curve, std::vector<std::pair<float, float>> keys)
    {
        curve.RemoveKeys(0, curve.GetKeyCount());
        for (const auto& [time, value] : keys)
            curve.AddKey(Keyframe(time, value));
    }

    // A roll-off that notes the distance each channel was last refreshed at.
    static inline std::map<AudioKitChannel*, float> s_Refreshed;
    static float RecordRolloff(AudioKitChannel* channel, float distance)
    {
        s_Refreshed[channel] = distance;
        return 1.0f;
    }
    void RecordRefreshes()
    {
        s_Refreshed.clear();
        ASSERT_EQ(m_Manager->GetKitSystem()->Set3DRolloffCallback(&RecordRolloff), kAudioKitOK);
    }
    void TearDown() override
    {
        m_Manager->GetKitSystem()->Set3DRolloffCallback(&AudioSource::RolloffCallback);
        AudioSourceTest::TearDown();
    }

    static float Level(const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (float sample : samples)
            sum += double(sample) * sample;
        return float(std::sqrt(sum / double(samples.size())));
    }
};

TEST_F(AudioSource3DTest, TheRolloffFollowsTheModeTheScaleAndTheCustomCurve)
{
    AudioSource& source = MakeSource();
    source.Play(0);
    AudioKitChannel* channel = source.GetMainChannel();
    ASSERT_NE(channel, nullptr);
    // Roll-off scale 2: the distance 3 beyond a minimum of 1 counts as 5.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(
        *m_Manager, StreamBytes().F32(1).F32(347).F32(1).S32(2).F32(2).S32(0).Bytes()));
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 3.0f), 0.2f);
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 0.5f), 2.0f);

    source.SetRolloffMode(1);
    source.SetMinDistance(4.0f);
    source.SetMaxDistance(4.0f);
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 100.0f), 1.0f);

    source.SetRolloffMode(2);
    SetCurve(source.GetCustomRolloffCurve(), {});
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 5.0f), 0.0f);
    SetCurve(source.GetCustomRolloffCurve(), {{3.0f, 0.7f}});
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, 50.0f), 0.7f);
    SetCurve(source.GetCustomRolloffCurve(), {{2.0f, 0.9f}, {10.0f, 0.1f}});
    for (const auto& [distance, gain] :
         std::vector<std::pair<float, float>>{{0, 0.9f}, {1, 0.9f}, {10, 0.1f}, {99, 0.1f}})
        EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(channel, distance), gain) << distance;
    source.Stop();
}

TEST_F(AudioSource3DTest, SpreadAndPanLevelAreSingleKeysClampedIntoRange)
{
    AudioSource& source = MakeSource();
    EXPECT_FLOAT_EQ(source.GetSpread(), 0.0f);
    EXPECT_FLOAT_EQ(source.GetPanLevel(), 1.0f);
    SetCurve(source.GetSpreadCustomCurve(), {{0, 0.1f}, {5, 0.2f}});
    for (const auto& [degrees, stored] : std::vector<std::pair<float, float>>{{450, 360}, {-5, 0}, {90, 90}})
    {
        source.SetSpread(degrees);
        EXPECT_EQ(source.GetSpreadCustomCurve().GetKeyCount(), 1);
        EXPECT_FLOAT_EQ(source.GetSpread(), stored) << degrees;
    }
    source.SetPanLevel(3.0f);
    EXPECT_FLOAT_EQ(source.GetPanLevel(), 1.0f);

    // A stored empty spread curve is a full spread; a single key of 2 is 1.
    SetCurve(source.GetSpreadCustomCurve(), {});
    SetCurve(source.GetPanLevelCustomCurve(), {{0, 2.0f}});
    EXPECT_FLOAT_EQ(source.GetSpread(), 0.0f);
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(source.GetSpread(), 360.0f);
    EXPECT_FLOAT_EQ(source.GetPanLevel(), 1.0f);
}

TEST_F(AudioSource3DTest, ALowPassFiltersCutoffFollowsTheDistanceToTheListener)
{
    MakeListener();
    AudioSource& source = MakeSource(0.0f, {"Transform", "AudioSource", "AudioLowPassFilter"});
    auto& filter = *source.GetGameObject()->QueryComponent<AudioLowPassFilter>();
    source.Play(0);
    m_Manager->Update();
    const auto cutoffAt = [&](float distance)
    {
        MoveTo(source, Vector3f(distance, 0, 0));
        source.Update();
        return filter.GetCutoffFrequency();
    };
    SetCurve(filter.GetLowpassLevelCustomCurve(), {{0, 0.3f}});
    EXPECT_FLOAT_EQ(cutoffAt(50.0f), 5000.0f);
    SetCurve(filter.GetLowpassLevelCustomCurve(), {{0, 0}, {100, 1}});
    for (const auto& [distance, cutoff] :
         std::vector<std::pair<float, float>>{{0, 22000}, {50, 11005}, {100, 10}, {150, 10}})
        EXPECT_NEAR(cutoffAt(distance), cutoff, 0.01f) << distance;
    source.Stop();
}

TEST_F(AudioSource3DTest, APanLevelOfOnePlacesTheSourceAndZeroLeavesIt2D)
{
    MakeListener();
    AudioClip* clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    for (const auto& [panLevel, spread, expectLeft, expectRight] :
         std::vector<std::tuple<float, float, float, float>>{
             {1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.5f}, {1.0f, 180.0f, 0.25f, 0.5f}})
    {
        SCOPED_TRACE(panLevel);
        AudioSource& source = MakeSource();
        source.SetClip(clip);
        source.SetRolloffMode(3);
        source.SetPanLevel(panLevel);
        source.SetSpread(spread);
        MoveTo(source, Vector3f(10, 0, 0));
        source.Play(0);
        m_Manager->Update();
        Render(1024);
        const Output out = Render(1024);
        EXPECT_NEAR(Level(out.left), expectLeft, 1e-3f);
        EXPECT_NEAR(Level(out.right), expectRight, 1e-3f);
        source.Stop();
    }
    DestroyObjectLocked(clip);
}

// The source measures its curves from the first listener; the roll-off
// must still follow the listener the kit hears from when that is another.
TEST_F(AudioSource3DTest, TheRolloffFollowsTheKitsListenerWhenItIsNotTheFirst)
{
    AudioListener& heard = MakeListener();
    MakeListener();
    ASSERT_NE(m_Manager->GetFirstListener(), &heard);
    heard.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
    AudioClip* clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    AudioSource& source = MakeSource();
    source.SetClip(clip);
    source.SetPanLevel(0.0f);
    source.SetRolloffMode(2);
    SetCurve(source.GetCustomRolloffCurve(), {{0, 1}, {10, 0}});
    MoveTo(source, Vector3f(10, 0, 0));
    source.Play(0);
    m_Manager->Update();
    heard.UpdateListenerAttributes();
    source.Update();
    Render(1024);
    const Output out = Render(1024);
    EXPECT_NEAR(Level(out.left), 0.5f, 1e-3f);
    EXPECT_NEAR(Level(out.right), 0.5f, 1e-3f);
    source.Stop();
    DestroyObjectLocked(clip);
}

// The 3D update keeps the components it reads until the game object's
// component list changes: a filter attached, removed, or taken out of the
// list and put back by hand counts from the next pass on.
TEST_F(AudioSource3DTest, TheThreeDUpdateFollowsEveryChangeOfTheComponentList)
{
    MakeListener();
    AudioSource& source = MakeSource();
    GameObject& gameObject = *source.GetGameObject();
    MoveTo(source, Vector3f(50, 0, 0));
    source.Play(0);
    m_Manager->Update();
    const auto attachFilter = [&]
    {
        auto* filter = static_cast<AudioLowPassFilter*>(
            AddComponentByClassName(gameObject, "AudioLowPassFilter", nullptr));
        SetCurve(filter->GetLowpassLevelCustomCurve(), {{0, 0}, {100, 1}});
        filter->SetCutoffFrequency(500.0f);
        return filter;
    };
    constexpr float kCutoffAt50 = 11005.0f;

    AudioLowPassFilter* filter = attachFilter();
    m_Manager->Update();
    EXPECT_NEAR(filter->GetCutoffFrequency(), kCutoffAt50, 0.01f);

    // Removed and destroyed: the pass must not reach it any more.
    filter->SetCutoffFrequency(500.0f);
    ASSERT_TRUE(RemoveComponentChecked(*filter, kDeactivateNormally, nullptr));
    m_Manager->Update();
    EXPECT_FLOAT_EQ(filter->GetCutoffFrequency(), 500.0f);
    DestroyObjectLocked(filter);
    m_Manager->Update();

    filter = attachFilter();
    const ComponentPair entry = gameObject.GetComponentContainerInternal().back();
    gameObject.GetComponentContainerInternal().pop_back();
    m_Manager->Update();
    EXPECT_FLOAT_EQ(filter->GetCutoffFrequency(), 500.0f);
    gameObject.GetComponentContainerInternal().push_back(entry);
    m_Manager->Update();
    EXPECT_NEAR(filter->GetCutoffFrequency(), kCutoffAt50, 0.01f);
    source.Stop();
}

// The pass reads a source's game object only when some component list has
// changed since the source last looked: a source that was out of the pass
// (paused with the game) while its own list changed finds the change when
// it is back, and never reaches a filter removed meanwhile.
TEST_F(AudioSource3DTest, ASourceBackInThePassFindsTheComponentChangesMadeWhileItWasOut)
{
    MakeListener();
    AudioClip* clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    AudioSource& source = MakeSource();
    source.SetClip(clip);
    GameObject& gameObject = *source.GetGameObject();
    MoveTo(source, Vector3f(50, 0, 0));
    source.Play(0);
    m_Manager->Update();
    constexpr float kCutoffAt50 = 11005.0f;

    m_Manager->SetPause(true);
    auto* filter =
        static_cast<AudioLowPassFilter*>(AddComponentByClassName(gameObject, "AudioLowPassFilter", nullptr));
    SetCurve(filter->GetLowpassLevelCustomCurve(), {{0, 0}, {100, 1}});
    filter->SetCutoffFrequency(500.0f);
    m_Manager->Update();
    EXPECT_FLOAT_EQ(filter->GetCutoffFrequency(), 500.0f) << "out of the pass";
    m_Manager->SetPause(false);
    m_Manager->Update();
    EXPECT_NEAR(filter->GetCutoffFrequency(), kCutoffAt50, 0.01f);

    // Gone while out of the pass, and another game object made after it.
    m_Manager->SetPause(true);
    ASSERT_TRUE(RemoveComponentChecked(*filter, kDeactivateNormally, nullptr));
    DestroyObjectLocked(filter);
    MakeSource();
    m_Manager->SetPause(false);
    RecordRefreshes();
    MoveTo(source, Vector3f(20, 0, 0));
    m_Manager->Update();
    EXPECT_FLOAT_EQ(s_Refreshed[source.GetMainChannel()], 20.0f);
    source.Stop();
    DestroyObjectLocked(clip);
}

// The pass keeps a playing channel's 3D state current, leaves a paused one
// as it was (the kit's update refreshes it from its old place), and lets go
// of one that ended or that the kit handed to another owner.
TEST_F(AudioSource3DTest, TheFramePassFollowsItsChannelsStateAndLetsGoOfOnesItLost)
{
    MakeListener();
    AudioClip* clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    int otherOwner = 0;
    enum Case
    {
        kPlaying,
        kPaused,
        kEnded,
        kOtherOwner,
    };
    for (Case which : {kPlaying, kPaused, kEnded, kOtherOwner})
    {
        SCOPED_TRACE(which);
        AudioSource& source = MakeSource();
        source.SetClip(clip);
        MoveTo(source, Vector3f(5, 0, 0));
        source.Play(0);
        m_Manager->Update();
        AudioKitChannel* channel = source.GetMainChannel();
        ASSERT_NE(channel, nullptr);
        if (which == kPaused)
            source.Pause();
        else if (which == kEnded)
            channel->Stop();
        else if (which == kOtherOwner)
            channel->SetUserData(&otherOwner);
        MoveTo(source, Vector3f(7, 0, 0));
        RecordRefreshes();
        m_Manager->Update();
        const bool kept = which == kPlaying || which == kPaused;
        EXPECT_EQ(source.GetMainChannel(), kept ? channel : nullptr);
        if (kept)
        {
            EXPECT_FLOAT_EQ(s_Refreshed[channel], which == kPlaying ? 7.0f : 5.0f);
        }
        EXPECT_EQ(s_Refreshed.count(channel), which == kEnded ? 0u : 1u);
        source.Stop();
        channel->Stop();
    }
    DestroyObjectLocked(clip);
}

// The kit's update refreshes every live 3D channel, and walks no channel
// while none plays in 3D: a channel counts from its start in 3D or its
// switch to 3D until it ends or switches to 2D.
TEST_F(AudioSource3DTest, TheKitsUpdateRefreshesEveryLive3DChannelAndNoOther)
{
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    AudioClip* clip3D = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    AudioKitChannel* a = clip3D->CreateChannel();
    AudioKitChannel* b = clip3D->CreateChannel();
    AudioKitChannel* flat = m_Clip->CreateChannel();
    ASSERT_TRUE(a != nullptr && b != nullptr && flat != nullptr);
    RecordRefreshes();
    // A channel refreshed since the last update (as on its switch to 3D) is
    // left alone by the next one: the second update refreshes every live one.
    const auto refreshed = [&]
    {
        system.Update();
        s_Refreshed.clear();
        system.Update();
        std::set<AudioKitChannel*> channels;
        for (const auto& [channel, distance] : s_Refreshed)
            channels.insert(channel);
        return channels;
    };
    using Set = std::set<AudioKitChannel*>;
    EXPECT_EQ(refreshed(), (Set{a, b}));
    flat->SetMode3D(true);
    EXPECT_EQ(refreshed(), (Set{a, b, flat}));
    a->SetMode3D(false);
    EXPECT_EQ(refreshed(), (Set{b, flat}));
    b->Stop();
    flat->Stop();
    EXPECT_EQ(refreshed(), Set{});
    a->SetMode3D(true);
    EXPECT_EQ(refreshed(), Set{a});
    // Ended channels start again on a 2D sound and on a 3D one.
    a->Stop();
    AudioKitChannel* again2D = m_Clip->CreateChannel();
    AudioKitChannel* again3D = clip3D->CreateChannel();
    ASSERT_TRUE(again2D != nullptr && again3D != nullptr);
    EXPECT_EQ(refreshed(), Set{again3D});
    again3D->Stop();
    EXPECT_EQ(refreshed(), Set{});
    again2D->Stop();
    DestroyObjectLocked(clip3D);
}

// A channel moved since the kit's last update is fresh: the next update
// refreshes the live 3D channels that are not, also after a fresh one left
// the live ones or the listener moved.
TEST_F(AudioSource3DTest, TheKitsUpdateRefreshesTheLive3DChannelsNotMovedSinceTheLastOne)
{
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    AudioClip* clip3D = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    struct Channels
    {
        AudioKitChannel* a;
        AudioKitChannel* b;
        AudioKitChannel* flat;
    };
    const auto move = [](AudioKitChannel* channel) {
        ASSERT_EQ(channel->Set3DAttributes({1, 2, 3}, {}), kAudioKitOK);
    };
    using Set = std::set<std::string>;
    const std::vector<std::tuple<const char*, std::function<void(const Channels&)>, Set>> cases = {
        {"a moved", [&](const Channels& c) { move(c.a); }, {"b"}},
        {"both moved",
         [&](const Channels& c)
         {
             move(c.a);
             move(c.b);
         },
         {}},
        {"a moved, then switched to 2D",
         [&](const Channels& c)
         {
             move(c.a);
             c.a->SetMode3D(false);
         },
         {"b"}},
        {"a moved, then stopped",
         [&](const Channels& c)
         {
             move(c.a);
             c.a->Stop();
         },
         {"b"}},
        {"a moved, switched to 2D and back",
         [&](const Channels& c)
         {
             move(c.a);
             c.a->SetMode3D(false);
             c.a->SetMode3D(true);
         },
         {"b"}},
        {"a moved, then the listener",
         [&](const Channels& c)
         {
             move(c.a);
             system.Set3DListenerAttributes({0, 0, 1}, {}, {0, 0, 1}, {0, 1, 0});
         },
         {"a", "b"}},
        {"both moved, then a 2D one switched to 3D",
         [&](const Channels& c)
         {
             move(c.a);
             move(c.b);
             c.flat->SetMode3D(true);
         },
         {}},
    };
    for (const auto& [name, between, expected] : cases)
    {
        SCOPED_TRACE(name);
        const Channels channels{clip3D->CreateChannel(), clip3D->CreateChannel(), m_Clip->CreateChannel()};
        ASSERT_TRUE(channels.a != nullptr && channels.b != nullptr && channels.flat != nullptr);
        RecordRefreshes();
        system.Update();
        between(channels);
        s_Refreshed.clear();
        system.Update();
        Set refreshed;
        for (const auto& [channel, distance] : s_Refreshed)
            refreshed.insert(channel == channels.a ? "a" : channel == channels.b ? "b" : "flat");
        EXPECT_EQ(refreshed, expected);
        for (AudioKitChannel* channel : {channels.a, channels.b, channels.flat})
            channel->Stop();
    }
    DestroyObjectLocked(clip3D);
}

// A 3D channel plays faster while it and the listener close in, slower
// while they part, and at its own pace while both rest, also once a moving
// listener stopped: its position after a block tells its pitch.
TEST_F(AudioSource3DTest, TheDopplerShiftFollowsTheVelocitiesOfTheChannelAndTheListener)
{
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    AudioClip* clip3D = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    constexpr unsigned kFrames = 4800;
    enum Pace
    {
        kSlower,
        kSame,
        kFaster,
    };
    const std::vector<std::tuple<const char*, std::vector<AudioKitVector>, AudioKitVector, Pace>> cases = {
        {"both at rest", {{}}, {}, kSame},
        {"the listener closing in", {{30, 0, 0}}, {}, kFaster},
        {"the listener moved and stopped", {{30, 0, 0}, {}}, {}, kSame},
        {"the channel parting", {{}}, {30, 0, 0}, kSlower},
        {"the channel closing in", {{}}, {-30, 0, 0}, kFaster},
    };
    for (const auto& [name, listenerVelocities, channelVelocity, pace] : cases)
    {
        SCOPED_TRACE(name);
        AudioKitChannel* channel = clip3D->CreateChannel();
        ASSERT_NE(channel, nullptr);
        for (const AudioKitVector& velocity : listenerVelocities)
            ASSERT_EQ(system.Set3DListenerAttributes({}, velocity, {0, 0, 1}, {0, 1, 0}), kAudioKitOK);
        ASSERT_EQ(channel->Set3DAttributes({10, 0, 0}, channelVelocity), kAudioKitOK);
        channel->SetPaused(false);
        Render(kFrames);
        unsigned position = 0;
        ASSERT_EQ(channel->GetPosition(&position, kAudioKitTimePCM), kAudioKitOK);
        const Pace played = position < kFrames ? kSlower : position > kFrames ? kFaster : kSame;
        EXPECT_EQ(played, pace) << position;
        channel->Stop();
    }
    ASSERT_EQ(system.Set3DListenerAttributes({}, {}, {0, 0, 1}, {0, 1, 0}), kAudioKitOK);
    DestroyObjectLocked(clip3D);
}

// The frame pass computes the roll-off of its own channels in place of the
// call to the kit's callback: the mix of a source and a one-shot of it is
// the same to the bit as through the call, in every mode and for curves
// whose gains the kit has to clamp, or that were edited in place.
TEST_F(AudioSource3DTest, TheFramePassRollsOffToTheBitAsTheCallbackDoes)
{
    MakeListener();
    AudioClip* clip = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    AudioSource& source = MakeSource();
    source.SetClip(clip);
    source.SetLoop(true);
    source.SetMaxDistance(20.0f);
    MoveTo(source, Vector3f(3, 0, 4));
    source.Play(0);
    source.PlayOneShot(*clip, 0.5f);
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    const auto mix = [&](AudioKitRolloffCallback callback)
    {
        system.Set3DRolloffCallback(callback);
        m_Manager->Update();
        // Past the ramp to the new gains.
        Render(AudioKitSystem::kBlockFrames);
        const Output out = Render(64);
        std::vector<std::uint32_t> bits;
        for (const std::vector<float>* side : {&out.left, &out.right})
            for (float sample : *side)
                bits.push_back(std::bit_cast<std::uint32_t>(sample));
        return bits;
    };
    constexpr AudioKitRolloffCallback throughTheCall = [](AudioKitChannel* channel, float distance)
    { return AudioSource::RolloffCallback(channel, distance); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Keys = std::vector<std::pair<float, float>>;
    const std::vector<std::tuple<const char*, int, Keys, float>> cases = {
        {"inverse", 0, {}, 0},
        {"linear", 1, {}, 0},
        {"beyond the modes", 3, {}, 0},
        {"no key", 2, {}, 0},
        {"one key", 2, {{9, 0.7f}}, 0},
        {"negative zero", 2, {{0, -0.0f}}, 0},
        {"above one", 2, {{0, 2}, {10, 3}}, 0},
        {"below zero", 2, {{0, -1}, {10, 0}}, 0},
        {"NaN", 2, {{0, nan}, {10, 1}}, 0},
        {"keys on both sides", 2, {{0, 1}, {2, 0.9f}, {4, 0.5f}, {6, 0.4f}, {8, 0.1f}}, 0},
        {"a key edited in place", 2, {{0, 1}, {10, 0}}, 0.25f},
    };
    for (const auto& [name, mode, keys, edited] : cases)
    {
        SCOPED_TRACE(name);
        source.SetRolloffMode(mode);
        SetCurve(source.GetCustomRolloffCurve(), keys);
        // The first pass fills the curve's cache, which an edit in place leaves.
        mix(throughTheCall);
        if (edited != 0)
            source.GetCustomRolloffCurve().m_Curve[0].value = edited;
        const std::vector<std::uint32_t> called = mix(throughTheCall);
        EXPECT_EQ(mix(&AudioSource::RolloffCallback), called);
    }
    source.Stop();
    DestroyObjectLocked(clip);
}

// A frame's distance counts while the listener mark it carries holds: a
// change of the listener (even to where it was), of the 3D settings or of
// the roll-off callback, and the kit's update, make the channel measure its
// own, as does a mark taken where the listener is not.
TEST_F(AudioSource3DTest, AFramesDistanceCountsWhileItsListenerMarkHolds)
{
    AudioKitSystem& system = *m_Manager->GetKitSystem();
    AudioClip* clip3D = MakeClip(MakeWave(kRate, [](unsigned) { return 0.5f; }), true);
    AudioKitChannel* channel = clip3D->CreateChannel();
    ASSERT_NE(channel, nullptr);
    const auto listenAt = [&](AudioKitVector position) {
        ASSERT_EQ(system.Set3DListenerAttributes(position, {}, {0, 0, 1}, {0, 1, 0}), kAudioKitOK);
    };
    const std::vector<std::tuple<const char*, AudioKitVector, std::function<void()>, float>> cases = {
        {"held", {}, [] {}, 7.0f},
        {"marked elsewhere", {1, 0, 0}, [] {}, 5.0f},
        {"the listener moved",
         {},
         [&] {
             listenAt({0, 0, 1});
         },
         std::sqrt(26.0f)},
        {"the listener set where it was", {}, [&] { listenAt({}); }, 5.0f},
        {"the 3D settings", {}, [&] { system.Set3DSettings(1, 1, 1); }, 5.0f},
        {"the roll-off callback", {}, [&] { RecordRefreshes(); }, 5.0f},
        {"the kit's update", {}, [&] { system.Update(); }, 5.0f},
    };
    for (const auto& [name, markedAt, change, distance] : cases)
    {
        SCOPED_TRACE(name);
        listenAt({});
        RecordRefreshes();
        AudioKitChannel3DFrame frame;
        frame.position = {3, 4, 0};
        frame.distance = 7.0f;
        system.LockMixer();
        frame.listener = system.MarkListenerAtLocked(markedAt);
        change();
        channel->Set3DFrameLocked(frame, [&](AudioKitRolloffCallback callback, float at)
                                  { return callback(channel, at); });
        system.UnlockMixer();
        EXPECT_EQ(s_Refreshed[channel], distance);
    }
    channel->Stop();
    DestroyObjectLocked(clip3D);
}

// The 3D levels a channel stores are held within their range as std::clamp
// holds them, down to the sign of a zero; NaN and infinities leave them.
TEST_F(AudioSource3DTest, AChannelHoldsItsPanLevelAndSpreadWithinTheirRanges)
{
    AudioKitChannel* channel = m_Clip->CreateChannel();
    ASSERT_NE(channel, nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    for (float value : {0.5f, -0.0f, 0.0f, 1.0f, 360.0f, -3.0f, 400.0f, 1e-40f, -1e-40f, inf, -inf,
                        std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(value);
        float panLevel = 0.25f;
        float spread = 90.0f;
        ASSERT_EQ(channel->Set3DPanLevel(panLevel), kAudioKitOK);
        ASSERT_EQ(channel->Set3DSpread(spread), kAudioKitOK);
        if (std::isfinite(value))
        {
            panLevel = std::clamp(value, 0.0f, 1.0f);
            spread = std::clamp(value, 0.0f, 360.0f);
        }
        channel->Set3DPanLevel(value);
        channel->Set3DSpread(value);
        float stored = 0.0f;
        channel->Get3DPanLevel(&stored);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(stored), std::bit_cast<std::uint32_t>(panLevel));
        channel->Get3DSpread(&stored);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(stored), std::bit_cast<std::uint32_t>(spread));
    }
    channel->Stop();
}

TEST_F(AudioSource3DTest, TheOldVolumeRolloffBecomesACustomCurve)
{
    AudioSource& source = MakeSource();
    source.ConvertLegacyRolloff(1.0f, 0.0f, 1.0f);
    const AnimationCurve& curve = source.GetCustomRolloffCurve();
    ASSERT_EQ(curve.GetKeyCount(), 15);
    const float times[] = {0,     0.1f,  0.2f,  0.4f,   0.8f,   1.6f,   3.2f, 6.4f,
                           12.8f, 25.6f, 51.2f, 102.4f, 204.8f, 409.6f, 500};
    for (int i = 0; i < 15; ++i)
    {
        const float t = times[i];
        EXPECT_NEAR(curve.GetKey(i).time, t, 1e-4f);
        EXPECT_NEAR(curve.GetKey(i).value, t > 1.0f ? 1.0f / t : 1.0f, 1e-6f) << t;
    }
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 0.002f);

    source.ConvertLegacyRolloff(1.0f, 0.3f, 1.0f);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        EXPECT_GE(curve.GetKey(i).value, 0.3f);
    source.SetMinDistance(0.0f);
    source.SetMaxDistance(0.05f);
    source.ConvertLegacyRolloff(1.0f, 0.0f, 1.0f);
    EXPECT_EQ(curve.GetKeyCount(), 2);
}

// The stream image of a source with the given clip reference and curves.
std::vector<UInt8> SourceBytes(bool swapped, SInt32 gameObject)
{
    StreamBytes bytes(swapped);
    bytes.Reference(gameObject).U8(1).Align();
    bytes.Reference(0).U8(0).Align().F32(0.7f).F32(1.5f).U8(1).U8(0).Align();
    bytes.S32(64).F32(2.0f).F32(3.0f).F32(40.0f).F32(-0.25f).S32(2).U8(1).Align();
    const std::vector<std::vector<float>> curves = {
        {0, 1, 0, 0, 10, 0.25f, -0.1f, 0}, {0, 0.5f, 0, 0}, {0, 0.125f, 0, 0}};
    for (const std::vector<float>& keys : curves)
    {
        bytes.S32(SInt32(keys.size() / 4));
        for (float value : keys)
            bytes.F32(value);
        bytes.S32(2).S32(2);
    }
    return bytes.Bytes();
}

TEST_F(AudioSource3DTest, StreamReadsInEitherByteOrderAndWritesBackTheSameSource)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        AudioSource& source = MakeSource();
        const SInt32 owner = source.GetGameObject()->GetInstanceID();
        ASSERT_TRUE(swapped ? ReadObject<StreamReadSwappedTransfer>(source, SourceBytes(true, owner))
                            : ReadObject<StreamReadTransfer>(source, SourceBytes(false, owner)));
        EXPECT_FLOAT_EQ(source.GetVolume(), 0.7f);
        EXPECT_EQ(source.GetRolloffMode(), 2);
        EXPECT_TRUE(source.GetBypassEffects());
        EXPECT_FLOAT_EQ(source.GetCustomRolloffCurve().Evaluate(10.0f), 0.25f);
        EXPECT_FLOAT_EQ(source.GetSpread(), 45.0f);
        EXPECT_EQ(WriteObject(source), SourceBytes(false, owner));

        AudioSource& copy = MakeSource();
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(copy, WriteObject(source)));
        EXPECT_EQ(WriteObject(copy), WriteObject(source));
    }
}

TEST_F(AudioSource3DTest, TheTolerantReaderConvertsTheOlderLayout)
{
    AudioSource& source = MakeSource();
    TypeTree tree = GenerateTypeTree(source);
    const std::vector<std::string> kept = {"m_GameObject", "m_Enabled", "m_audioClip", "m_PlayOnAwake",
                                           "m_Volume",     "m_Pitch",   "Loop"};
    std::vector<TypeTree> children;
    for (const TypeTree& child : tree.m_Children)
        if (std::find(kept.begin(), kept.end(), child.m_Name) != kept.end())
            children.push_back(child);
    TypeTree floatNode = *std::find_if(tree.m_Children.begin(), tree.m_Children.end(),
                                       [](const TypeTree& child) { return child.m_Name == "m_Volume"; });
    for (const char* name : {"m_MinVolume", "m_MaxVolume", "m_RolloffFactor"})
    {
        floatNode.m_Name = name;
        children.insert(children.end() - 1, floatNode);
    }
    tree.m_Children.assign(children.begin(), children.end());
    tree.m_Version = 1;
    StreamBytes bytes;
    bytes.Reference(source.GetGameObject()->GetInstanceID()).U8(1).Align();
    bytes.Reference(0).U8(1).Align().F32(1.0f).F32(1.0f).F32(0.0f).F32(1.0f).F32(1.0f).U8(0).Align();
    ASSERT_TRUE(ReadObjectTolerantly(source, tree, bytes.Bytes()));
    EXPECT_EQ(source.GetRolloffMode(), 2);
    ASSERT_EQ(source.GetCustomRolloffCurve().GetKeyCount(), 15);
    EXPECT_FLOAT_EQ(source.GetCustomRolloffCurve().GetKey(14).value, 0.002f);
}
} // namespace
