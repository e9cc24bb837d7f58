#pragma once
// Precomputed visibility of a level: a view kd-tree maps the viewer to a
// view cell, a target kd-tree maps space to targets, and a bit matrix tells
// which targets each view cell sees. Decoded once from the compressed bit
// stream a level stores; the stream is checked as it is read, so damaged
// data fails to decode instead of reaching past a buffer.

#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PVSData
{
public:
    static constexpr int kVersion = 5;

    struct Node
    {
        // Axis in the two top bits (3 marks a leaf), lower child in the rest.
        std::uint32_t lowerAndAxis;
        // The upper child, or a leaf's cell or target.
        std::uint32_t upperOrIndex;
        float split;
    };

    // False for a version other than 5 and for a stream that is short,
    // inconsistent or larger than the limits allow; the data is then empty.
    bool Decode(const std::vector<std::uint8_t>& stream);

    // -1 outside the bounds or for a damaged tree.
    int FindCell(const Vector3f& point) const;
    // Every object counts for a cell that is out of range.
    int CountVisible(int cell) const;
    // Positions in the scene's object array; out holds CountVisible entries.
    void GetVisible(int cell, std::int32_t* out) const;
    bool IsBoxVisibleFromCell(int cell, const Vector3f& min, const Vector3f& max) const;

    int GetObjectCount() const { return static_cast<int>(m_ObjectRenderers.size()); }
    int GetViewCellCount() const { return static_cast<int>(m_ViewCellRows.size()); }

private:
    bool IsVisible(std::uint32_t target, int cell) const;

    Vector3f m_Min = Vector3f::zero;
    Vector3f m_Max = Vector3f::zero;
    std::uint32_t m_Columns = 0;
    std::uint32_t m_Rows = 0;
    std::vector<std::int32_t> m_ViewCellRows;
    std::vector<std::int32_t> m_TargetColumns;
    std::vector<Node> m_ViewTree;
    std::vector<Node> m_TargetTree;
    std::vector<std::int32_t> m_ObjectRenderers;
    std::vector<std::uint8_t> m_Matrix;
};
