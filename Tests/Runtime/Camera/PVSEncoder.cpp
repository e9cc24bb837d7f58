/*
 * Turns a PVSDescription into one packed bit stream. EncodePVS fixes the order: header counts and
 * widths, the two optional index lists, the object numbers, the visibility matrix as a quadtree of
 * 8-bit symbols, the bounds, then both node trees. All parts append to one shared BitWriter with
 * no alignment between them, so adding, dropping or resizing a field shifts everything after it.
 * Lists carry no length of their own; their counts stand in the header.
 */
#include "Tests/Runtime/Camera/PVSEncoder.h"

#include <bit>

namespace
{
// Packs bits from the lowest bit of each byte upwards. Writing 1 in 1 bit and then 5 in 3 bits
// gives the byte 0x0B.
class BitWriter
{
public:
    void Write(std::uint32_t value, int width)
    {
        // The low bit of the value goes out first. A width of 0 writes nothing, and 32 is the
        // largest width the shift allows.
        for (int bit = 0; bit < width; ++bit)
        {
            if (m_Bits % 8 == 0)
                m_Bytes.push_back(0);
            if ((value >> bit) & 1u)
                m_Bytes.back() |= static_cast<std::uint8_t>(1u << (m_Bits % 8));
            ++m_Bits;
        }
    }
    void WriteFloat(float value) { Write(std::bit_cast<std::uint32_t>(value), 32); }
    // Must be the last call: the bytes are moved out while m_Bits keeps its count. Unused high
    // bits of the final byte stay 0.
    std::vector<std::uint8_t> Take() { return std::move(m_Bytes); }

private:
    std::vector<std::uint8_t> m_Bytes;
    std::uint64_t m_Bits = 0;
};

// A complete tree over all 256 symbols: a symbol's bits, highest first, lead
// to it (1 the first child).

void WriteCodeTreeLeaves(BitWriter& writer, int depth, int prefix)
{
    if (depth == 8)
    {
        writer.Write(0, 1);
        writer.Write(prefix, 8);
        return;
    }
    // Preorder: a 1 marks an inner node, a 0 a leaf followed by its symbol. The first child takes
    // the 1 bit, so leaves run from 255 down to 0.
    writer.Write(1, 1);
    WriteCodeTreeLeaves(writer, depth + 1, prefix * 2 + 1);
    WriteCodeTreeLeaves(writer, depth + 1, prefix * 2);
}

void WriteSymbol(BitWriter& writer, int symbol)
{
    // Written bit by bit because Write alone would send the lowest bit first, which would walk the
    // tree to the wrong leaf.
    for (int bit = 7; bit >= 0; --bit)
        writer.Write((symbol >> bit) & 1, 1);
}

class MatrixEncoder
{
public:
    MatrixEncoder(BitWriter& writer, const PVSDescription& description) : m_Writer(writer), m_D(description)
    {
    }

    void Block(std::uint64_t x, std::uint64_t y, std::uint64_t size)
    {
        if (x >= m_D.columns || y >= m_D.rows)
            return;
        if (size == 2)
        {
            int symbol = 0;
            // Bit 0 is (x, y), bit 1 the column to the right, bit 2 the row below, bit 3 the
            // diagonal.
            for (int bit = 0; bit < 4; ++bit)
                symbol |= IsSet(x + (bit & 1), y + (bit >> 1)) ? 1 << bit : 0;
            WriteSymbol(m_Writer, symbol);
            return;
        }
        const std::uint64_t half = size / 2;
        int digits[4];
        int symbol = 0;
        int weight = 1;
        // Packs four base-3 digits, quadrant 3 being the lowest. Digits 2, 0, 0, 1 for quadrants 0
        // to 3 give 2 * 27 + 1 = 55; the maximum is 80, so it fits a symbol.
        for (int k = 3; k >= 0; --k)
        {
            digits[k] = Digit(x + ((k & 1) ? half : 0), y + (k >= 2 ? half : 0), half);
            symbol += digits[k] * weight;
            weight *= 3;
        }
        WriteSymbol(m_Writer, symbol);
        // Only mixed quadrants get symbols of their own, depth first and again from 3 down to 0,
        // after the parent's symbol.
        for (int k = 3; k >= 0; --k)
        {
            if (digits[k] == 2)
                Block(x + ((k & 1) ? half : 0), y + (k >= 2 ? half : 0), half);
        }
    }

private:
    bool IsSet(std::uint64_t column, std::uint64_t row) const
    {
        return m_D.visible.count({static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)}) != 0;
    }
    // 0 nothing set, 1 every bit inside the matrix set, 2 mixed.
    int Digit(std::uint64_t x, std::uint64_t y, std::uint64_t size) const
    {
        if (x >= m_D.columns || y >= m_D.rows)
            return 0;
        bool any = false;
        bool all = true;
        for (std::uint64_t row = y; row < y + size && row < m_D.rows; ++row)
        {
            for (std::uint64_t column = x; column < x + size && column < m_D.columns; ++column)
            {
                any = any || IsSet(column, row);
                all = all && IsSet(column, row);
            }
        }
        return !any ? 0 : all ? 1 : 2;
    }

    BitWriter& m_Writer;
    const PVSDescription& m_D;
};

// Bits needed to hold the value: 0 gives 0, 5 gives 3, 256 gives 9.
int WidthOf(std::uint64_t value)
{
    int width = 0;
    while ((value >> width) != 0)
        ++width;
    return width;
}

// A negative entry means none and costs a single 0 bit. The others are a 1 bit plus the value in
// the shared width, so {-1, 5, 2} uses width 3. An int needs at most 31 bits, which the 5-bit
// width field can hold.
void WriteOptional(BitWriter& writer, const std::vector<int>& entries)
{
    int width = 0;
    for (int entry : entries)
        width = std::max(width, WidthOf(entry < 0 ? 0 : entry));
    writer.Write(width, 5);
    for (int entry : entries)
    {
        writer.Write(entry >= 0 ? 1 : 0, 1);
        if (entry >= 0)
            writer.Write(entry, width);
    }
}

void WriteNodes(BitWriter& writer, const std::vector<PVSTestNode>& nodes)
{
    for (const PVSTestNode& node : nodes)
    {
        // The leading bit tells the two record lengths apart: 33 bits for a leaf, 99 for an inner
        // node.
        writer.Write(node.leaf ? 1 : 0, 1);
        if (node.leaf)
        {
            writer.Write(node.index, 32);
            continue;
        }
        writer.Write(node.lower, 32);
        writer.Write(node.upper, 32);
        writer.Write(node.axis, 2);
        writer.WriteFloat(node.split);
    }
}
} // namespace

std::vector<std::uint8_t> EncodePVS(const PVSDescription& d)
{
    BitWriter writer;
    writer.Write(0x12345678, 32);
    writer.Write(d.version, 16);
    // One width serves all four counts, so it must fit the largest of them.
    const std::uint64_t largest =
        std::max({std::uint64_t(d.columns), std::uint64_t(d.rows), std::uint64_t(d.targetColumns.size()),
                  std::uint64_t(d.cellRows.size())});
    const int width = WidthOf(largest);
    writer.Write(width, 5);
    writer.Write(d.columns, width);
    writer.Write(d.rows, width);
    writer.Write(static_cast<std::uint32_t>(d.targetColumns.size()), width);
    writer.Write(static_cast<std::uint32_t>(d.cellRows.size()), width);
    writer.Write(static_cast<std::uint32_t>(d.objects.size()), 32);
    writer.Write(static_cast<std::uint32_t>(d.viewTree.size()), 32);
    writer.Write(7, 32);
    writer.Write(static_cast<std::uint32_t>(d.targetTree.size()), 32);
    WriteOptional(writer, d.cellRows);
    WriteOptional(writer, d.targetColumns);
    std::uint32_t largestObject = 0;
    for (std::uint32_t object : d.objects)
        largestObject = std::max(largestObject, object);
    const int objectWidth = WidthOf(largestObject);
    // Six bits here, since a 32-bit object number can need a width of 32, one more than 5 bits can
    // express.
    writer.Write(objectWidth, 6);
    for (std::uint32_t object : d.objects)
        writer.Write(object, objectWidth);
    // An empty matrix writes neither code trees nor blocks. The product is taken in 64 bits
    // because 65536 * 65536 would wrap to 0 in 32.
    if (std::uint64_t(d.columns) * d.rows >= 1)
    {
        // All three trees are identical, so the codes from WriteSymbol are valid under each of
        // them.
        for (int tree = 0; tree < 3; ++tree)
        {
            writer.Write(1, 1);
            WriteCodeTreeLeaves(writer, 0, 0);
        }
        // The root is a power of two, at least 2, so halving ends exactly at the 2x2 case. A 5 by
        // 3 matrix starts at 8.
        std::uint64_t size = 2;
        while (size < d.columns || size < d.rows)
            size *= 2;
        MatrixEncoder(writer, d).Block(0, 0, size);
    }
    for (float value : {d.min.x, d.min.y, d.min.z, d.max.x, d.max.y, d.max.z})
        writer.WriteFloat(value);
    WriteNodes(writer, d.viewTree);
    WriteNodes(writer, d.targetTree);
    return writer.Take();
}
