#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Animation/CurveUtilities.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
AnimationClip::ClipChangedHook gClipChangedHook = nullptr;

bool IsFiniteValue(float value)
{
    return std::isfinite(value);
}

// +infinity marks a stepped segment; any other non-finite slope makes the
// segment's polynomial NaN.
bool IsUsableSlope(float slope)
{
    return IsFiniteValue(slope) || slope == std::numeric_limits<float>::infinity();
}

// Evaluation searches the keys by time: they must be in time order.
template <class Curve> bool HasPlayableKeys(const Curve& curve)
{
    using Traits = CurveValueTraits<std::decay_t<decltype(curve.m_Curve[0].value)>>;
    const auto earlier = [](const auto& a, const auto& b) { return a.time < b.time; };
    return std::is_sorted(curve.m_Curve.begin(), curve.m_Curve.end(), earlier) &&
           std::all_of(curve.m_Curve.begin(), curve.m_Curve.end(),
                       [](const auto& key)
                       {
                           if (!IsFiniteValue(key.time))
                               return false;
                           for (int c = 0; c < Traits::kCount; ++c)
                           {
                               if (!IsFiniteValue(Traits::At(key.value, c)) ||
                                   !IsUsableSlope(Traits::At(key.inSlope, c)) ||
                                   !IsUsableSlope(Traits::At(key.outSlope, c)))
                                   return false;
                           }
                           return true;
                       });
}

// The vector and rotation targets take the clip's own vector and rotation
// curves; a float curve bound there would be read as one of those.
bool NamesTransformVector(const AnimationClip::FloatCurve& record)
{
    return record.classID == Transform::kClassID &&
           (record.attribute == "m_LocalPosition" || record.attribute == "m_LocalRotation" ||
            record.attribute == "m_LocalScale");
}

constexpr std::pair<float, float> kRangeNotComputed{std::numeric_limits<float>::infinity(),
                                                    -std::numeric_limits<float>::infinity()};

// A compressed rotation curve as files hold it.
struct CompressedRotationCurve
{
    CompressedAnimationCurve curve;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve.m_Path, "m_Path");
        transfer.Transfer(curve.m_Times, "m_Times");
        // Stored under the common packed-vector name.
        transfer.TransferWithTypeString(curve.m_Values, "m_Values", "PackedBitVector");
        transfer.Transfer(curve.m_Slopes, "m_Slopes");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
    }
};

// The packing code keeps its own plain rotation record with the same keys.
::QuaternionCurve ToPackingRecord(const AnimationClip::QuaternionCurve& curve)
{
    ::QuaternionCurve plain;
    plain.path = curve.path;
    plain.curve.m_Keys.reserve(curve.curve.m_Curve.size());
    for (const KeyframeTpl<Quaternionf>& key : curve.curve.m_Curve)
        plain.curve.m_Keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
    plain.curve.SetPreInfinity(curve.curve.m_PreInfinity);
    plain.curve.SetPostInfinity(curve.curve.m_PostInfinity);
    return plain;
}

void FromPackingRecord(const ::QuaternionCurve& plain, AnimationClip::QuaternionCurve& curve)
{
    curve.path = plain.path;
    curve.curve.m_Curve.clear();
    for (const ::QuaternionCurve::Keyframe& key : plain.curve.m_Keys)
    {
        KeyframeTpl<Quaternionf> converted;
        converted.time = key.time;
        converted.value = key.value;
        converted.inSlope = key.inSlope;
        converted.outSlope = key.outSlope;
        curve.curve.m_Curve.push_back(converted);
    }
    curve.curve.m_PreInfinity = plain.curve.GetPreInfinity();
    curve.curve.m_PostInfinity = plain.curve.GetPostInfinity();
    curve.curve.InvalidateCache();
}

template <class Curve> void WidenRange(const Curve& curve, std::pair<float, float>& range)
{
    const auto [first, last] = curve.GetRange();
    range.first = std::min(range.first, first);
    range.second = std::max(range.second, last);
}
} // namespace

template <class TransferFunction> void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.TransferWithTypeString(classID, "classID", "int");
    transfer.Transfer(script, "script");
}

template <class TransferFunction> void AnimationClip::AnimationEvent::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(data, "data");
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.TransferWithTypeString(intParameter, "intParameter", "int");
    transfer.TransferWithTypeString(messageOptions, "messageOptions", "int");
}

MIVRA_IMPLEMENT_OBJECT_CLASS(AnimationClip, kConcreteClass)

template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Compressed, "m_Compressed", "bool", kNotEditableMask);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.TransferWithTypeString(m_WrapMode, "m_WrapMode", "int");
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
}

// Exactly one of the two stored arrays holds the rotation curves, chosen by
// the compression flag; the other is read and dropped, or written empty.
template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    std::vector<QuaternionCurve> unusedPlain;
    std::vector<CompressedRotationCurve> compressed;
    const bool useCompressed =
        m_Compressed != 0 && (TransferFunction::IsReading() || TransferFunction::IsWriting());
    if (!useCompressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        return;
    }
    // A tolerant read of a file without compressed curves keeps the current ones.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead> || TransferFunction::IsWriting())
        CompressRotationCurves(compressed);
    transfer.Transfer(unusedPlain, "m_RotationCurves", kHideInEditorMask);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        DecompressRotationCurves(compressed);
}

MIVRA_IMPLEMENT_SERIALIZE(AnimationClip)

AnimationClip::AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

AnimationClip::~AnimationClip()
{
    if (gClipChangedHook != nullptr)
        gClipChangedHook(nullptr, m_UserList);
}

void AnimationClip::SetClipChangedHook(ClipChangedHook hook)
{
    gClipChangedHook = hook;
}

void AnimationClip::InitializeClass()
{
    RegisterFieldRename(kClassName, "m_UseCompression", "m_Compressed");
}

void AnimationClip::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    RemoveUnplayableData();
    ClipWasModified();
}

void AnimationClip::RemoveUnplayableData()
{
    size_t removed = 0;
    const auto unplayable = [](const auto& record) { return !HasPlayableKeys(record.curve); };
    removed += std::erase_if(m_RotationCurves, unplayable);
    removed += std::erase_if(m_PositionCurves, unplayable);
    removed += std::erase_if(m_ScaleCurves, unplayable);
    removed += std::erase_if(m_FloatCurves, [&](const FloatCurve& record)
                             { return unplayable(record) || NamesTransformVector(record); });
    const bool rateRefused = !(m_SampleRate > 0.0f && std::isfinite(m_SampleRate));
    if (rateRefused)
        m_SampleRate = kDefaultSampleRate;
    if (removed == 0 && !rateRefused)
        return;
    MIVRA_REPORT(
        FormatString("The animation clip '%s' holds data that cannot be played: %zu curves (keys that are "
                     "not finite numbers or not in time order, or a float curve on a Transform's "
                     "position, rotation or scale) were removed%s.",
                     GetName(), removed,
                     rateRefused ? ", and its sample rate, not a positive number, became 60" : ""),
        kLogModeError, GetInstanceID());
}

void AnimationClip::ClipWasModified()
{
    m_CachedRange = kRangeNotComputed;
    NotifyUsers();
}

void AnimationClip::NotifyUsers()
{
    m_SegmentsBuilt = false;
    m_RotationSegments.Clear();
    m_PositionSegments.Clear();
    if (gClipChangedHook != nullptr)
        gClipChangedHook(this, m_UserList);
}

void AnimationClip::BuildSegmentsIfChanged()
{
    if (m_SegmentsBuilt)
        return;
    m_RotationSegments.Build(m_RotationCurves);
    m_PositionSegments.Build(m_PositionCurves);
    m_SegmentsBuilt = true;
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange != kRangeNotComputed)
        return m_CachedRange;
    std::pair<float, float> range = kRangeNotComputed;
    for (const QuaternionCurve& curve : m_RotationCurves)
        WidenRange(curve.curve, range);
    for (const Vector3Curve& curve : m_PositionCurves)
        WidenRange(curve.curve, range);
    for (const Vector3Curve& curve : m_ScaleCurves)
        WidenRange(curve.curve, range);
    for (const FloatCurve& curve : m_FloatCurves)
        WidenRange(curve.curve, range);
    if (!m_Events.empty())
    {
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    if (range == kRangeNotComputed)
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

template <class Compressed> void AnimationClip::CompressRotationCurves(std::vector<Compressed>& out) const
{
    out.clear();
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        if (!warned && !curve.m_Curve.empty() && curve.m_Curve.front().time < -1e-5f)
        {
            MIVRA_REPORT(
                FormatString("Animation Clip %s contains negative time keys. This may cause your animation "
                             "to look wrong, as negative time keys are not supported in compressed "
                             "animation clips!",
                             GetName()),
                kLogModeLog, GetInstanceID());
            warned = true;
        }
        out[i].curve.CompressQuaternionCurve(ToPackingRecord(m_RotationCurves[i]));
    }
}

template <class Compressed> void AnimationClip::DecompressRotationCurves(const std::vector<Compressed>& in)
{
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        ::QuaternionCurve plain;
        // A corrupt record is reported and leaves its curve without keys.
        in[i].curve.DecompressQuaternionCurve(plain);
        plain.path = in[i].curve.m_Path;
        FromPackingRecord(plain, m_RotationCurves[i]);
    }
}

namespace
{
template <class Record>
void ClipRecordsToFrameRange(std::vector<Record>& records, int first, int last, float sampleRate, bool loop)
{
    std::erase_if(records,
                  [&](Record& record)
                  {
                      auto& curve = record.curve;
                      if (!ClipCurveToFrameRange(curve, first, last, sampleRate))
                          return true;
                      // Once: a cut curve clamps on both sides.
                      curve.SetPostWrapMode(1);
                      curve.SetPreWrapMode(1);
                      if (loop)
                      {
                          AddLoopClosingKey(curve, last - first + 1, sampleRate);
                          if constexpr (std::is_same_v<Record, AnimationClip::QuaternionCurve>)
                              AlignLastQuaternionKey(curve);
                      }
                      return false;
                  });
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// One of the three transform curve kinds that SetCurve accepts by name.
struct TransformProperty
{
    const char* storedName;
    const char* scriptName;
    int componentCount;
    const char* removalMessage;
};

constexpr TransformProperty kRotationProperty{"m_LocalRotation", "localRotation", 4,
                                              "Can't remove individual animation rotation curve "};
constexpr TransformProperty kPositionProperty{"m_LocalPosition", "localPosition", 3,
                                              "Can't remove individual position animation curve "};
constexpr TransformProperty kScaleProperty{"m_LocalScale", "localScale", 3,
                                           "Can't remove individual scale animation curve "};

// 'x' 0 to 'w' 3, within the property's components; -1 otherwise.
int ComponentOf(const std::string& property, int componentCount)
{
    static constexpr char kNames[] = {'x', 'y', 'z', 'w'};
    for (int c = 0; c < componentCount; ++c)
    {
        if (property.back() == kNames[c])
            return c;
    }
    return -1;
}

void MergeComponent(const AnimationCurve& curve, int component, AnimationCurveVec3& target)
{
    SetVector3CurveComponent(curve, component, target);
}

void MergeComponent(const AnimationCurve& curve, int component, AnimationCurveQuat& target)
{
    SetQuaternionCurveComponent(curve, component, target);
}

// True when the clip changed, and its users must be told.
template <class Record>
bool SetTransformCurve(std::vector<Record>& records, const TransformProperty& kind, const std::string& path,
                       const std::string& property, const AnimationCurve* curve)
{
    auto record =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.path == path; });
    if (curve == nullptr)
    {
        if (property != kind.storedName && property != kind.scriptName)
        {
            ErrorString(std::string(kind.removalMessage) + property +
                        " you must remove the entire animation curve with " + kind.storedName + ".");
            return false;
        }
        if (record == records.end())
            return false;
        records.erase(record);
        return true;
    }
    if (record == records.end())
    {
        records.emplace_back();
        records.back().path = path;
        record = records.end() - 1;
    }
    const int component = ComponentOf(property, kind.componentCount);
    if (component < 0)
        ErrorString("Can't assign curve because " + property + " is not a valid Transform property.");
    else
        MergeComponent(*curve, component, record->curve);
    return true;
}
} // namespace

void AnimationClip::SetCurve(const std::string& path, SInt32 classID, PPtr<MonoScript> script,
                             const std::string& property, const AnimationCurve* curve)
{
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    bool changed;
    if (classID == Transform::kClassID && (StartsWith(property, kRotationProperty.storedName) ||
                                           StartsWith(property, kRotationProperty.scriptName)))
        changed = SetTransformCurve(m_RotationCurves, kRotationProperty, path, property, curve);
    else if (classID == Transform::kClassID && (StartsWith(property, kPositionProperty.storedName) ||
                                                StartsWith(property, kPositionProperty.scriptName)))
        changed = SetTransformCurve(m_PositionCurves, kPositionProperty, path, property, curve);
    else if (classID == Transform::kClassID && (StartsWith(property, kScaleProperty.storedName) ||
                                                StartsWith(property, kScaleProperty.scriptName)))
        changed = SetTransformCurve(m_ScaleCurves, kScaleProperty, path, property, curve);
    else
    {
        const auto record = FindFloatCurve(path, classID, script, property);
        changed = true;
        if (curve == nullptr && record == m_FloatCurves.end())
            changed = false;
        else if (curve == nullptr)
            m_FloatCurves.erase(record);
        else if (record != m_FloatCurves.end())
            record->curve = *curve;
        else
        {
            FloatCurve& added = m_FloatCurves.emplace_back();
            added.path = path;
            added.classID = classID;
            added.attribute = property;
            added.script = script;
            added.curve = *curve;
        }
    }
    if (!changed)
        return;
    ClipWasModified();
    SetDirty();
}

std::vector<AnimationClip::FloatCurve>::iterator AnimationClip::FindFloatCurve(const std::string& path,
                                                                               SInt32 classID,
                                                                               PPtr<MonoScript> script,
                                                                               const std::string& property)
{
    return std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(),
                        [&](const FloatCurve& r)
                        {
                            return r.classID == classID && r.path == path && r.attribute == property &&
                                   r.script.GetInstanceID() == script.GetInstanceID();
                        });
}

namespace
{
// Splits the record of the path into out (at the property's component) and
// scratch curves; false without a record or with an invalid component.
template <class Record>
bool GetTransformCurve(const std::vector<Record>& records, const TransformProperty& kind,
                       const std::string& path, const std::string& property, AnimationCurve& out)
{
    const int component = ComponentOf(property, kind.componentCount);
    if (component < 0)
    {
        ErrorString("Can't get curve because " + property + " is not a valid Transform property.");
        return false;
    }
    const auto record =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.path == path; });
    if (record == records.end())
        return false;
    AnimationCurve scratch[3];
    AnimationCurve* slots[4];
    for (int c = 0, s = 0; c < 4; ++c)
        slots[c] = c == component ? &out : &scratch[s++];
    if constexpr (std::is_same_v<Record, AnimationClip::QuaternionCurve>)
        SplitQuaternionCurve(record->curve, *slots[0], *slots[1], *slots[2], *slots[3]);
    else
        SplitVector3Curve(record->curve, *slots[0], *slots[1], *slots[2]);
    return true;
}
} // namespace

bool AnimationClip::GetCurve(const std::string& path, SInt32 classID, PPtr<MonoScript> script,
                             const std::string& property, AnimationCurve& out)
{
    if (classID == Transform::kClassID && StartsWith(property, kRotationProperty.storedName))
        return GetTransformCurve(m_RotationCurves, kRotationProperty, path, property, out);
    if (classID == Transform::kClassID && StartsWith(property, kPositionProperty.storedName))
        return GetTransformCurve(m_PositionCurves, kPositionProperty, path, property, out);
    if (classID == Transform::kClassID && StartsWith(property, kScaleProperty.storedName))
        return GetTransformCurve(m_ScaleCurves, kScaleProperty, path, property, out);
    const auto record = FindFloatCurve(path, classID, script, property);
    if (record == m_FloatCurves.end())
        return false;
    out = record->curve;
    return true;
}

void AnimationClip::SmoothLoopTangents()
{
    // Stops at the first curve too short to loop.
    const auto smooth = [](auto& curve)
    {
        if (curve.GetKeyCount() < 2)
            return false;
        SmoothCurveKeyTangentsLooped(curve, 0, 0.0f);
        SmoothCurveKeyTangentsLooped(curve, curve.GetKeyCount() - 1, 0.0f);
        return true;
    };
    const auto smoothAll = [&](auto& records)
    {
        for (auto& record : records)
            if (!smooth(record.curve))
                return false;
        return true;
    };
    if (smoothAll(m_RotationCurves) && smoothAll(m_PositionCurves) && smoothAll(m_ScaleCurves))
        smoothAll(m_FloatCurves);
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    ClipWasModified();
    SetDirty();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const auto at = std::find_if(m_Events.begin(), m_Events.end(),
                                 [&](const AnimationEvent& e) { return !(e.time < event.time); });
    AnimationEvent& added = *m_Events.insert(at, event);
    added.stateSender = nullptr;
    ClipWasModified();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        EnsureQuaternionCurveContinuity(record.curve);
    NotifyUsers();
    SetDirty();
}

void AnimationClip::ClipToFrameRange(SInt32 firstFrame, SInt32 lastFrame, bool addLoopFrame)
{
    const int first = std::min(firstFrame, lastFrame);
    const int last = std::max(firstFrame, lastFrame);
    ClipRecordsToFrameRange(m_RotationCurves, first, last, m_SampleRate, addLoopFrame);
    ClipRecordsToFrameRange(m_PositionCurves, first, last, m_SampleRate, addLoopFrame);
    ClipRecordsToFrameRange(m_ScaleCurves, first, last, m_SampleRate, addLoopFrame);
    ClipRecordsToFrameRange(m_FloatCurves, first, last, m_SampleRate, addLoopFrame);
}

AnimationClip* AnimationClip::CreateAtRunTime()
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject<AnimationClip>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    Object::AssignNewInstanceIDLocked(clip);
    clip->ResetToDefaults();
    return clip;
}
