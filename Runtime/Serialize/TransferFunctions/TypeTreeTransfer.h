#pragma once
// Builds the type tree of a class: one node per field, in transfer order,
// with byte sizes, indices, versions and meta flags. The tree is what stored
// trees are compared against.
//
// Use: TypeTreeTransfer transfer(tree, options, &object, sizeof(object));
// transfer.BeginTransfer("Base", className, &object, 0); run the routine;
// transfer.EndTransfer().

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeTransfer final : public TransferBase
{
public:
    // The options are kept for the caller; nothing here tests them.
    TypeTreeTransfer(TypeTree& root, TransferInstructionFlags options, void* objectBase, SInt32 objectSize);

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName,
                                TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template <class T> void TransferBasicData(T&) { m_Current->m_ByteSize = sizeof(T); }

    template <class T> void TransferPPtr(T&)
    {
        AddLeaf("m_FileID", "SInt32", 4, kHideInEditorMask);
        AddLeaf("m_PathID", "SInt32", 4, kHideInEditorMask);
    }

    // One "data" element describes every element, whatever the count.
    template <class C> void TransferSTLStyleArray(C&, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
        typename ContainerTraits<C>::Element element{};
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // The first call fills the root; later ones add a child to the open node.
    void BeginTransfer(const char* name, const char* typeName, void* fieldAddress,
                       TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, void* countAddress,
                            TransferMetaFlags metaFlags);
    void EndArrayTransfer();

    // Marks the last child as padded and the open node as holding aligned data.
    void Align();
    void SetVersion(SInt32 version);
    void AddMetaFlag(TransferMetaFlags metaFlags);

    void TransferTypelessData(const char* name, TransferMetaFlags metaFlags);
    void TransferTypelessDataHeader(SInt32&, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferTypelessData(name, metaFlags);
    }
    void TransferTypelessData(SInt32, const void*) {}

    // The node now open; null before the root's BeginTransfer.
    TypeTree* GetActiveNode() const { return m_Current; }

private:
    void AddLeaf(const char* name, const char* typeName, SInt32 byteSize, TransferMetaFlags metaFlags);

    TypeTree* m_Root;
    TypeTree* m_Current = nullptr;
    const UInt8* m_ObjectBase;
    SInt32 m_ObjectSize;
    SInt32 m_NextIndex = 0;
};
