#pragma once
// The cubic coefficients of all of a clip's curves of one kind, segment by
// segment, for clips whose curves are keyed at the same times (as baked
// clips are). A sampler finds the segment once for all of them and then
// reads each curve's coefficients from one aligned row, with no segment test
// per curve. The rows hold the coefficients EvaluateClamped builds, so a
// row evaluates to the same bits.

#include <cstddef>
#include <vector>
#include <xmmintrin.h>

class SharedKeySegments
{
public:
    // One curve in one segment: the cubic's four terms, highest first, each
    // with the value's components in the lanes (a position's w lane is 0).
    struct Row
    {
        __m128 coeff[4];
    };

    // Rebuilt from the curves of the records (rotations or positions). Left
    // empty unless every curve of two keys or more is keyed at the same
    // strictly increasing finite times, bit for bit, and the rows stay
    // within kMaxBytes; a curve of fewer keys gets empty rows.
    template <class Records> void Build(const Records& records);
    void Clear();
    bool IsEmpty() const { return m_Rows.empty(); }

    // The segment that EvaluateClamped of every curve evaluates at a time
    // from the first key's up to, not including, the last key's; -1 for any
    // other time (NaN too), which the curves' own evaluation takes.
    int SegmentAt(float time) const
    {
        const std::size_t last = m_Times.size() - 1;
        if (!(time >= m_Times[0] && time < m_Times[last]))
            return -1;
        const auto hint = static_cast<std::size_t>(m_LastSegment);
        return m_Times[hint] <= time && time < m_Times[hint + 1] ? m_LastSegment : FindSegment(time);
    }
    float SegmentStart(int segment) const { return m_Times[static_cast<std::size_t>(segment)]; }
    // The rows of a segment, by record index.
    const Row* Rows(int segment) const
    {
        return m_Rows.data() + static_cast<std::size_t>(segment) * m_RecordCount;
    }

    // Rows take as much memory again as the keys; a clip beyond this
    // evaluates curve by curve.
    static constexpr std::size_t kMaxBytes = std::size_t(4) << 20;

private:
    // The segment search on a miss of the last one; remembers the result.
    int FindSegment(float time) const;

    std::vector<float> m_Times;
    std::vector<Row> m_Rows;
    std::size_t m_RecordCount = 0;
    // Frames mostly sample the segment of the last call again.
    mutable int m_LastSegment = 0;
};
