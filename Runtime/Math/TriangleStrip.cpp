/*
 * Counts and unpacks the triangles of a strip, leaving out the degenerate ones. Both conversions
 * drive the same iterator, which steps through positions and applies the winding; the counters
 * scan the indices directly and need no winding.
 */
#include "Runtime/Math/TriangleStrip.h"

#include <cassert>

namespace
{
template <class Index> bool IsDegenerate(const Index* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

template <class Index> int CountNonDegenerate(const Index* indices, int count)
{
    int triangles = 0;
    // Fewer than three indices make the limit zero or negative, so the count is 0.
    for (int i = 0; i < count - 2; ++i)
        if (!IsDegenerate(indices + i))
            ++triangles;
    return triangles;
}
} // namespace

int CountNonDegenerateStripTriangles(const std::uint16_t* indices, int count)
{
    return CountNonDegenerate(indices, count);
}

int CountNonDegenerateStripTriangles32(const std::uint32_t* indices, int count)
{
    return CountNonDegenerate(indices, count);
}

bool StripTriangleIterator::Next()
{
    // The position starts at -1, so the first call looks at position 0.
    ++m_Position;
    if (m_Position >= m_Count - 2)
        return false;
    while (IsDegenerate(m_Indices + m_Position))
    {
        ++m_Position;
        // Equality is enough: the position was below the limit and grows by one. Checking before
        // the loop repeats keeps the test from reading past the last index.
        if (m_Position == m_Count - 2)
            return false;
    }
    ++m_TrianglesReturned;
    return true;
}

TriangleIndices16 StripTriangleIterator::GetTriangle() const
{
    assert(m_Position >= 0 && m_Position < m_Count - 2);
    const std::uint16_t* t = m_Indices + m_Position;
    // The swap follows the position in the strip, not the triangles emitted.
    if (m_Position & 1)
        return {t[1], t[0], t[2]};
    // Strip 0 1 2 3 gives (0, 1, 2) and then, swapped, (2, 1, 3).
    return {t[0], t[1], t[2]};
}

void ConvertStripToTriangles(const std::uint16_t* indices, int count, std::vector<TriangleIndices16>& out)
{
    StripTriangleIterator it(indices, count);
    while (it.Next())
        out.push_back(it.GetTriangle());
}

void AppendStripAsTriangleList(const std::uint16_t* indices, int count, std::vector<std::uint32_t>& out)
{
    // Triangles are added after whatever out already holds, each index widened to 32 bits with no
    // offset.
    StripTriangleIterator it(indices, count);
    while (it.Next())
        for (std::uint16_t index : it.GetTriangle())
            out.push_back(index);
}
