/*
 * Wraps the requested time once for the whole clip, then takes the rotation, position, scale and
 * float curves in that order. Each usable curve is bound by path from the root's Transform,
 * evaluated at the wrapped time and written straight to the bound property. Nothing is kept
 * between calls, so a curve that doesn't bind is simply passed over.
 */
#include "Runtime/Animation/SampleAnimationClip.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BoundValueWriter.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoScript.h"

#include <cmath>

namespace
{
// The floor keeps times before the start in range too: with start 1 and length 2, both t = 6 and t
// = 0 give 2.
float LoopTime(float t, float start, float length)
{
    return (t - start) - length * std::floor((t - start) / length) + start;
}

// The offset folds over a period of twice the length: with start 0 and length 2, t = 3 is 1 past
// the turn and gives 1.
float PingPongTime(float t, float start, float length)
{
    return length - std::fabs((t - start) - 2 * length * std::floor((t - start) / (2 * length)) - length) +
           start;
}

template <class Curve, class Write>
void SampleTransformCurves(std::vector<Curve>& curves, const char* attribute, Transform& root, float time,
                           Write write)
{
    for (Curve& record : curves)
    {
        if (record.curve.GetKeyCount() < 2)
            continue;
        const CurveID id{record.path.c_str(), Transform::kClassID, attribute, nullptr};
        BoundCurve bound;
        if (!BindSingleCurve(GetBindingTypeTreeCache(), id, bound, root))
            continue;
        write(bound.address, record.curve.EvaluateClamped(time));
        AnnounceWrite(*bound.targetObject);
    }
}
} // namespace

float WrapAnimationTime(float t, std::pair<float, float> range, SInt32 wrapMode)
{
    const auto [start, end] = range;
    const float length = end - start;
    // The end itself counts as outside: for a range of 0 to 2, t = 2 loops to 0 but ping-pongs or
    // clamps to 2.
    if (t >= end || t < start)
    {
        switch (wrapMode)
        {
        case 2:
            return LoopTime(t, start, length);
        case 1:
        case 8:
            return t >= end ? end : start;
        case 4:
            return PingPongTime(t, start, length);
        default:
            return t;
        }
    }
    return t;
}

void SampleAnimationClip(GameObject& root, AnimationClip& clip, float time, SInt32 wrapMode)
{
    const float t = WrapAnimationTime(time, clip.GetRange(), wrapMode);
    Transform* rootTransform = root.QueryComponent<Transform>();
    if (rootTransform == nullptr)
        return;

    // Interpolated quaternion components need not have unit length, so rotations are normalized
    // before they are stored.
    SampleTransformCurves(clip.GetRotationCurves(), "m_LocalRotation", *rootTransform, t,
                          [](void* address, const Quaternionf& value)
                          { *static_cast<Quaternionf*>(address) = NormalizedOrIdentity(value); });
    const auto writeVector = [](void* address, const Vector3f& value)
    { *static_cast<Vector3f*>(address) = value; };
    SampleTransformCurves(clip.GetPositionCurves(), "m_LocalPosition", *rootTransform, t, writeVector);
    SampleTransformCurves(clip.GetScaleCurves(), "m_LocalScale", *rootTransform, t, writeVector);

    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        // A curve of fewer than two keys leaves its property untouched, as for the transform
        // curves.
        if (record.curve.GetKeyCount() < 2)
            continue;
        MonoScript* script = record.script;
        const CurveID id{record.path.c_str(), record.classID, record.attribute.c_str(), script};
        BoundCurve bound;
        if (!BindSingleCurve(GetBindingTypeTreeCache(), id, bound, *rootTransform))
            continue;
        BoundValueWriter writer;
        writer.WriteFloat(bound, record.curve.EvaluateClamped(t));
    }
}
