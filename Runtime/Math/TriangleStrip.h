#pragma once
// Triangle strips: n indices describe n - 2 triangles, the one at position i
// being (i, i + 1, i + 2). Triangles with two equal indices are degenerate:
// they join strips and draw nothing. At odd positions the first two indices
// are swapped so that every triangle keeps the winding of the first.

#include <array>
#include <cstdint>
#include <vector>

using TriangleIndices16 = std::array<std::uint16_t, 3>;

int CountNonDegenerateStripTriangles(const std::uint16_t* indices, int count);
int CountNonDegenerateStripTriangles32(const std::uint32_t* indices, int count);

// Walks the non-degenerate triangles of a strip of 16-bit indices.
class StripTriangleIterator
{
public:
    StripTriangleIterator(const std::uint16_t* indices, int count)
        : m_Indices(indices), m_Count(count), m_TrianglesReturned(0), m_Position(-1)
    {
    }

    // Advances to the next non-degenerate triangle; false at the end.
    bool Next();
    // The current triangle, winding applied; valid after Next returned true.
    TriangleIndices16 GetTriangle() const;

    int GetPosition() const { return m_Position; }
    int GetTrianglesReturned() const { return m_TrianglesReturned; }

private:
    const std::uint16_t* m_Indices;
    int m_Count;
    int m_TrianglesReturned;
    int m_Position;
};

// Append one triangle per non-degenerate strip triangle, in strip order.
void ConvertStripToTriangles(const std::uint16_t* indices, int count, std::vector<TriangleIndices16>& out);
void AppendStripAsTriangleList(const std::uint16_t* indices, int count, std::vector<std::uint32_t>& out);
