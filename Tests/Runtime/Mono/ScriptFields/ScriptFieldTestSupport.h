#pragma once
// Shared by the script field tests: the runtime with the engine library and
// the test assembly loaded once per process, engine objects with twins to
// refer to, and each transfer kind run over a chosen list of an object's
// fields, as the field walk runs them.

#include "TestGameFolder.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptFieldArrays.h"
#include "Runtime/Mono/ScriptFieldValues.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include <string>
#include <vector>

namespace scriptfieldtest
{
using serializetest::DescribeTypeTree;
using serializetest::StreamBytes;

using FieldNames = std::vector<std::string>;

// In the tests, file references are (1, instance ID + 1000).
inline SerializedFileReference TestFileReference(SInt32 instanceID)
{
    return instanceID == 0 ? SerializedFileReference{} : SerializedFileReference{1, instanceID + 1000};
}
inline SInt32 TestInstanceIDOfReference(SerializedFileReference reference)
{
    return reference.fileID == 1 ? reference.pathID - 1000 : 0;
}

class ScriptFieldEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_Folder = new TestGameFolder(TEST_GAME_DLL);
        ASSERT_TRUE(StartTestRuntime(*m_Folder, 0, nullptr));
        m_Manager = CreateTestMonoManager({kEngineAssembly, "", kTestGameAssembly});
        m_Manager->OnAfterLoad(1);
        InitSafeBinaryReadConversions();
        SetSerializedReferenceFunctions(TestFileReference, TestInstanceIDOfReference);
    }
    void TearDown() override
    {
        DestroyObjectLocked(m_Manager);
        CleanupMono();
        delete m_Folder;
    }

private:
    TestGameFolder* m_Folder = nullptr;
    MonoManager* m_Manager = nullptr;
};

inline MonoClass* TestClass(const char* name)
{
    return GetMonoManager().FindScriptClass(name, "MivraTests");
}

// Constructed as scripts construct it.
inline MonoObject* NewObject(const char* className)
{
    MonoObject* object = mono_object_new(mono_domain_get(), TestClass(className));
    mono_runtime_object_init(object);
    return object;
}

inline MonoClassField* FieldOf(MonoObject* object, const std::string& name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name.c_str());
    EXPECT_NE(field, nullptr) << name;
    return field;
}

template <class T> T GetValue(MonoObject* object, const std::string& name)
{
    T value{};
    mono_field_get_value(object, FieldOf(object, name), &value);
    return value;
}
template <class T> void SetValue(MonoObject* object, const std::string& name, T value)
{
    mono_field_set_value(object, FieldOf(object, name), &value);
}
inline MonoObject* GetObject(MonoObject* object, const std::string& name)
{
    return GetValue<MonoObject*>(object, name);
}
inline void SetObject(MonoObject* object, const std::string& name, void* value)
{
    mono_field_set_value(object, FieldOf(object, name), value);
}
inline std::string GetText(MonoObject* object, const std::string& name)
{
    return ManagedStringToString(reinterpret_cast<MonoString*>(GetObject(object, name)));
}
inline void SetText(MonoObject* object, const std::string& name, const char* text)
{
    SetObject(object, name, text != nullptr ? CStringToManagedString(text) : nullptr);
}

// An engine object of a test class with its twin, destroyed with it.
class EngineObject
{
public:
    explicit EngineObject(int classID)
        : m_Object(Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault)),
          m_Twin(GetOrCreateManagedWrapper(m_Object))
    {
    }
    ~EngineObject() { DestroyObjectLocked(m_Object); }
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    MonoObject* Twin() const { return m_Twin; }
    SInt32 ID() const { return m_Object->GetInstanceID(); }

private:
    Object* m_Object;
    MonoObject* m_Twin;
};

// The field walk's part: each named field of the class through the value
// or array kinds. The instance may be null for type trees.
template <class TransferFunction>
void TransferFields(MonoClass* klass, MonoObject* instance, const FieldNames& names,
                    TransferFunction& transfer)
{
    const MonoManager& manager = GetMonoManager();
    for (const std::string& name : names)
    {
        MonoClassField* field = mono_class_get_field_from_name(klass, name.c_str());
        ASSERT_NE(field, nullptr) << name;
        const ScriptValueType type = ClassifyScriptField(mono_field_get_type(field), manager);
        if (type.kind != ScriptValueKind::kArray)
        {
            TransferScriptValue(type, instance, field, mono_field_get_offset(field), name.c_str(), transfer);
            continue;
        }
        ScriptArrayField array;
        if (ClassifyArrayField(instance, field, array))
            TransferScriptArray(array, ClassifyScriptArrayElement(array, manager), name.c_str(), transfer);
    }
}

template <class TransferFunction>
void TransferFields(MonoObject* instance, const FieldNames& names, TransferFunction& transfer)
{
    TransferFields(mono_object_get_class(instance), instance, names, transfer);
}

inline std::vector<UInt8> WriteFields(MonoObject* instance, const FieldNames& names,
                                      TransferInstructionFlags flags = 0)
{
    std::vector<UInt8> bytes;
    EXPECT_TRUE(WriteToMemoryBuffer(
        bytes, flags, [&](StreamWriteTransfer& transfer) { TransferFields(instance, names, transfer); }));
    return bytes;
}

template <class Reader>
bool ReadFields(MonoObject* instance, const FieldNames& names, const std::vector<UInt8>& bytes,
                TransferInstructionFlags flags = 0)
{
    return ReadFromMemoryBuffer<Reader>(bytes, flags,
                                        [&](Reader& transfer) { TransferFields(instance, names, transfer); });
}

// A type tree with the root "Base" of type "Script".
template <class Routine> TypeTree BuildTypeTree(Routine&& routine)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, nullptr, 0);
    transfer.BeginTransfer("Base", "Script", nullptr, 0);
    routine(transfer);
    transfer.EndTransfer();
    return tree;
}

inline TypeTree FieldTypeTree(MonoClass* klass, MonoObject* instance, const FieldNames& names)
{
    return BuildTypeTree([&](TypeTreeTransfer& transfer)
                         { TransferFields(klass, instance, names, transfer); });
}

inline std::vector<std::string> DescribeFields(MonoObject* instance, const FieldNames& names)
{
    return DescribeTypeTree(FieldTypeTree(mono_object_get_class(instance), instance, names));
}

// What a serialized file stores for one object: its tree and its bytes.
struct StoredLayout
{
    TypeTree tree;
    std::vector<UInt8> bytes;
};

// An older layout, as a native record with a Transfer routine wrote it.
template <class Record> StoredLayout StoreRecord(Record& record)
{
    StoredLayout stored{BuildTypeTree([&](TypeTreeTransfer& transfer) { record.Transfer(transfer); }), {}};
    EXPECT_TRUE(WriteToMemoryBuffer(stored.bytes, 0,
                                    [&](StreamWriteTransfer& transfer) { record.Transfer(transfer); }));
    return stored;
}

// The object's own layout.
inline StoredLayout StoreFields(MonoObject* instance, const FieldNames& names)
{
    return {FieldTypeTree(mono_object_get_class(instance), instance, names), WriteFields(instance, names)};
}

// The tolerant read of the stored layout into the fields; false when the reader failed.
inline bool ReadFieldsTolerantly(MonoObject* instance, const FieldNames& names, const TypeTree& tree,
                                 const std::vector<UInt8>& bytes, TransferInstructionFlags flags = 0)
{
    const SInt64 size = static_cast<SInt64>(bytes.size());
    MemoryCacherRead cache(bytes.data(), size);
    SafeBinaryRead reader;
    reader.Init(&tree, 0, size, flags);
    reader.GetCursor().InitRead(cache, 0, size);
    if (reader.BeginTransfer("Base", "Script", nullptr) != SafeBinaryRead::kNotFound)
    {
        TransferFields(instance, names, reader);
        reader.EndTransfer();
    }
    const bool failed = reader.HasFailed();
    reader.GetCursor().CompleteWriting();
    return !failed;
}

// Records every reference it sees and answers with the ID plus an offset.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    explicit RecordingFunctor(std::function<SInt32(SInt32)> remap) : m_Remap(std::move(remap)) {}
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return m_Remap(instanceID);
    }
    std::vector<std::pair<SInt32, TransferMetaFlags>> seen;

private:
    std::function<SInt32(SInt32)> m_Remap;
};

inline void RemapFields(MonoObject* instance, const FieldNames& names, GenerateIDFunctor& functor,
                        bool writeBack)
{
    IDRemapTransfer transfer(writeBack);
    transfer.SetGenerateIDFunctor(&functor);
    TransferFields(instance, names, transfer);
}

// The elements of a managed array of a value type.
template <class T> std::vector<T> ArrayValues(MonoArray* array)
{
    std::vector<T> values;
    for (uintptr_t i = 0; array != nullptr && i < mono_array_length(array); ++i)
        values.push_back(mono_array_get(array, T, i));
    return values;
}
template <class T> MonoArray* NewArrayOf(MonoClass* elementClass, const std::vector<T>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_set(array, T, i, values[i]);
    return array;
}
inline MonoClass* CoreClass(const char* name)
{
    return mono_class_from_name(mono_get_corlib(), "System", name);
}
inline MonoClass* EngineClass(const char* name)
{
    return GetMonoManager().FindScriptClass(name, "MivraEngine");
}

// The element class of an array or list field.
inline MonoClass* ElementClassOf(MonoObject* owner, const std::string& name)
{
    ScriptArrayField array;
    EXPECT_TRUE(ClassifyArrayField(nullptr, FieldOf(owner, name), array)) << name;
    return array.elementClass;
}

// A list in the owner's field whose backing array and count are given.
inline MonoObject* SetList(MonoObject* owner, const std::string& name, MonoArray* items, int count)
{
    MonoClass* listClass = mono_class_from_mono_type(mono_field_get_type(FieldOf(owner, name)));
    MonoObject* list = mono_object_new(mono_domain_get(), listClass);
    mono_runtime_object_init(list);
    SetObject(list, "_items", items);
    SetValue<int>(list, "_size", count);
    SetObject(owner, name, list);
    return list;
}
} // namespace scriptfieldtest
