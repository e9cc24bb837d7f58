/*
 * Builds the fully populated test object and reverses the byte order of a serialized stream by
 * following its type tree. The walk starts at offset 0 and visits nodes depth first, and one
 * position passed by reference carries the progress from node to node.
 */
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include <algorithm>
#include <cstring>

TransferTestObject MakeFilledTestObject()
{
    TransferTestObject object;
    object.m_Enabled = true;
    object.m_Int = -123456789;
    object.m_Short = -12345;
    object.m_UShort = 0xBEEF;
    object.m_Byte = 0xA5;
    object.m_SByte = -7;
    object.m_Char = 'q';
    object.m_Flag = true;
    object.m_UInt = 0xDEADBEEF;
    object.m_Count = 42;
    object.m_Long = 0x0123456789ABCDEFull;
    object.m_Float = 3.25f;
    object.m_Double = -1.0e100;
    object.m_Name = "Hello";
    object.m_Numbers = {1, -2, 0x01020304, 0x7fffffff};
    object.m_Bytes = {1, 2, 3, 4, 5, 6, 7};
    object.m_Position = {1.5f, -2.5f, 1e-3f};
    object.m_Path = {{1, 2, 3}, {4, 5, 6}};
    object.m_Pairs = {{7, {-10000}}, {8, {2}}, {9, {0}}};
    object.m_Lookup = {{"a", 1}, {"bcdef", 0x11223344}};
    object.m_Reference = {1234};
    // The set sorts by instance ID, so iterating it yields -6, 4, 100 whatever the order here.
    object.m_Scripts = {{4}, {-6}, {100}};
    object.m_Image = {9, 8, 7, 6, 5};
    return object;
}

namespace
{
size_t AlignTo4(size_t position)
{
    return (position + 3) & ~static_cast<size_t>(3);
}

void SwapNode(const TypeTree& node, std::vector<UInt8>& stream, size_t& position)
{
    if (node.m_IsArray)
    {
        SInt32 count;
        std::memcpy(&count, &stream[position], 4);
        std::reverse(stream.begin() + position, stream.begin() + position + 4);
        position += 4;
        // The last child describes one element and is walked again for each; the count was already
        // handled above.
        for (SInt32 i = 0; i < count; i++)
            SwapNode(node.m_Children.back(), stream, position);
    }
    else if (node.m_Children.empty())
    {
        std::reverse(stream.begin() + position, stream.begin() + position + node.m_ByteSize);
        position += node.m_ByteSize;
    }
    else
    {
        for (const TypeTree& child : node.m_Children)
            SwapNode(child, stream, position);
    }
    // Padding is measured from the stream start and follows the node's content: position 9 moves
    // to 12, while 12 stays.
    if (node.m_MetaFlag & kAlignBytesFlag)
        position = AlignTo4(position);
}
} // namespace

size_t SwapStreamByTypeTree(const TypeTree& root, std::vector<UInt8>& stream)
{
    size_t position = 0;
    SwapNode(root, stream, position);
    return position;
}
