#pragma once
// What a script field is stored as: its value kind, decided from the field's
// declared type, and for array and list fields the array that holds the
// elements. The field walk classifies each field here and hands it to
// TransferScriptValue (ScriptFieldValues.h) or TransferScriptArray
// (ScriptFieldArrays.h).

#include "Runtime/Serialize/SerializeTypes.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <string>

class MonoManager;

enum class ScriptValueKind
{
    // Not stored, without a message.
    kNotSerialized,
    // An enumeration over a type other than byte and int: reported, not stored.
    kUnsupportedEnum,
    // Left to the field walk: a class that is not an engine class (a nested
    // serializable class, the script class itself).
    kClass,
    // A one-dimensional array or a generic instance: see ClassifyArrayField.
    kArray,
    kUInt8,
    kInt,
    kFloat,
    kDouble,
    kString,
    kVector2,
    kVector3,
    kVector4,
    kRect,
    kQuaternion,
    kMatrix4x4,
    kColor,
    kLayerMask,
    // The native curve that the managed AnimationCurve wraps.
    kAnimationCurve,
    kObjectReference,
};

// The meta flags every script field carries, and those of booleans and bytes.
constexpr TransferMetaFlags kScriptFieldMetaFlags = 0x800;
constexpr TransferMetaFlags kScriptByteFieldMetaFlags = 0x900;

struct ScriptValueType
{
    ScriptValueKind kind = ScriptValueKind::kNotSerialized;
    TransferMetaFlags metaFlags = kScriptFieldMetaFlags;
    // The declared class; for references the class the referenced twin must
    // be an instance of.
    MonoClass* klass = nullptr;
};

// A single field of that type. Bytes and booleans get kScriptByteFieldMetaFlags,
// enumerations over byte kScriptFieldMetaFlags.
ScriptValueType ClassifyScriptField(MonoType* fieldType, const MonoManager& manager);

// Where the elements of an array or list field live. It holds managed
// objects, so it stays on the stack, which the collector scans.
struct ScriptArrayField
{
    // The object being walked (null while a type tree is built without one)
    // and its field.
    MonoObject* instance = nullptr;
    MonoClassField* scriptField = nullptr;
    // The object holding the array: the instance, or the list; null without an instance.
    MonoObject* holder = nullptr;
    // The holder's array field: the script's own field, or the list's backing array.
    MonoClassField* arrayField = nullptr;
    MonoClass* elementClass = nullptr;
    int elementTypeCode = 0;
    // The list's live element count; null for a plain array and without an instance.
    MonoClassField* countField = nullptr;
};

// What of an array or list field its declared type decides.
struct ScriptArrayType
{
    // The core library's List`1 instance, its backing array and its count;
    // null for a plain array.
    MonoClass* listClass = nullptr;
    MonoClassField* itemsField = nullptr;
    MonoClassField* countField = nullptr;
    MonoClass* elementClass = nullptr;
    int elementTypeCode = 0;
};

// False when the field is not stored: a generic type other than the core
// library's List`1.
bool ClassifyArrayFieldType(MonoClassField* field, ScriptArrayType& type);
// The field of this instance (null while a type tree is built). A null list
// field gets a new list (its constructor run), which CompleteScriptListField
// stores into the field; false when it cannot be made.
bool BindArrayField(MonoObject* instance, MonoClassField* field, const ScriptArrayType& type,
                    ScriptArrayField& array);
// Both of the above.
bool ClassifyArrayField(MonoObject* instance, MonoClassField* field, ScriptArrayField& array);

// The element kind of an array or list field. Booleans get
// kScriptByteFieldMetaFlags, bytes and enumerations over byte
// kScriptFieldMetaFlags. Doubles are not stored in arrays.
ScriptValueType ClassifyScriptArrayElement(const ScriptArrayField& array, const MonoManager& manager);

// Stores a list made by ClassifyArrayField into the script's field.
// TransferScriptArray does it; the walk calls it after custom-class arrays.
void CompleteScriptListField(const ScriptArrayField& array);

// The report for an enumeration that is not stored, made whenever a
// transfer meets the field.
void ReportUnsupportedEnum(const char* fieldName);

// One object reference on its way through a transfer: the instance ID, 0
// for null. The type name in type trees is "PPtr<$" + class name + ">"; the
// tolerant reader matches "PPtr<$>" with any stored reference type.
struct ScriptPPtr
{
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return "PPtr<$>"; }
    SInt32 GetInstanceIDForTransfer() const { return instanceID; }
    void SetInstanceIDFromTransfer(SInt32 id) { instanceID = id; }

    SInt32 instanceID = 0;
};

std::string MakeScriptPPtrTypeName(MonoClass* klass);
// The twin of the object with that ID, loading it when needed; null when
// there is none or when it is not an instance of the class.
MonoObject* ResolveScriptReference(SInt32 instanceID, MonoClass* klass);
