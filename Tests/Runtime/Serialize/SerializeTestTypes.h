#pragma once
// Small records for the serialization tests: an object reference, a plain
// vector record and one class that uses every kind of field.

#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// A reference as the object model keeps it: the plain instance ID.
struct TestReference
{
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    SInt32 GetInstanceIDForTransfer() const { return instanceID; }
    void SetInstanceIDFromTransfer(SInt32 id) { instanceID = id; }

    friend auto operator<=>(const TestReference&, const TestReference&) = default;

    SInt32 instanceID = 0;
};

struct TestVector3
{
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
    friend bool operator==(const TestVector3&, const TestVector3&) = default;

    float x = 0, y = 0, z = 0;
};

template <> struct BulkSerializeTraits<TestVector3>
{
    using Scalar = float;
};

// Every primitive of the transfer contract, in one layout of version 2.
struct TransferTestObject
{
    static const char* GetTypeString() { return "TransferTestObject"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        transfer.Align();
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_SByte, "m_SByte");
        transfer.Transfer(m_Char, "m_Char");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.TransferWithTypeString(m_Count, "m_Count", "int");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Transfer(m_Numbers, "m_Numbers");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_Lookup, "m_Lookup");
        transfer.Transfer(m_Reference, "m_Reference", kFollowReferenceMask);
        transfer.Transfer(m_Scripts, "m_Scripts");

        SInt32 imageSize = static_cast<SInt32>(m_Image.size());
        transfer.TransferTypelessDataHeader(imageSize, "image data", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            m_Image.resize(static_cast<size_t>(imageSize));
        transfer.TransferTypelessData(imageSize, m_Image.data());
    }

    friend bool operator==(const TransferTestObject&, const TransferTestObject&) = default;

    bool m_Enabled = false;
    SInt32 m_Int = 0;
    SInt16 m_Short = 0;
    UInt16 m_UShort = 0;
    UInt8 m_Byte = 0;
    SInt8 m_SByte = 0;
    char m_Char = 0;
    bool m_Flag = false;
    UInt32 m_UInt = 0;
    SInt32 m_Count = 0;
    UInt64 m_Long = 0;
    float m_Float = 0;
    double m_Double = 0;
    std::string m_Name;
    std::vector<SInt32> m_Numbers;
    std::vector<UInt8> m_Bytes;
    TestVector3 m_Position;
    std::vector<TestVector3> m_Path;
    std::vector<std::pair<SInt32, TestReference>> m_Pairs;
    std::map<std::string, SInt32> m_Lookup;
    TestReference m_Reference;
    std::set<TestReference> m_Scripts;
    std::vector<UInt8> m_Image;
};

// An object with a value in every field, distinct under byte swapping.
TransferTestObject MakeFilledTestObject();

// The tree as an object's DoTypeTreeTransfer builds it: a "Base" root named
// after the class.
template <class T> TypeTree GenerateTestTypeTree(T& object)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &object, sizeof(T));
    transfer.BeginTransfer("Base", T::GetTypeString(), &object, kNoTransferFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
    return tree;
}

template <class T> std::vector<UInt8> WriteTestObject(T& object, TransferInstructionFlags flags = 0)
{
    std::vector<UInt8> buffer;
    WriteToMemoryBuffer(buffer, flags, [&](auto& transfer) { object.Transfer(transfer); });
    return buffer;
}

template <class Reader, class T>
bool ReadTestObject(T& object, const std::vector<UInt8>& buffer, TransferInstructionFlags flags = 0)
{
    return ReadFromMemoryBuffer<Reader>(buffer, flags, [&](auto& transfer) { object.Transfer(transfer); });
}

// Byte-swaps a native stream in place, walking it by its type tree: every
// basic value is reversed, array counts are read before they are reversed,
// and padding follows aligned nodes. Returns the end position.
size_t SwapStreamByTypeTree(const TypeTree& root, std::vector<UInt8>& stream);
