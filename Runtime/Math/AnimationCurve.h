#pragma once
// The keyframed curve of the engine over float, Vector3f and Quaternionf
// values: cubic Hermite segments between time-sorted keys, with a rule for
// times outside the keys. Each curve caches the polynomial of the segment
// it used last, once for Evaluate and once for EvaluateClamped, so that the
// two users do not evict each other; evaluating therefore changes the curve.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/ValueTransferFlags.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// The curve's own infinity modes; scripts see the engine's wrap modes.
enum
{
    kWrapInternalPingPong = 0,
    kWrapInternalLoop = 1,
    kWrapInternalClamp = 2,
};

// Script wrap mode 2 is loop, 4 ping-pong, anything else clamps.
inline std::int32_t WrapModeToInternal(std::int32_t mode)
{
    return mode == 2 ? kWrapInternalLoop : mode == 4 ? kWrapInternalPingPong : kWrapInternalClamp;
}

inline std::int32_t InternalToWrapMode(std::int32_t mode)
{
    return mode == kWrapInternalLoop ? 2 : mode == kWrapInternalPingPong ? 4 : 8;
}

// Component access for the per-component arithmetic of the three value types.
template <class T> struct CurveValueTraits;
template <> struct CurveValueTraits<float>
{
    static constexpr int kCount = 1;
    // A stepped quaternion holds as a whole; the others per component.
    static constexpr bool kStepsAsWhole = false;
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
    static float Zero() { return 0.0f; }
};
template <> struct CurveValueTraits<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kStepsAsWhole = false;
    static float& At(Vector3f& v, int i) { return (&v.x)[i]; }
    static float At(const Vector3f& v, int i) { return (&v.x)[i]; }
    static Vector3f Zero() { return Vector3f(0, 0, 0); }
};
template <> struct CurveValueTraits<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kStepsAsWhole = true;
    static float& At(Quaternionf& v, int i) { return (&v.x)[i]; }
    static float At(const Quaternionf& v, int i) { return (&v.x)[i]; }
    static Quaternionf Zero() { return Quaternionf(0, 0, 0, 0); }
};

template <class T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    // Left unset, as a stream read fills it.
    KeyframeTpl() = default;
    KeyframeTpl(float t, const T& v)
        : time(t), value(v), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }

    // Keys are plain floats, read and written in one piece.
    using BulkSerializeScalar = float;
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

using Keyframe = KeyframeTpl<float>;

template <class T> class AnimationCurveTpl
{
public:
    using Key = KeyframeTpl<T>;
    using Traits = CurveValueTraits<T>;

    struct Cache
    {
        std::int32_t index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0f;
        T coeff[4] = {Traits::Zero(), Traits::Zero(), Traits::Zero(), Traits::Zero()};

        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
        }
        bool Hits(float t) const { return time <= t && t < timeEnd; }
    };

    T Evaluate(float t)
    {
        if (m_EvaluateCache.Hits(t))
            return Polynomial(m_EvaluateCache, t);
        const int n = GetKeyCount();
        if (n < 2)
            return n == 1 ? m_Curve[0].value : Traits::Zero();
        const float first = m_Curve[0].time;
        const float last = m_Curve[n - 1].time;
        const bool post = t >= last;
        if (post || t < first)
        {
            const std::int32_t mode = post ? m_PostInfinity : m_PreInfinity;
            if (mode == kWrapInternalClamp)
            {
                if (post)
                    SetConstant(m_EvaluateCache, m_Curve[n - 1].value, last,
                                std::numeric_limits<float>::infinity());
                else
                    SetConstant(m_EvaluateCache, m_Curve[0].value, t - 1000.0f, first);
            }
            else if (mode == kWrapInternalPingPong)
            {
                return EvaluateUncached(t);
            }
            else
            {
                const float range = last - first;
                const float w = (t - first) - range * std::floor((t - first) / range) + first;
                const auto [lhs, rhs] = LocateSegment(m_EvaluateCache, w);
                BuildSegmentCache(m_EvaluateCache, lhs, rhs, t - w);
            }
        }
        else
        {
            const auto [lhs, rhs] = LocateSegment(m_EvaluateCache, t);
            BuildSegmentCache(m_EvaluateCache, lhs, rhs, 0.0f);
        }
        return Polynomial(m_EvaluateCache, t);
    }

    // What sampling uses: clamps on both sides whatever the modes.
    // Small enough to inline into the samplers: a cache hit is the common case.
    [[gnu::always_inline]] T EvaluateClamped(float t)
    {
        const Cache* cache = ClampedSegmentAt(t);
        return cache != nullptr ? Polynomial(*cache, t) : Traits::Zero();
    }

    // The coefficients EvaluateClamped evaluates between two keys, for
    // samplers that keep them for many curves at once.
    Cache SegmentBetween(int lhs, int rhs) const
    {
        Cache cache;
        BuildSegmentCache(cache, lhs, rhs, 0.0f);
        return cache;
    }

    // The segment EvaluateClamped evaluates at t, for samplers that run its
    // polynomial in wider registers; null for a curve without keys.
    [[gnu::always_inline]] const Cache* ClampedSegmentAt(float t)
    {
        if (!m_ClampCache.Hits(t) && !RebuildClampCache(t))
            return nullptr;
        return &m_ClampCache;
    }

    // Leaves the caches as they are; two keys or more.
    T EvaluateUncached(float t) const
    {
        const float wrapped = WrapTimeIntoRange(t);
        const auto [lhs, rhs] = LocateSegment(m_EvaluateCache, wrapped);
        const Key& a = m_Curve[lhs];
        const Key& b = m_Curve[rhs];
        const float dx = b.time - a.time;
        float s = 0.0f;
        float dxSlope = 0.0f;
        if (dx != 0.0f)
        {
            s = (wrapped - a.time) / dx;
            dxSlope = dx;
        }
        const float s2 = s * s;
        const float s3 = s2 * s;
        const float h00 = 2 * s3 - 3 * s2 + 1;
        const float h10 = s3 - 2 * s2 + s;
        const float h11 = s3 - s2;
        const float h01 = -2 * s3 + 3 * s2;
        T value = a.value;
        for (int c = 0; c < Traits::kCount; ++c)
        {
            const float m0 = dxSlope * Traits::At(a.outSlope, c);
            const float m1 = dxSlope * Traits::At(b.inSlope, c);
            Traits::At(value, c) =
                h00 * Traits::At(a.value, c) + h10 * m0 + h11 * m1 + h01 * Traits::At(b.value, c);
        }
        for (int c = 0; c < Traits::kCount; ++c)
        {
            if (IsStepped(a, b, c))
                Traits::At(value, c) = Traits::At(a.value, c);
        }
        return value;
    }

    // (first key time, last key time); (+inf, -inf) without keys.
    std::pair<float, float> GetRange() const
    {
        if (m_Curve.empty())
            return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        return {m_Curve.front().time, m_Curve.back().time};
    }

    // The new key's index; -1, inserting nothing, when a key has its time.
    int AddKey(const Key& key)
    {
        InvalidateCache();
        auto at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                   [](const Key& k, float time) { return k.time < time; });
        if (at != m_Curve.end() && at->time == key.time)
            return -1;
        const auto index = at - m_Curve.begin();
        m_Curve.insert(at, key);
        return static_cast<int>(index);
    }

    void RemoveKeys(int first, int last)
    {
        InvalidateCache();
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    }

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[index]; }
    std::int32_t GetPreWrapMode() const { return InternalToWrapMode(m_PreInfinity); }
    std::int32_t GetPostWrapMode() const { return InternalToWrapMode(m_PostInfinity); }
    void SetPreWrapMode(std::int32_t mode)
    {
        m_PreInfinity = WrapModeToInternal(mode);
        InvalidateCache();
    }
    void SetPostWrapMode(std::int32_t mode)
    {
        m_PostInfinity = WrapModeToInternal(mode);
        InvalidateCache();
    }

    void InvalidateCache()
    {
        m_EvaluateCache.Invalidate();
        m_ClampCache.Invalidate();
    }
    const Cache& GetEvaluateCache() const { return m_EvaluateCache; }

    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Curve, "m_Curve", "set", kValueHideInEditorMask);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kValueHideInEditorMask);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kValueHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            InvalidateCache();
    }

    // The keys as stored; readers of stored data take them as they come.
    std::vector<Key> m_Curve;

private:
    // Beside the keys' vector: a clamped evaluation that hits the cache
    // mostly reads a single cache line of the curve.
    Cache m_ClampCache;

public:
    std::int32_t m_PreInfinity = kWrapInternalClamp;
    std::int32_t m_PostInfinity = kWrapInternalClamp;

private:
    // False for a curve without keys.
    bool RebuildClampCache(float t)
    {
        const int n = GetKeyCount();
        if (n == 0)
            return false;
        const float first = m_Curve[0].time;
        const float last = m_Curve[n - 1].time;
        if (t > last)
            SetConstant(m_ClampCache, m_Curve[n - 1].value, last, std::numeric_limits<float>::infinity());
        else if (t < first)
            SetConstant(m_ClampCache, m_Curve[0].value, t - 1000.0f, first);
        else
        {
            const auto [lhs, rhs] = LocateSegment(m_ClampCache, t);
            BuildSegmentCache(m_ClampCache, lhs, rhs, 0.0f);
        }
        return true;
    }

    static bool IsStepped(const Key& lhs, const Key& rhs, int component)
    {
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

    std::pair<int, int> LocateSegment(const Cache& cache, float t) const
    {
        const int n = GetKeyCount();
        const int i = cache.index;
        if (i != -1 && i < n)
        {
            if (t > m_Curve[i].time)
            {
                for (int k = i + 1; k <= i + 3 && k < n; ++k)
                {
                    if (m_Curve[k].time > t)
                        return {k - 1, std::min(k, n - 1)};
                }
            }
            else
            {
                for (int j = i; j >= i - 2 && j >= 0; --j)
                {
                    if (t >= m_Curve[j].time)
                        return {j, std::min(j + 1, n - 1)};
                }
            }
        }
        const int p =
            static_cast<int>(std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                              [](float time, const Key& k) { return time < k.time; }) -
                             m_Curve.begin());
        // A time before the first key (only a looping wrap can land there
        // by rounding) takes the first segment.
        return {std::max(p - 1, 0), std::min(p, n - 1)};
    }

    void BuildSegmentCache(Cache& cache, int lhs, int rhs, float offset) const
    {
        const Key& a = m_Curve[lhs];
        const Key& b = m_Curve[rhs];
        cache.index = lhs;
        cache.time = a.time + offset;
        cache.timeEnd = b.time + offset;
        const float dx = std::max(b.time - a.time, 0.0001f);
        const float invDx2 = 1.0f / (dx * dx);
        for (int c = 0; c < Traits::kCount; ++c)
        {
            const float m1 = Traits::At(a.outSlope, c);
            const float m2 = Traits::At(b.inSlope, c);
            const float dy = Traits::At(b.value, c) - Traits::At(a.value, c);
            const bool stepped = IsStepped(a, b, c);
            Traits::At(cache.coeff[0], c) = stepped ? 0.0f : ((m1 * dx + m2 * dx) - dy - dy) * invDx2 / dx;
            Traits::At(cache.coeff[1], c) = stepped ? 0.0f : (3 * dy - 2 * m1 * dx - m2 * dx) * invDx2;
            Traits::At(cache.coeff[2], c) = stepped ? 0.0f : m1;
            Traits::At(cache.coeff[3], c) = Traits::At(a.value, c);
        }
    }

    static void SetConstant(Cache& cache, const T& value, float begin, float end)
    {
        cache.index = 0;
        cache.time = begin;
        cache.timeEnd = end;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Traits::Zero();
        cache.coeff[3] = value;
    }

    [[gnu::always_inline]] static T Polynomial(const Cache& cache, float t)
    {
        // Whole-value arithmetic, the same per component: the compiler keeps it in registers.
        const float u = t - cache.time;
        return ((cache.coeff[0] * u + cache.coeff[1]) * u + cache.coeff[2]) * u + cache.coeff[3];
    }

    float WrapTimeIntoRange(float t) const
    {
        const float first = m_Curve.front().time;
        const float last = m_Curve.back().time;
        const float range = last - first;
        std::int32_t mode;
        if (t < first)
            mode = m_PreInfinity;
        else if (t > last)
            mode = m_PostInfinity;
        else
            return t;
        if (mode == kWrapInternalClamp)
            return t < first ? first : last;
        if (mode == kWrapInternalPingPong)
            return range -
                   std::fabs((t - first) - 2 * range * std::floor((t - first) / (2 * range)) - range) + first;
        return (t - first) - range * std::floor((t - first) / range) + first;
    }

    Cache m_EvaluateCache;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;
