#include "Runtime/Mono/ScriptFieldWalk.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldArrays.h"
#include "Runtime/Mono/ScriptFieldTransferKinds.h"
#include "Runtime/Mono/ScriptFieldValues.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/image.h>
#include <mono/metadata/reflection.h>

namespace
{
// Objects nested deeper than this end their class level at the first nested-class field.
constexpr int kMaxNestingDepth = 7;
constexpr UInt32 kSkippedFieldFlags =
    MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED;
const char kNestedArrayElementType[] = "Generic Mono";

struct ScriptFieldWalk
{
    MonoObject* instance;
    MonoClass* scriptClass;
    bool privateFieldsAllowed;
    int depth;
};

bool HasAttribute(MonoCustomAttrInfo* attributes, int commonClass)
{
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, GetMonoManager().GetCommonClass(commonClass));
    mono_custom_attrs_free(attributes);
    return has;
}

bool HasSerializePrivateVariables(MonoClass* klass)
{
    return HasAttribute(mono_custom_attrs_from_class(klass), kCommonSerializePrivateVariables);
}

ScriptFieldWalk MakeWalk(MonoObject* instance, MonoClass* klass, int depth)
{
    return {instance, klass, HasSerializePrivateVariables(klass), depth};
}

bool IsSerializedField(const ScriptFieldWalk& walk, MonoClassField* field)
{
    const UInt32 flags = mono_field_get_flags(field);
    if ((flags & kSkippedFieldFlags) != 0)
        return false;
    // Private, assembly, family and family-or-assembly fields need the attribute.
    const bool hidden = (flags & 1) != 0 || (flags & 0xF) == MONO_FIELD_ATTR_FAMILY;
    if (!hidden || walk.privateFieldsAllowed)
        return true;
    return HasAttribute(mono_custom_attrs_from_field(walk.scriptClass, field), kCommonSerializeField);
}

// Nested classes must be serializable classes of the loaded script assemblies.
bool AcceptsNestedClass(MonoClass* klass)
{
    MonoImage* image = mono_class_get_image(klass);
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 && image != mono_get_corlib() &&
           GetMonoManager().GetAssemblyIndexFromImage(image) != -1;
}

MonoObject* NewScriptObject(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        InvokeDefaultConstructor(object);
    return object;
}

// The field's object, made and stored when it is null; a new one stored
// nowhere without a holder.
MonoObject* GetOrCreateFieldObject(MonoObject* holder, MonoClassField* field, MonoClass* klass)
{
    MonoObject* object = nullptr;
    if (holder != nullptr)
        mono_field_get_value(holder, field, &object);
    if (object == nullptr)
    {
        object = NewScriptObject(klass);
        if (holder != nullptr && object != nullptr)
            mono_field_set_value(holder, field, object);
    }
    return object;
}

void ApplyGUIStyleAfterTransfer(const ScriptFieldWalk& walk)
{
    if (walk.instance == nullptr || walk.scriptClass != GetMonoManager().GetCommonClass(kCommonGUIStyle))
        return;
    if (MonoMethod* apply = FindParameterlessInstanceMethod(walk.scriptClass, "Apply"))
        CallScriptMethodChecked(walk.scriptClass, walk.instance, apply, nullptr, nullptr);
}

template <class TransferFunction>
void TransferScriptObject(const ScriptFieldWalk& walk, TransferFunction& transfer);

template <class TransferFunction>
void TransferNestedScriptObject(const ScriptFieldWalk& nested, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeTransfer<TransferFunction>)
    {
        transfer.BeginTransfer(name, mono_class_get_name(nested.scriptClass), nullptr, kScriptFieldMetaFlags);
        TransferScriptObject(nested, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsTolerantRead<TransferFunction>)
    {
        // Stored as anything else, the object keeps its values: there are no converters for classes.
        const SInt32 found = transfer.BeginTransfer(name, mono_class_get_name(nested.scriptClass), nullptr);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            TransferScriptObject(nested, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsRemapTransfer<TransferFunction>)
    {
        transfer.PushMetaFlag(kScriptFieldMetaFlags);
        TransferScriptObject(nested, transfer);
        transfer.PopMetaFlag();
    }
    else
        TransferScriptObject(nested, transfer);
}

// One element of an array of nested classes, made and stored when it is null.
template <class TransferFunction>
void TransferNestedElement(MonoArray* elements, uintptr_t index, MonoClass* elementClass, int depth,
                           TransferFunction& transfer)
{
    MonoObject* element = mono_array_get(elements, MonoObject*, index);
    if (element == nullptr)
    {
        element = NewScriptObject(elementClass);
        if (element == nullptr)
            return;
        mono_array_setref(elements, index, element);
    }
    TransferScriptObject(MakeWalk(element, elementClass, depth), transfer);
}

MonoArray* GetNestedArray(const ScriptArrayField& array)
{
    MonoArray* elements = nullptr;
    if (array.holder != nullptr)
        mono_field_get_value(array.holder, array.arrayField, &elements);
    return elements;
}

// After reading a count: an array of that length in the field, the list's count set.
MonoArray* StoreNestedArray(const ScriptArrayField& array, MonoArray* current, SInt32 count)
{
    if (array.holder == nullptr)
        return nullptr;
    if (current == nullptr || mono_array_length(current) != static_cast<uintptr_t>(count))
    {
        current = mono_array_new(mono_domain_get(), array.elementClass, static_cast<uintptr_t>(count));
        mono_field_set_value(array.holder, array.arrayField, current);
    }
    if (array.countField != nullptr)
        mono_field_set_value(array.holder, array.countField, &count);
    return current;
}

// A list's live count, never beyond its backing array; else the array's length.
uintptr_t LengthOf(const ScriptArrayField& array, MonoArray* elements)
{
    const uintptr_t length = elements != nullptr ? mono_array_length(elements) : 0;
    if (array.countField == nullptr)
        return length;
    int count = 0;
    mono_field_get_value(array.holder, array.countField, &count);
    return std::min<uintptr_t>(static_cast<uintptr_t>(std::max(count, 0)), length);
}

template <class TransferFunction>
void TransferNestedScriptArray(const ScriptArrayField& array, const char* name, int depth,
                               TransferFunction& transfer)
{
    MonoArray* elements = GetNestedArray(array);
    const char* elementClassName = mono_class_get_name(array.elementClass);
    if constexpr (kIsTypeTreeTransfer<TransferFunction>)
    {
        transfer.BeginTransfer(name, elementClassName, nullptr, kScriptFieldMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        transfer.BeginTransfer("data", kNestedArrayElementType, nullptr, 0);
        TransferScriptObject(MakeWalk(nullptr, array.elementClass, depth), transfer);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsTolerantRead<TransferFunction>)
    {
        if (transfer.BeginTransfer(name, elementClassName, nullptr) == SafeBinaryRead::kNotFound)
            return;
        SInt32 count = static_cast<SInt32>(LengthOf(array, elements));
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // The cursor stands after the stored count.
            if (transfer.GetCursor().CheckReadCount(count, 1))
            {
                elements = StoreNestedArray(array, elements, count);
                for (SInt32 i = 0; i < count && elements != nullptr && !transfer.HasFailed(); ++i)
                {
                    const SInt32 found = transfer.BeginTransfer("data", kNestedArrayElementType, nullptr);
                    if (found > 0)
                        TransferNestedElement(elements, static_cast<uintptr_t>(i), array.elementClass, depth,
                                              transfer);
                    if (found != SafeBinaryRead::kNotFound)
                        transfer.EndTransfer();
                }
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (kIsStreamRead<TransferFunction>)
    {
        SInt32 count = 0;
        transfer.Transfer(count, "size");
        if (!transfer.GetCursor().CheckReadCount(count, 1))
            return;
        elements = StoreNestedArray(array, elements, count);
        for (SInt32 i = 0; i < count && elements != nullptr && !transfer.GetCursor().HasError(); ++i)
            TransferNestedElement(elements, static_cast<uintptr_t>(i), array.elementClass, depth, transfer);
    }
    else if constexpr (kIsRemapTransfer<TransferFunction>)
    {
        transfer.PushMetaFlag(kScriptFieldMetaFlags);
        for (uintptr_t i = 0; i < LengthOf(array, elements); ++i)
            TransferNestedElement(elements, i, array.elementClass, depth, transfer);
        transfer.PopMetaFlag();
    }
    else
    {
        SInt32 count = static_cast<SInt32>(LengthOf(array, elements));
        transfer.Transfer(count, "size");
        for (SInt32 i = 0; i < count; ++i)
            TransferNestedElement(elements, static_cast<uintptr_t>(i), array.elementClass, depth, transfer);
    }
}

// False when the depth rule ends the class level at this field.
template <class TransferFunction>
bool TransferArrayField(const ScriptFieldWalk& walk, MonoClassField* field, const char* name,
                        TransferFunction& transfer)
{
    ScriptArrayField array;
    if (!ClassifyArrayField(walk.instance, field, array))
        return true;
    const ScriptValueType element = ClassifyScriptArrayElement(array, GetMonoManager());
    if (element.kind != ScriptValueKind::kClass)
    {
        TransferScriptArray(array, element, name, transfer);
        return true;
    }
    if (walk.depth > kMaxNestingDepth)
        return false;
    if (AcceptsNestedClass(array.elementClass))
        TransferNestedScriptArray(array, name, walk.depth + 1, transfer);
    CompleteScriptListField(array);
    return true;
}

// False when the depth rule ends the class level at this field.
template <class TransferFunction>
bool TransferClassField(const ScriptFieldWalk& walk, MonoClassField* field, MonoClass* klass,
                        const char* name, TransferFunction& transfer)
{
    // Curves have no engine counterpart here; a class holding itself would never end.
    if (klass == GetMonoManager().GetCommonClass(kCommonAnimationCurve) || klass == walk.scriptClass)
        return true;
    if (walk.depth > kMaxNestingDepth)
        return false;
    if (!AcceptsNestedClass(klass))
        return true;
    if (MonoObject* nested = GetOrCreateFieldObject(walk.instance, field, klass))
        TransferNestedScriptObject(MakeWalk(nested, klass, walk.depth + 1), name, transfer);
    return true;
}

// False when the depth rule ended the class level.
template <class TransferFunction>
bool TransferDeclaredFields(const ScriptFieldWalk& walk, TransferFunction& transfer)
{
    const MonoManager& manager = GetMonoManager();
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(walk.scriptClass, &iterator))
    {
        if (!IsSerializedField(walk, field))
            continue;
        const char* name = mono_field_get_name(field);
        const ScriptValueType type = ClassifyScriptField(mono_field_get_type(field), manager);
        bool goOn = true;
        if (type.kind == ScriptValueKind::kArray)
            goOn = TransferArrayField(walk, field, name, transfer);
        else if (type.kind == ScriptValueKind::kClass)
            goOn = TransferClassField(walk, field, type.klass, name, transfer);
        else
            TransferScriptValue(type, walk.instance, field, name, transfer);
        if (!goOn)
            return false;
    }
    return true;
}

template <class TransferFunction>
void TransferScriptObject(const ScriptFieldWalk& walk, TransferFunction& transfer)
{
    const MonoManager& manager = GetMonoManager();
    MonoClass* parent = mono_class_get_parent(walk.scriptClass);
    if (parent != nullptr && parent != manager.GetCommonClass(kCommonMonoBehaviour) &&
        parent != manager.GetCommonClass(kCommonScriptableObject))
        TransferScriptObject(MakeWalk(walk.instance, parent, walk.depth), transfer);
    if (!TransferDeclaredFields(walk, transfer))
        return;
    bool applyStyle = TransferFunction::IsReading();
    if constexpr (kIsRemapTransfer<TransferFunction>)
        applyStyle = transfer.IsWritingBack();
    if (applyStyle)
        ApplyGUIStyleAfterTransfer(walk);
}
} // namespace

template <class TransferFunction>
void TransferScriptInstance(MonoObject* instance, MonoClass* scriptClass, TransferFunction& transfer)
{
    if (scriptClass != nullptr)
        TransferScriptObject(MakeWalk(instance, scriptClass, 0), transfer);
}

#define MIVRA_INSTANTIATE_SCRIPT_INSTANCE(Kind)                                                              \
    template void TransferScriptInstance<Kind>(MonoObject*, MonoClass*, Kind&);
MIVRA_FOR_EACH_TRANSFER_KIND(MIVRA_INSTANTIATE_SCRIPT_INSTANCE)
