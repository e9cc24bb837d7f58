/*
 * Builds, edits, merges, splits and converts keyframe curves. Merging a float curve into a vector
 * or rotation curve first gives the target the key times of both, then writes one component at
 * each key, so components can be set one after another. Converting Euler curves samples whole
 * rotations at the merged key times and derives slopes from nearby samples. The rotation passes
 * negate a key whose dot product with its predecessor is negative, because q and -q are the same
 * rotation but a curve between opposite signs takes the long way round.
 */
#include "Runtime/Animation/CurveUtilities.h"

#include "Runtime/Math/EulerAngles.h"

namespace
{
// Key times this close count as one key in a merge. The insertion test and the lookup in
// SampleAsKey share the value, so they agree on which keys coincide.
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
    // An existing key is returned as it is because its two slopes may differ, whereas KeyBetween
    // gives both sides the same slope.
    if (const Keyframe* near = KeyNear(curve, time))
        return *near;
    // Outside the curve's keys this holds the end value with zero slopes; the infinity modes play
    // no part.
    const int s = SegmentIndexNear(curve, time);
    return KeyBetween(curve.m_Curve[s], curve.m_Curve[s + 1], time);
}

// Works in two passes: insert the key times the target lacks, then overwrite the component at
// every key. An empty float curve therefore sets the component to zero on a target that has keys.
template <class T>
void SetCurveComponent(const AnimationCurve& component, int index, AnimationCurveTpl<T>& target)
{
    using Traits = CurveValueTraits<T>;
    // The first component alone decides the modes of the whole curve; those of the others are
    // ignored.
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
        // One key forms no segment to sample, so it is repeated at the new time and the other
        // components stay constant.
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
        // With target keys at 0 and 1, a component key at 0.5 adds a key sampled from the target's
        // own segment, so the other components keep their shape. KeyBetween returns a copy, so lhs
        // and rhs are no longer needed once AddKey changes the key list.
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

// The neighbours' slopes depend on the new key, so they are redone as well. Adding (1, 0) between
// (0, 0) and (2, 4) gives slopes 0, 2 and 4.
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
    // Removed before the search, so the key is not compared with itself and its old time is free
    // to return to. If the new time is taken, the value and slopes still change. Moving the first
    // of keys 0, 1 and 2 to 1.5 returns index 1.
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

namespace
{
// Each key onto the hemisphere of the one before it, the first onto the
// last's; a flipped key has the parts the flip names negated.
template <class Flip> void AlignHemispheres(AnimationCurveQuat& curve, Flip flip)
{
    if (curve.GetKeyCount() <= 1)
        return;
    // Read before the pass, so the first key is compared with the sign the last key has at this
    // point.
    Quaternionf previous = curve.m_Curve.back().value;
    for (KeyframeTpl<Quaternionf>& key : curve.m_Curve)
    {
        if (Dot(previous, key.value) < 0.0f)
            flip(key);
        // Taken after a possible flip, so each key is compared with the corrected sign of its
        // predecessor. For w values 1, -1, -1 only the first key is flipped.
        previous = key.value;
    }
}
} // namespace

void EnsureQuaternionCurveContinuity(AnimationCurveQuat& curve)
{
    // Slopes need no negation here, as the smoothing below recomputes them. It waits until all
    // values are aligned because it reads the neighbours.
    AlignHemispheres(curve, [](KeyframeTpl<Quaternionf>& key) { key.value = -key.value; });
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        SmoothCurveKeyTangents(curve, i, 0.0f);
}

void FlipQuaternionCurveKeys(AnimationCurveQuat& curve)
{
    AlignHemispheres(curve,
                     [](KeyframeTpl<Quaternionf>& key)
                     {
                         key.value = -key.value;
                         key.inSlope = -key.inSlope;
                         key.outSlope = -key.outSlope;
                     });
}

Quaternionf EvaluateEulerCurvesAsQuaternion(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z,
                                            float time)
{
    constexpr float kDegreesToRadians = 0.017453294f;
    return QuaternionFromEuler(Vector3f(x.Evaluate(time), y.Evaluate(time), z.Evaluate(time)) *
                               kDegreesToRadians);
}

void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z,
                                  AnimationCurveQuat& rotation)
{
    constexpr float kSameTime = 0.002f;
    auto& keys = rotation.m_Curve;
    for (const AnimationCurve* component : {&x, &y, &z})
    {
        for (const Keyframe& key : component->m_Curve)
        {
            // The tolerance applies once two keys exist; until then AddKey alone decides. With
            // keys at 0 and 1, a key at 1.001 is merged into the one at 1.
            const bool merged =
                keys.size() >= 2 && std::any_of(keys.begin(), keys.end(),
                                                [&](const KeyframeTpl<Quaternionf>& existing)
                                                { return std::fabs(existing.time - key.time) <= kSameTime; });
            if (!merged)
                rotation.AddKey(KeyframeTpl<Quaternionf>(key.time, Quaternionf(0, 0, 0, 0)));
        }
    }
    const auto euler = [&](float time) { return EvaluateEulerCurvesAsQuaternion(x, y, z, time); };
    // Replaces the zero placeholders, and also the values of keys the rotation had before the
    // call.
    for (KeyframeTpl<Quaternionf>& key : keys)
        key.value = euler(key.time);
    // Slopes from a sample a thousandth of the segment inside each end.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        const float t0 = keys[i].time;
        const float t1 = keys[i + 1].time;
        // The samples lie 0.001 of the segment from its ends, so dividing by that distance means
        // multiplying by 1000 / length: 500 for a segment of 2 seconds.
        const float scale = 1000.0f / (t1 - t0);
        keys[i].outSlope = (euler(0.999f * t0 + 0.001f * t1) - keys[i].value) * scale;
        keys[i + 1].inSlope = (keys[i + 1].value - euler(0.001f * t0 + 0.999f * t1)) * scale;
    }
    rotation.m_PreInfinity = x.m_PreInfinity;
    rotation.m_PostInfinity = x.m_PostInfinity;
    rotation.InvalidateCache();
    // Must follow the slope computation: a key flipped earlier would have the opposite sign of the
    // samples its slopes are taken from.
    FlipQuaternionCurveKeys(rotation);
}

void QuaternionCurveToEulerCurves(const AnimationCurveQuat& rotation, AnimationCurve& x, AnimationCurve& y,
                                  AnimationCurve& z)
{
    constexpr float kRadiansToDegrees = 57.295776f;
    AnimationCurve* const components[] = {&x, &y, &z};
    for (const KeyframeTpl<Quaternionf>& key : rotation.m_Curve)
    {
        const float length = Magnitude(key.value);
        // A near-zero quaternion has no direction to normalise, so it counts as no rotation.
        const Quaternionf unit = length < 1e-5f ? Quaternionf(0, 0, 0, 1) : key.value / length;
        const Vector3f degrees = QuaternionToEuler(unit) * kRadiansToDegrees;
        // Indexing from x relies on the three components lying next to each other in Vector3f. The
        // rotation's slopes are not carried over.
        for (int c = 0; c < 3; ++c)
            components[c]->m_Curve.push_back(Keyframe(key.time, (&degrees.x)[c]));
    }
    for (AnimationCurve* component : components)
    {
        component->m_PreInfinity = rotation.m_PreInfinity;
        component->m_PostInfinity = rotation.m_PostInfinity;
        component->InvalidateCache();
    }
}

// Halves round up: 2.5 frames give 3. The comparisons are negated so that a NaN also takes the
// first return, and they keep values an int cannot hold away from the cast, where the result would
// be undefined.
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
    // Comes after the flip because the slopes are computed from the key's value.
    SmoothCurveKeyTangentsLooped(curve, n - 1, 0.0f);
}

namespace
{
// N must be the number of components of T. Keys are appended without sorting, so an output that
// already has keys must end before the source begins to stay in time order.
template <class T, size_t N>
void SplitCurve(const AnimationCurveTpl<T>& source, AnimationCurve* const (&outputs)[N])
{
    using Traits = CurveValueTraits<T>;
    for (size_t j = 0; j < N; ++j)
    {
        AnimationCurve& out = *outputs[j];
        out.m_Curve.reserve(out.m_Curve.size() + source.m_Curve.size());
        for (const KeyframeTpl<T>& key : source.m_Curve)
        {
            Keyframe component(key.time, Traits::At(key.value, static_cast<int>(j)));
            component.inSlope = Traits::At(key.inSlope, static_cast<int>(j));
            component.outSlope = Traits::At(key.outSlope, static_cast<int>(j));
            out.m_Curve.push_back(component);
        }
        out.SetPreWrapMode(source.GetPreWrapMode());
        out.SetPostWrapMode(source.GetPostWrapMode());
    }
}
} // namespace

void SplitVector3Curve(const AnimationCurveVec3& source, AnimationCurve& x, AnimationCurve& y,
                       AnimationCurve& z)
{
    SplitCurve(source, {&x, &y, &z});
}

void SplitQuaternionCurve(const AnimationCurveQuat& source, AnimationCurve& x, AnimationCurve& y,
                          AnimationCurve& z, AnimationCurve& w)
{
    SplitCurve(source, {&x, &y, &z, &w});
}

void EnsureComponentCurvesQuaternionContinuity(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z,
                                               AnimationCurve* w)
{
    AnimationCurve* const components[] = {x, y, z, w};
    for (AnimationCurve* component : components)
    {
        // x is checked first, so a null x returns before its key count is needed for the others.
        if (component == nullptr || component->GetKeyCount() == 0 ||
            component->GetKeyCount() != x->GetKeyCount())
            return;
    }
    // Keys are paired by index and their times are not compared, so the four curves must have
    // matching key times.
    const auto at = [&](int i) {
        return Quaternionf(x->m_Curve[i].value, y->m_Curve[i].value, z->m_Curve[i].value,
                           w->m_Curve[i].value);
    };
    const int n = x->GetKeyCount();
    Quaternionf previous = at(n - 1);
    for (int i = 0; i < n; ++i)
    {
        Quaternionf value = at(i);
        if (Dot(previous, value) < 0.0f)
        {
            value = -value;
            // All four components change sign together; negating fewer would give a different
            // rotation.
            for (AnimationCurve* component : components)
                component->m_Curve[i].value = -component->m_Curve[i].value;
        }
        previous = value;
    }
    // A separate loop, since smoothing a key reads its neighbours and needs their final signs.
    for (AnimationCurve* component : components)
    {
        for (int i = 0; i < n; ++i)
            SmoothCurveKeyTangents(*component, i, 0.0f);
    }
}
