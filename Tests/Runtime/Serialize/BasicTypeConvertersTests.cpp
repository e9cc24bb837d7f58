// Every converter between basic types, in both byte orders, against a model
// of the conversion written here, and the examples the converters must meet.
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The name is the key the converters are looked up by, while width and isSigned feed the model in
// ExpectedInteger. isFloat only splits the types into two groups, each of which converts within
// itself.
struct BasicType
{
    const char* name;
    int width;
    bool isSigned;
    bool isFloat;
};

// Some rows share one layout, such as SInt32 and int, because a converter is looked up by name and
// each spelling needs its own. The char row is signed and the bool row is a plain unsigned byte,
// so a stored bool of 2 stays 2 when read as an int.
const BasicType kIntegerTypes[] = {
    {"UInt64", 8, false, false}, {"SInt32", 4, true, false},        {"UInt32", 4, false, false},
    {"int", 4, true, false},     {"unsigned int", 4, false, false}, {"UInt16", 2, false, false},
    {"SInt16", 2, true, false},  {"UInt8", 1, false, false},        {"SInt8", 1, true, false},
    {"char", 1, true, false},    {"bool", 1, false, false},
};
const BasicType kFloat{"float", 4, false, true};
const BasicType kDouble{"double", 8, false, true};

UInt64 WidthMask(int width)
{
    // Eight bytes are a case of their own because shifting a 64-bit value by 64 is undefined. A
    // width of 2 gives (1 << 16) - 1 = 0xFFFF.
    return width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
}

// Extend by the stored type's sign, keep the wanted width; a bool is whether
// any stored bit is set.
UInt64 ExpectedInteger(UInt64 raw, const BasicType& stored, const BasicType& wanted)
{
    // Bits of the sample that do not fit the stored field are dropped first, or they would leak
    // into the bool test below: 0x100 stored as UInt8 is 0 and must read as false.
    UInt64 value = raw & WidthMask(stored.width);
    // The whole stored value is tested, not its low byte: 0x100 in an SInt32 gives 1, where
    // cutting it to one byte would give 0.
    if (std::strcmp(wanted.name, "bool") == 0)
        return value != 0;
    // SInt8 0x80 has its top bit set (0x80 >> 7 is 1), so it becomes 0xFFFFFFFFFFFFFF80. Cut to an
    // SInt16 that is 0xFF80, or -128.
    if (stored.isSigned && (value >> (8 * stored.width - 1)) != 0)
        value |= ~WidthMask(stored.width);
    return value & WidthMask(wanted.width);
}

// One field of the stored type holding the low bytes of `raw`, read as the
// wanted type through the converter it is handed. The bytes after the wanted
// width are left at 0xCC, so that a converter writing too much shows.
struct Converted
{
    // Kept apart from hadConverter because kNeedsConversion can come back with no converter, as it
    // does for a float read as an int.
    SInt32 result;
    bool hadConverter;
    UInt8 field[16];
};

// Builds a tree with a single leaf, opens the root and then the leaf with the wanted type name,
// and runs whatever converter BeginTransfer hands back. The converter takes its input from the
// reader itself, so it has to run between the leaf's BeginTransfer and EndTransfer.
Converted Convert(const BasicType& stored, const BasicType& wanted, UInt64 raw, bool swapped)
{
    TypeTree root;
    root.m_Name = "Base";
    root.m_Type = "Holder";
    TypeTree& leaf = root.AddChild();
    leaf.m_Name = "m_Value";
    leaf.m_Type = stored.name;
    leaf.m_ByteSize = stored.width;

    std::vector<UInt8> data(stored.width);
    // Copies the low bytes of raw, which come first on a little-endian host. Reversing them
    // afterwards gives the big-endian file: 0x1234 is 34 12 here and 12 34 once swapped.
    std::memcpy(data.data(), &raw, data.size());
    if (swapped)
        std::reverse(data.begin(), data.end());

    Converted converted{};
    std::memset(converted.field, 0xCC, sizeof(converted.field));
    MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
    SafeBinaryRead reader;
    reader.Init(&root, 0, static_cast<SInt64>(data.size()),
                swapped ? kSwapEndianess : kNoTransferInstructionFlags);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(data.size()));
    reader.BeginTransfer("Base", "Holder", nullptr);
    ConversionFunction converter = nullptr;
    converted.result = reader.BeginTransfer("m_Value", wanted.name, &converter);
    converted.hadConverter = converter != nullptr;
    // Without a converter the field keeps its 0xCC filling, which callers can use to see that
    // nothing was written.
    if (converter != nullptr)
    {
        EXPECT_TRUE(converter(converted.field, reader));
    }
    // Only a BeginTransfer that found the field is paired with an EndTransfer; the root's own pair
    // is closed after it.
    if (converted.result != SafeBinaryRead::kNotFound)
        reader.EndTransfer();
    reader.EndTransfer();
    // Ends the cursor's use of the cache, a local that is destroyed on return.
    reader.GetCursor().CompleteWriting();
    return converted;
}

// The values sit on both sides of the sign bit of each width. 0xFFFFFFFF00000000 has an empty low
// half, so as a UInt64 it narrows to 0 in 32 bits but is still true as a bool.
const UInt64 kSamples[] = {0,
                           1,
                           2,
                           0x7F,
                           0x80,
                           0xFF,
                           0x7FFF,
                           0x8000,
                           0xFFFF,
                           0x80000000,
                           0xFFFFFFFF,
                           0x100000000,
                           0x0123456789ABCDEF,
                           0xFFFFFFFF00000000,
                           ~0ull};

TEST(BasicTypeConverters, EveryIntegerPairInBothByteOrders)
{
    // Called at the start of each test here, so that any one of them can run alone.
    EnsureSafeBinaryReadConversions();
    for (const BasicType& stored : kIntegerTypes)
    {
        for (const BasicType& wanted : kIntegerTypes)
        {
            // Equal names need no conversion. SInt32 to int is still run, since only the names are
            // compared.
            if (std::strcmp(stored.name, wanted.name) == 0)
                continue;
            for (bool swapped : {false, true})
            {
                for (UInt64 raw : kSamples)
                {
                    SCOPED_TRACE(testing::Message() << stored.name << " -> " << wanted.name << " raw 0x"
                                                    << std::hex << raw << (swapped ? " swapped" : ""));
                    const Converted converted = Convert(stored, wanted, raw, swapped);
                    ASSERT_EQ(converted.result, SafeBinaryRead::kNeedsConversion);
                    ASSERT_TRUE(converted.hadConverter);
                    // Starts at zero because the copy fills only the low bytes. The result is then
                    // zero-extended, just as ExpectedInteger leaves its own.
                    UInt64 value = 0;
                    std::memcpy(&value, converted.field, wanted.width);
                    EXPECT_EQ(value, ExpectedInteger(raw, stored, wanted));
                    for (int i = wanted.width; i < 16; i++)
                        ASSERT_EQ(converted.field[i], 0xCC) << "byte " << i;
                }
            }
        }
    }
}

TEST(BasicTypeConverters, ConvertersExistBetweenIntegersAndBetweenFloatAndDoubleOnly)
{
    EnsureSafeBinaryReadConversions();
    std::vector<BasicType> all(std::begin(kIntegerTypes), std::end(kIntegerTypes));
    all.push_back(kFloat);
    all.push_back(kDouble);
    int registered = 0;
    for (const BasicType& stored : all)
    {
        for (const BasicType& wanted : all)
        {
            const bool expected =
                std::strcmp(stored.name, wanted.name) != 0 && stored.isFloat == wanted.isFloat;
            const bool found = FindBasicTypeConverter(stored.name, wanted.name) != nullptr;
            EXPECT_EQ(found, expected) << stored.name << " -> " << wanted.name;
            registered += found;
        }
    }
    // Eleven integer types with ten partners each make 110, and float to double and back add 2.
    EXPECT_EQ(registered, 112);
}

float ReadFloat(const Converted& converted)
{
    float value;
    std::memcpy(&value, converted.field, 4);
    return value;
}

double ReadDouble(const Converted& converted)
{
    double value;
    std::memcpy(&value, converted.field, 8);
    return value;
}

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal.
UInt64 Bits(double value)
{
    UInt64 bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

// The 32-bit pattern lands in the low four bytes, which are the ones Convert copies for a stored
// float.
UInt64 Bits(float value)
{
    UInt32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(BasicTypeConverters, FloatAndDouble)
{
    EnsureSafeBinaryReadConversions();
    // Floats just above 1 are 2^-23 apart, so this lies exactly midway between 1 and 1 + 2^-23; 1
    // has the even mantissa.
    const double kOneAndHalfStep = 1.0 + std::ldexp(1.0, -24);
    // Midway between 1 + 2^-23 and 1 + 2^-22. The upper one is even, so this tie rounds up where
    // the one before rounds down.
    const double kThreeHalfSteps = 1.0 + 3 * std::ldexp(1.0, -24);
    const struct
    {
        double stored;
        float expected;
    } narrowing[] = {
        {0.1, 0.1f},
        {-2.5, -2.5f},
        // Ties go to the even neighbour.
        {kOneAndHalfStep, 1.0f},
        {kThreeHalfSteps, 1.0f + std::ldexp(1.0f, -22)},
        {1e300, std::numeric_limits<float>::infinity()},
        {-0.0, -0.0f},
    };
    for (bool swapped : {false, true})
    {
        for (const auto& row : narrowing)
        {
            SCOPED_TRACE(row.stored);
            const Converted converted = Convert(kDouble, kFloat, Bits(row.stored), swapped);
            EXPECT_EQ(Bits(ReadFloat(converted)), Bits(row.expected));
            EXPECT_EQ(converted.field[4], 0xCC);
        }
        // Every float, denormals included, is exact as a double, so plain equality is enough here.
        for (float stored : {0.1f, -3.5f, 1e38f, std::numeric_limits<float>::denorm_min()})
        {
            SCOPED_TRACE(stored);
            const Converted converted = Convert(kFloat, kDouble, Bits(stored), swapped);
            EXPECT_EQ(ReadDouble(converted), static_cast<double>(stored));
        }
    }
}

const BasicType& IntegerType(const char* name)
{
    for (const BasicType& type : kIntegerTypes)
    {
        if (std::strcmp(type.name, name) == 0)
            return type;
    }
    // The failure is not fatal, because a function that returns a value cannot use the ASSERT
    // macros; the first row keeps the returned reference valid.
    ADD_FAILURE() << name;
    return kIntegerTypes[0];
}

TEST(BasicTypeConverters, Examples)
{
    EnsureSafeBinaryReadConversions();
    const struct
    {
        const char* stored;
        UInt64 raw;
        bool swapped;
        const char* wanted;
        SInt64 expected;
    } cases[] = {
        {"char", 0xFF, false, "int", -1},
        {"char", 0xFF, false, "UInt16", 65535},
        {"char", 0xFF, false, "UInt8", 255},
        {"SInt16", 0xFFFF, false, "UInt64", -1},
        {"UInt16", 0xFFFF, false, "SInt32", 65535},
        {"UInt64", 0xABCD00000000, false, "bool", 1},
        {"UInt64", 0xABCD00000000, false, "SInt32", 0},
        {"bool", 2, false, "int", 2},
        {"SInt32", 0x100, false, "bool", 1},
        {"SInt32", 0, false, "bool", 0},
        // Stored bytes 12 34 in a big-endian file: swapped as two bytes.
        {"UInt16", 0x1234, true, "SInt32", 0x1234},
        {"SInt8", 0x80, true, "SInt16", -128},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.stored << " -> " << row.wanted);
        const BasicType& wanted = IntegerType(row.wanted);
        const Converted converted = Convert(IntegerType(row.stored), wanted, row.raw, row.swapped);
        SInt64 value = 0;
        std::memcpy(&value, converted.field, wanted.width);
        // The expected number is cut to the wanted width because value is zero-extended: -1 read
        // as an int compares as 0xFFFFFFFF on both sides.
        const SInt64 expected =
            static_cast<SInt64>(static_cast<UInt64>(row.expected) & WidthMask(wanted.width));
        EXPECT_EQ(value, expected);
    }
}

TEST(BasicTypeConverters, FloatFieldStoredAsIntegerKeepsItsValue)
{
    EnsureSafeBinaryReadConversions();
    // A float and an int are both four bytes wide, yet the names differ, so a conversion is asked
    // for and none exists. The bytes of 2.5 must not be copied into the integer.
    const Converted converted = Convert(kFloat, IntegerType("int"), Bits(2.5f), false);
    EXPECT_EQ(converted.result, SafeBinaryRead::kNeedsConversion);
    EXPECT_FALSE(converted.hadConverter);
    EXPECT_EQ(converted.field[0], 0xCC);
}
} // namespace
