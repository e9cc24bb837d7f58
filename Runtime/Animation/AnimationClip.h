#pragma once
// The animation asset: curves on the local rotation, position and scale of
// transforms found by a relative path, float curves on any other numeric
// property of a component, a material or a script, a sample rate, a default
// wrap mode and the time-ordered events. In memory rotation curves are
// always uncompressed; the compressed form exists only in files.

#include "Runtime/Animation/CurveTable.h"
#include "Runtime/Animation/SharedKeySegments.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <string>
#include <utility>
#include <vector>

class AnimationState;
class MonoScript;

class AnimationClip : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(AnimationClip, NamedObject, 74)
    MIVRA_DECLARE_SERIALIZE()

    // A curve on a transform's local rotation, position or scale.
    template <class Curve> struct TransformCurve
    {
        std::string path;
        Curve curve;
        // The binding's hash of the curve; 0 until first computed.
        UInt32 hash = 0;

        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(curve, "curve");
            transfer.Transfer(path, "path");
        }
    };
    struct QuaternionCurve : TransformCurve<AnimationCurveQuat>
    {
        static const char* GetTypeString() { return "QuaternionCurve"; }
    };
    struct Vector3Curve : TransformCurve<AnimationCurveVec3>
    {
        static const char* GetTypeString() { return "Vector3Curve"; }
    };

    struct FloatCurve
    {
        std::string path;
        std::string attribute;
        SInt32 classID = 0;
        PPtr<MonoScript> script;
        AnimationCurve curve;
        UInt32 hash = 0;

        static const char* GetTypeString() { return "FloatCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct AnimationEvent
    {
        float time = 0.0f;
        std::string functionName;
        std::string data;
        PPtr<Object> objectReferenceParameter;
        float floatParameter = 0.0f;
        SInt32 intParameter = 0;
        SInt32 messageOptions = 0;
        // Run time only: the state firing the event while a script holds it.
        AnimationState* stateSender = nullptr;

        static const char* GetTypeString() { return "AnimationEvent"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // Told of every change of the clip's curves, and with a null clip when
    // the clip dies, with the list of animation states that use it.
    using ClipChangedHook = void (*)(AnimationClip* clip, IntrusiveList& users);
    static void SetClipChangedHook(ClipChangedHook hook);

    AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Drops the curves that cannot be played, invalidates the cached range
    // and tells the users.
    void OnAfterLoad(int mode) override;

    // Of every key and event; (0, 1) for a clip without any.
    std::pair<float, float> GetRange();
    void ClipWasModified();

    float GetSampleRate() const { return m_SampleRate; }
    SInt32 GetWrapMode() const { return m_WrapMode; }
    bool IsCompressed() const { return m_Compressed != 0; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }

    std::vector<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    std::vector<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    std::vector<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    std::vector<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    const std::vector<AnimationEvent>& GetEvents() const { return m_Events; }
    // The animation states that play the clip.
    IntrusiveList& GetUserList() { return m_UserList; }
    // The curve tables of those states.
    CurveTableSet& GetCurveTables() { return m_CurveTables; }
    // The shared key segments of the rotation and of the position curves,
    // built on first use after a change; empty where the curves' keys differ.
    const SharedKeySegments& GetRotationSegments()
    {
        BuildSegmentsIfChanged();
        return m_RotationSegments;
    }
    const SharedKeySegments& GetPositionSegments()
    {
        BuildSegmentsIfChanged();
        return m_PositionSegments;
    }

    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetWrapMode(SInt32 mode) { m_WrapMode = mode; }

    // Assigns one animated property, or removes it without a curve; refusals
    // are reported. classID -1: the type is no component.
    void SetCurve(const std::string& path, SInt32 classID, PPtr<MonoScript> script,
                  const std::string& property, const AnimationCurve* curve);
    // Copies the property's curve into out (a transform component is
    // appended to out's keys); false when the clip has none.
    bool GetCurve(const std::string& path, SInt32 classID, PPtr<MonoScript> script,
                  const std::string& property, AnimationCurve& out);
    // Smooths the end keys of every curve as for a loop.
    void SmoothLoopTangents();
    void ClearCurves();
    // Inserted before the events at or after its time.
    void AddEvent(const AnimationEvent& event);
    void EnsureQuaternionContinuity();
    // Keeps the frames between the two (in either order) of every curve,
    // shifted to start at the first; curves left without keys are dropped.
    void ClipToFrameRange(SInt32 firstFrame, SInt32 lastFrame, bool addLoopFrame);

    // A new clip with a fresh instance ID, at its defaults and not yet woken.
    static AnimationClip* CreateAtRunTime();

    // Registers the stored name of the compression flag from older data.
    static void InitializeClass();
    static void CleanupClass() {}

private:
    std::vector<FloatCurve>::iterator FindFloatCurve(const std::string& path, SInt32 classID,
                                                     PPtr<MonoScript> script, const std::string& property);
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    // Never hands compressed data out of range; logs negative key times once.
    template <class Compressed> void CompressRotationCurves(std::vector<Compressed>& out) const;
    template <class Compressed> void DecompressRotationCurves(const std::vector<Compressed>& in);
    void NotifyUsers();
    void BuildSegmentsIfChanged();
    // Reported once: curves whose keys are not finite or not in time order,
    // float curves that name a transform's vector or rotation, and a sample
    // rate that is not a positive number.
    void RemoveUnplayableData();

    IntrusiveList m_UserList;
    CurveTableSet m_CurveTables;
    SharedKeySegments m_RotationSegments;
    SharedKeySegments m_PositionSegments;
    bool m_SegmentsBuilt = false;
    static constexpr float kDefaultSampleRate = 60.0f;
    float m_SampleRate = kDefaultSampleRate;
    // A byte, as stored: any value but 0 is set.
    UInt8 m_Compressed = 0;
    SInt32 m_WrapMode = 0;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<AnimationEvent> m_Events;
    // (+inf, -inf) while not computed.
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
};
