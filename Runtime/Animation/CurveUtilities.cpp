#include "Runtime/Animation/CurveUtilities.h"

namespace
{
constexpr float kMergeTolerance = 2e-6f;

template <class T> const KeyframeTpl<T>* KeyNear(const AnimationCurveTpl<T>& curve, float time)
{
    for (const KeyframeTpl<T>& key : curve.m_Curve)
    {
        if (std::fabs(key.time - time) <= kMergeTolerance)
            return &key;
    }
    return nullptr;
}

// The float curve's value and slopes at the time, as a key.
Keyframe SampleAsKey(const AnimationCurve& curve, float time)
{
    if (curve.m_Curve.empty())
        return Keyframe(time, 0.0f);
    if (curve.m_Curve.size() == 1)
        return Keyframe(time, curve.m_Curve.front().value);
    if (const Keyframe* near = KeyNear(curve, time))
        return *near;
    const int s = SegmentIndexNear(curve, time);
    return KeyBetween(curve.m_Curve[s], curve.m_Curve[s + 1], time);
}

template <class T>
void SetCurveComponent(const AnimationCurve& component, int index, AnimationCurveTpl<T>& target)
{
    using Traits = CurveValueTraits<T>;
    if (index == 0)
    {
        target.m_PreInfinity = component.m_PreInfinity;
        target.m_PostInfinity = component.m_PostInfinity;
    }
    if (target.m_Curve.empty())
    {
        for (const Keyframe& key : component.m_Curve)
        {
            KeyframeTpl<T> merged(key.time, Traits::Zero());
            Traits::At(merged.value, index) = key.value;
            Traits::At(merged.inSlope, index) = key.inSlope;
            Traits::At(merged.outSlope, index) = key.outSlope;
            target.m_Curve.push_back(merged);
        }
        target.InvalidateCache();
        return;
    }
    for (const Keyframe& key : component.m_Curve)
    {
        if (target.GetKeyCount() == 1)
        {
            KeyframeTpl<T> copy = target.m_Curve.front();
            copy.time = key.time;
            target.AddKey(copy);
            continue;
        }
        const int s = SegmentIndexNear(target, key.time);
        const KeyframeTpl<T>& lhs = target.m_Curve[s];
        const KeyframeTpl<T>& rhs = target.m_Curve[s + 1];
        if (std::fabs(lhs.time - key.time) > kMergeTolerance &&
            std::fabs(rhs.time - key.time) > kMergeTolerance)
            target.AddKey(KeyBetween(lhs, rhs, key.time));
    }
    for (KeyframeTpl<T>& key : target.m_Curve)
    {
        const Keyframe sample = SampleAsKey(component, key.time);
        Traits::At(key.value, index) = sample.value;
        Traits::At(key.inSlope, index) = sample.inSlope;
        Traits::At(key.outSlope, index) = sample.outSlope;
    }
    target.InvalidateCache();
}
} // namespace

int AddKeyAtTime(AnimationCurve& curve, float time, float value)
{
    const int k = curve.AddKey(Keyframe(time, value));
    if (k == -1)
        return -1;
    if (k > 0)
        SmoothCurveKeyTangents(curve, k - 1, 0.0f);
    SmoothCurveKeyTangents(curve, k, 0.0f);
    if (k + 1 < curve.GetKeyCount())
        SmoothCurveKeyTangents(curve, k + 1, 0.0f);
    return k;
}

int MoveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    const float oldTime = curve.GetKey(index).time;
    curve.RemoveKeys(index, index + 1);
    Keyframe moved = key;
    // Onto another key's time the key stays where it was.
    const bool taken =
        std::any_of(curve.m_Curve.begin(), curve.m_Curve.end(),
                    [&](const Keyframe& other) { return std::fabs(other.time - key.time) <= 1e-5f; });
    if (taken)
        moved.time = oldTime;
    return curve.AddKey(moved);
}

void SetVector3CurveComponent(const AnimationCurve& component, int index, AnimationCurveVec3& target)
{
    SetCurveComponent(component, index, target);
}

void SetQuaternionCurveComponent(const AnimationCurve& component, int index, AnimationCurveQuat& target)
{
    SetCurveComponent(component, index, target);
}

void EnsureQuaternionCurveContinuity(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n <= 1)
        return;
    Quaternionf previous = curve.m_Curve.back().value;
    for (KeyframeTpl<Quaternionf>& key : curve.m_Curve)
    {
        if (Dot(previous, key.value) < 0.0f)
            key.value = Quaternionf(-key.value.x, -key.value.y, -key.value.z, -key.value.w);
        previous = key.value;
    }
    for (int i = 0; i < n; ++i)
        SmoothCurveKeyTangents(curve, i, 0.0f);
}

int FrameOfTime(float time, float sampleRate)
{
    const float frame = std::floor(time * sampleRate + 0.5f);
    if (!(frame > -2147483648.0f))
        return std::numeric_limits<int>::min();
    if (!(frame < 2147483648.0f))
        return std::numeric_limits<int>::max();
    return static_cast<int>(frame);
}

void AlignLastQuaternionKey(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n <= 1)
        return;
    Quaternionf& last = curve.m_Curve[n - 1].value;
    if (Dot(last, curve.m_Curve[n - 2].value) < 0.0f)
        last = Quaternionf(-last.x, -last.y, -last.z, -last.w);
    SmoothCurveKeyTangentsLooped(curve, n - 1, 0.0f);
}
