#pragma once
// The asset class that the builder can write before the engine's own classes
// serialize themselves: one field of every kind a transfer knows, in a
// layout of version 2. Serialization tests read it back.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <map>
#include <string>
#include <vector>

struct SerializeTestPoint
{
    static const char* GetTypeString() { return "SerializeTestPoint"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
    friend bool operator==(const SerializeTestPoint&, const SerializeTestPoint&) = default;

    float x = 0;
    float y = 0;
    float z = 0;
};

class SerializeTestAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(SerializeTestAsset, NamedObject, 195)
    MIVRA_DECLARE_SERIALIZE()

    SerializeTestAsset(BaseAllocator* allocator, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;

    bool m_Flag = false;
    UInt8 m_Byte = 0;
    SInt16 m_Short = 0;
    SInt32 m_Int = 0;
    UInt32 m_Unsigned = 0;
    float m_Float = 0;
    double m_Double = 0;
    UInt64 m_Wide = 0;
    std::string m_Text;
    SerializeTestPoint m_Position;
    std::vector<SInt32> m_Values;
    std::vector<std::string> m_Words;
    std::vector<UInt8> m_Bytes;
    std::map<std::string, SInt32> m_Table;
    PPtr<Object> m_Reference;
    std::vector<PPtr<Object>> m_References;

    // Not serialized: how the object was woken.
    int afterLoadCalls = 0;
    int lastAfterLoadMode = -1;
};

// Registers the object classes the builder writes, and their bases, and
// builds the class registry. Once per process, before anything is built or
// read.
void RegisterGameBuilderClasses();
