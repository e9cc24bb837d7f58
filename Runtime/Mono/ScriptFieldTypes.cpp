/*
 * Decides from a field's declared Mono type how its value is stored, and for arrays and lists
 * where the elements live. Single fields and array elements share ClassifyType, and their entry
 * points then adjust its answer. An array field is first classified by type alone, then bound to
 * one instance, which may create a list. After the transfer, CompleteScriptListField puts that
 * list into the script's field.
 */
#include "Runtime/Mono/ScriptFieldTypes.h"

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/metadata.h>

namespace
{
// Where the report on an unsupported enumeration is filed.
const char kUnsupportedEnumReportFile[] = "Runtime/Mono/MonoBehaviour";
const int kUnsupportedEnumReportLine = 2839;

struct EngineValueClass
{
    int commonClass;
    ScriptValueKind kind;
    // The size of the engine value the managed one is moved as.
    size_t valueSize;
};

// A struct that is neither listed here nor an enumeration is not stored, so a new engine value
// needs a row here as well as a case in TransferScriptValue.
const EngineValueClass kEngineValueClasses[] = {
    {kCommonVector3, ScriptValueKind::kVector3, sizeof(Vector3f)},
    {kCommonVector2, ScriptValueKind::kVector2, sizeof(Vector2f)},
    {kCommonVector4, ScriptValueKind::kVector4, sizeof(Vector4f)},
    {kCommonQuaternion, ScriptValueKind::kQuaternion, sizeof(Quaternionf)},
    {kCommonMatrix4x4, ScriptValueKind::kMatrix4x4, sizeof(Matrix4x4f)},
    {kCommonColor, ScriptValueKind::kColor, sizeof(ColorRGBAf)},
    {kCommonRect, ScriptValueKind::kRect, sizeof(Rectf)},
    {kCommonLayerMask, ScriptValueKind::kLayerMask, sizeof(BitField)},
};

ScriptValueType Kind(ScriptValueKind kind, MonoClass* klass,
                     TransferMetaFlags metaFlags = kScriptFieldMetaFlags)
{
    return {kind, metaFlags, klass};
}

ScriptValueType ClassifyValueClass(MonoClass* klass, const MonoManager& manager)
{
    for (const EngineValueClass& value : kEngineValueClasses)
    {
        if (klass != manager.GetCommonClass(value.commonClass))
            continue;
        // A managed value of another size would be moved over its neighbours.
        if (static_cast<size_t>(mono_class_value_size(klass, nullptr)) != value.valueSize)
        {
            ErrorString(std::string("The script value type ") + mono_class_get_name(klass) +
                        " is not laid out as the engine's; fields of it are not stored");
            return Kind(ScriptValueKind::kNotSerialized, klass);
        }
        return Kind(value.kind, klass);
    }
    if (!mono_class_is_enum(klass))
        return Kind(ScriptValueKind::kNotSerialized, klass);
    // The underlying type decides: an enumeration over byte is stored as one byte, one over int as
    // an int, and one over short or long is reported by the transfer.
    switch (mono_type_get_type(mono_class_enum_basetype(klass)))
    {
    case MONO_TYPE_U1:
        return Kind(ScriptValueKind::kUInt8, klass);
    case MONO_TYPE_I4:
        return Kind(ScriptValueKind::kInt, klass);
    default:
        return Kind(ScriptValueKind::kUnsupportedEnum, klass);
    }
}

// What single fields and array elements share.
ScriptValueType ClassifyType(MonoClass* klass, int typeCode, const MonoManager& manager)
{
    switch (typeCode)
    {
    case MONO_TYPE_BOOLEAN:
        return Kind(ScriptValueKind::kUInt8, klass, kScriptByteFieldMetaFlags);
    case MONO_TYPE_U1:
        return Kind(ScriptValueKind::kUInt8, klass);
    case MONO_TYPE_I4:
        return Kind(ScriptValueKind::kInt, klass);
    case MONO_TYPE_R4:
        return Kind(ScriptValueKind::kFloat, klass);
    case MONO_TYPE_R8:
        return Kind(ScriptValueKind::kDouble, klass);
    case MONO_TYPE_STRING:
        return Kind(ScriptValueKind::kString, klass);
    case MONO_TYPE_VALUETYPE:
        return ClassifyValueClass(klass, manager);
    case MONO_TYPE_CLASS:
        // -1 means that the class has no engine class ID; such a class is left to the field walk
        // instead of being stored as a reference.
        return Kind(ScriptClassToClassID(klass) != -1 ? ScriptValueKind::kObjectReference
                                                      : ScriptValueKind::kClass,
                    klass);
    // Any generic instance lands here, a Dictionary too; ClassifyArrayFieldType later turns down
    // what is not the core List`1.
    case MONO_TYPE_GENERICINST:
    case MONO_TYPE_SZARRAY:
        return Kind(ScriptValueKind::kArray, klass);
    default:
        return Kind(ScriptValueKind::kNotSerialized, klass);
    }
}

bool IsCoreGenericList(MonoClass* klass)
{
    // The name alone would also match a script's own generic class called List, whose fields may
    // be laid out differently; the image check rules that out.
    return std::strcmp(mono_class_get_name(klass), "List`1") == 0 &&
           mono_class_get_image(klass) == mono_get_corlib();
}

bool IsInstanceFieldOfType(MonoClassField* field, int typeCode)
{
    return field != nullptr && (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0 &&
           mono_type_get_type(mono_field_get_type(field)) == typeCode;
}

// The backing array is the list's second field; the count is found by name,
// since its place depends on the runtime's layout.
bool FindListFields(MonoClass* listClass, MonoClassField*& items, MonoClassField*& count)
{
    void* iterator = nullptr;
    items = nullptr;
    for (int index = 0; index < 2; ++index)
    {
        items = mono_class_get_fields(listClass, &iterator);
        if (items == nullptr)
            return false;
    }
    count = mono_class_get_field_from_name(listClass, "_size");
    // Guards against a runtime whose list is laid out differently: if the second field is not an
    // array or the count is not an int, the list is not stored instead of being misread.
    return IsInstanceFieldOfType(items, MONO_TYPE_SZARRAY) && IsInstanceFieldOfType(count, MONO_TYPE_I4);
}

MonoObject* GetOrCreateList(MonoObject* instance, MonoClassField* field, MonoClass* listClass)
{
    MonoObject* list = nullptr;
    mono_field_get_value(instance, field, &list);
    if (list != nullptr)
        return list;
    list = mono_object_new(mono_domain_get(), listClass);
    // mono_object_new only allocates, with all fields zero; without the constructor the list would
    // have no backing array.
    if (list != nullptr)
        InvokeDefaultConstructor(list);
    return list;
}
} // namespace

ScriptValueType ClassifyScriptField(MonoType* fieldType, const MonoManager& manager)
{
    const int typeCode = mono_type_get_type(fieldType);
    ScriptValueType type = ClassifyType(mono_class_from_mono_type(fieldType), typeCode, manager);
    // Only a plain byte has the code U1 here. An enumeration over byte has the type code of a
    // value type and keeps 0x800.
    if (typeCode == MONO_TYPE_U1)
        type.metaFlags = kScriptByteFieldMetaFlags;
    return type;
}

bool ClassifyArrayFieldType(MonoClassField* field, ScriptArrayType& type)
{
    MonoType* arrayType = mono_field_get_type(field);
    type = {};
    if (mono_type_get_type(arrayType) == MONO_TYPE_GENERICINST)
    {
        type.listClass = mono_class_from_mono_type(arrayType);
        if (!IsCoreGenericList(type.listClass) ||
            !FindListFields(type.listClass, type.itemsField, type.countField))
            return false;
        // From here a list is handled as its backing array: a list of int continues as int[].
        arrayType = mono_field_get_type(type.itemsField);
    }
    else if (mono_type_get_type(arrayType) != MONO_TYPE_SZARRAY)
        return false;
    // For a one-dimensional array type this is the class of the element, not of the array: int[]
    // gives int.
    type.elementClass = mono_type_get_class(arrayType);
    type.elementTypeCode = TypeCodeOfClass(type.elementClass);
    return true;
}

bool BindArrayField(MonoObject* instance, MonoClassField* field, const ScriptArrayType& type,
                    ScriptArrayField& array)
{
    // Filled by position, in the order the struct declares. This is the plain array case, where
    // the instance itself holds the array and the null count field marks that there is no list.
    array = {instance, field, instance, field, type.elementClass, type.elementTypeCode, nullptr};
    if (type.listClass == nullptr)
        return true;
    array.arrayField = type.itemsField;
    if (instance == nullptr)
        return true;
    array.holder = GetOrCreateList(instance, field, type.listClass);
    array.countField = type.countField;
    return array.holder != nullptr;
}

bool ClassifyArrayField(MonoObject* instance, MonoClassField* field, ScriptArrayField& array)
{
    ScriptArrayType type;
    return ClassifyArrayFieldType(field, type) && BindArrayField(instance, field, type, array);
}

ScriptValueType ClassifyScriptArrayElement(const ScriptArrayField& array, const MonoManager& manager)
{
    ScriptValueType type = ClassifyType(array.elementClass, array.elementTypeCode, manager);
    // Arrays of arrays and arrays of lists also come back as kArray, so nesting stops here.
    if (type.kind == ScriptValueKind::kDouble || type.kind == ScriptValueKind::kArray)
        type.kind = ScriptValueKind::kNotSerialized;
    return type;
}

void CompleteScriptListField(const ScriptArrayField& array)
{
    // The count field is set only for a bound list, so plain arrays are left alone. A list that
    // was already in the field is simply stored there again.
    if (array.instance != nullptr && array.countField != nullptr)
        mono_field_set_value(array.instance, array.scriptField, array.holder);
}

void ReportUnsupportedEnum(const char* fieldName)
{
    ReportLogMessageString(std::string("Unsupported enum type: ") + fieldName, 0, kUnsupportedEnumReportFile,
                           kUnsupportedEnumReportLine, kLogModeError, 0, 0);
}

std::string MakeScriptPPtrTypeName(MonoClass* klass)
{
    return std::string("PPtr<$") + (klass != nullptr ? mono_class_get_name(klass) : "") + ">";
}

MonoObject* ResolveScriptReference(SInt32 instanceID, MonoClass* klass)
{
    MonoObject* twin = InstanceIDToScriptingObject(instanceID);
    // An instance of a derived class passes. Anything else becomes null, because an object of a
    // foreign class in a typed field would break what managed code relies on.
    if (twin == nullptr || klass == nullptr || mono_object_isinst(twin, klass) == nullptr)
        return nullptr;
    return twin;
}
