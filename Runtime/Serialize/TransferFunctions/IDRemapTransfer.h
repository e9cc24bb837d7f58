#pragma once
// The reference-visiting transfer: hands the instance ID of every object
// reference, with the meta flags of its field and of every enclosing field,
// to a functor, and may store the functor's answer. Every other field is
// passed over without work.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <vector>

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    // The instance ID to store in the field.
    virtual SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) = 0;
};

class IDRemapTransfer final : public TransferBase
{
public:
    explicit IDRemapTransfer(bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsWritingBack() const { return m_WriteBack; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (MayHoldReferences<T>())
        {
            // Pushed even without flags of its own: what a record adds with
            // AddMetaFlag must end with the record, not reach its siblings.
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*,
                                TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T> void TransferBasicData(T&) {}

    template <class T> void TransferPPtr(T& data)
    {
        const SInt32 remapped =
            m_Functor->GenerateInstanceID(data.GetInstanceIDForTransfer(), m_CurrentMetaFlags);
        if (m_WriteBack)
            data.SetInstanceIDFromTransfer(remapped);
    }

    template <class C> void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using Element = typename ContainerTraits<C>::Element;
        if constexpr (!MayHoldReferences<Element>())
            return;
        else if constexpr (ContainerTraits<C>::kIsSequence)
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
        else
        {
            // Set and map entries are const in place: visit copies and, when
            // writing back, rebuild the container from them.
            std::vector<Element> elements(data.begin(), data.end());
            for (Element& element : elements)
                Transfer(element, "data");
            if (m_WriteBack)
                data = C(elements.begin(), elements.end());
        }
    }

    void Align() {}
    void TransferTypelessDataHeader(SInt32&, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(SInt32, const void*) {}

    void PushMetaFlag(TransferMetaFlags metaFlags);
    void PopMetaFlag();
    void AddMetaFlag(TransferMetaFlags metaFlags);
    TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

private:
    GenerateIDFunctor* m_Functor = nullptr;
    std::vector<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags = kNoTransferFlags;
    bool m_WriteBack;
};
