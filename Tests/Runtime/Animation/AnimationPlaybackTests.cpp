// Animation states advancing by wrap mode and fading, the Animation
// component's playback control, its curve bindings, and the blend of its
// states onto a hierarchy of transforms, driven by a test clock.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/BoundValueWriter.h"
#include "Runtime/Animation/CurveUtilities.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Time stands still until a test changes it, so a step has the length the test gives it.
// GetDeltaTime stays 0: a state can only advance by the difference between two readings of
// GetCurTime.
class TestClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.0f; }
    int GetFrameCount() const override { return 0; }
    bool IsUsingFixedTimeStep() const override { return fixedStep; }
    double time = 100.0;
    bool fixedStep = false;
};

// A curve that holds the position at the value from time 0 to the length.
AnimationClip::Vector3Curve ConstantPosition(const char* path, const Vector3f& value, float length)
{
    // The second key gives the clip its length, and equal values with untouched slopes keep the
    // curve flat. The position is then the same at whatever time the clip is sampled, so blend
    // tests can read weights from it.
    AnimationClip::Vector3Curve record;
    record.path = path;
    record.curve.AddKey(KeyframeTpl<Vector3f>(0, value));
    record.curve.AddKey(KeyframeTpl<Vector3f>(length, value));
    return record;
}

// x runs from 0 to the length over the clip, linearly.
AnimationClip::Vector3Curve LinearPosition(const char* path, float length)
{
    AnimationClip::Vector3Curve record;
    record.path = path;
    KeyframeTpl<Vector3f> first(0, Vector3f(0, 0, 0));
    KeyframeTpl<Vector3f> last(length, Vector3f(length, 0, 0));
    // With a slope of 1 on both sides of both keys, x equals the sampling time: 0.5 seconds into
    // the clip the arm stands at x 0.5. Tests read from the position at which time the clip was
    // sampled.
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = Vector3f(1, 0, 0);
    record.curve.AddKey(first);
    record.curve.AddKey(last);
    return record;
}

AnimationClip::QuaternionCurve ConstantRotation(const char* path, const Quaternionf& value)
{
    AnimationClip::QuaternionCurve record;
    record.path = path;
    // The value goes in as given, without being normalised, because tests pass negated and zero
    // quaternions to see how the blend treats them.
    record.curve.AddKey(KeyframeTpl<Quaternionf>(0, value));
    record.curve.AddKey(KeyframeTpl<Quaternionf>(1, value));
    return record;
}

// A root with an Animation component and one child, "Arm", which most clip paths name. A test
// makes a clip with AddClip, fills in its curves, passes it to Attach, starts a state and steps
// time with Advance, or calls Sample to pose the arm without a step.
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, AnimationClip, Animation, AnimationManager,
                         NotificationManager>();
        FillManagerClassIDs(GetManagerTable());
        m_Manager = NewObject<AnimationManager>();
        // Manager and clock are in place before the component is made: Advance reaches the
        // component only through the manager, and the states take their time from the clock.
        ASSERT_TRUE(SetManagerInSlot(kAnimationManagerSlot, m_Manager));
        SetTimeManagerInterface(&clock);
        root = CreateGameObjectWithComponents("Root", {"Transform", "Animation"});
        arm = CreateGameObjectWithComponents("Arm", {"Transform"});
        arm->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
        animation = root->QueryComponent<Animation>();
    }

    void TearDown() override
    {
        // The component goes first, while the clips its states play still exist. The clock is a
        // member of the fixture, so its pointer is withdrawn before the fixture ends, and the
        // manager leaves its slot before it is destroyed.
        DestroyObjectLocked(root);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectLocked(clip);
        SetTimeManagerInterface(nullptr);
        SetManagerInSlot(kAnimationManagerSlot, nullptr);
        DestroyObjectLocked(m_Manager);
    }

    AnimationClip& AddClip(const char* name, SInt32 wrapMode = 0)
    {
        // The fixture owns the clip and destroys it in TearDown. It comes without curves and is
        // not yet known to the component; the reference stays good while more clips are added,
        // since the list holds pointers.
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName(name);
        clip->SetWrapMode(wrapMode);
        m_Clips.push_back(clip);
        return *clip;
    }

    // Adds the clips to the component once their curves are in.
    void Attach(AnimationClip& clip)
    {
        // The clip goes through the step for loaded data, then joins under its own name with the
        // widest frame range. The component thus plays this very clip and not a cut copy, so later
        // changes to it can reach its state.
        clip.OnAfterLoad(0);
        animation->AddClip(clip, clip.GetName(), std::numeric_limits<SInt32>::min(),
                           std::numeric_limits<SInt32>::max(), false);
    }

    void Advance(double seconds)
    {
        // The clock moves before the update, so the update sees the whole step as time gone by. In
        // the other order each step would take effect one call late.
        clock.time += seconds;
        m_Manager->Update();
    }

    Vector3f ArmPosition() const { return arm->QueryComponent<Transform>()->GetLocalPosition(); }

    TestClock clock;
    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    Animation* animation = nullptr;

private:
    AnimationManager* m_Manager = nullptr;
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(AnimationTest, StatesAdvanceAndStopByTheirWrapModes)
{
    struct Case
    {
        SInt32 wrapMode;
        double startTime;
        double step;
        float samplingTime;
        bool enabled;
    };
    // Range [0, 1]: loop maps 1.1 to 0.1, ping-pong 1.5 to 0.5, clamp
    // forever holds the end, default runs past it until the automatic
    // fade-out stops the state (time back to 0).
    const Case cases[] = {
        {kWrapLoop, 0.9, 0.2, 0.1f, true},         {kWrapPingPong, 0.9, 0.6, 0.5f, true},
        {kWrapClampForever, 0.5, 2.0, 1.0f, true}, {kWrapOnce, 0.5, 2.0, 0.0f, false},
        {kWrapDefault, 0.5, 0.3, 0.8f, true},
    };
    AnimationClip& clip = AddClip("run");
    clip.GetPositionCurves().push_back(LinearPosition("Arm", 1.0f));
    Attach(clip);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wrapMode);
        AnimationState* state = animation->GetState("run");
        ASSERT_NE(state, nullptr);
        // Set on the state, which overrides the mode the clip was made with, so one clip serves
        // all the cases.
        state->SetWrapMode(c.wrapMode);
        animation->Play("run", kPlayStopAll);
        // Set after Play, so the case starts from its own time whatever Play did to it. The once
        // case goes from 0.5 to 2.5, past the end at 1, and is found stopped at time 0.
        state->SetTime(static_cast<float>(c.startTime));
        Advance(c.step);
        EXPECT_NEAR(state->GetSamplingTime(), c.samplingTime, 1e-5f);
        EXPECT_EQ(state->IsEnabled(), c.enabled);
        animation->Stop();
    }
}

TEST_F(AnimationTest, AnOnceClipThatEndsIsSampledAtItsEndPose)
{
    AnimationClip& clip = AddClip("reach", kWrapOnce);
    clip.GetPositionCurves().push_back(LinearPosition("Arm", 2.0f));
    Attach(clip);
    animation->Play("reach", kPlayStopSameLayer);
    Advance(1.0);
    EXPECT_NEAR(ArmPosition().x, 1.0f, 1e-5f);
    // Past the end it stops in one update, and its last pose stays applied.
    Advance(1.5);
    // The clip is 2 seconds long and the clock stands at 2.5. The state must be sampled at 2
    // before it stops: if it were stopped first, the arm would stay at x 1 from the update before.
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_NEAR(ArmPosition().x, 2.0f, 1e-5f);
}

TEST_F(AnimationTest, ReEnablingAStateDoesNotPlayTheTimeItWasDisabled)
{
    AnimationClip& clip = AddClip("idle", kWrapLoop);
    clip.GetPositionCurves().push_back(LinearPosition("Arm", 10.0f));
    Attach(clip);
    animation->Play("idle", kPlayStopSameLayer);
    Advance(1.0);
    AnimationState* state = animation->GetState("idle");
    state->SetEnabled(false);
    // The clock moves on with no update while the state is off. Counted in, these 5 seconds would
    // give a time of 6.5 in place of 1.5; the clip lasts 10 seconds, so no wrap could hide the
    // difference.
    clock.time += 5.0;
    state->SetEnabled(true);
    Advance(0.5);
    EXPECT_NEAR(state->GetTime(), 1.5, 1e-6);
}

TEST_F(AnimationTest, CrossFadingFadesTheOtherStateOutAndStopsIt)
{
    AnimationClip& walk = AddClip("walk", kWrapLoop);
    walk.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(1, 0, 0), 1));
    AnimationClip& run = AddClip("run", kWrapLoop);
    run.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(0, 0, 0), 1));
    Attach(walk);
    Attach(run);
    animation->Play("walk", kPlayStopSameLayer);
    Advance(0.1);
    animation->CrossFade("run", 0.3f, kPlayStopSameLayer);
    AnimationState* walkState = animation->GetState("walk");
    AnimationState* runState = animation->GetState("run");
    // Two steps of 0.1 cover two thirds of the 0.3 second fade. The arm is at x 1 for walk and 0
    // for run, so its x is the weight of walk alone, 1/3.
    Advance(0.1);
    Advance(0.1);
    // Two thirds of the fade: walk at 1/3, run at 2/3, and the arm between.
    EXPECT_NEAR(walkState->GetWeight(), 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(runState->GetWeight(), 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(ArmPosition().x, 1.0f / 3.0f, 1e-4f);
    // Now 0.35 seconds into a fade of 0.3: walk has reached weight 0, which switches it off and
    // puts its time back to 0, while run stays on at full weight.
    Advance(0.15);
    EXPECT_FALSE(walkState->IsEnabled());
    EXPECT_EQ(walkState->GetTime(), 0.0);
    Advance(0.1);
    EXPECT_FLOAT_EQ(runState->GetWeight(), 1.0f);
    EXPECT_NEAR(ArmPosition().x, 0.0f, 1e-5f);
}

TEST_F(AnimationTest, PlayModesStopOneLayerOrAllAndFadeSpeedsKeepTheFaster)
{
    AnimationClip& base = AddClip("base", kWrapLoop);
    AnimationClip& upper = AddClip("upper", kWrapLoop);
    Attach(base);
    Attach(upper);
    // Moved to its own layer before anything plays, because kPlayStopSameLayer stops only states
    // on the layer of the one being started. Only kPlayStopAll reaches base from there.
    animation->GetState("upper")->SetLayer(1);
    animation->Play("base", kPlayStopSameLayer);
    animation->Play("upper", kPlayStopSameLayer);
    EXPECT_TRUE(animation->GetState("base")->IsEnabled());
    animation->Play("upper", kPlayStopAll);
    EXPECT_FALSE(animation->GetState("base")->IsEnabled());

    AnimationState* state = animation->GetState("base");
    state->SetWeightImmediate(0.0f, false);
    state->SetWeightTarget(1.0f, 0.1f, false);
    // The second call asks for the same target more slowly, 1 in 0.3 seconds against 1 in 0.1. The
    // faster fade stays in force: after 0.05 seconds the weight is 0.5, where the slower one would
    // give about 0.17.
    state->SetWeightTarget(1.0f, 0.3f, false);
    state->SetEnabled(true);
    Advance(0.05);
    EXPECT_NEAR(state->GetWeight(), 0.5f, 1e-5f);
}

TEST_F(AnimationTest, QueuedCopiesWaitForTheirLayerAndDeleteThemselves)
{
    AnimationClip& wave = AddClip("wave", kWrapOnce);
    wave.GetPositionCurves().push_back(LinearPosition("Arm", 1.0f));
    Attach(wave);
    animation->Play("wave", kPlayStopSameLayer);
    // Each call adds a state of its own, a copy of "wave" under a derived name, so the count is
    // three: the source and two copies. The component owns the copies, and the pointers are good
    // only until a copy has played.
    AnimationState* first = animation->QueueCrossFade("wave", 0.0f, kQueueCompleteOthers, kPlayStopSameLayer);
    AnimationState* second =
        animation->QueueCrossFade("wave", 0.0f, kQueueCompleteOthers, kPlayStopSameLayer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "wave - Queued Clone");
    EXPECT_EQ(animation->GetStateCount(), 3);
    Advance(1.5);
    // The source ended: the first copy runs, the second waits.
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    // The source has ended by now, so the answer can only come from the running copy: copies are
    // found under the name of their source.
    EXPECT_TRUE(animation->IsPlayingNamed("wave"));
    // The first copy reaches its end and is removed, leaving the source and the second copy. Its
    // pointer must not be used after this line, and the test goes by the state count instead.
    Advance(1.5);
    EXPECT_EQ(animation->GetStateCount(), 2);
    // Stopping by the source's name stops the copy too. The copy goes with the next update, not
    // with the call, which is why a step comes before the count.
    animation->StopNamed("wave");
    Advance(0.1);
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_FALSE(animation->IsPlaying());
}

namespace
{
// Takes the events the states pass instead of the scripts: each is written
// as its function name, with a quote when a queued copy fired it.
struct EventRecorder
{
    // Stands in for the dispatcher that calls scripts, so it has to be a plain static function
    // with static data. It may also turn the state's speed around while the events of a step are
    // still being fired.
    static bool Record(AnimationClip::AnimationEvent& event, AnimationState& state, Animation&)
    {
        s_Log += event.functionName;
        if (state.IsQueuedCopy())
            s_Log += '\'';
        if (event.functionName == s_ReverseOn)
            state.SetSpeed(-state.GetSpeed());
        return true;
    }
    static inline std::string s_Log;
    // The event whose callback turns the state around.
    static inline std::string s_ReverseOn;
};
} // namespace

TEST_F(AnimationTest, EventsFireOncePerPassAcrossWrapsTurnsAndQueues)
{
    struct Case
    {
        const char* what;
        // The loop row in numbers: from 0 to 0.5 passes a, from 0.5 to 1.5 passes b, e and then a
        // at 1.25, and from 1.5 to 2.5 the same three again, giving "a|bea|bea".
        SInt32 wrapMode;
        float speed;
        float startTime;
        const char* reverseOn;
        bool queueAnother;
        std::vector<double> steps;
        // The events of each step, steps apart by '|'.
        const char* expected;
    };
    // Events a at 0.25, b at 0.75 and e at the end, 1.
    const Case cases[] = {
        {"loop wrap", kWrapLoop, 1, 0, "", false, {0.5, 1.0, 1.0}, "a|bea|bea"},
        {"ping-pong turn", kWrapPingPong, 1, 0, "", false, {0.9, 0.6, 1.0}, "ab|eb|aa"},
        {"negative speed", kWrapLoop, -1, 1, "", false, {0.5, 1.0}, "eb|aeb"},
        {"reversed in a callback", kWrapLoop, 1, 0, "b", false, {1.0, 0.6}, "ab|a"},
        {"end of a once clip", kWrapOnce, 1, 0, "", false, {2.0, 0.5}, "abe|"},
        {"queued clip", kWrapOnce, 1, 0, "", true, {1.5, 1.0}, "abe|a'b'e'"},
    };
    AnimationClip& clip = AddClip("c");
    clip.GetPositionCurves().push_back(LinearPosition("Arm", 1.0f));
    for (const auto& [name, time] : {std::pair{"a", 0.25f}, {"b", 0.75f}, {"e", 1.0f}})
    {
        AnimationClip::AnimationEvent event;
        event.time = time;
        event.functionName = name;
        clip.AddEvent(event);
    }
    Attach(clip);
    // The dispatcher is shared by the whole process. It is taken back at the end, or events of
    // later tests would still go to the recorder.
    SetAnimationEventDispatcher(&EventRecorder::Record);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        animation->Stop();
        Advance(0.1);
        AnimationState* state = animation->GetState("c");
        state->SetWrapMode(c.wrapMode);
        animation->Play("c", kPlayStopSameLayer);
        state->SetSpeed(c.speed);
        state->SetTime(c.startTime);
        // Queued behind the state that has just been started, so the copy begins when that one
        // ends. Its events carry the quote mark, which shows that the first step fired none of
        // them.
        if (c.queueAnother)
            animation->QueueCrossFade("c", 0.0f, kQueueCompleteOthers, kPlayStopSameLayer);
        EventRecorder::s_ReverseOn = c.reverseOn;
        std::string got;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            // Cleared before each step, so events fired between the cases never count, and each
            // part between the bars belongs to one step alone.
            EventRecorder::s_Log.clear();
            Advance(c.steps[i]);
            got += (i == 0 ? "" : "|") + EventRecorder::s_Log;
        }
        EXPECT_EQ(got, c.expected);
    }
    SetAnimationEventDispatcher(nullptr);
}

TEST_F(AnimationTest, SyncedLayersShareOneNormalizedTime)
{
    AnimationClip& shortClip = AddClip("short", kWrapLoop);
    shortClip.GetPositionCurves().push_back(LinearPosition("Arm", 1.0f));
    AnimationClip& longClip = AddClip("long", kWrapLoop);
    longClip.GetPositionCurves().push_back(LinearPosition("Arm", 2.0f));
    Attach(shortClip);
    Attach(longClip);
    animation->Blend("short", 1.0f, 0.0f);
    animation->Blend("long", 1.0f, 0.0f);
    animation->SyncLayer(0);
    Advance(0.3);
    Advance(0.3);
    AnimationState* a = animation->GetState("short");
    AnimationState* b = animation->GetState("long");
    // The lengths are 1 and 2 seconds. Equal normalised times mean that the long clip is always
    // twice as far on in seconds, so it also has to run at twice the speed of the short one.
    EXPECT_NEAR(b->GetTime(), 2.0 * a->GetTime(), 1e-5);
    EXPECT_NEAR(b->GetSyncedSpeed(), 2.0f * a->GetSyncedSpeed(), 1e-5f);
}

TEST_F(AnimationTest, LayersShareTheirWeightsOutTopDown)
{
    struct Case
    {
        float upperWeights[2];
        float lowerWeight;
        float expectedX;
    };
    // Upper states put x at 1, the lower one at 0, so x is the upper share.
    const Case cases[] = {
        {{0.5f, 0.0f}, 0.0f, 1.0f}, // one state alone drives fully
        {{0.6f, 0.0f}, 1.0f, 0.6f},
        {{0.8f, 0.8f}, 1.0f, 1.0f}, // the upper layer normalised, nothing left below
        {{0.5f, 0.0f}, 1.0f, 0.5f},
    };
    for (const char* name : {"upperA", "upperB"})
    {
        AnimationClip& clip = AddClip(name);
        clip.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(1, 0, 0), 1));
        Attach(clip);
    }
    AnimationClip& lower = AddClip("lower");
    lower.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(0, 0, 0), 1));
    Attach(lower);
    animation->GetState("upperA")->SetLayer(1);
    animation->GetState("upperB")->SetLayer(1);
    for (const Case& c : cases)
    {
        const float weights[] = {c.upperWeights[0], c.upperWeights[1], c.lowerWeight};
        const char* names[] = {"upperA", "upperB", "lower"};
        for (int i = 0; i < 3; ++i)
        {
            AnimationState* state = animation->GetState(names[i]);
            // A weight of 0 switches the state off, so the first case really has a single active
            // state. Its 0.5 is then raised to full weight, and x is 1, not 0.5.
            state->SetEnabled(weights[i] > 0.0f);
            state->SetWeight(weights[i]);
        }
        animation->Sample();
        EXPECT_NEAR(ArmPosition().x, c.expectedX, 1e-5f);
    }
}

TEST_F(AnimationTest, RotationsBlendTowardsTheRunningSumAndAdditiveWeightsClamp)
{
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    AnimationClip& a = AddClip("a");
    a.GetRotationCurves().push_back(ConstantRotation("Arm", q));
    AnimationClip& b = AddClip("b");
    b.GetRotationCurves().push_back(ConstantRotation("Arm", Quaternionf(-q.x, -q.y, -q.z, -q.w)));
    Attach(a);
    Attach(b);
    animation->Blend("a", 0.5f, 0.0f);
    animation->Blend("b", 0.5f, 0.0f);
    Advance(0.01);
    // The second sample is flipped onto the first: the same rotation, not
    // the identity that a plain sum would give.
    const Quaternionf blended = arm->QueryComponent<Transform>()->GetLocalRotation();
    // q and its negation are the same rotation, so only the size of the dot product counts. The
    // identity would give 0.8 here, the w of q, and fail.
    EXPECT_NEAR(std::fabs(Dot(blended, q)), 1.0f, 1e-5f);

    // An additive offset of x 1 from its first key, with weight 2, moves by 1 once.
    AnimationClip& offset = AddClip("offset");
    AnimationClip::Vector3Curve moving = ConstantPosition("Arm", Vector3f(0, 0, 0), 1);
    moving.curve.m_Curve.back().value = Vector3f(1, 0, 0);
    offset.GetPositionCurves().push_back(moving);
    Attach(offset);
    animation->Stop();
    // The starting pose to which the offset is added. The state's weight of 2 counts as 1, so x
    // goes from 5 to 6; unclamped it would reach 7.
    arm->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 0));
    AnimationState* state = animation->GetState("offset");
    state->SetBlendMode(kBlendModeAdditive);
    state->SetEnabled(true);
    state->SetWeight(2.0f);
    state->SetTime(1.0f);
    animation->Sample();
    EXPECT_NEAR(ArmPosition().x, 6.0f, 1e-5f);
}

TEST_F(AnimationTest, EveryAdditiveStateAddsItsOffsetBeyondThirtyTwo)
{
    // Forty states, each moving x by 1 from its first key.
    const int kStates = 40;
    for (int i = 0; i < kStates; ++i)
    {
        AnimationClip& clip = AddClip(("offset" + std::to_string(i)).c_str());
        AnimationClip::Vector3Curve moving = ConstantPosition("Arm", Vector3f(0, 0, 0), 1);
        moving.curve.m_Curve.back().value = Vector3f(1, 0, 0);
        clip.GetPositionCurves().push_back(moving);
        Attach(clip);
        AnimationState* state = animation->GetState(clip.GetName());
        state->SetBlendMode(kBlendModeAdditive);
        state->SetEnabled(true);
        state->SetWeight(1.0f);
        state->SetTime(1.0f);
    }
    animation->Sample();
    EXPECT_NEAR(ArmPosition().x, float(kStates), 1e-4f);
}

TEST_F(AnimationTest, EachBoneOfARunGetsItsOwnRotationBlend)
{
    struct Case
    {
        Quaternionf first, second, expected;
    };
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    const Quaternionf minusQ(-q.x, -q.y, -q.z, -q.w);
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    // An eighth of a turn about y, written with half its angle: 22.5 degrees, or 0.3926991
    // radians. Halfway from the identity to the quarter turn, the sum is y 0.3536 and w 0.8536,
    // which normalises to y 0.3827 and w 0.9239, the same rotation.
    const Quaternionf eighthTurn(0.0f, std::sin(0.3926991f), 0.0f, std::cos(0.3926991f));
    const Quaternionf zero(0, 0, 0, 0);
    // Six bones blended at 0.5 and 0.5 in one pass: the first four and the
    // last two take different routes through the blend. "b" is sampled
    // first: names of one layer go in descending order.
    const Case cases[] = {
        {q, minusQ, q},                                   // the second sample flips onto the first
        {zero, zero, Quaternionf::identity},              // too short to normalise
        {Quaternionf::identity, quarterTurn, eighthTurn}, // halfway
        {q, q, q},
        {minusQ, q, minusQ}, // the first sample keeps its own sign
        {quarterTurn, Quaternionf::identity, eighthTurn},
    };
    // Named "b" so that it is sampled before "a": the variables tell the order of sampling, not
    // that of the names. Swapping the names would break the rows that expect the sign of the first
    // sample.
    AnimationClip& first = AddClip("b");
    AnimationClip& second = AddClip("a");
    std::vector<Transform*> bones;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string name = "Bone" + std::to_string(i);
        GameObject* bone = CreateGameObjectWithComponents(name.c_str(), {"Transform"});
        bones.push_back(bone->QueryComponent<Transform>());
        bones.back()->SetParent(root->QueryComponent<Transform>(), false);
        first.GetRotationCurves().push_back(ConstantRotation(name.c_str(), cases[i].first));
        second.GetRotationCurves().push_back(ConstantRotation(name.c_str(), cases[i].second));
    }
    Attach(first);
    Attach(second);
    animation->Blend("a", 0.5f, 0.0f);
    animation->Blend("b", 0.5f, 0.0f);
    // All six bones are written in this one update. They are compared component by component
    // afterwards, not by dot product, because the sign of the result is part of what is checked.
    Advance(0.01);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Quaternionf blended = bones[i]->GetLocalRotation();
        const Quaternionf& expected = cases[i].expected;
        EXPECT_NEAR(blended.x, expected.x, 1e-6f) << "bone " << i;
        EXPECT_NEAR(blended.y, expected.y, 1e-6f) << "bone " << i;
        EXPECT_NEAR(blended.z, expected.z, 1e-6f) << "bone " << i;
        EXPECT_NEAR(blended.w, expected.w, 1e-6f) << "bone " << i;
    }
}

// The transforms of a run are sampled from the clips' shared key segments
// and blended in wider registers: each must keep the bits of the weighted
// sum of its own two samples, as each curve evaluates them.
TEST_F(AnimationTest, TransformsOfARunKeepTheBitsOfTheirWeightedSamples)
{
    // Makes an uneven curve with keys at 0, 0.5 and 1. The third component divides by seed + k, so
    // a seed of 0, -1 or -2 must not be used: it would give a key that is not finite, and such
    // curves are dropped when the clip is attached.
    const auto moving = [](const std::string& path, float seed)
    {
        AnimationClip::Vector3Curve record;
        record.path = path;
        for (int k = 0; k <= 2; ++k)
        {
            KeyframeTpl<Vector3f> key(0.5f * k,
                                      Vector3f(seed * (k + 1), -1.3f * seed + k, 0.7f / (seed + k)));
            key.inSlope = key.outSlope = Vector3f(0.3f * k - seed, seed * 0.9f, 1.1f * k);
            record.curve.AddKey(key);
        }
        return record;
    };
    const auto turning = [](const std::string& path, float seed)
    {
        // The keys are far from unit length, so the final normalising has real work to do and a
        // wrong sum shows in the bits.
        AnimationClip::QuaternionCurve record;
        record.path = path;
        for (int k = 0; k <= 2; ++k)
        {
            KeyframeTpl<Quaternionf> key(0.5f * k, Quaternionf(seed - k, 0.3f * k, -seed, 1.0f + k));
            key.inSlope = key.outSlope = Quaternionf(0.2f * k, -seed, seed * 0.1f, 0.5f);
            record.curve.AddKey(key);
        }
        return record;
    };
    // Six bones: a block of four rotations and two on their own.
    constexpr int kBones = 6;
    AnimationClip& first = AddClip("b");
    AnimationClip& second = AddClip("a");
    std::vector<Transform*> bones;
    std::vector<AnimationCurveVec3> expectedCurves;    // b's position, a's, b's scale, a's, per bone
    std::vector<AnimationCurveQuat> expectedRotations; // b's, a's, per bone
    for (int i = 0; i < kBones; ++i)
    {
        const std::string name = "Bone" + std::to_string(i);
        GameObject* bone = CreateGameObjectWithComponents(name.c_str(), {"Transform"});
        bones.push_back(bone->QueryComponent<Transform>());
        bones.back()->SetParent(root->QueryComponent<Transform>(), false);
        // The order in the array is the order in expectedCurves: position of "b", position of "a",
        // scale of "b", scale of "a". The comparison below finds the four curves of bone i from
        // index 4 * i, and its two rotations from 2 * i.
        const AnimationClip::Vector3Curve curves[] = {moving(name, 1.7f + i), moving(name, 0.4f * i - 2.1f),
                                                      moving(name, 0.9f + 0.3f * i), moving(name, 3.3f - i)};
        first.GetPositionCurves().push_back(curves[0]);
        second.GetPositionCurves().push_back(curves[1]);
        first.GetScaleCurves().push_back(curves[2]);
        second.GetScaleCurves().push_back(curves[3]);
        // Copies are kept apart from the clips, so the expected values come from each curve
        // evaluated on its own, not from the segments shared within the clip.
        for (const AnimationClip::Vector3Curve& record : curves)
            expectedCurves.push_back(record.curve);
        // The second sample points away from the first for some bones.
        const AnimationClip::QuaternionCurve rotations[] = {turning(name, 0.8f * i - 2.0f),
                                                            turning(name, 1.5f - 0.6f * i)};
        first.GetRotationCurves().push_back(rotations[0]);
        second.GetRotationCurves().push_back(rotations[1]);
        for (const AnimationClip::QuaternionCurve& record : rotations)
            expectedRotations.push_back(record.curve);
    }
    Attach(first);
    Attach(second);
    // Weights that normalise exactly; "b" is sampled first.
    animation->Blend("a", 0.75f, 0.0f);
    animation->Blend("b", 0.25f, 0.0f);
    Advance(0.37);
    // The times are taken from the states, not written as 0.37: the clock adds the step to 100,
    // and the rounding of that sum could change the last bits of each sample.
    const float timeB = animation->GetState("b")->GetSamplingTime();
    const float timeA = animation->GetState("a")->GetSamplingTime();
    for (int i = 0; i < kBones; ++i)
    {
        AnimationCurveVec3* curves = &expectedCurves[4 * static_cast<size_t>(i)];
        const Vector3f position = Vector3f(0, 0, 0) + curves[0].EvaluateClamped(timeB) * 0.25f +
                                  curves[1].EvaluateClamped(timeA) * 0.75f;
        const Vector3f scale = Vector3f(0, 0, 0) + curves[2].EvaluateClamped(timeB) * 0.25f +
                               curves[3].EvaluateClamped(timeA) * 0.75f;
        EXPECT_EQ(bones[i]->GetLocalPosition(), position) << "bone " << i;
        EXPECT_EQ(bones[i]->GetLocalScale(), scale) << "bone " << i;
        const Quaternionf sampleB = expectedRotations[2 * static_cast<size_t>(i)].EvaluateClamped(timeB);
        const Quaternionf sampleA = expectedRotations[2 * static_cast<size_t>(i) + 1].EvaluateClamped(timeA);
        // Mirrors the blend: the first sample is scaled and starts the sum, then the second gets a
        // negative weight if it points away from what the sum holds so far. The comparison is
        // exact, so the same products and sums have to be formed here.
        const Quaternionf started = Quaternionf(0, 0, 0, 0) + sampleB * 0.25f;
        const Quaternionf sum = started + sampleA * (Dot(sampleA, started) < 0.0f ? -0.75f : 0.75f);
        EXPECT_EQ(bones[i]->GetLocalRotation(), NormalizedOrIdentity(sum)) << "bone " << i;
    }
}

TEST_F(AnimationTest, ManyActiveStatesBlendThroughTheGeneralPath)
{
    for (int i = 0; i < 33; ++i)
    {
        AnimationClip& clip = AddClip(("s" + std::to_string(i)).c_str());
        // Only the first of 33 states puts the arm at x 33, the others at 0. With all weights
        // equal each state counts for 1/33, so x is 1; a state left out of the sum or of the total
        // weight would change it.
        clip.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(i == 0 ? 33.0f : 0.0f, 0, 0), 1));
        Attach(clip);
    }
    for (int i = 0; i < 33; ++i)
        animation->Blend("s" + std::to_string(i), 1.0f, 0.0f);
    Advance(0.01);
    EXPECT_NEAR(ArmPosition().x, 1.0f, 1e-4f);
}

TEST_F(AnimationTest, CurvesOnMissingChildrenAreDroppedFromTheBindings)
{
    AnimationClip& clip = AddClip("mixed");
    // The curve without a target comes first, so dropping it moves the next one up. If curves and
    // targets were then out of step, the arm would receive the 9 of the dropped curve in place of
    // 2.
    clip.GetPositionCurves().push_back(ConstantPosition("Nowhere", Vector3f(9, 9, 9), 1));
    clip.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(2, 0, 0), 1));
    Attach(clip);
    animation->Play("mixed", kPlayStopSameLayer);
    Advance(0.1);
    EXPECT_NEAR(ArmPosition().x, 2.0f, 1e-5f);
}

// Stored clips may hold what no script call makes: a float curve named like
// a transform's vector (it would be read as a vector curve), or keys that
// are not finite (they would reach the transforms).
TEST_F(AnimationTest, CurvesThatCannotBePlayedAreRemovedWithOneReport)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const auto floatCurve = [](const char* path, const char* attribute, KeyframeTpl<float> last)
    {
        AnimationClip::FloatCurve record;
        record.path = path;
        record.classID = Transform::kClassID;
        record.attribute = attribute;
        // The keys hold 3, a value found nowhere in the resting pose, so a curve that was played
        // after all would show in the checks on scale, rotation and root position.
        record.curve.AddKey(KeyframeTpl<float>(0, 3));
        record.curve.AddKey(last);
        return record;
    };
    KeyframeTpl<float> steepDown(1, 3);
    // A slope of minus infinity at the second key is refused, while the plus infinity used near
    // the end of the test is an accepted step. Only the sign differs.
    steepDown.inSlope = -kInf;
    AnimationClip::FloatCurve outOfOrder = floatCurve("Arm", "m_LocalScale.y", KeyframeTpl<float>(1, 3));
    // The keys are swapped directly in the stored list, so the later time comes first without any
    // insertion having a chance to put them in order.
    std::swap(outOfOrder.curve.m_Curve[0], outOfOrder.curve.m_Curve[1]);
    struct Case
    {
        const char* name;
        AnimationClip::FloatCurve curve;
    };
    const Case cases[] = {
        {"position", floatCurve("", "m_LocalPosition", KeyframeTpl<float>(1, 3))},
        {"rotation", floatCurve("Arm", "m_LocalRotation", KeyframeTpl<float>(1, 3))},
        {"scale", floatCurve("Arm", "m_LocalScale", KeyframeTpl<float>(1, 3))},
        {"nan value", floatCurve("Arm", "m_LocalScale.y", KeyframeTpl<float>(1, kNaN))},
        {"infinite time", floatCurve("Arm", "m_LocalScale.y", KeyframeTpl<float>(kInf, 3))},
        {"falling step", floatCurve("Arm", "m_LocalScale.y", steepDown)},
        {"out of order", outOfOrder},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AnimationClip& clip = AddClip(test.name);
        clip.GetPositionCurves().push_back(LinearPosition("Arm", 1));
        clip.GetFloatCurves().push_back(test.curve);
        // Starts before Attach, because that is where the bad curve is found. One line is expected
        // per clip, with the clip's name and a count that leaves out the good position curve.
        LogCapture log;
        Attach(clip);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("The animation clip '" + std::string(test.name) +
                                 "' holds data that cannot be played: 1 curves"));
        EXPECT_TRUE(clip.GetFloatCurves().empty());
        animation->Play(test.name, kPlayStopAll);
        Advance(0.5);
        // The good curve plays on; nothing else moved.
        EXPECT_NEAR(ArmPosition().x, 0.5f, 1e-5f);
        const Transform& armTransform = *arm->QueryComponent<Transform>();
        EXPECT_EQ(armTransform.GetLocalScale(), Vector3f(1, 1, 1));
        EXPECT_EQ(armTransform.GetLocalRotation(), Quaternionf::identity);
        EXPECT_EQ(root->QueryComponent<Transform>()->GetLocalPosition(), Vector3f(0, 0, 0));
    }
    // A step, and a vector key with a NaN: the step stays, the other goes.
    AnimationClip& clip = AddClip("vectors");
    KeyframeTpl<float> step(1, 3);
    step.inSlope = kInf;
    clip.GetFloatCurves().push_back(floatCurve("Arm", "m_LocalScale.y", step));
    // The NaN sits in y only, yet the whole vector curve goes: its components share their keys and
    // cannot be dropped one by one.
    clip.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(0, kNaN, 0), 1));
    // A rate that is not positive cannot turn frames into times.
    clip.SetSampleRate(0);
    LogCapture log;
    Attach(clip);
    // The clip has two things wrong, a curve and its sample rate, and both are told in a single
    // report.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("1 curves"));
    EXPECT_TRUE(log.Contains("its sample rate, not a positive number, became 60"));
    EXPECT_TRUE(clip.GetPositionCurves().empty());
    EXPECT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetSampleRate(), 60.0f);
}

// The blend keeps the targets' addresses of its own: each rebuild of the
// bindings must reach it, or the blend would write where a bone used to be.
TEST_F(AnimationTest, TheBlendFollowsTheBindingsWhenTheyAreRebuilt)
{
    // It tells the animation of a destroyed bone.
    NotificationManager* notifications = NewObject<NotificationManager>();
    // In its slot for this test only. It leaves the slot at the end of the test, before it is
    // destroyed, just as TearDown does with the animation manager.
    ASSERT_TRUE(SetManagerInSlot(kNotificationManagerSlot, notifications));
    AnimationClip& walk = AddClip("walk", kWrapLoop);
    walk.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(2, 0, 0), 1));
    walk.GetRotationCurves().push_back(ConstantRotation("Arm", Quaternionf(0, 1, 0, 0)));
    Attach(walk);
    animation->Play("walk", kPlayStopSameLayer);
    Advance(0.1);
    ASSERT_NEAR(ArmPosition().x, 2.0f, 1e-5f);

    // A clip whose curves come first in the bindings moves the arm's index.
    GameObject* leg = CreateGameObjectWithComponents("Leg", {"Transform"});
    leg->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
    // Added but never played. It changes the order of the bindings while walk keeps running, and
    // the leg must stay at x 0: a blend still using the old order would move the leg and not the
    // arm.
    AnimationClip& wave = AddClip("wave", kWrapLoop);
    wave.GetPositionCurves().push_back(ConstantPosition("Leg", Vector3f(5, 0, 0), 1));
    Attach(wave);
    // Put back to 0, so the 2 checked next can only have been written by the update after the
    // rebuild and is not left over from before.
    arm->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    Advance(0.1);
    EXPECT_NEAR(ArmPosition().x, 2.0f, 1e-5f);
    EXPECT_EQ(leg->QueryComponent<Transform>()->GetLocalPosition().x, 0.0f);

    // A bone destroyed and made again under its name is bound anew.
    DestroyObjectLocked(arm);
    // The member is replaced as well, because ArmPosition reads through it and would otherwise use
    // the destroyed object.
    arm = CreateGameObjectWithComponents("Arm", {"Transform"});
    arm->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
    Advance(0.1);
    EXPECT_NEAR(ArmPosition().x, 2.0f, 1e-5f);
    // The rotation has a target of its own and must be bound again too. A new transform starts
    // with a y of 0, so 1 shows that the clip has reached it.
    EXPECT_NEAR(arm->QueryComponent<Transform>()->GetLocalRotation().y, 1.0f, 1e-5f);
    SetManagerInSlot(kNotificationManagerSlot, nullptr);
    DestroyObjectLocked(notifications);
}

// Animations bound alike share one curve table per clip. A change of the
// clip must reach all of them, or a state would play curves that are gone,
// and a rebinding of one must leave the others' table alone.
TEST_F(AnimationTest, AnimationsBoundAlikeShareACurveTableThatEachRebindingLeaves)
{
    // Installs the hook that tells the states of a changed clip.
    Animation::InitializeClass();
    AnimationClip& walk = AddClip("walk", kWrapLoop);
    walk.GetPositionCurves().push_back(ConstantPosition("Arm", Vector3f(2, 0, 0), 1));
    Attach(walk);
    GameObject* otherRoot = CreateGameObjectWithComponents("Other", {"Transform", "Animation"});
    GameObject* otherArm = CreateGameObjectWithComponents("Arm", {"Transform"});
    otherArm->QueryComponent<Transform>()->SetParent(otherRoot->QueryComponent<Transform>(), false);
    Animation* other = otherRoot->QueryComponent<Animation>();
    // The same clip, name and range as in Attach, on a hierarchy with the same child name: this is
    // what makes the two components bound alike.
    other->AddClip(walk, "walk", std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max(),
                   false);
    animation->Play("walk", kPlayStopSameLayer);
    other->Play("walk", kPlayStopSameLayer);
    const auto otherArmX = [&] { return otherArm->QueryComponent<Transform>()->GetLocalPosition().x; };
    // Compares what the two states return for their curve tables, so it is true only while both
    // use the same table and not merely equal ones.
    const auto tablesShared = [&]
    { return animation->GetState("walk")->GetCurveArray() == other->GetState("walk")->GetCurveArray(); };
    Advance(0.1);
    EXPECT_TRUE(tablesShared());

    // The clip's curves move in memory: every sharer plays the new ones.
    walk.GetPositionCurves().front() = ConstantPosition("Arm", Vector3f(3, 0, 0), 1);
    // push_back may move the vector, so anything that still points at the old curves would read
    // freed memory. ClipWasModified must follow the change before the next update, as that call is
    // what tells the states. "Leg" is missing under both roots, so it drops out of both alike and
    // the table can still be shared.
    walk.GetPositionCurves().push_back(ConstantPosition("Leg", Vector3f(4, 0, 0), 1));
    walk.ClipWasModified();
    Advance(0.1);
    EXPECT_NEAR(ArmPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(otherArmX(), 3.0f, 1e-5f);
    EXPECT_TRUE(tablesShared());

    // Mixing only the other root drops its arm from its table alone.
    other->GetState("walk")->AddMixingTransform(otherRoot->QueryComponent<Transform>(), false);
    // Both arms go back to 0. The first is moved to 3 again, while the other stays, because its
    // state now mixes the root alone and no longer drives the arm.
    arm->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    otherArm->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    Advance(0.1);
    EXPECT_FALSE(tablesShared());
    EXPECT_NEAR(ArmPosition().x, 3.0f, 1e-5f);
    EXPECT_EQ(otherArmX(), 0.0f);
    // Destroyed here, since the fixture does not know it, and while the clip its state plays still
    // exists: TearDown destroys that clip later.
    DestroyObjectLocked(otherRoot);
}

TEST_F(AnimationTest, ClipsAreAddedUnderNamesAndRemovedByClipOrName)
{
    AnimationClip& clip = AddClip("jump");
    clip.GetPositionCurves().push_back(LinearPosition("Arm", 1.0f));
    Attach(clip);
    EXPECT_EQ(animation->GetStateCount(), 1);
    // Under another name a cut copy, found by that name.
    clip.SetSampleRate(10.0f);
    // At 10 frames a second, frames 2 to 6 span 0.2 to 0.6 seconds, so the copy is 0.4 seconds
    // long. The rate has to be set before the call, as the frames are turned into times with it.
    animation->AddClip(clip, "hop", 2, 6, false);
    ASSERT_NE(animation->GetState("hop"), nullptr);
    AnimationClip* copy = animation->GetState("hop")->GetClip();
    EXPECT_NE(copy, &clip);
    EXPECT_NEAR(copy->GetRange().second, 0.4f, 1e-5f);
    EXPECT_EQ(animation->GetClipCount(), 2);
    // Removal takes the state away but leaves the clip object alive. The copy is not in the
    // fixture's list either, so the test keeps its pointer and destroys it at the end.
    animation->RemoveClipNamed("hop");
    EXPECT_EQ(animation->GetState("hop"), nullptr);
    animation->RemoveClip(clip);
    EXPECT_EQ(animation->GetStateCount(), 0);
    DestroyObjectLocked(copy);
}

TEST_F(AnimationTest, UnknownNamesAreReportedAndPlayStillAnswersTrue)
{
    LogCapture log;
    EXPECT_TRUE(animation->Play("nothing", kPlayStopSameLayer));
    EXPECT_TRUE(
        log.Contains("The animation state nothing could not be played because it couldn't be found!"));
    // Unlike Play, queueing has a state to hand back, so an unknown name gives null and callers
    // have to check for it.
    EXPECT_EQ(animation->QueueCrossFade("nothing", 0.0f, 0, 0), nullptr);
}

TEST_F(AnimationTest, DataWrittenUnderTheOlderFieldNamesLoads)
{
    Animation::InitializeClass();
    animation->SetAnimatePhysics(true);
    animation->SetAnimateOnlyIfVisible(true);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](auto& transfer) { animation->Transfer(transfer); }));
    TypeTree tree;
    GenerateTypeTree(*animation, tree, kNoTransferInstructionFlags);
    // Only the names in the tree change, not the bytes: the data holds values without field names.
    // It then looks like data of the older layout, and the reader has to match the old names to
    // the fields of today.
    for (TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_AnimatePhysics")
            child.m_Name = "m_PlayFixedFrameRate";
        else if (child.m_Name == "m_AnimateOnlyIfVisible")
            child.m_Name = "m_AnimateIfVisible";
    }
    Animation* read = NewObject<Animation>();
    EXPECT_TRUE(serializetest::ReadObjectTolerantly(*read, tree, data));
    EXPECT_TRUE(read->GetAnimatePhysics());
    EXPECT_TRUE(read->GetAnimateOnlyIfVisible());
    DestroyObjectLocked(read);
}

TEST(AnimationClipCurves, SetCurveMergesComponentsAndRefusesWhatItCannotSet)
{
    StartObjectModel<GameObject, Transform, AnimationClip>();
    AnimationClip* clip = NewObject<AnimationClip>();
    AnimationCurve y;
    y.AddKey(Keyframe(0, 1));
    y.AddKey(Keyframe(1, 3));
    AnimationCurve x;
    x.AddKey(Keyframe(0.5f, 7));
    x.AddKey(Keyframe(1, 7));
    LogCapture log;
    // Both spellings, "localPosition" and "m_LocalPosition", lead to the same vector curve. The
    // keys at 0 and 1 join those at 0.5 and 1, which gives three, and each component keeps its own
    // value at the shared time 1.
    clip->SetCurve("Arm", Transform::kClassID, PPtr<MonoScript>(), "localPosition.y", &y);
    clip->SetCurve("Arm", Transform::kClassID, PPtr<MonoScript>(), "m_LocalPosition.x", &x);
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    // A reference into the clip's list of curves. It must not be used after the curve is removed
    // further down.
    const AnimationCurveVec3& merged = clip->GetPositionCurves().front().curve;
    ASSERT_EQ(merged.GetKeyCount(), 3);
    EXPECT_NEAR(merged.GetKey(1).time, 0.5f, 2e-6f);
    EXPECT_FLOAT_EQ(merged.GetKey(2).value.y, 3.0f);
    EXPECT_FLOAT_EQ(merged.GetKey(2).value.x, 7.0f);

    clip->SetCurve("Arm", -1, PPtr<MonoScript>(), "anything", &y);
    EXPECT_TRUE(log.Contains("Can't assign curve because the type does not inherit from Component."));
    // A whole rotation cannot be set from one float curve, so a component is needed. The call is
    // refused with a message, yet one rotation record is in the clip afterwards, which the count
    // below expects.
    clip->SetCurve("Arm", Transform::kClassID, PPtr<MonoScript>(), "m_LocalRotation", &y);
    EXPECT_TRUE(
        log.Contains("Can't assign curve because m_LocalRotation is not a valid Transform property."));
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    // Without a curve the call removes instead of setting, and here the name of the whole vector
    // is accepted: all components go together.
    clip->SetCurve("Arm", Transform::kClassID, PPtr<MonoScript>(), "m_LocalPosition", nullptr);
    EXPECT_TRUE(clip->GetPositionCurves().empty());

    AnimationClip::AnimationEvent late;
    late.time = 2.0f;
    late.functionName = "late";
    // Copied from late, so both events have the time 2. With equal times the event added last
    // comes first, which the check on the front of the list shows.
    AnimationClip::AnimationEvent early = late;
    early.functionName = "early";
    clip->AddEvent(late);
    clip->AddEvent(early);
    EXPECT_EQ(clip->GetEvents().front().functionName, "early");
    // No position curve is left to give the clip a length, so its range has to reach as far as the
    // events do.
    EXPECT_EQ(clip->GetRange().second, 2.0f);
    DestroyObjectLocked(clip);
}

TEST(AnimationClipCurves, GetCurveReadsBackEachKindAndRefusesAnInvalidComponent)
{
    StartObjectModel<GameObject, Transform, AnimationClip>();
    AnimationClip* clip = NewObject<AnimationClip>();
    AnimationCurve y;
    y.AddKey(Keyframe(0, 1));
    y.AddKey(Keyframe(1, 3));
    const PPtr<MonoScript> none;
    clip->SetCurve("Arm", Transform::kClassID, none, "localPosition.y", &y);
    clip->SetCurve("Arm", Transform::kClassID, none, "m_LocalRotation.w", &y);
    clip->SetCurve("Arm", 23, none, "m_Intensity", &y);
    struct Case
    {
        const char* path;
        SInt32 classID;
        const char* property;
        bool found;
    };
    // The first three rows read back what was set. The others differ from a stored curve in one
    // point each, the path, the property or the class, and each difference alone is enough to find
    // nothing.
    const Case cases[] = {{"Arm", Transform::kClassID, "m_LocalPosition.y", true},
                          {"Arm", Transform::kClassID, "m_LocalRotation.w", true},
                          {"Arm", 23, "m_Intensity", true},
                          {"Leg", Transform::kClassID, "m_LocalPosition.y", false},
                          {"Arm", Transform::kClassID, "m_LocalScale.y", false},
                          {"Arm", 24, "m_Intensity", false}};
    for (const Case& c : cases)
    {
        // A fresh curve for each case, so keys from an earlier row cannot pass for a result.
        AnimationCurve out;
        EXPECT_EQ(clip->GetCurve(c.path, c.classID, none, c.property, out), c.found) << c.property;
        if (!c.found)
            continue;
        ASSERT_EQ(out.GetKeyCount(), 2) << c.property;
        EXPECT_FLOAT_EQ(out.GetKey(0).value, 1.0f) << c.property;
        EXPECT_FLOAT_EQ(out.GetKey(1).value, 3.0f) << c.property;
    }
    // The other components come out of the split, not into out.
    AnimationCurve x;
    // Only y was ever set, but x exists as part of the same vector curve. It is found, with a key
    // at each of y's times and a value of 0.
    ASSERT_TRUE(clip->GetCurve("Arm", Transform::kClassID, none, "m_LocalPosition.x", x));
    EXPECT_FLOAT_EQ(x.GetKey(1).value, 0.0f);

    LogCapture log;
    AnimationCurve out;
    // A position has no w, so this is refused with a message. The rows for missing curves above
    // simply answer false, and w is valid for the rotation.
    EXPECT_FALSE(clip->GetCurve("Arm", Transform::kClassID, none, "m_LocalPosition.w", out));
    EXPECT_TRUE(log.Contains("Can't get curve because m_LocalPosition.w is not a valid Transform property."));
    DestroyObjectLocked(clip);
}

TEST(AnimationClipCurves, SmoothLoopTangentsMatchTheEndsUntilACurveTooShort)
{
    StartObjectModel<GameObject, Transform, AnimationClip>();
    AnimationClip* clip = NewObject<AnimationClip>();
    // 0, 1, 0 at 0, 1, 2 with slopes of 5: looped, each end takes the key
    // next to the other end as its outer neighbour.
    const auto arch = []
    {
        AnimationCurve curve;
        for (int i = 0; i < 3; ++i)
        {
            Keyframe key(float(i), float(i % 2));
            key.inSlope = key.outSlope = 5.0f;
            curve.AddKey(key);
        }
        return curve;
    };
    const AnimationCurve first = arch();
    AnimationCurve single;
    single.AddKey(Keyframe(0, 0));
    const PPtr<MonoScript> none;
    clip->SetCurve("A", 23, none, "first", &first);
    clip->SetCurve("A", 23, none, "single", &single);
    // The curves are stored in the order of these calls, so the one-key curve stands between the
    // two arches and the last arch is index 2.
    clip->SetCurve("A", 23, none, "last", &first);
    clip->SmoothLoopTangents();
    std::vector<AnimationClip::FloatCurve>& curves = clip->GetFloatCurves();
    // With three keys, the middle one is the neighbour of both ends on either side. The first end
    // gets the slope up to it, (1 - 0) / (1 - 0) = 1, the last the slope down from it, (0 - 1) /
    // (2 - 1) = -1. The middle key keeps its 5.
    const float looped[] = {1.0f, 5.0f, -1.0f};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(curves[0].curve.GetKey(k).inSlope, looped[k]) << k;
        EXPECT_FLOAT_EQ(curves[0].curve.GetKey(k).outSlope, looped[k]) << k;
        // The walk stopped at the one-key curve.
        EXPECT_FLOAT_EQ(curves[2].curve.GetKey(k).outSlope, 5.0f) << k;
    }
    DestroyObjectLocked(clip);
}

TEST(CurveUtilities, KeysAreMovedAddedAndClippedToFrames)
{
    AnimationCurve curve;
    for (int frame = 0; frame <= 30; frame += 10)
        curve.AddKey(Keyframe(frame / 10.0f, static_cast<float>(frame)));
    // A key moved onto another key's time keeps its own.
    EXPECT_EQ(MoveKey(curve, 1, Keyframe(2.000001f, 5)), 1);
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 1.0f);
    // A key already stands at time 1, so nothing is added and the answer is -1. At 1.5 the new key
    // goes between those at 1 and 2 and gets index 2.
    EXPECT_EQ(AddKeyAtTime(curve, 1.0f, 3.0f), -1);
    EXPECT_EQ(AddKeyAtTime(curve, 1.5f, 3.0f), 2);

    AnimationCurve stepped;
    for (int frame = 0; frame <= 30; frame += 10)
        stepped.AddKey(Keyframe(frame / 10.0f, static_cast<float>(frame)));
    // At 10 frames a second the range is 0.5 to 2.5 seconds. New keys are made at both ends, the
    // ones at 1 and 2 stay, and all move back by 0.5, which gives 0, 0.5, 1.5 and 2.
    ASSERT_TRUE(ClipCurveToFrameRange(stepped, 5, 25, 10.0f));
    ASSERT_EQ(stepped.GetKeyCount(), 4);
    const float times[] = {0.0f, 0.5f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(stepped.GetKey(i).time, times[i], 1e-5f);
    AnimationCurve single;
    single.AddKey(Keyframe(0, 1));
    // A single key spans no time to cut from, so the call fails, and it leaves the curve empty
    // rather than as it was.
    EXPECT_FALSE(ClipCurveToFrameRange(single, 0, 10, 10.0f));
    EXPECT_EQ(single.GetKeyCount(), 0);
    // A script's negative rate puts the last key's frame first: the range
    // [-30, 0] holds frames -25 to -5.
    AnimationCurve backwards;
    for (int frame = 0; frame <= 30; frame += 10)
        backwards.AddKey(Keyframe(frame / 10.0f, static_cast<float>(frame)));
    // Divided by the rate of -10, frames -25 and -5 are the times 2.5 and 0.5, so the lower frame
    // is the later time. The ends have to be put in order by time for the cut to keep at least two
    // keys.
    ASSERT_TRUE(ClipCurveToFrameRange(backwards, -25, -5, -10.0f));
    EXPECT_GE(backwards.GetKeyCount(), 2);
}
