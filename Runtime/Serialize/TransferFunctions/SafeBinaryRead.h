#pragma once
// The tolerant reader: reads one object's data, laid out by the type tree
// stored with it, into the class's current layout. The class's own transfer
// routine drives the read; each field is looked up by name in the stored
// tree, so fields may be reordered, missing (the field keeps its value),
// added, renamed (SerializationRenames.h) or stored with another basic type
// (BasicTypeConverters.h).
//
// A stored root equal to the class's own layout, with no two fields of a node
// of one name, is read by the stream reader once the data is seen to hold
// all of it, as the file reader reads such classes; the results are the
// same, at a fraction of the cost.
//
// Everything taken from the data and the tree is checked. A read outside the
// object's data, a count that cannot fit in it or a malformed tree is
// reported once; from then on every field reads as absent and keeps its
// value.
//
// Use: reader.Init(&storedRoot, position, size, flags);
// reader.GetCursor().InitRead(cache, position, size);
// reader.TransferRoot(object, className);
// reader.GetCursor().CompleteWriting() gives the end position.

#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Serialize/BlockCacheCursor.h"
#include "Runtime/Serialize/ExactResize.h"
#include "Runtime/Serialize/InlineStack.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <type_traits>
#include <utility>
#include <vector>

class SafeBinaryRead final : public TransferBase
{
public:
    // What BeginTransfer answers.
    enum : SInt32
    {
        // The stored data has no such field; nothing is open.
        kNotFound = 0,
        kMatchesType = 1,
        // As kMatchesType, and the stored field has a fixed size with nothing
        // aligned: equal array elements lie at a constant stride.
        kFastPathMatchesType = 2,
        // Stored with a type that is not accepted; the field is open all the
        // same, and a converter may be handed out.
        kNeedsConversion = -1,
    };

    SafeBinaryRead();

    static constexpr bool IsReading() { return true; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }

    // The stored root is not owned; a null root is reported when it is opened.
    void Init(const TypeTree* storedRoot, SInt64 bytePosition, SInt64 byteSize,
              TransferInstructionFlags flags);
    // Binds this fresh reader, cursor included, to the field open in `outer`,
    // up to the end of outer's data.
    void InitForConversion(SafeBinaryRead& outer);
    BlockCacheCursor& GetCursor() { return m_Cursor; }

    // Runs an object's transfer routine under the stored root: what every
    // class's DoSafeBinaryRead does with its class name.
    template <class T> void TransferRoot(T& object, const char* className)
    {
        if (ReadExactlyIfSameLayout(object, className))
            return;
        if (BeginTransfer("Base", className, nullptr) == kNotFound)
            return;
        object.Transfer(*this);
        EndTransfer();
    }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString());
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName,
                                TransferMetaFlags = kNoTransferFlags)
    {
        ConversionFunction converter;
        SInt32 result;
        if constexpr (BasicSerializeType<T>)
        {
            SInt64 position;
            if (FindValueNextToLastMatch(name, typeName, position))
                return ReadBasicAt(position, data);
            result = Begin(name, typeName, &converter, &position);
            if (result == kReadInPlace)
                return ReadBasicAt(position, data);
        }
        else
            result = BeginTransfer(name, typeName, &converter);
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if constexpr (BasicSerializeType<T>)
        {
            // Converters exist only between basic types.
            if (converter != nullptr)
                converter(&data, *this);
        }
        EndTransfer();
    }

    template <class T> void TransferBasicData(T& data) { ReadBasicAt(m_Positions.back().bytePosition, data); }

    template <class T> void TransferPPtr(T& data)
    {
        SerializedFileReference reference;
        Transfer(reference.fileID, "m_FileID");
        Transfer(reference.pathID, "m_PathID");
        if (HasFailed())
            return;
        data.SetInstanceIDFromTransfer(IsSerializingFileReferences() ? FileReferenceToInstanceID(reference)
                                                                     : reference.fileID);
    }

    // Inside the container's open node. A container whose stored array is
    // missing, or whose count does not fit in the data, is left as it is.
    template <class C> void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = typename ContainerTraits<C>::Element;
        SInt32 count = static_cast<SInt32>(data.size());
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        if (CheckElementCount(count))
        {
            if constexpr (ContainerTraits<C>::kIsSequence)
            {
                ExactResize(data, static_cast<size_t>(count));
                if (count > 0)
                    ReadSequence(data.data(), count);
            }
            else
            {
                data.clear();
                for (SInt32 i = 0; i < count && !HasFailed(); i++)
                {
                    Element element{};
                    Transfer(element, "data");
                    data.insert(std::move(element));
                }
            }
        }
        EndArrayTransfer();
    }

    // Fields are positioned by their stored nodes, padding included.
    void Align() {}

    void TransferTypelessDataHeader(SInt32& byteCount, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        ReadTypelessDataSize(byteCount, name);
    }
    void TransferTypelessData(SInt32 byteCount, void* data) { ReadDirect(data, byteCount); }

    SInt32 BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter)
    {
        return Begin(name, typeName, converter, nullptr);
    }
    void EndTransfer()
    {
        if (m_Positions.empty())
            return ReportUnbalancedEnd();
        m_Positions.pop_back();
    }
    // Opens the stored array node and its count; `count` keeps its value when
    // the array stores none. False when there is no such array.
    bool BeginArrayTransfer(const char* name, const char* typeName, SInt32& count);
    void EndArrayTransfer();

    // Versions of the open field: the one the class declares, and the stored one.
    void SetVersion(SInt32 version)
    {
        if (!m_Positions.empty())
            m_Positions.back().expectedVersion = version;
    }
    bool IsCurrentVersion() const
    {
        return !m_Positions.empty() &&
               m_Positions.back().expectedVersion == m_Positions.back().node->m_Version;
    }
    bool IsVersion(SInt32 version) const
    {
        return !m_Positions.empty() && m_Positions.back().node->m_Version == version;
    }
    bool IsOldVersion(SInt32 version) const { return IsVersion(version); }
    bool IsVersionAtMost(SInt32 version) const
    {
        return !m_Positions.empty() && m_Positions.back().node->m_Version <= version;
    }

    // The byte count of a typeless data field, 0 when it is absent or does
    // not fit in the data; the cursor then stands at its first byte.
    void ReadTypelessDataSize(SInt32& size, const char* name);
    // Raw bytes at the cursor, never byte-swapped.
    void ReadDirect(void* destination, SInt32 byteCount);
    // Field renames registered under this name apply to the open node's
    // children. The name is not copied: it must outlive the open field.
    void OverrideTypeName(const char* typeName);
    // Advances a byte position over the stored data of one node.
    void SkipStoredNode(const TypeTree& node, SInt64& bytePosition) { SkipNode(node, bytePosition, 0); }

    // The stored node of the open field; null when none is open.
    const TypeTree* GetActiveNode() const { return m_Positions.empty() ? nullptr : m_Positions.back().node; }
    // Whether the data or the tree proved bad.
    bool HasFailed() const { return m_Failed || m_Cursor.HasError(); }

private:
    template <class T> static constexpr char kClassKey = 0;

    template <class T> bool ReadExactlyIfSameLayout(T& object, const char* className)
    {
        // Script components lay out their data by their script.
        if constexpr (requires { object.IsMonoBehaviour(); })
        {
            if (object.IsMonoBehaviour())
                return false;
        }
        if (m_OldBaseType == nullptr || !m_Positions.empty() || HasFailed() || m_Cursor.GetCache() == nullptr)
            return false;
        const SInt32 version = m_OldBaseType->m_Version;
        const TypeTree::LayoutVerdict* verdict =
            m_OldBaseType->FindLayoutVerdict(&kClassKey<T>, m_Flags, version);
        if (verdict == nullptr)
            verdict = &m_OldBaseType->KeepLayoutVerdict(
                {&kClassKey<T>, m_Flags, version, HasOwnLayout(object, className, *m_OldBaseType)});
        SInt64 end = m_BaseBytePosition;
        if (!verdict->sameLayout || !WalkNode<false>(*m_OldBaseType, end, 0))
            return false;
        if (ConvertEndianess())
            ReadWithStreamReader<StreamReadSwappedTransfer>(object);
        else
            ReadWithStreamReader<StreamReadTransfer>(object);
        return true;
    }
    template <class T> bool HasOwnLayout(T& object, const char* className, const TypeTree& stored) const
    {
        TypeTree own;
        TypeTreeTransfer transfer(own, m_Flags, &object, sizeof(T));
        transfer.BeginTransfer("Base", className, &object, kNoTransferFlags);
        object.Transfer(transfer);
        transfer.EndTransfer();
        return ReadsAsStreamed(stored, own);
    }
    // Same layout, and no two fields of a node share a name: a second
    // request for a name reads the field found first, unlike the stream.
    static bool ReadsAsStreamed(const TypeTree& stored, const TypeTree& own);
    // The stream reader borrows the bound cursor, which then stands at the end.
    template <class Reader, class T> void ReadWithStreamReader(T& object)
    {
        Reader reader;
        reader.SetFlags(m_Flags);
        std::swap(m_Cursor, reader.GetCursor());
        reader.GetCursor().SetPosition(m_BaseBytePosition);
        object.Transfer(reader);
        std::swap(m_Cursor, reader.GetCursor());
    }

    // One open field.
    struct TypeTreePosition
    {
        const TypeTree* node;
        // As the reading code asked; also the key of this node's field renames.
        const char* typeName;
        SInt64 bytePosition;
        // The node's children, fetched at the first search among them.
        const TypeTreeChildIndex* children;
        // Where the next search among the children starts: the child found
        // last, or -1 with the node's own position.
        SInt64 cachedChildPosition;
        SInt32 cachedChild;
        SInt32 expectedVersion;
        // The field renames under the type name, fetched at the first
        // search that needs them, and the first child carrying an old name
        // of one of them (the child count when none does).
        const FieldRenames* renames;
        SInt32 firstOldNameChild;
        bool renamesFetched;
        // Whether a child carries the current name of one of those fields.
        bool renamedFieldStored;
        // Whether stepping over all children stayed inside the data.
        bool endChecked;
        // Whether the last match was the child before the one matched before.
        bool inReverse;
        // The children up to which the child before the last match is the
        // one asked for in reverse when it alone has the name: -1 until the
        // end is checked and the renames are fetched, then all of them
        // unless a renamed field's current name is stored.
        SInt32 reverseLimit;
    };
    // One open array.
    struct ArrayPosition
    {
        // The element the next element lookup positions.
        SInt32 index;
        SInt64 cachedElementPosition;
        SInt32 cachedElementIndex;
        // The open field that is the array node.
        size_t arrayDepth;
    };

    SInt64 DataEnd() const { return m_BaseBytePosition + m_ByteSize; }
    bool ReadAt(SInt64 position, void* destination, size_t size)
    {
        if (HasFailed() || position < m_BaseBytePosition || position + static_cast<SInt64>(size) > DataEnd())
            return RejectRead(position, static_cast<SInt64>(size));
        if (m_Cursor.GetPosition() != position)
            m_Cursor.SetPosition(position);
        m_Cursor.Read(destination, size);
        return !m_Cursor.HasError();
    }
    template <class T> void ReadBasicAt(SInt64 position, T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            UInt8 byte;
            if (ReadValueAt(position, byte))
                data = byte != 0;
        }
        else
            ReadValueAt(position, data);
    }
    template <class T> bool ReadValueAt(SInt64 position, T& value)
    {
        T read;
        if (!ReadAt(position, &read, sizeof(T)))
            return false;
        if (ConvertEndianess())
            SwapEndianBytes(read);
        value = read;
        return true;
    }
    bool ReadBulkAt(SInt64 position, void* destination, SInt64 size);
    bool RejectRead(SInt64 position, SInt64 size);
    // Whether `count` elements of at least `minimumBytes` each fit in the data from `start`.
    bool CheckCount(SInt64 count, SInt64 minimumBytes, SInt64 start);
    bool CheckElementCount(SInt32 count);
    void ReportMalformedTree(const char* reason);

    static void ReportUnbalancedEnd();
    SInt32 BeginRoot(const char* name, const char* typeName);
    // BeginTransfer; given `valuePosition`, for a value of a basic type:
    // kReadInPlace when the value is found stored with the asked type's
    // spelling, to be read at *valuePosition without a field opened for it.
    SInt32 Begin(const char* name, const char* typeName, ConversionFunction* converter,
                 SInt64* valuePosition);
    static constexpr SInt32 kReadInPlace = 3;
    // The child asked for when it lies next to the last match, as nearly
    // always: after it in stored order, before it in reverse. Else -1.
    static SInt32 FindNearby(TypeTreePosition& parent, const char* name);
    // The child before the last match when nothing else can answer a search
    // in reverse; else -1.
    static SInt32 FindPrevious(TypeTreePosition& parent, const char* name);
    // What Begin answers kReadInPlace for in stored order, or in reverse
    // where no rename can apply, told by address alone; false for Begin to
    // decide. Always inline: it runs for nearly every value, and a call costs
    // about as much as its checks.
    [[gnu::always_inline]] bool FindValueNextToLastMatch(const char* name, const char* typeName,
                                                         SInt64& position)
    {
        if (m_Positions.empty() || HasFailed())
            return false;
        TypeTreePosition& parent = m_Positions.back();
        if (parent.children == nullptr || parent.node->m_IsArray != 0)
            return false;
        const TypeTreeChildIndex::Child* children = parent.children->GetChildren().data();
        const SInt32 cached = parent.cachedChild;
        SInt32 found;
        if (!parent.inReverse)
        {
            found = cached + 1;
            if (found >= parent.children->GetCount() ||
                !TypeTreeChildIndex::KnowsName(children[found], name) ||
                (cached >= 0 && children[cached].nextSameName == found))
                return false;
        }
        else
        {
            found = cached - 1;
            if (found < 0 || found > parent.reverseLimit || !children[found].onlyOfName ||
                !TypeTreeChildIndex::KnowsName(children[found], name))
                return false;
        }
        const TypeTreeChildIndex::Child& child = children[found];
        position = parent.bytePosition + child.offset;
        if (child.offset < 0 || position > DataEnd() || !TypeTreeChildIndex::KnowsType(child, typeName))
            return false;
        Select(parent, found, position);
        return true;
    }
    // The next search among the parent's children starts from this match.
    static void Select(TypeTreePosition& parent, SInt32 found, SInt64 position)
    {
        parent.inReverse = found == parent.cachedChild - 1;
        parent.cachedChild = found;
        parent.cachedChildPosition = position;
    }
    bool FindChild(TypeTreePosition& parent, const char* name, SInt32& found, SInt64& position);
    // The old names of the field under the parent's type name; null when none.
    static const OldFieldNames* FindOldNames(TypeTreePosition& parent, const char* name);
    static void FetchRenames(TypeTreePosition& parent);
    // Readies the reverse shortcut for a class that asked for the last child
    // first, where checking the end can report nothing.
    void ExpectReverse(TypeTreePosition& parent);
    // The position of a child, or of the node's end for the child count;
    // false when the data ends before it.
    bool PositionChild(const TypeTreePosition& parent, SInt32 number, SInt64& position)
    {
        const TypeTreeChildIndex& index = *parent.children;
        const SInt64 offset =
            number < index.GetCount() ? index.GetChildren()[number].offset : index.GetEndOffset();
        if (offset >= 0 && parent.bytePosition + offset <= DataEnd())
        {
            position = parent.bytePosition + offset;
            return true;
        }
        return StepToChild(parent, number, offset, position);
    }
    bool StepToChild(const TypeTreePosition& parent, SInt32 number, SInt64 offset, SInt64& position);
    static void RestartChildSearch(TypeTreePosition& position);
    static void UpdateReverseLimit(TypeTreePosition& position);
    SInt64 PositionArrayElement(const TypeTree& element, SInt64 firstElement);
    void Push(const TypeTree& node, const char* typeName, SInt64 bytePosition)
    {
        m_Positions.push_back({.node = &node,
                               .typeName = typeName,
                               .bytePosition = bytePosition,
                               .children = nullptr,
                               .cachedChildPosition = bytePosition,
                               .cachedChild = -1,
                               .expectedVersion = 1,
                               .renames = nullptr,
                               .firstOldNameChild = 0,
                               .renamesFetched = false,
                               .renamedFieldStored = false,
                               .endChecked = false,
                               .inReverse = false,
                               .reverseLimit = -1});
    }
    void SkipNode(const TypeTree& node, SInt64& position, int depth)
    {
        WalkNode<true>(node, position, depth);
    }
    // Steps over the stored data of a node; false where it does not fit the
    // data or the tree is malformed, reported only when asked.
    template <bool kReport> bool WalkNode(const TypeTree& node, SInt64& position, int depth);
    // SkipNode with the common case of a plain fixed-size field inline.
    void StepOver(const TypeTree& node, SInt64& position)
    {
        if (node.m_ByteSize >= 0 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0)
        {
            position += node.m_ByteSize;
            if (position > DataEnd())
                RejectRead(position, 0);
        }
        else
            SkipNode(node, position, 0);
    }

    template <class Element> void ReadSequence(Element* elements, SInt32 count)
    {
        const SInt32 probe = BeginTransfer("data", SerializeTraits<Element>::GetTypeString(), nullptr);
        m_ArrayPositions.back().index = 0;
        if (probe != kFastPathMatchesType)
        {
            if (probe != kNotFound)
                EndTransfer();
            for (SInt32 i = 0; i < count && !HasFailed(); i++)
                Transfer(elements[i], "data");
            return;
        }
        const size_t depth = m_Positions.size() - 1;
        const SInt64 first = m_Positions[depth].bytePosition;
        const SInt64 stride = m_Positions[depth].node->m_ByteSize;
        if constexpr (BasicSerializeType<Element> && !std::is_same_v<Element, bool>)
        {
            // Basic values stored at their own width come in one piece.
            if (stride == static_cast<SInt64>(sizeof(Element)))
            {
                if (ReadBulkAt(first, elements, stride * count) && ConvertEndianess())
                {
                    for (SInt32 i = 0; i < count; i++)
                        SwapEndianBytes(elements[i]);
                }
                m_ArrayPositions.back().index = count;
                EndTransfer();
                return;
            }
        }
        for (SInt32 i = 0; i < count && !HasFailed(); i++)
        {
            TypeTreePosition& element = m_Positions[depth];
            element.bytePosition = first + stride * i;
            RestartChildSearch(element);
            m_ArrayPositions.back().index++;
            SerializeTraits<Element>::Transfer(elements[i], *this);
        }
        EndTransfer();
    }

    BlockCacheCursor m_Cursor;
    SInt64 m_BaseBytePosition = 0;
    SInt64 m_ByteSize = 0;
    const TypeTree* m_OldBaseType = nullptr;
    InlineStack<TypeTreePosition, 16> m_Positions;
    InlineStack<ArrayPosition, 4> m_ArrayPositions;
    bool m_Failed = false;
};
