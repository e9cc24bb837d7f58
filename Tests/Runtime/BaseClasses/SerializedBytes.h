#pragma once
// Serialized data in tests without objects: a type tree as a list of lines,
// removing a stored field from a tree, and building the expected bytes of a
// stream by hand in either byte order.

#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace serializetest
{
// One line per node, indented by depth: name, type, byte size, meta flags in
// hex, then "v<version>" when it is not 1 and "array" for array nodes.
inline void DescribeNode(const TypeTree& node, int depth, std::vector<std::string>& lines)
{
    std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + node.m_Name + " " + node.m_Type +
                       " " + std::to_string(node.m_ByteSize) + FormatString(" %#x", node.m_MetaFlag);
    if (node.m_Version != 1)
        line += " v" + std::to_string(node.m_Version);
    if (node.m_IsArray)
        line += " array";
    lines.push_back(line);
    for (const TypeTree& child : node.m_Children)
        DescribeNode(child, depth + 1, lines);
}

inline std::vector<std::string> DescribeTypeTree(const TypeTree& tree)
{
    std::vector<std::string> lines;
    DescribeNode(tree, 0, lines);
    return lines;
}

// Removes the first child of `parent` with the name; false when there is none.
inline bool RemoveChildNode(TypeTree& parent, const std::string& name)
{
    for (auto child = parent.m_Children.begin(); child != parent.m_Children.end(); ++child)
    {
        if (child->m_Name == name)
        {
            parent.m_Children.erase(child);
            return true;
        }
    }
    return false;
}

// The bytes of a stream as a writer of the given byte order lays them out.
class StreamBytes
{
public:
    explicit StreamBytes(bool swapped = false) : m_Swapped(swapped) {}

    template <class T> StreamBytes& Value(T value)
    {
        if (m_Swapped)
            SwapEndianBytes(value);
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + sizeof(T));
        std::memcpy(&m_Bytes[at], &value, sizeof(T));
        return *this;
    }
    StreamBytes& U8(UInt8 value) { return Value(value); }
    StreamBytes& U16(UInt16 value) { return Value(value); }
    StreamBytes& S32(SInt32 value) { return Value(value); }
    StreamBytes& U32(UInt32 value) { return Value(value); }
    StreamBytes& F32(float value) { return Value(value); }
    // A reference of a memory stream: the instance ID, then 0.
    StreamBytes& Reference(SInt32 instanceID) { return S32(instanceID).S32(0); }
    // Length, characters, then zero bytes up to a multiple of 4.
    StreamBytes& String(std::string_view text)
    {
        S32(static_cast<SInt32>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    StreamBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }

    const std::vector<UInt8>& Bytes() const { return m_Bytes; }

private:
    bool m_Swapped;
    std::vector<UInt8> m_Bytes;
};
} // namespace serializetest
