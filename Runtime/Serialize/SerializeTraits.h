#pragma once
// How each kind of field goes through a transfer: basic values, strings,
// containers, pairs, object references and records.
//
// A record type provides
//     static const char* GetTypeString();                  // e.g. "Vector3f"
//     template <class TransferFunction> void Transfer(TransferFunction& transfer);
// and transfers its members there with transfer.Transfer(m_Field, "m_Field", metaFlags).
//
// An object reference type (the object model's PPtr) provides
//     static constexpr bool kIsObjectReference = true;
//     static const char* GetTypeString();                  // "PPtr<" + class name + ">", built once
//     SInt32 GetInstanceIDForTransfer() const;             // the instance ID, without resolving
//     void SetInstanceIDFromTransfer(SInt32 instanceID);   // stores a read or remapped ID
// and every transfer kind moves it as a reference.

#include "Runtime/Serialize/SerializeTypes.h"

#include <concepts>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template <class T> struct BasicTypeName;
template <> struct BasicTypeName<bool>
{
    static constexpr const char* kName = "bool";
};
template <> struct BasicTypeName<char>
{
    static constexpr const char* kName = "char";
};
template <> struct BasicTypeName<SInt8>
{
    static constexpr const char* kName = "SInt8";
};
template <> struct BasicTypeName<UInt8>
{
    static constexpr const char* kName = "UInt8";
};
template <> struct BasicTypeName<SInt16>
{
    static constexpr const char* kName = "SInt16";
};
template <> struct BasicTypeName<UInt16>
{
    static constexpr const char* kName = "UInt16";
};
template <> struct BasicTypeName<SInt32>
{
    static constexpr const char* kName = "SInt32";
};
template <> struct BasicTypeName<UInt32>
{
    static constexpr const char* kName = "UInt32";
};
template <> struct BasicTypeName<UInt64>
{
    static constexpr const char* kName = "UInt64";
};
template <> struct BasicTypeName<float>
{
    static constexpr const char* kName = "float";
};
template <> struct BasicTypeName<double>
{
    static constexpr const char* kName = "double";
};

// A leaf of a type tree: stored as its bytes.
template <class T>
concept BasicSerializeType = requires
{
    BasicTypeName<T>::kName;
};

template <class T>
concept ObjectReference = requires(T& reference, const T& constReference, SInt32 instanceID)
{
    requires T::kIsObjectReference;
    {
        T::GetTypeString()
        } -> std::convertible_to<const char*>;
    {
        constReference.GetInstanceIDForTransfer()
        } -> std::same_as<SInt32>;
    reference.SetInstanceIDFromTransfer(instanceID);
};

// Element types whose arrays are stored as their bytes back to back, so that
// the stream kinds copy them in one piece; `Scalar` is the unit that the
// byte-swapped reader reverses. Plain records whose memory is their stream
// layout (vectors, colours) opt in with a member, which every user of the
// record sees: using BulkSerializeScalar = float;
template <class T> struct BulkSerializeTraits
{
};
template <BasicSerializeType T>
requires(!std::same_as<T, bool>) struct BulkSerializeTraits<T>
{
    using Scalar = T;
};
template <class T>
requires requires
{
    typename T::BulkSerializeScalar;
}
struct BulkSerializeTraits<T>
{
    using Scalar = typename T::BulkSerializeScalar;
};

template <class T>
concept BulkSerializable = requires
{
    typename BulkSerializeTraits<T>::Scalar;
}
&&std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(typename BulkSerializeTraits<T>::Scalar) == 0;

// The containers the transfers know, and the element each stores.
template <class T> struct ContainerTraits
{
    static constexpr bool kIsContainer = false;
};
template <class T, class A> struct ContainerTraits<std::vector<T, A>>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsSequence = true;
    using Element = T;
};
template <class C, class Traits, class A> struct ContainerTraits<std::basic_string<C, Traits, A>>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsSequence = true;
    using Element = C;
};
template <class T, class Compare, class A> struct ContainerTraits<std::set<T, Compare, A>>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsSequence = false;
    using Element = T;
};
template <class K, class V, class Compare, class A> struct ContainerTraits<std::map<K, V, Compare, A>>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsSequence = false;
    using Element = std::pair<K, V>;
};

template <class K, class V, class Compare, class A> struct ContainerTraits<std::multimap<K, V, Compare, A>>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsSequence = false;
    using Element = std::pair<K, V>;
};

template <class T> struct IsPair : std::false_type
{
};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type
{
};

// The fewest stream bytes one value can take; bounds element counts read from
// data before anything is allocated. Records are assumed to take at least one.
template <class T> constexpr size_t MinimumStreamSize()
{
    if constexpr (BasicSerializeType<T> || BulkSerializable<T>)
        return sizeof(T);
    else if constexpr (ObjectReference<T>)
        return 8;
    else if constexpr (ContainerTraits<T>::kIsContainer)
        return 4;
    else if constexpr (IsPair<T>::value)
        return MinimumStreamSize<typename T::first_type>() + MinimumStreamSize<typename T::second_type>();
    else
        return 1;
}

// Whether a value can hold an object reference; the reference-visiting
// transfer skips the others without looking at them.
template <class T> constexpr bool MayHoldReferences()
{
    if constexpr (BasicSerializeType<T> || BulkSerializable<T> || std::same_as<T, std::string>)
        return false;
    else if constexpr (ContainerTraits<T>::kIsContainer)
        return MayHoldReferences<typename ContainerTraits<T>::Element>();
    else if constexpr (IsPair<T>::value)
        return MayHoldReferences<typename T::first_type>() || MayHoldReferences<typename T::second_type>();
    else
        return true;
}

// Records.
template <class T> struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template <BasicSerializeType T> struct SerializeTraits<T>
{
    static const char* GetTypeString() { return BasicTypeName<T>::kName; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

template <ObjectReference T> struct SerializeTraits<T>
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data);
    }
};

template <> struct SerializeTraits<std::string>
{
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction> static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

template <class T, class A> struct SerializeTraits<std::vector<T, A>>
{
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    static void Transfer(std::vector<T, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
        // Byte arrays keep what follows them aligned.
        if constexpr (BasicSerializeType<T> && sizeof(T) == 1)
            transfer.Align();
    }
};

template <class T, class Compare, class A> struct SerializeTraits<std::set<T, Compare, A>>
{
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction>
    static void Transfer(std::set<T, Compare, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template <class K, class V, class Compare, class A> struct SerializeTraits<std::map<K, V, Compare, A>>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(std::map<K, V, Compare, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

// Stored as a "map"; equal keys keep their order, as insertion places an
// entry after those with its key.
template <class K, class V, class Compare, class A> struct SerializeTraits<std::multimap<K, V, Compare, A>>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(std::multimap<K, V, Compare, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

template <class A, class B> struct SerializeTraits<std::pair<A, B>>
{
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};
