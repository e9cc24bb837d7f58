/*
 * Unpacks a level's precomputed visibility and answers queries on it. Decode reads one bit stream
 * strictly in order: header counts, index tables, a quadtree-coded bit matrix, bounds, then two
 * kd-trees. If a step fails, it leaves the object empty. A caller turns a point into a view cell
 * with FindCell and hands that cell to the other queries. Decoding does not check the tables and
 * tree links against each other, so the queries range-check the indices they follow.
 */
#include "Runtime/Camera/PVSData.h"

#include <array>
#include <bit>
#include <cstring>

namespace
{
constexpr std::uint32_t kLeafMarker = 0xc0000000u;
constexpr std::uint32_t kChildMask = 0x3fffffffu;
// A full binary tree over the 256 values of an 8-bit symbol has 511 nodes. The limit also bounds
// how deep ReadNode can recurse.
constexpr int kCodeTreeNodeLimit = 512;
// Matrices above this many bits are refused rather than allocated.
constexpr std::uint64_t kMatrixBitLimit = std::uint64_t(1) << 28;
// Bits a kd-tree node takes at least: its leaf bit and an index.
constexpr std::uint64_t kMinNodeBits = 33;

// Bits from each byte lowest first; a field is assembled lowest bit first.
// Reading past the end fails the reader and yields zeros.
class PVSBitReader
{
public:
    explicit PVSBitReader(const std::vector<std::uint8_t>& data) : m_Data(data) {}

    // The width must be 0 to 32; 0 reads nothing and gives 0. If the next byte is 0x0d, Read(3)
    // takes the bits 1, 0, 1 and returns 5.
    std::uint32_t Read(int width)
    {
        std::uint32_t value = 0;
        for (int bit = 0; bit < width; ++bit)
        {
            if (m_Position >= m_Data.size() * 8)
            {
                m_Failed = true;
                return 0;
            }
            const std::uint32_t b = (m_Data[m_Position / 8] >> (m_Position % 8)) & 1u;
            value |= b << bit;
            ++m_Position;
        }
        return value;
    }
    float ReadFloat() { return std::bit_cast<float>(Read(32)); }
    std::uint64_t BitsLeft() const
    {
        return m_Data.size() * 8 - std::min<std::uint64_t>(m_Position, m_Data.size() * 8);
    }
    bool Failed() const { return m_Failed; }
    void Fail() { m_Failed = true; }

private:
    const std::vector<std::uint8_t>& m_Data;
    std::uint64_t m_Position = 0;
    bool m_Failed = false;
};

// One prefix code tree; node 0 is the root.
class CodeTree
{
public:
    bool IsPresent() const { return !m_Nodes.empty(); }

    // One bit says whether the tree is stored; an absent one is no error until a block needs it.
    // Past the end the bit reads as 0 too, which later steps of Decode still refuse.
    bool Read(PVSBitReader& reader)
    {
        m_Nodes.clear();
        if (reader.Read(1) == 0)
            return true;
        return ReadNode(reader) >= 0;
    }

    // -1 for a damaged stream.
    int Decode(PVSBitReader& reader) const
    {
        int node = 0;
        // A 1 bit leads to the first child, a 0 bit to the second. A tree that is a single leaf
        // consumes no bits.
        while (m_Nodes[node].symbol < 0)
        {
            node = reader.Read(1) != 0 ? m_Nodes[node].first : m_Nodes[node].second;
            if (reader.Failed())
                return -1;
        }
        return m_Nodes[node].symbol;
    }

private:
    struct CodeNode
    {
        int first = -1;
        int second = -1;
        int symbol = -1;
    };

    // Nodes are stored parent first: a 0 bit is a leaf followed by its 8-bit symbol, a 1 bit an
    // inner node followed by its two subtrees. Returns the node's index, or -1 on failure.
    int ReadNode(PVSBitReader& reader)
    {
        if (static_cast<int>(m_Nodes.size()) >= kCodeTreeNodeLimit || reader.Failed())
            return -1;
        const int index = static_cast<int>(m_Nodes.size());
        m_Nodes.emplace_back();
        if (reader.Read(1) == 0)
        {
            m_Nodes[index].symbol = static_cast<int>(reader.Read(8));
            return reader.Failed() ? -1 : index;
        }
        const int first = ReadNode(reader);
        if (first < 0)
            return -1;
        const int second = ReadNode(reader);
        if (second < 0)
            return -1;
        // Linked by index after both calls, because the recursion grows m_Nodes and would leave a
        // reference to this node dangling.
        m_Nodes[index].first = first;
        m_Nodes[index].second = second;
        return index;
    }

    std::vector<CodeNode> m_Nodes;
};

// Expands the matrix from nested square blocks whose sides are powers of two. The caller's matrix
// must start zeroed, as only 1 bits are written.
class MatrixDecoder
{
public:
    MatrixDecoder(PVSBitReader& reader, const std::array<CodeTree, 3>& trees, std::uint32_t columns,
                  std::uint32_t rows, std::vector<std::uint8_t>& matrix)
        : m_Reader(reader), m_Trees(trees), m_Columns(columns), m_Rows(rows), m_Matrix(matrix)
    {
    }

    bool DecodeBlock(std::uint32_t x, std::uint32_t y, std::uint64_t size)
    {
        if (x >= m_Columns || y >= m_Rows)
            return true;
        const CodeTree& tree = m_Trees[size == 2 ? 0 : size == 4 ? 1 : 2];
        if (!tree.IsPresent())
            return false;
        const int symbol = tree.Decode(m_Reader);
        if (symbol < 0)
            return false;
        if (size == 2)
        {
            // The symbol's low bits are the matrix bits themselves: bit 0 is (x, y), bit 1 the
            // next column, bit 2 the next row. Symbol 9 sets (x, y) and (x + 1, y + 1).
            for (int bit = 0; bit < 4; ++bit)
            {
                if (symbol & (1 << bit))
                    Set(x + (bit & 1), y + (bit >> 1));
            }
            return true;
        }
        const std::uint64_t half = size / 2;
        // Four base-3 digits, the lowest for quadrant 3: 0 leaves a quadrant empty, 1 fills it, 2
        // means its own block follows in the stream. Symbol 5 is 0012, so quadrant 3 is decoded,
        // quadrant 2 filled and the others stay clear.
        int digits = symbol;
        int quadrantDigits[4];
        for (int k = 3; k >= 0; --k)
        {
            quadrantDigits[k] = digits % 3;
            digits /= 3;
        }
        // Quadrant 3 goes first because the nested blocks are stored in that order. A quadrant
        // that starts outside the matrix has no block in the stream, so nothing may be read for
        // it.
        for (int k = 3; k >= 0; --k)
        {
            const std::uint64_t qx = x + ((k & 1) ? half : 0);
            const std::uint64_t qy = y + ((k >= 2) ? half : 0);
            if (quadrantDigits[k] == 1)
                Fill(qx, qy, half);
            else if (quadrantDigits[k] == 2 && qx < m_Columns && qy < m_Rows &&
                     !DecodeBlock(static_cast<std::uint32_t>(qx), static_cast<std::uint32_t>(qy), half))
                return false;
        }
        return true;
    }

private:
    // Bits outside the matrix are dropped.
    void Set(std::uint64_t column, std::uint64_t row)
    {
        if (column >= m_Columns || row >= m_Rows)
            return;
        // Rows follow each other without padding, and IsVisible computes the same number. With 10
        // columns, column 3 of row 2 is number 23, bit 7 of byte 2.
        const std::uint64_t number = column + row * m_Columns;
        m_Matrix[number / 8] |= static_cast<std::uint8_t>(1u << (number % 8));
    }
    void Fill(std::uint64_t x, std::uint64_t y, std::uint64_t size)
    {
        for (std::uint64_t row = y; row < std::min<std::uint64_t>(y + size, m_Rows); ++row)
        {
            for (std::uint64_t column = x; column < std::min<std::uint64_t>(x + size, m_Columns); ++column)
                Set(column, row);
        }
    }

    PVSBitReader& m_Reader;
    const std::array<CodeTree, 3>& m_Trees;
    std::uint32_t m_Columns;
    std::uint32_t m_Rows;
    std::vector<std::uint8_t>& m_Matrix;
};

// Presence bit, then an index of the width; -1 when absent.
void ReadOptionalIndices(PVSBitReader& reader, std::vector<std::int32_t>& out, int width)
{
    for (std::int32_t& entry : out)
        entry = reader.Read(1) != 0 ? static_cast<std::int32_t>(reader.Read(width)) : -1;
}

// A 1 bit and a 32-bit index make a leaf. Otherwise lower child, upper child, axis and split
// follow; each of the first three has its own statement to fix the order of the reads. Child
// indices are not checked here.
void ReadKdNodes(PVSBitReader& reader, std::vector<PVSData::Node>& nodes)
{
    for (PVSData::Node& node : nodes)
    {
        if (reader.Read(1) != 0)
        {
            node = {kLeafMarker, reader.Read(32), 0.0f};
            continue;
        }
        const std::uint32_t lower = reader.Read(32) & kChildMask;
        const std::uint32_t upper = reader.Read(32);
        const std::uint32_t axis = reader.Read(2);
        node = {lower | (axis << 30), upper, reader.ReadFloat()};
    }
}

bool IsLeaf(const PVSData::Node& node)
{
    return (node.lowerAndAxis >> 30) == 3;
}

float Component(const Vector3f& v, std::uint32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The smallest power of two, at least 2, that covers both sides: 5 columns and 3 rows give 8.
std::uint64_t MatrixBlockSize(std::uint32_t columns, std::uint32_t rows)
{
    std::uint64_t size = 2;
    while (size < columns || size < rows)
        size *= 2;
    return size;
}
} // namespace

bool PVSData::Decode(const std::vector<std::uint8_t>& stream)
{
    *this = PVSData();
    PVSBitReader reader(stream);
    reader.Read(32);
    if (reader.Read(16) != kVersion || reader.Failed())
        return false;
    // The width is at most 31, so the four counts stay below 2^31 and columns times rows fits 64
    // bits.
    const int countWidth = static_cast<int>(reader.Read(5));
    const std::uint32_t columns = reader.Read(countWidth);
    const std::uint32_t rows = reader.Read(countWidth);
    const std::uint32_t targets = reader.Read(countWidth);
    const std::uint32_t cells = reader.Read(countWidth);
    const std::uint32_t objects = reader.Read(32);
    const std::uint32_t viewNodes = reader.Read(32);
    reader.Read(32);
    const std::uint32_t targetNodes = reader.Read(32);
    // Every count is held against the bits that are left before anything is
    // allocated for it: each entry takes at least one bit, each node 33.
    const std::uint64_t left = reader.BitsLeft();
    const std::uint64_t matrixBits = std::uint64_t(columns) * rows;
    if (reader.Failed() || cells > left || targets > left || objects > left ||
        viewNodes > left / kMinNodeBits || targetNodes > left / kMinNodeBits || matrixBits > kMatrixBitLimit)
        return false;

    m_ViewCellRows.resize(cells);
    // The width is read as an argument, ahead of the table's entries. Being at most 31, it keeps
    // stored indices non-negative, so -1 can only mean absent.
    ReadOptionalIndices(reader, m_ViewCellRows, static_cast<int>(reader.Read(5)));
    m_TargetColumns.resize(targets);
    ReadOptionalIndices(reader, m_TargetColumns, static_cast<int>(reader.Read(5)));
    const int objectWidth = static_cast<int>(reader.Read(6));
    // Six bits can say up to 63, but Read fills only 32. Decode({}) clears what was filled so far:
    // it resets the object, then the empty stream fails the version test and returns false.
    if (objectWidth > 32 || std::uint64_t(objects) * objectWidth > reader.BitsLeft())
        return Decode({});
    m_ObjectRenderers.resize(objects);
    for (std::int32_t& object : m_ObjectRenderers)
        object = static_cast<std::int32_t>(reader.Read(objectWidth));

    m_Columns = columns;
    m_Rows = rows;
    m_Matrix.assign((matrixBits + 7) / 8, 0);
    // An empty matrix has no code trees in the stream; reading them anyway would shift everything
    // that follows.
    if (matrixBits >= 1)
    {
        std::array<CodeTree, 3> trees;
        for (CodeTree& tree : trees)
        {
            if (!tree.Read(reader))
                return Decode({});
        }
        MatrixDecoder matrix(reader, trees, columns, rows, m_Matrix);
        if (!matrix.DecodeBlock(0, 0, MatrixBlockSize(columns, rows)))
            return Decode({});
    }
    m_Min = Vector3f(reader.ReadFloat(), reader.ReadFloat(), reader.ReadFloat());
    m_Max = Vector3f(reader.ReadFloat(), reader.ReadFloat(), reader.ReadFloat());
    m_ViewTree.resize(viewNodes);
    ReadKdNodes(reader, m_ViewTree);
    m_TargetTree.resize(targetNodes);
    ReadKdNodes(reader, m_TargetTree);
    // One test is enough for the bounds and both trees, because the reader's failure flag stays
    // set.
    if (reader.Failed())
        return Decode({});
    return true;
}

int PVSData::FindCell(const Vector3f& point) const
{
    if (m_ViewTree.empty())
        return -1;
    for (std::uint32_t axis = 0; axis < 3; ++axis)
    {
        if (Component(m_Min, axis) > Component(point, axis) ||
            Component(point, axis) > Component(m_Max, axis))
            return -1;
    }
    // A tree with a cycle would never reach a leaf: no path is longer than the tree.
    std::uint32_t node = 0;
    for (size_t steps = 0; steps < m_ViewTree.size(); ++steps)
    {
        const Node& current = m_ViewTree[node];
        if (IsLeaf(current))
            return static_cast<int>(current.upperOrIndex);
        const std::uint32_t axis = current.lowerAndAxis >> 30;
        // The plane lies at -split. With split -10, a coordinate of 10 gives 0 and goes to the
        // lower child, 12 gives 2 and goes to the upper.
        node = Component(point, axis) + current.split <= 0.0f ? current.lowerAndAxis & kChildMask
                                                              : current.upperOrIndex;
        if (node >= m_ViewTree.size())
            return -1;
    }
    return -1;
}

// Objects and targets share their numbering: the object loops pass an object's position as the
// target. A target without a column or a cell without a row is not visible.
bool PVSData::IsVisible(std::uint32_t target, int cell) const
{
    if (target >= m_TargetColumns.size() || cell < 0 || cell >= GetViewCellCount())
        return false;
    const std::int32_t column = m_TargetColumns[target];
    const std::int32_t row = m_ViewCellRows[cell];
    if (column < 0 || row < 0 || static_cast<std::uint32_t>(column) >= m_Columns ||
        static_cast<std::uint32_t>(row) >= m_Rows)
        return false;
    const std::uint64_t number = std::uint64_t(column) + std::uint64_t(row) * m_Columns;
    return (m_Matrix[number / 8] >> (number % 8)) & 1u;
}

int PVSData::CountVisible(int cell) const
{
    if (cell < 0 || cell >= GetViewCellCount())
        return GetObjectCount();
    int count = 0;
    for (int object = 0; object < GetObjectCount(); ++object)
        count += IsVisible(object, cell) ? 1 : 0;
    return count;
}

void PVSData::GetVisible(int cell, std::int32_t* out) const
{
    // This must stay the same test as in CountVisible, or the entries written would not match the
    // size of out.
    const bool all = cell < 0 || cell >= GetViewCellCount();
    for (int object = 0; object < GetObjectCount(); ++object)
    {
        if (all || IsVisible(object, cell))
            *out++ = m_ObjectRenderers[object];
    }
}

// True means that the box is not ruled out. An unknown cell, an empty tree or a box not wholly
// inside the bounds gives true at once; otherwise one visible target among the leaves reached is
// enough.
bool PVSData::IsBoxVisibleFromCell(int cell, const Vector3f& min, const Vector3f& max) const
{
    if (cell < 0 || cell >= GetViewCellCount() || m_TargetTree.empty())
        return true;
    for (std::uint32_t axis = 0; axis < 3; ++axis)
    {
        if (!(Component(m_Min, axis) <= Component(min, axis) &&
              Component(max, axis) <= Component(m_Max, axis)))
            return true;
    }
    const Vector3f center = min * 0.5f + max * 0.5f;
    const Vector3f extent = max - center;
    // Depth first, the lower side first, on a stack of our own: level data
    // may hold a chain as deep as it likes. A tree visits each node once at
    // most; a damaged one (a child out of range, shared subtrees or cycles)
    // cannot rule the box out.
    std::size_t budget = m_TargetTree.size();
    std::vector<std::uint32_t> pending = {0};
    while (!pending.empty())
    {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index >= m_TargetTree.size() || budget == 0)
            return true;
        --budget;
        const Node& node = m_TargetTree[index];
        if (IsLeaf(node))
        {
            if (IsVisible(node.upperOrIndex, cell))
                return true;
            continue;
        }
        const std::uint32_t axis = node.lowerAndAxis >> 30;
        // d is the center's signed distance from the plane, r the box's half size on that axis.
        // With split -10, center 9 and half size 2, d is -1 and both sides are searched; center 5
        // gives -5 and only the lower side.
        const float d = Component(center, axis) + node.split;
        const float r = Component(extent, axis);
        const std::uint32_t lower = node.lowerAndAxis & kChildMask;
        // Index 0 is the root, so as a child it stands for none. The upper side is pushed first
        // because the last entry is taken first.
        if (d > -r && node.upperOrIndex != 0)
            pending.push_back(node.upperOrIndex);
        if (d < r && lower != 0)
            pending.push_back(lower);
    }
    return false;
}
