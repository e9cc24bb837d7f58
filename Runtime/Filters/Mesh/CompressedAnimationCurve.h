#pragma once
// Rotation curves of animation clips in compressed form: key times in
// hundredths of a second, values as packed quaternions, slopes quantised to
// 6 bits over one range. QuaternionCurve is the plain record the animation
// code keeps; only what compression reads and fills is here.

#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Math/Quaternion.h"

#include <limits>
#include <string>
#include <vector>

struct QuaternionCurve
{
    struct Keyframe
    {
        float time = 0.0f;
        Quaternionf value = Quaternionf::identity;
        Quaternionf inSlope = Quaternionf(0, 0, 0, 0);
        Quaternionf outSlope = Quaternionf(0, 0, 0, 0);
    };

    class Curve
    {
    public:
        std::vector<Keyframe> m_Keys;

        SInt32 GetPreInfinity() const { return m_PreInfinity; }
        SInt32 GetPostInfinity() const { return m_PostInfinity; }
        // Either setting makes the next evaluation search its segment again.
        void SetPreInfinity(SInt32 mode);
        void SetPostInfinity(SInt32 mode);
        float GetCachedTime() const { return m_CachedTime; }
        void SetCachedTime(float time) { m_CachedTime = time; }

    private:
        SInt32 m_PreInfinity = 2;
        SInt32 m_PostInfinity = 2;
        float m_CachedTime = std::numeric_limits<float>::infinity();
    };

    std::string path;
    Curve curve;
};

struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedBitVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    SInt32 m_PreInfinity = 0;
    SInt32 m_PostInfinity = 0;

    // Keys in ascending time order; fills this empty record.
    void CompressQuaternionCurve(const QuaternionCurve& curve);
    // Stored vectors that do not fit together are reported and leave the
    // curve without keys; false then.
    bool DecompressQuaternionCurve(QuaternionCurve& curve) const;

    void PackTimes(const std::vector<QuaternionCurve::Keyframe>& keys);
    // Resizes keys to the stored count and sets their times.
    void UnpackTimes(std::vector<QuaternionCurve::Keyframe>& keys) const;
};
