/*
 * Checks a reverb zone from two sides: by ear and by its stored fields. The listening tests render
 * a single-sample click through a new source and measure what sounds after it, so that any level
 * above zero is the room's reverb. The others set fields through the zone's setters, or write a
 * zone to bytes and read it back through a type tree that was cut down or renamed. In the
 * listening tests the listener's place decides how much of the room is heard, so it has to be set
 * before the click is rendered.
 */
#include "Runtime/Audio/AudioReverbZone.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

namespace
{
using namespace audiotest;
using namespace serializetest;

class AudioReverbZoneTest : public AudioSourceTest
{
protected:
    // A zone at the origin, 10 and 15 units of reach, preset 1.
    AudioReverbZone& MakeZone()
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Hall", {"Transform", "AudioReverbZone"});
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<AudioReverbZone>();
    }

    // Sets the kit's listener directly, at rest and facing +z, with no listener component in the
    // scene. Only x varies, so for a zone at the origin the distance is x itself.
    void PlaceListener(float x)
    {
        ASSERT_EQ(m_Manager->GetKitSystem()->Set3DListenerAttributes({x, 0, 0}, {}, {0, 0, 1}, {0, 1, 0}),
                  kAudioKitOK);
    }

    // The level of what follows a click's own sample; the click comes past
    // the fade every start begins with.
    float TailAfterClick()
    {
        AudioClip* click = MakeClip(MakeWave(kRate, [](unsigned i) { return i == 200 ? 1.0f : 0.0f; }));
        AudioSource& source = MakeSource();
        source.SetClip(click);
        source.Play(0);
        m_Manager->Update();
        const std::vector<float> out = Render(kRate / 4).left;
        // The source is stopped before its clip is destroyed, so that nothing still plays the
        // clip.
        source.Stop();
        DestroyObjectLocked(click);
        const std::size_t onset = FirstSound(out);
        EXPECT_LT(onset, out.size());
        double sum = 0.0;
        // Starts one sample after the click, which leaves the dry sound out of the sum. The mean
        // is taken over the whole block rather than the tail, so levels of different calls share
        // one divisor and can be compared.
        for (std::size_t i = onset + 1; i < out.size(); ++i)
            sum += double(out[i]) * out[i];
        return float(std::sqrt(sum / double(out.size())));
    }
};

TEST_F(AudioReverbZoneTest, TheRoomIsFullWithinTheMinimumDistanceAndGoneBeyondTheMaximum)
{
    // With no zone made yet the tail is exactly zero: the measure picks up nothing but reverb.
    PlaceListener(5.0f);
    EXPECT_EQ(TailAfterClick(), 0.0f);
    // Set by the first case, so the case of weight 1 has to stay first. Between 10 and 15 units
    // the weight falls linearly: at 12.5 it is (15 - 12.5) / (15 - 10) = 0.5.
    float full = 0.0f;
    for (const auto& [distance, weight] :
         std::vector<std::pair<float, float>>{{5, 1}, {12.5f, 0.5f}, {20, 0}})
    {
        SCOPED_TRACE(distance);
        // A new zone each time: no tail of the last click is left in its room.
        AudioReverbZone& zone = MakeZone();
        PlaceListener(distance);
        const float tail = TailAfterClick();
        if (weight == 1.0f)
        {
            full = tail;
            EXPECT_GT(full, 1e-3f);
        }
        EXPECT_NEAR(tail, weight * full, 1e-3f * full);
        // Otherwise this zone would still sound in the next case and add to its tail.
        zone.SetEnabled(false);
    }
}

TEST_F(AudioReverbZoneTest, SettersClampAndAPresetFillsTheSettingsOnlyWhenItChanges)
{
    AudioReverbZone& zone = MakeZone();
    zone.SetFromScript(zone.m_MinDistance, -5.0f);
    EXPECT_EQ(zone.m_MinDistance, 0.0f);
    // Raising the minimum to 30, past the maximum of 15, takes the maximum along.
    zone.SetFromScript(zone.m_MinDistance, 30.0f);
    EXPECT_EQ(zone.m_MaxDistance, 30.0f);
    // Each of these four values lies above its field's upper limit and is stored as that limit,
    // such as 25 as 20.
    zone.SetFromScript(zone.m_Settings.decayTime, 25.0f);
    zone.SetFromScript(zone.m_Settings.reflections, 5000);
    zone.SetFromScript(zone.m_Settings.diffusion, 150.0f);
    zone.SetFromScript(zone.m_Settings.lfReference, 5000.0f);
    EXPECT_EQ(zone.m_Settings.decayTime, 20.0f);
    EXPECT_EQ(zone.m_Settings.reflections, 1000);
    EXPECT_EQ(zone.m_Settings.diffusion, 100.0f);
    EXPECT_EQ(zone.m_Settings.lfReference, 1000.0f);
    // The preset it already has changes nothing, not even the hand-edited room.
    zone.SetFromScript(zone.m_Settings.room, -300);
    zone.SetReverbPreset(1);
    EXPECT_EQ(zone.m_Settings.room, -300);
    // A real change of preset overwrites the hand-edited room.
    zone.SetReverbPreset(5);
    EXPECT_EQ(zone.m_Settings.room, -1000);
    EXPECT_FLOAT_EQ(zone.m_Settings.decayTime, 0.5f);
    // Past the presets the settings stay and become the user's.
    zone.SetReverbPreset(27);
    EXPECT_FLOAT_EQ(zone.m_Settings.decayTime, 0.5f);
    zone.SetReverbPreset(-4);
    EXPECT_FLOAT_EQ(zone.m_Settings.decayTime, 0.5f);
}

TEST_F(AudioReverbZoneTest, AZoneKeepsItsReverbWhileDisabledAndGetsANewOneAfterARestart)
{
    AudioReverbZone& zone = MakeZone();
    AudioKitReverb3D* reverb = zone.GetReverb();
    ASSERT_NE(reverb, nullptr);
    zone.SetEnabled(false);
    zone.SetEnabled(true);
    EXPECT_EQ(zone.GetReverb(), reverb);
    // Within the minimum distance, so the room is at full level for the two measurements below.
    PlaceListener(0.0f);
    m_Manager->SetSpeakerMode(2);
    ASSERT_NE(zone.GetReverb(), nullptr);
    EXPECT_GT(TailAfterClick(), 1e-3f);
    zone.SetEnabled(false);
    EXPECT_EQ(TailAfterClick(), 0.0f);
}

// A user-preset zone stored without its settings plays preset 1's room, the
// settings a new zone starts with, rather than a silent one.
TEST_F(AudioReverbZoneTest, AUserZoneStoredWithoutSettingsPlaysTheDefaultRoom)
{
    AudioReverbZone& stored = MakeZone();
    stored.SetReverbPreset(27);
    // Only the distances and the preset: the last three fields before the settings.
    TypeTree tree = GenerateTypeTree(stored);
    std::list<TypeTree> kept;
    for (const TypeTree& child : tree.m_Children)
        if (child.m_Name == "m_MinDistance" || child.m_Name == "m_MaxDistance" ||
            child.m_Name == "m_ReverbPreset")
            kept.push_back(child);
    ASSERT_EQ(kept.size(), 3u);
    tree.m_Children = kept;
    const std::vector<UInt8> whole = WriteObject(stored);
    // The object ends with the three kept fields and the fourteen settings, four bytes each. The
    // slice runs from 68 to 56 bytes before the end, which leaves the 12 bytes the cut-down tree
    // describes.
    const std::vector<UInt8> bytes(whole.end() - (3 + 14) * 4, whole.end() - 14 * 4);

    // Made without a game object, so the test destroys it itself at the end.
    AudioReverbZone* loaded = static_cast<AudioReverbZone*>(
        Object::CreateObjectByClassID(AudioReverbZone::kClassID, 0, nullptr, kCreateObjectDefault));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(ReadObjectTolerantly(*loaded, tree, bytes));
    EXPECT_EQ(loaded->GetReverbPreset(), 27);
    const AudioKitReverbProperties& s = loaded->m_Settings;
    EXPECT_EQ(s.room, -1000);
    EXPECT_EQ(s.roomHF, -100);
    EXPECT_FLOAT_EQ(s.decayTime, 1.49f);
    EXPECT_FLOAT_EQ(s.decayHFRatio, 0.83f);
    EXPECT_EQ(s.diffusion, 100.0f);
    EXPECT_EQ(s.density, 100.0f);
    DestroyObjectLocked(loaded);
}

// A zone stored by another writer under the settings' own names keeps its
// fourteen settings through the tolerant reader.
TEST_F(AudioReverbZoneTest, SettingsStoredUnderTheirOwnNamesSurviveTheTolerantReader)
{
    AudioReverbZone& stored = MakeZone();
    // The user's preset, so that the values set next stand for themselves and not for a preset's
    // room.
    stored.SetReverbPreset(27);
    AudioKitReverbProperties& s = stored.m_Settings;
    s = {-500, -400, -300, 2.5f, 1.5f, -200, 0.05f, 300, 0.02f, 4000.0f, 300.0f, 2.0f, 50.0f, 60.0f};
    TypeTree tree = GenerateTypeTree(stored);
    const std::vector<std::string> names = {"m_Room",        "m_RoomHF",
                                            "m_DecayTime",   "m_DecayHFRatio",
                                            "m_Reflections", "m_ReflectionsDelay",
                                            "m_Reverb",      "m_ReverbDelay",
                                            "m_HFReference", "m_RoomRolloffFactor",
                                            "m_Diffusion",   "m_Density",
                                            "m_LFReference", "m_RoomLF"};
    auto field = std::find_if(tree.m_Children.begin(), tree.m_Children.end(),
                              [](const TypeTree& child) { return child.m_Name == "m_ReverbPreset"; });
    // The preset and fourteen nodes after it must exist, or the renaming below would step past the
    // end. A preset that was not found gives a distance of 0 and stops here too.
    ASSERT_GE(std::distance(field, tree.m_Children.end()), std::ptrdiff_t(names.size() + 1));
    for (const std::string& name : names)
        (++field)->m_Name = name;

    AudioReverbZone& loaded = MakeZone();
    // Only the tree was renamed; the bytes keep the order they are written in, so each setting has
    // to be found by its new name.
    ASSERT_TRUE(ReadObjectTolerantly(loaded, tree, WriteObject(stored)));
    const auto values = [](const AudioKitReverbProperties& p)
    {
        // Puts the whole numbers and the floats into one list, so that a single comparison covers
        // all fourteen settings.
        return std::vector<float>{
            float(p.room),        float(p.roomHF),     float(p.roomLF), p.decayTime,   p.decayHFRatio,
            float(p.reflections), p.reflectionsDelay,  float(p.reverb), p.reverbDelay, p.hfReference,
            p.lfReference,        p.roomRolloffFactor, p.diffusion,     p.density};
    };
    EXPECT_EQ(loaded.GetReverbPreset(), 27);
    EXPECT_EQ(values(loaded.m_Settings), values(s));
}
} // namespace
