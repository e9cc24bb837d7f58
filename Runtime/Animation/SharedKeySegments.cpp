/*
 * Lays out the cubic coefficients of many curves as one table, ordered by segment and then by
 * record. Build first proves that the curves share their key times and only then fills the table,
 * so an early return leaves it empty. FindSegment then serves lookups that miss the remembered
 * segment.
 */
#include "Runtime/Animation/SharedKeySegments.h"

#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
__m128 Lanes(const Vector3f& value)
{
    return _mm_setr_ps(value.x, value.y, value.z, 0.0f);
}

__m128 Lanes(const Quaternionf& value)
{
    return _mm_setr_ps(value.x, value.y, value.z, value.w);
}

// The key times of the curve, if strictly increasing and finite.
template <class Curve> bool TakeKeyTimes(const Curve& curve, std::vector<float>& times)
{
    times.clear();
    for (int k = 0; k < curve.GetKeyCount(); ++k)
    {
        const float time = curve.GetKey(k).time;
        // The negated comparison refuses equal times as well as falling ones: keys at 0, 1, 1 fail
        // at the third.
        if (!std::isfinite(time) || (!times.empty() && !(times.back() < time)))
            return false;
        times.push_back(time);
    }
    return true;
}

// Bit for bit: a key at -0 starts its segment elsewhere than one at +0 for
// the sign of the offset into it.
template <class Curve> bool KeyedAt(const Curve& curve, const std::vector<float>& times)
{
    if (static_cast<std::size_t>(curve.GetKeyCount()) != times.size())
        return false;
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        if (std::bit_cast<std::uint32_t>(curve.GetKey(static_cast<int>(k)).time) !=
            std::bit_cast<std::uint32_t>(times[k]))
            return false;
    }
    return true;
}
} // namespace

template <class Records> void SharedKeySegments::Build(const Records& records)
{
    Clear();
    std::vector<float> times;
    for (const auto& record : records)
    {
        if (record.curve.GetKeyCount() < 2)
            continue;
        // The first curve with two keys or more supplies the times; each later one is compared
        // with them.
        if (times.empty() ? !TakeKeyTimes(record.curve, times) : !KeyedAt(record.curve, times))
            return;
    }
    // Skipped records count towards the size as well: 5 key times and 10 records need 4 * 10 = 40
    // rows.
    if (times.size() < 2 || (times.size() - 1) * records.size() > kMaxBytes / sizeof(Row))
        return;
    const std::size_t segments = times.size() - 1;
    m_Rows.resize(segments * records.size());
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        const auto& curve = records[r].curve;
        if (curve.GetKeyCount() < 2)
            continue;
        for (std::size_t s = 0; s < segments; ++s)
        {
            const auto cache = curve.SegmentBetween(static_cast<int>(s), static_cast<int>(s + 1));
            // With 3 records, segment 2 of record 1 lands in row 2 * 3 + 1 = 7.
            Row& row = m_Rows[s * records.size() + r];
            for (int c = 0; c < 4; ++c)
                row.coeff[c] = Lanes(cache.coeff[c]);
        }
    }
    m_Times = std::move(times);
    m_RecordCount = records.size();
}

void SharedKeySegments::Clear()
{
    m_Times.clear();
    m_Rows = {};
    m_RecordCount = 0;
    // SegmentAt indexes the times with this hint before any search, so one left from a longer
    // table could reach past a shorter one.
    m_LastSegment = 0;
}

int SharedKeySegments::FindSegment(float time) const
{
    // For times 0, 1, 3, a time of 1 finds the entry 3 at index 2, giving segment 1.
    m_LastSegment =
        static_cast<int>(std::upper_bound(m_Times.begin(), m_Times.end(), time) - m_Times.begin()) - 1;
    return m_LastSegment;
}

// The template's body is visible only in this source file, so another record type needs its own
// instantiation here.
template void SharedKeySegments::Build(const std::vector<AnimationClip::QuaternionCurve>&);
template void SharedKeySegments::Build(const std::vector<AnimationClip::Vector3Curve>&);
