#pragma once
// The stream readers: read the exact layout that the current build of a class
// writes, natively or with every multi-byte value byte-swapped. Names, type
// names and meta flags are ignored.
//
// Use: reader.GetCursor().InitRead(cache, position, size); run the routine;
// reader.GetCursor().CompleteWriting() gives the end position.

#include "Runtime/Serialize/BlockCacheCursor.h"
#include "Runtime/Serialize/ExactResize.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstring>

template <class Derived, bool kSwapped> class StreamReadTransferBase : public TransferBase
{
public:
    static constexpr bool IsReading() { return true; }
    static constexpr bool ConvertEndianess() { return kSwapped; }

    void SetFlags(TransferInstructionFlags flags) { m_Flags = flags; }
    BlockCacheCursor& GetCursor() { return m_Cursor; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any non-zero byte is true; a bool never holds another value.
            UInt8 byte;
            m_Cursor.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cursor.Read(data);
            if constexpr (kSwapped)
                SwapEndianBytes(data);
        }
    }

    template <class T> void TransferPPtr(T& data)
    {
        SerializedFileReference reference;
        TransferBasicData(reference.fileID);
        TransferBasicData(reference.pathID);
        data.SetInstanceIDFromTransfer(IsSerializingFileReferences() ? FileReferenceToInstanceID(reference)
                                                                     : reference.fileID);
    }

    template <class C> void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = typename ContainerTraits<C>::Element;
        const SInt32 count = ReadCount(MinimumStreamSize<Element>());
        if constexpr (ContainerTraits<C>::kIsSequence)
        {
            // A bulk read fills every element, with zeros on a read error.
            ExactResize<BulkSerializable<Element>>(data, static_cast<size_t>(count));
            if constexpr (BulkSerializable<Element>)
            {
                if (count > 0)
                {
                    m_Cursor.ReadBulk(&data[0], static_cast<size_t>(count) * sizeof(Element));
                    if constexpr (kSwapped)
                        SwapScalars<typename BulkSerializeTraits<Element>::Scalar>(&data[0],
                                                                                   sizeof(Element) * count);
                }
            }
            else
            {
                for (Element& element : data)
                    Self().Transfer(element, "data");
            }
        }
        else
        {
            data.clear();
            for (SInt32 i = 0; i < count; i++)
            {
                Element element{};
                Self().Transfer(element, "data");
                data.insert(std::move(element));
            }
        }
    }

    void Align() { m_Cursor.AlignRead(); }

    // Raw bytes, never swapped.
    void ReadDirect(void* destination, SInt32 byteCount)
    {
        if (destination != nullptr && byteCount > 0)
            m_Cursor.ReadBulk(destination, static_cast<size_t>(byteCount));
    }

    // A count that does not fit in the data left is reported and read as 0.
    void TransferTypelessDataHeader(SInt32& byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        byteCount = ReadCount(1);
    }
    // Without a destination the bytes are stepped over, so that the fields
    // after them still read right. The padding is skipped for every count,
    // as the writer and the type tree have it.
    void TransferTypelessData(SInt32 byteCount, void* data)
    {
        if (byteCount > 0)
        {
            if (data != nullptr)
                m_Cursor.ReadBulk(data, static_cast<size_t>(byteCount));
            else
                m_Cursor.SetPosition(m_Cursor.GetPosition() + byteCount);
        }
        Align();
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    // An element count, checked against what remains of the range.
    SInt32 ReadCount(size_t minimumElementSize)
    {
        SInt32 count;
        TransferBasicData(count);
        return m_Cursor.CheckReadCount(count, minimumElementSize) ? count : 0;
    }

    template <class Scalar> static void SwapScalars(void* bytes, size_t byteCount)
    {
        UInt8* at = static_cast<UInt8*>(bytes);
        for (size_t offset = 0; offset < byteCount; offset += sizeof(Scalar))
        {
            Scalar value;
            std::memcpy(&value, at + offset, sizeof(Scalar));
            SwapEndianBytes(value);
            std::memcpy(at + offset, &value, sizeof(Scalar));
        }
    }

    BlockCacheCursor m_Cursor;
};

// Reads data in this machine's byte order.
class StreamReadTransfer final : public StreamReadTransferBase<StreamReadTransfer, false>
{
};

// Reads data of the other byte order.
class StreamReadSwappedTransfer final : public StreamReadTransferBase<StreamReadSwappedTransfer, true>
{
};
