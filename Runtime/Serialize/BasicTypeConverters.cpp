#include "Runtime/Serialize/BasicTypeConverters.h"

#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace
{
using ConverterTable =
    std::map<std::string, std::map<std::string, ConversionFunction, std::less<>>, std::less<>>;

ConverterTable& GetConverters()
{
    static ConverterTable table;
    return table;
}

// Reads the stored value of the field open in `outer` through a reader of
// its own, bound to that field alone.
template <class Stored> bool ReadStoredValue(SafeBinaryRead& outer, Stored& value)
{
    const TypeTree* node = outer.GetActiveNode();
    if (node == nullptr)
        return false;
    SafeBinaryRead reader;
    reader.InitForConversion(outer);
    bool read = false;
    if (reader.BeginTransfer(node->m_Name.c_str(), node->m_Type.c_str(), nullptr) !=
        SafeBinaryRead::kNotFound)
    {
        reader.TransferBasicData(value);
        read = !reader.HasFailed();
        reader.EndTransfer();
    }
    reader.GetCursor().CompleteWriting();
    return read;
}

// Integers are extended by the stored type's signedness and cut to the
// wanted width; a wanted bool is whether any stored bit is set; double to
// float rounds to nearest.
template <class Stored, class Wanted> bool ConvertBasicValue(void* data, SafeBinaryRead& reader)
{
    Stored stored{};
    if (!ReadStoredValue(reader, stored))
        return false;
    const Wanted wanted = static_cast<Wanted>(stored);
    std::memcpy(data, &wanted, sizeof(Wanted));
    return true;
}

// How a stored value of that name is read, and how a wanted one is stored.
// A stored bool is its byte, taken as unsigned.
template <class StoredAs, class WantedAs = StoredAs> struct IntegerType
{
    using Stored = StoredAs;
    using Wanted = WantedAs;
    const char* name;
};

const std::tuple kIntegerTypes{
    IntegerType<UInt64>{"UInt64"}, IntegerType<SInt32>{"SInt32"},       IntegerType<UInt32>{"UInt32"},
    IntegerType<SInt32>{"int"},    IntegerType<UInt32>{"unsigned int"}, IntegerType<UInt16>{"UInt16"},
    IntegerType<SInt16>{"SInt16"}, IntegerType<UInt8>{"UInt8"},         IntegerType<SInt8>{"SInt8"},
    IntegerType<SInt8>{"char"},    IntegerType<UInt8, bool>{"bool"}};

void RegisterIntegerConverters()
{
    std::apply(
        [](auto... stored)
        {
            auto registerFrom = [](auto from)
            {
                std::apply(
                    [from](auto... wanted)
                    {
                        auto registerPair = [from](auto to)
                        {
                            if (std::strcmp(from.name, to.name) != 0)
                                RegisterBasicTypeConverter(from.name, to.name,
                                                           &ConvertBasicValue<typename decltype(from)::Stored,
                                                                              typename decltype(to)::Wanted>);
                        };
                        (registerPair(wanted), ...);
                    },
                    kIntegerTypes);
            };
            (registerFrom(stored), ...);
        },
        kIntegerTypes);
}

// Old stored type names and the type each may be read as.
const char* const kTypeRenames[][2] = {
    {"PPtr<TransformComponent>", "PPtr<Transform>"},
    {"PPtr<FileTexture>", "PPtr<Texture2D>"},
    {"PPtr<FileTexture>", "PPtr<Texture>"},
    {"PPtr<Animation>", "PPtr<AnimationClip>"},
    {"PPtr<GOComponent>", "PPtr<Component>"},
    {"PPtr<Script>", "PPtr<TextAsset>"},
    {"UniqueIdentifier", "GUID"},
    {"Vector3f", "Vector2f"},
    {"Vector3f", "Vector4f"},
    {"vector_set", "set"},
    {"vector_map", "map"},
    {"set", "vector"},
    {"list", "vector"},
    {"deque", "vector"},
    {"dynamic_array", "vector"},
};
} // namespace

void RegisterBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName,
                                ConversionFunction converter)
{
    GetConverters()[storedTypeName][wantedTypeName] = converter;
}

ConversionFunction FindBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName)
{
    const ConverterTable& table = GetConverters();
    const auto stored = table.find(storedTypeName);
    if (stored == table.end())
        return nullptr;
    const auto wanted = stored->second.find(wantedTypeName);
    return wanted != stored->second.end() ? wanted->second : nullptr;
}

void InitSafeBinaryReadConversions()
{
    for (const auto& rename : kTypeRenames)
        RegisterTypeRename(rename[0], rename[1]);
    RegisterIntegerConverters();
    RegisterBasicTypeConverter("float", "double", &ConvertBasicValue<float, double>);
    RegisterBasicTypeConverter("double", "float", &ConvertBasicValue<double, float>);
}
