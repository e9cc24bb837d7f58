#pragma once
// Bit-packed vectors, shared by mesh and animation-curve compression: items
// of m_BitSize bits each, least significant bit first, in a byte array. The
// float form quantises between m_Start and m_Start + m_Range. Both are stored
// under one type name.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <vector>

struct Quaternionf;

struct PackedBitVector
{
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;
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
    std::vector<UInt8> m_Data;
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
    std::vector<UInt8> m_Data;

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
