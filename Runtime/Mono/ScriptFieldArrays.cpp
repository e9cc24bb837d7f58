/*
 * Moves one array or list field of a script object through a transfer. TransferScriptArray picks
 * the native element type from the element's kind, and TransferArrayOf picks the path from the
 * kind of transfer: type tree, write, stream read, or a tolerant read or remapping. When writing
 * and stream reading, elements that are plain scalars in memory move as one block between the
 * managed array and the stream; strings, references and matrices pass through a native vector. A
 * stream read makes a new array, while the tolerant and remapping path may refill the current one.
 */
#include "Runtime/Mono/ScriptFieldArrays.h"

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptFieldTransferKinds.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <algorithm>
#include <cstring>
#include <mono/metadata/appdomain.h>
#include <string>
#include <vector>

namespace
{
// How elements move between a managed array and their native values. Value
// elements are the engine values, byte for byte.
template <class Native> struct ScriptElements
{
    // The stride is sizeof(Native), so the managed element must have exactly that size and layout.
    static char* Address(MonoArray* array, size_t index)
    {
        return mono_array_addr_with_size(array, sizeof(Native), index);
    }
    static void Get(MonoArray* array, Native* values, size_t count, MonoClass*)
    {
        // With no elements the vector's data pointer may be null, which memcpy does not accept
        // even for zero bytes.
        if (count > 0)
            std::memcpy(values, Address(array, 0), count * sizeof(Native));
    }
    static void Set(MonoArray* array, const Native* values, size_t count, MonoClass*)
    {
        if (count > 0)
            std::memcpy(Address(array, 0), values, count * sizeof(Native));
    }
};

template <> struct ScriptElements<std::string>
{
    static void Get(MonoArray* array, std::string* values, size_t count, MonoClass*)
    {
        for (size_t i = 0; i < count; ++i)
            values[i] = ManagedStringToString(mono_array_get(array, MonoString*, i));
    }
    static void Set(MonoArray* array, const std::string* values, size_t count, MonoClass*)
    {
        // A managed reference is stored through mono_array_setref, which tells the garbage
        // collector about the write; copying pointers in as memory would bypass that.
        for (size_t i = 0; i < count; ++i)
            mono_array_setref(array, i, StringToManagedString(values[i]));
    }
};

template <> struct ScriptElements<ScriptPPtr>
{
    static void Get(MonoArray* array, ScriptPPtr* values, size_t count, MonoClass*)
    {
        // Natively a reference is just an instance ID, so the vector holds no managed pointers
        // while the transfer runs.
        for (size_t i = 0; i < count; ++i)
            values[i].instanceID = GetScriptingInstanceID(mono_array_get(array, MonoObject*, i));
    }
    static void Set(MonoArray* array, const ScriptPPtr* values, size_t count, MonoClass* elementClass)
    {
        // The one element kind that needs the element class: the ID is resolved to an object for
        // an array of that class.
        for (size_t i = 0; i < count; ++i)
            mono_array_setref(array, i, ResolveScriptReference(values[i].instanceID, elementClass));
    }
};

// Elements stored as their memory, one block per array: the unit that the
// byte-swapped reader reverses. Void for the others.
template <class Native> struct BulkScalar
{
    using Type = void;
};
template <> struct BulkScalar<UInt8>
{
    using Type = UInt8;
};
template <> struct BulkScalar<ScriptInt>
{
    using Type = ScriptInt;
};
template <> struct BulkScalar<float>
{
    using Type = float;
};
// Swapped as one 32-bit word, like the other single scalars.
template <> struct BulkScalar<BitField>
{
    using Type = UInt32;
};
template <> struct BulkScalar<Vector2f>
{
    using Type = float;
};
template <> struct BulkScalar<Vector3f>
{
    using Type = float;
};
template <> struct BulkScalar<Vector4f>
{
    using Type = float;
};
template <> struct BulkScalar<Quaternionf>
{
    using Type = float;
};
template <> struct BulkScalar<Rectf>
{
    using Type = float;
};
template <> struct BulkScalar<ColorRGBAf>
{
    using Type = float;
};
// Matrix4x4f has no specialization above, so it goes through the native vector although its
// elements could be copied as memory. Adding one changes how both WriteArray and ReadArray handle
// the type.
template <class Native> constexpr bool kIsBulk = !std::is_void_v<typename BulkScalar<Native>::Type>;
// The fewest stream bytes an element takes.
template <class Native>
constexpr size_t kMinimumStoredSize = std::is_same_v<Native, std::string>  ? 4
                                      : std::is_same_v<Native, ScriptPPtr> ? 8
                                                                           : sizeof(Native);
// Strings and references compare a stored count with the count they held,
// not with the array's length, to decide whether the array is reused.
template <class Native>
constexpr bool kReusesByCount = std::is_same_v<Native, std::string> || std::is_same_v<Native, ScriptPPtr>;

MonoArray* GetArray(const ScriptArrayField& array)
{
    // Stays null when there is no holder, or when the field itself is null.
    MonoArray* value = nullptr;
    if (array.holder != nullptr)
        mono_field_get_value(array.holder, array.arrayField, &value);
    return value;
}

int* CountWord(const ScriptArrayField& array)
{
    // A plain array has no count field, and callers take null to mean that the array's length
    // counts.
    if (array.countField == nullptr)
        return nullptr;
    // Points into the managed object itself, so writing through it changes the list's count.
    return &FieldAt<int>(array.holder, mono_field_get_offset(array.countField));
}

// A list's count, never beyond its backing array; else the array's length.
int LiveCount(const ScriptArrayField& array, MonoArray* current)
{
    const int length = ScriptArrayLength(current);
    const int* count = CountWord(array);
    // With a backing array of length 8, a list count of 5 gives 5, a count of 12 gives 8 and a
    // negative one gives 0; a plain array gives 8. Callers can therefore read that many elements
    // without running past the end.
    return count != nullptr ? std::clamp(*count, 0, length) : length;
}

MonoArray* NewArray(const ScriptArrayField& array, size_t count)
{
    return mono_array_new(mono_domain_get(), array.elementClass, count);
}

void StoreArray(const ScriptArrayField& array, MonoArray* value, size_t count)
{
    // Without a holder there is nowhere to store. Without an array, the field and its count both
    // keep what they had, so the two still match.
    if (array.holder == nullptr || value == nullptr)
        return;
    // For a field of reference type mono_field_set_value takes the object itself, whereas
    // mono_field_get_value in GetArray takes the address of a variable to fill.
    mono_field_set_value(array.holder, array.arrayField, value);
    if (int* word = CountWord(array))
        *word = static_cast<int>(count);
}

template <class Native>
std::vector<Native> ToNative(const ScriptArrayField& array, MonoArray* current, int count)
{
    // Sized by the live count, so the spare room at the end of a list's backing array is not
    // copied.
    std::vector<Native> native(static_cast<size_t>(count));
    ScriptElements<Native>::Get(current, native.data(), native.size(), array.elementClass);
    return native;
}

// Fills the target, which has room for every native element, and stores it.
template <class Native>
void StoreNative(const ScriptArrayField& array, MonoArray* target, const std::vector<Native>& native)
{
    if (target == nullptr)
        return;
    // The elements go in before the field is pointed at the array, so the script object does not
    // get to hold a new array that is still unfilled.
    ScriptElements<Native>::Set(target, native.data(), native.size(), array.elementClass);
    StoreArray(array, target, native.size());
}

// After a tolerant read or a remapping: the current array when the count fits, else a new one.
template <class Native>
void StoreReusing(const ScriptArrayField& array, MonoArray* current, int count,
                  const std::vector<Native>& native)
{
    // Take a list with count 3 in a backing array of 8, and three elements read. Strings compare 3
    // with 3 and refill the array of 8; floats compare 3 with 8 and get a new array of length 3.
    // Refilling by count cannot overrun, because LiveCount has already limited the count to the
    // array's length.
    const size_t reusable = static_cast<size_t>(kReusesByCount<Native> ? count : ScriptArrayLength(current));
    // A null array is never reused, so a field that was null comes out with an array, if only an
    // empty one.
    MonoArray* target =
        current != nullptr && native.size() == reusable ? current : NewArray(array, native.size());
    StoreNative(array, target, native);
}

// Reverses the bytes of each scalar separately, not of whole elements: two Vector3f of three
// floats each are 24 bytes and take six swaps of 4 bytes. The size of Scalar must divide
// byteCount, or the last step would reach past the block.
template <class Scalar> void SwapScalars(char* bytes, size_t byteCount)
{
    for (size_t offset = 0; offset < byteCount; offset += sizeof(Scalar))
    {
        Scalar value;
        // Copied to a local and back, so the raw bytes are not accessed through a pointer to
        // another type.
        std::memcpy(&value, bytes + offset, sizeof(Scalar));
        SwapEndianBytes(value);
        std::memcpy(bytes + offset, &value, sizeof(Scalar));
    }
}

template <class Native>
void WriteArray(const ScriptArrayField& array, const ScriptValueType& element, const char* name,
                StreamWriteTransfer& transfer)
{
    MonoArray* current = GetArray(array);
    const int count = LiveCount(array, current);
    if constexpr (kIsBulk<Native>)
    {
        SInt32 storedCount = count;
        // The count comes first, where ReadArray looks for it.
        transfer.TransferBasicData(storedCount);
        // An empty array has no first element to take the address of.
        if (count > 0)
            transfer.GetCursor().WriteBulk(ScriptElements<Native>::Address(current, 0),
                                           count * sizeof(Native));
        // ReadArray aligns under the same condition; the two must change together, or everything
        // stored after the array is read from the wrong place.
        if constexpr (sizeof(Native) == 1)
            transfer.Align();
    }
    else
    {
        std::vector<Native> native = ToNative<Native>(array, current, count);
        transfer.Transfer(native, name, element.metaFlags);
    }
}

// Always into a new array. The count must fit in the data left, at the
// fewest bytes an element can be stored in.
template <class Native, class Reader> void ReadArray(const ScriptArrayField& array, Reader& transfer)
{
    SInt32 count;
    transfer.TransferBasicData(count);
    // The check has to precede the allocations below, which take the count as it is. With 10 bytes
    // left, a count of 3 strings needs at least 12 and is refused, and the field then gets an
    // empty array.
    if (!transfer.GetCursor().CheckReadCount(count, kMinimumStoredSize<Native>))
        count = 0;
    if constexpr (kIsBulk<Native>)
    {
        // The array that the field held is not touched, so script code that still refers to it
        // sees its old elements.
        MonoArray* result = NewArray(array, static_cast<size_t>(count));
        if (result != nullptr && count > 0)
        {
            char* elements = ScriptElements<Native>::Address(result, 0);
            const size_t byteCount = static_cast<size_t>(count) * sizeof(Native);
            transfer.GetCursor().ReadBulk(elements, byteCount);
            // Decided at compile time; a reader of native byte order has no swap code at all.
            if constexpr (Reader::ConvertEndianess())
                SwapScalars<typename BulkScalar<Native>::Type>(elements, byteCount);
        }
        if constexpr (sizeof(Native) == 1)
            transfer.Align();
        StoreArray(array, result, static_cast<size_t>(count));
    }
    else
    {
        // Every element is read before references resolve, which may load other objects.
        std::vector<Native> native(static_cast<size_t>(count));
        for (Native& element : native)
            transfer.Transfer(element, "data");
        // Setting the elements resolves the references, which is why this follows the last read
        // from the stream.
        StoreNative(array, NewArray(array, native.size()), native);
    }
}

// The tolerant read, and the remapping of references.
template <class Native, class TransferFunction>
void TransferThroughNative(const ScriptArrayField& array, const ScriptValueType& element, const char* name,
                           TransferFunction& transfer)
{
    MonoArray* current = GetArray(array);
    const int count = LiveCount(array, current);
    // The vector starts with the field's present elements, so whatever the transfer leaves alone
    // is stored back as it was.
    std::vector<Native> native = ToNative<Native>(array, current, count);
    transfer.Transfer(native, name, element.metaFlags);
    bool store = true;
    // A remapping that does not write back only gets to see the references, and the managed array
    // stays unchanged. A tolerant read stores in every case.
    if constexpr (kIsRemapTransfer<TransferFunction>)
        store = transfer.IsWritingBack();
    if (store)
        StoreReusing(array, current, count, native);
}

template <class Native>
void TransferArrayTypeTree(const ScriptValueType& element, const char* name, TypeTreeTransfer& transfer)
{
    if constexpr (std::is_same_v<Native, ScriptPPtr>)
    {
        // The element node is typed by the element class.
        transfer.BeginTransfer(name, "vector", nullptr, element.metaFlags);
        // The three nested nodes are made by hand: the named vector, its Array, and a single data
        // node that describes every element. Each Begin call needs its End call, in reverse order.
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
        ScriptPPtr reference;
        transfer.TransferWithTypeString(reference, "data", MakeScriptPPtrTypeName(element.klass).c_str());
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else
    {
        // An empty vector is enough, because the description depends on the element type and not
        // on the values; the script's own array is not even passed in.
        std::vector<Native> none;
        transfer.Transfer(none, name, element.metaFlags);
    }
}

template <class Native, class TransferFunction>
void TransferArrayOf(const ScriptArrayField& array, const ScriptValueType& element, const char* name,
                     TransferFunction& transfer)
{
    // The order of the tests matters. A type tree transfer is caught first, so it never reaches
    // the writing path, whatever its IsWriting answers; the last test takes the remaining kinds
    // only for tolerant reads and references.
    if constexpr (kIsTypeTreeTransfer<TransferFunction>)
        TransferArrayTypeTree<Native>(element, name, transfer);
    else if constexpr (TransferFunction::IsWriting())
        WriteArray<Native>(array, element, name, transfer);
    else if constexpr (kIsStreamRead<TransferFunction>)
        ReadArray<Native>(array, transfer);
    else if constexpr (kIsTolerantRead<TransferFunction> || std::is_same_v<Native, ScriptPPtr>)
        TransferThroughNative<Native>(array, element, name, transfer);
    // Remapping leaves arrays without references alone.
}
} // namespace

template <class TransferFunction>
void TransferScriptArray(const ScriptArrayField& array, const ScriptValueType& element, const char* name,
                         TransferFunction& transfer)
{
    // The kind is known only at run time, while the paths below are templates, so each case fixes
    // the native type that matches the managed element's memory.
    switch (element.kind)
    {
    case ScriptValueKind::kUInt8:
        TransferArrayOf<UInt8>(array, element, name, transfer);
        break;
    case ScriptValueKind::kInt:
        TransferArrayOf<ScriptInt>(array, element, name, transfer);
        break;
    case ScriptValueKind::kFloat:
        TransferArrayOf<float>(array, element, name, transfer);
        break;
    case ScriptValueKind::kString:
        TransferArrayOf<std::string>(array, element, name, transfer);
        break;
    case ScriptValueKind::kVector2:
        TransferArrayOf<Vector2f>(array, element, name, transfer);
        break;
    case ScriptValueKind::kVector3:
        TransferArrayOf<Vector3f>(array, element, name, transfer);
        break;
    case ScriptValueKind::kVector4:
        TransferArrayOf<Vector4f>(array, element, name, transfer);
        break;
    case ScriptValueKind::kRect:
        TransferArrayOf<Rectf>(array, element, name, transfer);
        break;
    case ScriptValueKind::kQuaternion:
        TransferArrayOf<Quaternionf>(array, element, name, transfer);
        break;
    case ScriptValueKind::kMatrix4x4:
        TransferArrayOf<Matrix4x4f>(array, element, name, transfer);
        break;
    case ScriptValueKind::kColor:
        TransferArrayOf<ColorRGBAf>(array, element, name, transfer);
        break;
    case ScriptValueKind::kLayerMask:
        TransferArrayOf<BitField>(array, element, name, transfer);
        break;
    case ScriptValueKind::kObjectReference:
        TransferArrayOf<ScriptPPtr>(array, element, name, transfer);
        break;
    // Reported by field name at each transfer, and nothing is moved, not even a count.
    case ScriptValueKind::kUnsupportedEnum:
        ReportUnsupportedEnum(name);
        return;
    // Nothing goes into the stream for these kinds, whether reading or writing, so both sides
    // agree that the field is absent.
    case ScriptValueKind::kNotSerialized:
    case ScriptValueKind::kClass:
    case ScriptValueKind::kArray:
    case ScriptValueKind::kDouble:
    // Arrays of curves are not stored; single curve fields are.
    case ScriptValueKind::kAnimationCurve:
        return;
    }
    // Reached for every kind that was handed to TransferArrayOf, and after writing and type tree
    // transfers as well as reads, since the switch does not tell transfers apart.
    CompleteScriptListField(array);
}

// The template is defined here and not in the header, so each transfer kind has to be instantiated
// explicitly; a kind that the list lacks would fail at link time when used.
#define MIVRA_INSTANTIATE_SCRIPT_ARRAY(Kind)                                                                 \
    template void TransferScriptArray<Kind>(const ScriptArrayField&, const ScriptValueType&, const char*,    \
                                            Kind&);
MIVRA_FOR_EACH_TRANSFER_KIND(MIVRA_INSTANTIATE_SCRIPT_ARRAY)
