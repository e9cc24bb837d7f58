/*
 * Turns a transfer routine's calls into a flat run of bytes in which nothing marks where a field
 * starts. Each field is handed to SerializeTraits together with this object, and its values come
 * back through the basic, reference, array or typeless methods, which append to one shared cursor.
 * The order and width of these writes therefore are the format: a change here needs the same
 * change in the stream readers and in the tree that TypeTreeTransfer builds.
 */
#pragma once
// The stream writer: writes each field's bytes in this machine's byte order,
// the exact mirror of StreamReadTransfer.
//
// Use: writer.GetCursor().Reset(); writer.SetFlagsAndTargetPlatform(flags,
// kNoTargetPlatform); writer.GetCursor().InitWrite(cache, position); run the
// routine; writer.GetCursor().CompleteWriting() gives the end position.

#include "Runtime/Serialize/BlockCacheCursor.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamWriteTransfer final : public TransferBase
{
public:
    static constexpr bool IsWriting() { return true; }

    void SetFlagsAndTargetPlatform(TransferInstructionFlags flags, SInt32 targetPlatform)
    {
        m_Flags = flags;
        m_TargetPlatform = targetPlatform;
    }
    SInt32 GetTargetPlatform() const { return m_TargetPlatform; }
    BlockCacheCursor& GetCursor() { return m_Cursor; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T> void TransferBasicData(T& data) { m_Cursor.Write(data); }

    template <class T> void TransferPPtr(T& data)
    {
        const SInt32 instanceID = data.GetInstanceIDForTransfer();
        SerializedFileReference reference;
        // Both forms write two values, because the reader takes two whatever the flags; without
        // file references the instance ID travels in the file ID's place.
        if (IsSerializingFileReferences())
            reference = InstanceIDToFileReference(instanceID);
        else
            reference.fileID = instanceID;
        m_Cursor.Write(reference.fileID);
        m_Cursor.Write(reference.pathID);
    }

    template <class C> void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = typename ContainerTraits<C>::Element;
        SInt32 count = static_cast<SInt32>(data.size());
        // The count goes first, since the reader sizes the container from it. Three 4-byte bulk
        // elements take 4 + 12 = 16 bytes.
        m_Cursor.Write(count);
        if constexpr (ContainerTraits<C>::kIsSequence)
        {
            if constexpr (BulkSerializable<Element>)
                m_Cursor.WriteBulk(data.data(), data.size() * sizeof(Element));
            else
            {
                for (Element& element : data)
                    Transfer(element, "data");
            }
        }
        else
        {
            // Set and map entries are const in place; they are written from copies.
            for (const auto& entry : data)
            {
                Element element(entry);
                Transfer(element, "data");
            }
        }
    }

    void Align() { m_Cursor.AlignWrite(); }

    void TransferTypelessDataHeader(SInt32& byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        m_Cursor.Write(byteCount);
    }
    void TransferTypelessData(SInt32 byteCount, const void* data)
    {
        if (byteCount > 0 && data != nullptr)
            m_Cursor.WriteBulk(data, static_cast<size_t>(byteCount));
        // The padding follows a count of 0 too, as the reader aligns after every typeless block;
        // without it the later fields would be read from the wrong place.
        Align();
    }

private:
    BlockCacheCursor m_Cursor;
    SInt32 m_TargetPlatform = kNoTargetPlatform;
};
