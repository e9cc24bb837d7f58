#pragma once
// Bit-packed vectors, shared by mesh and animation-curve compression: items
// of m_BitSize bits each, least significant bit first, in a byte array. The
// float form quantises between m_Start and m_Start + m_Range. Both are stored
// under one type name.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DefaultInitAllocator.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

struct Quaternionf;

// The packed bytes: read over whole, so sizing them fills nothing.
using PackedBytes = std::vector<UInt8, DefaultInitAllocator<UInt8>>;

// Reads the items of a bit stream one after the other. Each is cut from the
// 64 bits at its first byte (at most 32 bits from an offset of at most 7);
// bits beyond the data read as zero.
class PackedBitReader
{
public:
    PackedBitReader(const PackedBytes& data, size_t firstBit, int bits)
        : m_Data(data.data()), m_Size(data.size()), m_Bit(firstBit), m_Bits(bits), m_Mask(MaxValue(bits))
    {
    }
    UInt32 Next()
    {
        const UInt32 value = static_cast<UInt32>((Window() >> (m_Bit & 7)) & m_Mask);
        m_Bit += static_cast<size_t>(m_Bits);
        return value;
    }
    UInt32 Next(int bits)
    {
        const UInt32 value = static_cast<UInt32>((Window() >> (m_Bit & 7)) & MaxValue(bits));
        m_Bit += static_cast<size_t>(bits);
        return value;
    }
    static UInt32 MaxValue(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

private:
    static_assert(std::endian::native == std::endian::little, "bit streams are read as little-endian words");
    UInt64 Window() const
    {
        const size_t byte = m_Bit >> 3;
        UInt64 window = 0;
        if (byte + 8 <= m_Size)
            std::memcpy(&window, m_Data + byte, 8);
        else if (byte < m_Size)
            std::memcpy(&window, m_Data + byte, m_Size - byte);
        return window;
    }

    const UInt8* m_Data;
    size_t m_Size;
    size_t m_Bit;
    int m_Bits;
    UInt64 m_Mask;
};

// Writes count items of `bits` bits (0..32) from firstBit to out, the way
// PackedBitReader reads them.
void UnpackBits(const PackedBytes& bytes, size_t firstBit, int bits, size_t count, UInt32* out);

// Hands count items of `bits` bits from firstBit to emit(i, value), the way
// PackedBitReader reads them; unpacked a block at a time.
template <class Emit>
inline void ForEachPackedItem(const PackedBytes& bytes, size_t firstBit, int bits, size_t count, Emit emit)
{
    // A multiple of 8 items, so that every block starts where the first did within its byte.
    constexpr size_t kBlock = 256;
    UInt32 block[kBlock];
    for (size_t done = 0; done < count; done += kBlock)
    {
        const size_t items = std::min(kBlock, count - done);
        UnpackBits(bytes, firstBit + done * static_cast<size_t>(bits), bits, items, block);
        for (size_t i = 0; i < items; ++i)
            emit(done + i, block[i]);
    }
}

struct PackedBitVector
{
    UInt32 m_NumItems = 0;
    PackedBytes m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    // Each fills an empty vector with the smallest bit size that holds the
    // largest value.
    void PackInts(const UInt32* values, size_t count);
    void PackUInt16(const UInt16* values, size_t count);
    // m_NumItems values into out; only for a vector that IsValid.
    void UnpackInts(UInt32* out) const;
    void UnpackInts(UInt16* out) const;
    // The stored data holds m_NumItems items of m_BitSize bits; stored data
    // is checked with this before anything is unpacked.
    bool IsValid() const;

    friend bool operator==(const PackedBitVector&, const PackedBitVector&) = default;
};

struct PackedFloatVector
{
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    PackedBytes m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    // Fills an empty vector; with adjustBitSize the bit size grows by
    // ceil(log2(range)), kept within 0..32.
    void PackFloats(const float* values, size_t count, int bitSize, bool adjustBitSize);
    // count items from item first; only for a vector that IsValid and holds them.
    void UnpackFloats(float* out, size_t first, size_t count) const;
    void UnpackFloats(float* out) const { UnpackFloats(out, 0, m_NumItems); }
    bool IsValid() const;

    friend bool operator==(const PackedFloatVector&, const PackedFloatVector&) = default;
};

// Unit quaternions in 32 bits each: the index and sign of the largest
// component, then the other three in 9, 10 and 10 bits.
struct PackedQuatVector
{
    UInt32 m_NumItems = 0;
    PackedBytes m_Data;

    static const char* GetTypeString() { return "PackedQuatVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

    void PackQuaternions(const Quaternionf* values, size_t count);
    // m_NumItems quaternions into out; only for a vector that IsValid.
    void UnpackQuaternions(Quaternionf* out) const;
    bool IsValid() const;

    friend bool operator==(const PackedQuatVector&, const PackedQuatVector&) = default;
};
