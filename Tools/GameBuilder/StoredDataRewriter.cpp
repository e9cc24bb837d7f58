/*
 * Walks an object's bytes and its type tree side by side, the tree telling how many bytes each
 * step takes. DataRewriter produces new bytes: Copy carries stored data over, and Write merges in
 * a JSON description, turning to Copy or EmitZero where the description says nothing. DataReader
 * goes the other way and turns the bytes into JSON of the same shape. Both keep a read position
 * that has to pass over each stored node in tree order, even one whose value is being replaced, or
 * the fields after it would be read from the wrong place.
 */
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using nlohmann::json;

namespace
{
// The two children are the two 4-byte numbers that EmitReference writes and DataReader reads.
// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool IsReferenceNode(const TypeTree& node)
{
    return node.m_IsArray == 0 && node.m_Children.size() == 2 && node.m_Type.rfind("PPtr<", 0) == 0;
}

// A class that stores no field of its own has a root without children.
bool IsEmptyRecord(const TypeTree& node)
{
    // The zero size tells such a record from a basic value, which has no children either.
    return node.m_IsArray == 0 && node.m_Children.empty() && node.m_ByteSize == 0;
}

bool IsPadded(const TypeTree& node)
{
    return (node.m_MetaFlag & kAlignBytesFlag) != 0;
}

// Names a field in error messages. The root passes an empty path, so its members appear without a
// leading dot; below them "a" and "b" give "a.b".
std::string MemberPath(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "." + name;
}

// One rewriter serves one object, since the read position only moves forward and Finish gives the
// output away. The input and the resolver are not copied and must outlive it. The resolver may be
// null as long as only Copy is used, because EmitReference alone calls it.
class DataRewriter
{
public:
    DataRewriter(const std::vector<UInt8>& input, bool swap, bool pad, const ReferenceResolver* resolve)
        : m_Input(input), m_Swap(swap), m_Pad(pad), m_Resolve(resolve)
    {
    }

    // Takes the node's data from the input; writes it out unless skipping.
    void Copy(const TypeTree& node, bool emit)
    {
        if (node.m_IsArray != 0)
        {
            // The count steers the loop as it was read and is swapped only on its way out, so the
            // input has to be in the machine's own byte order.
            SInt32 count;
            ReadInput(&count, sizeof(count));
            if (count < 0)
                throw BuildError("the data holds a negative count");
            if (emit)
                EmitValue(count);
            // The last child describes one element, and the same node is walked again for each of
            // them.
            for (SInt32 i = 0; i < count; i++)
                Copy(node.m_Children.back(), emit);
        }
        else if (node.m_Children.empty())
        {
            UInt8 bytes[8];
            // LeafSize throws for anything but 1, 2, 4 or 8, which keeps the read within the
            // buffer of 8 bytes.
            const size_t size = LeafSize(node);
            ReadInput(bytes, size);
            if (emit)
                EmitBytes(bytes, size);
        }
        else
        {
            for (const TypeTree& child : node.m_Children)
                Copy(child, emit);
        }
        if (IsPadded(node))
        {
            // Padding is consumed when skipping too; otherwise the next field would start inside
            // it.
            AlignInput();
            if (emit)
                AlignOutput();
        }
    }

    // Writes the node from a described value, or from the input (or zeros
    // when there is none) where the description says nothing.
    void Write(const TypeTree& node, const json* value, bool hasInput, const std::string& path)
    {
        // This test comes first because a record without children would pass for a basic value
        // further down. It takes up no bytes, so neither input nor output moves.
        if (IsEmptyRecord(node))
        {
            if (value != nullptr && !(value->is_object() && value->empty()))
                throw BuildError("'" + path + "' is a " + node.m_Type + ", which has no fields");
            return;
        }
        if (value == nullptr)
        {
            if (hasInput)
                Copy(node, true);
            else
                EmitZero(node);
            return;
        }
        // These nodes are replaced as a whole, never merged with their old value.
        if (node.m_IsArray != 0 || node.m_Children.empty() || IsReferenceNode(node))
        {
            // Steps over the old value, its padding included, so that only the output is left to
            // align below. When a list of two SInt32 is replaced by one of three, the input moves
            // on by 12 bytes and the output grows by 16.
            if (hasInput)
                Copy(node, false);
            if (IsReferenceNode(node))
                EmitReference(*value);
            else if (node.m_IsArray != 0)
                EmitArray(node, *value, path);
            else
                EmitBasicValue(node, *value, path);
            if (IsPadded(node))
                AlignOutput();
            return;
        }
        if (value->is_object())
        {
            // The tree sets the order of writing, whatever order the description has. A member it
            // leaves out is passed as null, which keeps the stored value or, without input, writes
            // zeros.
            for (const TypeTree& child : node.m_Children)
            {
                auto member = value->find(child.m_Name);
                Write(child, member != value->end() ? &*member : nullptr, hasInput,
                      MemberPath(path, child.m_Name));
            }
            // The loop above looks up only names the tree knows, so a misspelled one would
            // otherwise go unnoticed.
            for (const auto& [name, member] : value->items())
            {
                auto isNamed = [&name](const TypeTree& child) { return child.m_Name == name; };
                if (std::none_of(node.m_Children.begin(), node.m_Children.end(), isNamed))
                    throw BuildError("'" + MemberPath(path, name) + "' is not a field of " + node.m_Type);
            }
        }
        else if (node.m_Children.size() == 1 && node.m_Children.front().m_IsArray != 0)
        {
            // A container (string, vector, map) is described by its elements.
            Write(node.m_Children.front(), value, hasInput, path);
        }
        else
            throw BuildError("'" + path + "' is a " + node.m_Type +
                             ", described by an object of its members");
        // The children have consumed just their own bytes, so the record's own padding is still
        // due on both sides. Where a child was already aligned, doing it again changes nothing.
        if (IsPadded(node))
        {
            if (hasInput)
                AlignInput();
            AlignOutput();
        }
    }

    // Bytes left over mean that the tree and the data disagree, even if each read succeeded. The
    // output is moved out, so this has to be the last call.
    std::vector<UInt8> Finish()
    {
        if (m_Read != m_Input.size())
            throw BuildError("the class's data does not follow its type tree");
        return std::move(m_Output);
    }

private:
    static size_t LeafSize(const TypeTree& node)
    {
        const SInt32 size = node.m_ByteSize;
        if (size != 1 && size != 2 && size != 4 && size != 8)
            throw BuildError("the field '" + node.m_Name + "' has no basic size");
        return static_cast<size_t>(size);
    }

    void ReadInput(void* destination, size_t size)
    {
        // m_Read never exceeds the input's size, so this subtraction cannot wrap around, whereas a
        // sum with a large size could.
        if (m_Input.size() - m_Read < size)
            throw BuildError("the class's data is shorter than its type tree");
        std::memcpy(destination, m_Input.data() + m_Read, size);
        m_Read += size;
    }

    // One value of 1, 2, 4 or 8 bytes, in the output's byte order.
    void EmitBytes(const UInt8* bytes, size_t size)
    {
        // Only the bytes just appended are reversed: 78 56 34 12 becomes 12 34 56 78. This is why
        // each number needs a call of its own.
        const size_t at = m_Output.size();
        m_Output.insert(m_Output.end(), bytes, bytes + size);
        if (m_Swap)
            std::reverse(m_Output.begin() + static_cast<std::ptrdiff_t>(at), m_Output.end());
    }
    template <class T> void EmitValue(T value)
    {
        EmitBytes(reinterpret_cast<const UInt8*>(&value), sizeof(T));
    }

    // The input may end without its last padding. With 10 bytes and a position of 9, rounding up
    // gives 12 and the limit brings it back to 10, which keeps the subtraction in ReadInput valid.
    void AlignInput() { m_Read = std::min((m_Read + 3) & ~static_cast<size_t>(3), m_Input.size()); }
    void AlignOutput()
    {
        // Without m_Pad the output drops the padding, while AlignInput still steps over it in the
        // input.
        if (m_Pad)
            m_Output.resize((m_Output.size() + 3) & ~static_cast<size_t>(3), 0);
    }

    // Follows the tree as Copy does, but without input. A zeroed array is just a count of 0, so
    // strings and lists come out empty, and a reference needs no case of its own, as two zeros are
    // the null reference.
    void EmitZero(const TypeTree& node)
    {
        if (node.m_IsArray != 0)
            EmitValue<SInt32>(0);
        else if (node.m_Children.empty())
            m_Output.resize(m_Output.size() + LeafSize(node), 0);
        else
        {
            for (const TypeTree& child : node.m_Children)
                EmitZero(child);
        }
        if (IsPadded(node))
            AlignOutput();
    }

    // Null is written as 0 without asking the resolver. The second number is 0 for any reference.
    void EmitReference(const json& value)
    {
        EmitValue<SInt32>(value.is_null() ? 0 : (*m_Resolve)(value));
        EmitValue<SInt32>(0);
    }

    void EmitArray(const TypeTree& node, const json& value, const std::string& path)
    {
        // A string is accepted for any array of one-byte basic elements, not only for char. "abc"
        // gives the count 3 and three raw bytes; the padding after them is left to Write.
        const TypeTree& element = node.m_Children.back();
        if (value.is_string() && element.m_Children.empty() && element.m_ByteSize == 1)
        {
            const std::string& text = value.get_ref<const std::string&>();
            EmitValue(static_cast<SInt32>(text.size()));
            m_Output.insert(m_Output.end(), text.begin(), text.end());
        }
        else if (value.is_array())
        {
            EmitValue(static_cast<SInt32>(value.size()));
            // Elements are written without input because Write has already skipped the old array.
            // Members they leave out therefore become zero instead of taking over an old element's
            // value.
            for (size_t i = 0; i < value.size(); i++)
                Write(element, &value[i], false, path + "[" + std::to_string(i) + "]");
        }
        else
            throw BuildError("'" + path + "' is an array, described by a list");
    }

    template <class T> void EmitInteger(const json& value, const std::string& path)
    {
        const std::string range =
            "'" + path + "' takes whole numbers that fit in " + std::to_string(sizeof(T)) + " bytes";
        // A number written with a fraction, such as 1.0, is a floating-point value to the JSON
        // library and is refused, even if it is whole.
        if (!value.is_number_integer())
            throw BuildError(range);
        bool fits;
        T converted;
        // The library keeps unsigned and signed integers apart. Comparing the unsigned ones as
        // UInt64 lets the upper half of that type's range through, while 300 for a UInt8 is
        // refused.
        if (value.is_number_unsigned())
        {
            const UInt64 number = value.get<UInt64>();
            fits = number <= static_cast<UInt64>(std::numeric_limits<T>::max());
            converted = static_cast<T>(number);
        }
        else
        {
            // A signed value can still be positive, for instance when it was set from code. The
            // upper limit is compared as UInt64 because the largest UInt64 would turn into -1 as
            // an SInt64. For an unsigned T the lower limit is 0, so -1 fails.
            const SInt64 number = value.get<SInt64>();
            fits = number >= static_cast<SInt64>(std::numeric_limits<T>::min()) &&
                   (number < 0 ||
                    static_cast<UInt64>(number) <= static_cast<UInt64>(std::numeric_limits<T>::max()));
            converted = static_cast<T>(number);
        }
        if (!fits)
            throw BuildError(range);
        EmitValue(converted);
    }

    // JSON has no numbers for them, so values that are not finite are named.
    template <class T> void EmitFloat(const json& value, const std::string& path)
    {
        // Any other kind of value leaves the name empty, which matches none of the names below and
        // ends in the error.
        const std::string name = value.is_string() ? value.get<std::string>() : "";
        if (value.is_number())
            EmitValue(value.get<T>());
        else if (name == "nan")
            EmitValue(std::numeric_limits<T>::quiet_NaN());
        else if (name == "inf")
            EmitValue(std::numeric_limits<T>::infinity());
        else if (name == "-inf")
            EmitValue(-std::numeric_limits<T>::infinity());
        else
            throw BuildError("'" + path + "' takes a number, \"nan\", \"inf\" or \"-inf\"");
    }

    void EmitBasicValue(const TypeTree& node, const json& value, const std::string& path)
    {
        // The order of the cases matters: a boolean for a UInt8 and a one-character string for a
        // char are caught before the integer cases, since EmitInteger takes only numbers.
        const std::string& type = node.m_Type;
        const size_t start = m_Output.size();
        if (type == "bool")
        {
            if (!value.is_boolean())
                throw BuildError("'" + path + "' takes true or false");
            EmitValue<UInt8>(value.get<bool>() ? 1 : 0);
        }
        // A script's bool field is stored as a byte.
        else if (type == "UInt8" && value.is_boolean())
            EmitValue<UInt8>(value.get<bool>() ? 1 : 0);
        else if (type == "char" && value.is_string() && value.get_ref<const std::string&>().size() == 1)
            EmitValue(value.get_ref<const std::string&>()[0]);
        else if (type == "char" || type == "SInt8")
            EmitInteger<SInt8>(value, path);
        else if (type == "UInt8")
            EmitInteger<UInt8>(value, path);
        else if (type == "SInt16")
            EmitInteger<SInt16>(value, path);
        else if (type == "UInt16")
            EmitInteger<UInt16>(value, path);
        else if (type == "SInt32" || type == "int")
            EmitInteger<SInt32>(value, path);
        else if (type == "UInt32" || type == "unsigned int")
            EmitInteger<UInt32>(value, path);
        else if (type == "UInt64")
            EmitInteger<UInt64>(value, path);
        else if (type == "SInt64")
            EmitInteger<SInt64>(value, path);
        else if (type == "float")
            EmitFloat<float>(value, path);
        else if (type == "double")
            EmitFloat<double>(value, path);
        else
            throw BuildError("'" + path + "' has the type " + type + ", which the builder cannot set");
        // The type's name chose how many bytes were written, but the tree states a size of its
        // own. An "int" whose node says 8 bytes would write 4 and shift every field after it, so
        // it is refused.
        if (m_Output.size() - start != LeafSize(node))
            throw BuildError("'" + path + "' is stored with another size than its type " + type + " has");
    }

    const std::vector<UInt8>& m_Input;
    // Never greater than m_Input.size(); the length checks depend on it.
    size_t m_Read = 0;
    std::vector<UInt8> m_Output;
    bool m_Swap;
    bool m_Pad;
    const ReferenceResolver* m_Resolve;
};

// The values of stored data as a description gives them.
class DataReader
{
public:
    explicit DataReader(const std::vector<UInt8>& input) : m_Input(input) {}

    json Read(const TypeTree& node)
    {
        json value;
        if (node.m_IsArray != 0)
            value = ReadArray(node.m_Children.back());
        else if (IsReferenceNode(node))
        {
            // Both numbers have to be read to move past the reference, though only the first is
            // reported. An ID of 0 becomes null, which EmitReference turns back into 0.
            const SInt32 instanceID = ReadLeaf<SInt32>();
            ReadLeaf<SInt32>();
            value = instanceID == 0 ? json() : json(instanceID);
        }
        else if (node.m_Children.empty())
            value = IsEmptyRecord(node) ? json::object() : ReadBasicValue(node);
        else if (node.m_Children.size() == 1 && node.m_Children.front().m_IsArray != 0)
            value = Read(node.m_Children.front());
        else
        {
            value = json::object();
            for (const TypeTree& child : node.m_Children)
                value[child.m_Name] = Read(child);
        }
        if (IsPadded(node))
            m_Read = std::min((m_Read + 3) & ~static_cast<size_t>(3), m_Input.size());
        return value;
    }

private:
    json ReadArray(const TypeTree& element)
    {
        const SInt32 count = ReadLeaf<SInt32>();
        // Counts at least one byte per element, so a count of 1000 with 20 bytes left is refused
        // before any element is read.
        if (count < 0 || static_cast<size_t>(count) > m_Input.size() - m_Read)
            throw BuildError("the data holds a count beyond its end");
        // Only char arrays become text. Other one-byte elements, such as UInt8, stay a list of
        // numbers, although EmitArray would also take a string for them.
        if (element.m_Children.empty() && element.m_ByteSize == 1 && element.m_Type == "char")
        {
            std::string text(reinterpret_cast<const char*>(m_Input.data() + m_Read),
                             static_cast<size_t>(count));
            m_Read += static_cast<size_t>(count);
            return text;
        }
        json elements = json::array();
        for (SInt32 i = 0; i < count; i++)
            elements.push_back(Read(element));
        return elements;
    }

    template <class T> T ReadLeaf()
    {
        T value;
        if (m_Input.size() - m_Read < sizeof(T))
            throw BuildError("the class's data is shorter than its type tree");
        // Copied rather than read through a cast pointer, since the position need not be aligned
        // for T.
        std::memcpy(&value, m_Input.data() + m_Read, sizeof(T));
        m_Read += sizeof(T);
        return value;
    }

    // A float as its shortest decimal form, not its widened double's.
    template <class T> static json Number(T value)
    {
        // These are the names EmitFloat accepts, so values read here can be written back.
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "inf" : "-inf";
        char text[32];
        // The float nearest 0.1 would widen to 0.10000000149011612; its shortest text is "0.1",
        // which is parsed as the double 0.1. The text is not terminated by a zero, so the string
        // is built from its end pointer.
        const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
        return std::strtod(std::string(text, written.ptr).c_str(), nullptr);
    }

    json ReadBasicValue(const TypeTree& node)
    {
        const std::string& type = node.m_Type;
        if (type == "bool")
            return ReadLeaf<UInt8>() != 0;
        if (type == "float")
            return Number(ReadLeaf<float>());
        if (type == "double")
            return Number(ReadLeaf<double>());
        // The name decides only the sign, and the node's size the width. A type with an unfamiliar
        // name is thus read as unsigned, where EmitBasicValue would refuse to write it.
        const bool isSigned = type == "char" || type.rfind("SInt", 0) == 0 || type == "int";
        switch (node.m_ByteSize)
        {
        case 1:
            return isSigned ? json(ReadLeaf<SInt8>()) : json(ReadLeaf<UInt8>());
        case 2:
            return isSigned ? json(ReadLeaf<SInt16>()) : json(ReadLeaf<UInt16>());
        case 4:
            return isSigned ? json(ReadLeaf<SInt32>()) : json(ReadLeaf<UInt32>());
        case 8:
            return isSigned ? json(ReadLeaf<SInt64>()) : json(ReadLeaf<UInt64>());
        default:
            throw BuildError("the field '" + node.m_Name + "' has no basic size");
        }
    }

    const std::vector<UInt8>& m_Input;
    size_t m_Read = 0;
};
} // namespace

std::vector<UInt8> ApplyFieldValues(const TypeTree& root, const std::vector<UInt8>& data, const json& fields,
                                    const ReferenceResolver& resolve)
{
    DataRewriter rewriter(data, false, true, &resolve);
    // Null fields mean no changes. An empty object makes Write walk the root and copy each member,
    // whereas a JSON null would count as a value to be written.
    const json empty = json::object();
    rewriter.Write(root, fields.is_null() ? &empty : &fields, true, "");
    return rewriter.Finish();
}

std::vector<UInt8> ConvertStoredData(const TypeTree& root, const std::vector<UInt8>& data, bool swapByteOrder,
                                     bool keepPadding)
{
    // No resolver is needed: Copy treats a reference as a record of two numbers and carries both
    // over.
    DataRewriter rewriter(data, swapByteOrder, keepPadding, nullptr);
    rewriter.Copy(root, true);
    return rewriter.Finish();
}

json ReadFieldValues(const TypeTree& root, const std::vector<UInt8>& data)
{
    DataReader reader(data);
    return reader.Read(root);
}
