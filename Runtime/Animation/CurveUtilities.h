#pragma once
// Operations that build and reshape curves rather than evaluate them: keys
// made anywhere on a segment, tangent smoothing, key editing of float curves,
// merging float curves into one component of a vector or rotation curve,
// and keeping rotation curves on one hemisphere.

#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curve_detail
{
template <class T>
bool IsSteppedComponent(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, int component)
{
    using Traits = CurveValueTraits<T>;
    constexpr float inf = std::numeric_limits<float>::infinity();
    if constexpr (Traits::kStepsAsWhole)
    {
        for (int c = 0; c < Traits::kCount; ++c)
        {
            if (Traits::At(lhs.outSlope, c) == inf || Traits::At(rhs.inSlope, c) == inf)
                return true;
        }
        return false;
    }
    return Traits::At(lhs.outSlope, component) == inf || Traits::At(rhs.inSlope, component) == inf;
}

// The cubic Hermite value at s of a segment from p0 to p1 with tangents
// m0 and m1 scaled to the segment.
inline float HermiteValue(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (s3 - s2) * m1 + (-2 * s3 + 3 * s2) * p1;
}

inline float Slope(float valueA, float timeA, float valueB, float timeB)
{
    const float dt = timeB - timeA;
    return std::fabs(dt) > 1e-5f ? (valueB - valueA) / dt : 0.0f;
}
} // namespace curve_detail

// A key at the time on the segment from lhs to rhs, which must be earlier.
template <class T> KeyframeTpl<T> KeyBetween(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
{
    using Traits = CurveValueTraits<T>;
    const float dx = rhs.time - lhs.time;
    const float s = (time - lhs.time) / dx;
    if (s < -1e-5f || s > 1.00001f)
    {
        KeyframeTpl<T> copy = s < 0.0f ? lhs : rhs;
        copy.time = time;
        copy.inSlope = copy.outSlope = Traits::Zero();
        return copy;
    }
    const float s2 = s * s;
    KeyframeTpl<T> key(time, Traits::Zero());
    for (int c = 0; c < Traits::kCount; ++c)
    {
        const float p0 = Traits::At(lhs.value, c);
        const float p1 = Traits::At(rhs.value, c);
        const float m0 = dx * Traits::At(lhs.outSlope, c);
        const float m1 = dx * Traits::At(rhs.inSlope, c);
        float value = curve_detail::HermiteValue(s, p0, m0, m1, p1);
        const float derivative =
            (6 * s2 - 6 * s) * p0 + (3 * s2 - 4 * s + 1) * m0 + (3 * s2 - 2 * s) * m1 + (6 * s - 6 * s2) * p1;
        float slope = dx > 1.7453293e-7f ? derivative / dx : 5729578.0f;
        if (curve_detail::IsSteppedComponent(lhs, rhs, c))
        {
            value = p0;
            slope = std::numeric_limits<float>::infinity();
        }
        Traits::At(key.value, c) = value;
        Traits::At(key.inSlope, c) = slope;
        Traits::At(key.outSlope, c) = slope;
    }
    return key;
}

// The segment that holds the time, times outside the keys taking the first or
// last; two keys or more.
template <class T> int SegmentIndexNear(const AnimationCurveTpl<T>& curve, float time)
{
    const auto& keys = curve.m_Curve;
    const auto upper = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const KeyframeTpl<T>& k) { return t < k.time; });
    const int p = static_cast<int>(upper - keys.begin());
    return std::clamp(p - 1, 0, static_cast<int>(keys.size()) - 2);
}

// One slope for both sides of key i, from its neighbours; the weight leans
// it towards the left (1) or the right (-1) neighbour.
template <class T> void SmoothCurveKeyTangents(AnimationCurveTpl<T>& curve, int i, float weight)
{
    using Traits = CurveValueTraits<T>;
    auto& keys = curve.m_Curve;
    const int n = static_cast<int>(keys.size());
    if (n <= 1)
        return;
    KeyframeTpl<T>& key = keys[i];
    for (int c = 0; c < Traits::kCount; ++c)
    {
        float slope;
        if (i == 0)
            slope =
                (Traits::At(keys[1].value, c) - Traits::At(keys[0].value, c)) / (keys[1].time - keys[0].time);
        else if (i == n - 1)
            slope = (Traits::At(keys[n - 1].value, c) - Traits::At(keys[n - 2].value, c)) /
                    (keys[n - 1].time - keys[n - 2].time);
        else
        {
            const float left = curve_detail::Slope(Traits::At(keys[i - 1].value, c), keys[i - 1].time,
                                                   Traits::At(key.value, c), key.time);
            const float right = curve_detail::Slope(Traits::At(key.value, c), key.time,
                                                    Traits::At(keys[i + 1].value, c), keys[i + 1].time);
            slope = (1 + weight) * 0.5f * left + (1 - weight) * 0.5f * right;
        }
        Traits::At(key.inSlope, c) = slope;
        Traits::At(key.outSlope, c) = slope;
    }
    curve.InvalidateCache();
}

// The same with the neighbours of a looping curve: the key before the first
// is the one before the last, the key after the last the one after the first.
template <class T> void SmoothCurveKeyTangentsLooped(AnimationCurveTpl<T>& curve, int i, float weight)
{
    using Traits = CurveValueTraits<T>;
    auto& keys = curve.m_Curve;
    const int n = static_cast<int>(keys.size());
    if (n <= 1)
        return;
    const KeyframeTpl<T>& left = keys[i == 0 ? n - 2 : i - 1];
    const KeyframeTpl<T>& right = keys[i == n - 1 ? 1 : i + 1];
    KeyframeTpl<T>& key = keys[i];
    for (int c = 0; c < Traits::kCount; ++c)
    {
        const float value = Traits::At(key.value, c);
        const float l = curve_detail::Slope(Traits::At(left.value, c), left.time, value, key.time);
        const float r = curve_detail::Slope(value, key.time, Traits::At(right.value, c), right.time);
        const float slope = (1 + weight) * 0.5f * l + (1 - weight) * 0.5f * r;
        Traits::At(key.inSlope, c) = slope;
        Traits::At(key.outSlope, c) = slope;
    }
    curve.InvalidateCache();
}

// The frame a time falls on at the sample rate, rounded to the nearest;
// times too far out for a frame number are held at the extremes.
int FrameOfTime(float time, float sampleRate);

namespace curve_detail
{
// The first key not earlier than the frame's time when its frame passes,
// else the key before it when that one passes, else -1.
template <class T, class Passes>
int KeyByFrame(const AnimationCurveTpl<T>& curve, int frame, float sampleRate, Passes passes)
{
    const auto& keys = curve.m_Curve;
    const auto frameOfKey = [&](int i) { return FrameOfTime(keys[i].time, sampleRate); };
    const int n = static_cast<int>(keys.size());
    const float time = frame / sampleRate;
    const int p =
        static_cast<int>(std::lower_bound(keys.begin(), keys.end(), time,
                                          [](const KeyframeTpl<T>& k, float t) { return k.time < t; }) -
                         keys.begin());
    if (p == n)
        return n > 0 && passes(frameOfKey(n - 1)) ? n - 1 : -1;
    if (passes(frameOfKey(p)))
        return p;
    const int before = std::max(p - 1, 0);
    return passes(frameOfKey(before)) ? before : -1;
}
} // namespace curve_detail

// A key index by its frame at the sample rate, or -1.
template <class T> int KeyAtOrAfterFrame(const AnimationCurveTpl<T>& curve, int frame, float sampleRate)
{
    return curve_detail::KeyByFrame(curve, frame, sampleRate, [frame](int f) { return f >= frame; });
}
template <class T> int KeyAtOrBeforeFrame(const AnimationCurveTpl<T>& curve, int frame, float sampleRate)
{
    return curve_detail::KeyByFrame(curve, frame, sampleRate, [frame](int f) { return f <= frame; });
}
template <class T> int KeyAtFrame(const AnimationCurveTpl<T>& curve, int frame, float sampleRate)
{
    return curve_detail::KeyByFrame(curve, frame, sampleRate, [frame](int f) { return f == frame; });
}

// Keeps the keys between the frames and shifts them to start at the first
// frame; false, and no keys left, when fewer than two keys or one frame remain.
template <class T>
bool ClipCurveToFrameRange(AnimationCurveTpl<T>& curve, int firstFrame, int lastFrame, float sampleRate)
{
    auto& keys = curve.m_Curve;
    if (keys.size() < 2)
    {
        keys.clear();
        curve.InvalidateCache();
        return false;
    }
    // A negative rate, which scripts may set, turns the frames around.
    const int frontFrame = FrameOfTime(keys.front().time, sampleRate);
    const int backFrame = FrameOfTime(keys.back().time, sampleRate);
    const int firstKeyFrame = std::min(frontFrame, backFrame);
    const int lastKeyFrame = std::max(frontFrame, backFrame);
    const int start = std::clamp(firstFrame, firstKeyFrame, lastKeyFrame);
    const int end = std::clamp(lastFrame, firstKeyFrame, lastKeyFrame);
    if (start == end)
    {
        keys.clear();
        curve.InvalidateCache();
        return false;
    }
    const auto keyAtFrame = [&](int frame)
    {
        for (const KeyframeTpl<T>& key : keys)
        {
            if (FrameOfTime(key.time, sampleRate) == frame)
                return key;
        }
        const float time = frame / sampleRate;
        const int s = SegmentIndexNear(curve, time);
        return KeyBetween(keys[s], keys[s + 1], time);
    };
    std::vector<KeyframeTpl<T>> clipped;
    clipped.push_back(keyAtFrame(start));
    for (const KeyframeTpl<T>& key : keys)
    {
        const int frame = FrameOfTime(key.time, sampleRate);
        if (frame > start && frame < end)
            clipped.push_back(key);
    }
    clipped.push_back(keyAtFrame(end));
    const float shift = firstFrame / sampleRate;
    for (KeyframeTpl<T>& key : clipped)
        key.time -= shift;
    keys.swap(clipped);
    curve.InvalidateCache();
    return true;
}

// A last key at the frame repeating the first, both ends smoothed for looping.
template <class T> void AddLoopClosingKey(AnimationCurveTpl<T>& curve, int frame, float sampleRate)
{
    if (curve.GetKeyCount() < 2)
        return;
    const KeyframeTpl<T>& first = curve.GetKey(0);
    KeyframeTpl<T> closing(frame / sampleRate, first.value);
    closing.inSlope = closing.outSlope = first.outSlope;
    curve.AddKey(closing);
    SmoothCurveKeyTangentsLooped(curve, 0, 0.0f);
    SmoothCurveKeyTangentsLooped(curve, curve.GetKeyCount() - 1, 0.0f);
}

// The last key onto its predecessor's hemisphere.
void AlignLastQuaternionKey(AnimationCurveQuat& curve);

// The new key's index, with its slopes and its neighbours' smoothed; -1 when
// a key has the time.
int AddKeyAtTime(AnimationCurve& curve, float time, float value);
// Moves key i to the key's time, unless that is within 1e-5 of another key;
// the key's new index.
int MoveKey(AnimationCurve& curve, int index, const Keyframe& key);

// Writes the float curve into one component of the target, merging the key
// times of both.
void SetVector3CurveComponent(const AnimationCurve& component, int index, AnimationCurveVec3& target);
void SetQuaternionCurveComponent(const AnimationCurve& component, int index, AnimationCurveQuat& target);

// Each key onto the hemisphere of the one before it (the first onto the
// last's), then smoothed.
void EnsureQuaternionCurveContinuity(AnimationCurveQuat& curve);
// The same pass flipping values and slopes, without smoothing.
void FlipQuaternionCurveKeys(AnimationCurveQuat& curve);

// Three curves of Euler angles in degrees, as a rotation at the time.
Quaternionf EvaluateEulerCurvesAsQuaternion(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z,
                                            float time);
// Keys at the key times of the three curves (those within 0.002 of a key
// already there merged), valued and sloped from the Euler angles.
void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z,
                                  AnimationCurveQuat& rotation);
// Appends each key as Euler angles in degrees, each key on its own.
void QuaternionCurveToEulerCurves(const AnimationCurveQuat& rotation, AnimationCurve& x, AnimationCurve& y,
                                  AnimationCurve& z);

// Appends each key's components to the float curves, which take the
// source's modes.
void SplitVector3Curve(const AnimationCurveVec3& source, AnimationCurve& x, AnimationCurve& y,
                       AnimationCurve& z);
void SplitQuaternionCurve(const AnimationCurveQuat& source, AnimationCurve& x, AnimationCurve& y,
                          AnimationCurve& z, AnimationCurve& w);
// The hemisphere pass over four component curves, then smoothing; nothing
// unless all four exist with one key count.
void EnsureComponentCurvesQuaternionContinuity(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z,
                                               AnimationCurve* w);

// The cubic Hermite weights of p0, m0, m1 and p1 at s.
struct HermiteWeights
{
    double h00, h10, h11, h01;
};
inline HermiteWeights HermiteBasis(double s)
{
    const double s2 = s * s;
    const double s3 = s2 * s;
    return {2 * s3 - 3 * s2 + 1, s3 - 2 * s2 + s, s3 - s2, -2 * s3 + 3 * s2};
}

// The segment's value at the time, without the step rules.
template <class T> T HermiteInterpolateKeys(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
{
    using Traits = CurveValueTraits<T>;
    const float dx = rhs.time - lhs.time;
    const float s = (time - lhs.time) / dx;
    T value = Traits::Zero();
    for (int c = 0; c < Traits::kCount; ++c)
        Traits::At(value, c) =
            curve_detail::HermiteValue(s, Traits::At(lhs.value, c), dx * Traits::At(lhs.outSlope, c),
                                       dx * Traits::At(rhs.inSlope, c), Traits::At(rhs.value, c));
    return value;
}

// A straight segment from key i to key i + 1.
template <class T> void SetSegmentLinearSlopes(AnimationCurveTpl<T>& curve, int i)
{
    using Traits = CurveValueTraits<T>;
    auto& keys = curve.m_Curve;
    if (keys.size() < 2)
        return;
    for (int c = 0; c < Traits::kCount; ++c)
    {
        const float slope = (Traits::At(keys[i].value, c) - Traits::At(keys[i + 1].value, c)) /
                            (keys[i].time - keys[i + 1].time);
        Traits::At(keys[i].outSlope, c) = slope;
        Traits::At(keys[i + 1].inSlope, c) = slope;
    }
}

// The slopes at both ends that make the segment pass through y1 at s1 and
// y2 at s2 (fractions of the segment).
template <class T>
void FitSegmentSlopes(KeyframeTpl<T>& lhs, KeyframeTpl<T>& rhs, float s1, float s2, const T& y1, const T& y2)
{
    using Traits = CurveValueTraits<T>;
    const float dt = rhs.time - lhs.time;
    const HermiteWeights a = HermiteBasis(s1);
    const HermiteWeights b = HermiteBasis(s2);
    for (int c = 0; c < Traits::kCount; ++c)
    {
        float& out = Traits::At(lhs.outSlope, c);
        float& in = Traits::At(rhs.inSlope, c);
        if (std::fabs(dt) < 1.1920929e-7f)
        {
            out = in = 0.0f;
            continue;
        }
        const double p0 = Traits::At(lhs.value, c);
        const double p1 = Traits::At(rhs.value, c);
        const double r1 = Traits::At(y1, c) - a.h00 * p0 - a.h01 * p1;
        const double r2 = Traits::At(y2, c) - b.h00 * p0 - b.h01 * p1;
        const double m0 = (r1 / a.h11 - r2 / b.h11) / (a.h10 / a.h11 - b.h10 / b.h11);
        const double m1 = (r1 - m0 * a.h10) / a.h11;
        out = static_cast<float>(m0 / dt);
        in = static_cast<float>(m1 / dt);
    }
}

// Values and slopes times k; the caches are the caller's.
template <class T> void ScaleCurveValues(AnimationCurveTpl<T>& curve, float k)
{
    using Traits = CurveValueTraits<T>;
    for (KeyframeTpl<T>& key : curve.m_Curve)
    {
        for (int c = 0; c < Traits::kCount; ++c)
        {
            Traits::At(key.value, c) *= k;
            Traits::At(key.inSlope, c) *= k;
            Traits::At(key.outSlope, c) *= k;
        }
    }
}
