#pragma once
// Writes compressed visibility streams for the tests: the inverse of the
// decoder, from a plain description.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

struct PVSTestNode
{
    bool leaf = true;
    // A leaf's cell or target.
    std::uint32_t index = 0;
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    std::uint32_t axis = 0;
    float split = 0.0f;
};

struct PVSDescription
{
    std::uint32_t version = 5;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    // Per view cell its row, per target its column; -1 none.
    std::vector<int> cellRows;
    std::vector<int> targetColumns;
    std::vector<std::uint32_t> objects;
    // Visible (column, row) pairs.
    std::set<std::pair<std::uint32_t, std::uint32_t>> visible;
    Vector3f min = Vector3f(-100, -100, -100);
    Vector3f max = Vector3f(100, 100, 100);
    std::vector<PVSTestNode> viewTree;
    std::vector<PVSTestNode> targetTree;
};

std::vector<std::uint8_t> EncodePVS(const PVSDescription& description);
