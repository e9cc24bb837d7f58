/*
 * Takes a script object through a transfer field by field, following the class layouts.
 * TransferScriptInstance starts at depth 0, TransferScriptObject runs the parent layout before the
 * class's own fields, and nested objects and array elements come back to it one level deeper. What
 * varies between the transfer kinds is the framing around nested data: named entries, a bare
 * count, pushed meta flags or nothing at all. A walk is a small value copied from call to call,
 * while lasting changes go into the managed objects themselves.
 */
#include "Runtime/Mono/ScriptFieldWalk.h"

#include "Runtime/Mono/ScriptClassLayout.h"
#include "Runtime/Mono/ScriptFieldArrays.h"
#include "Runtime/Mono/ScriptFieldTransferKinds.h"
#include "Runtime/Mono/ScriptFieldValues.h"
#include "Runtime/Mono/ScriptMethodCalls.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>

namespace
{
// Objects nested deeper than this end their class level at the first nested-class field.
constexpr int kMaxNestingDepth = 7;
// The type tree names each nested element's type with this string and the tolerant read asks for
// it again, so both sides have to keep using the same one.
const char kNestedArrayElementType[] = "Generic Mono";

struct ScriptFieldWalk
{
    // Null while the element class of an array is described for a type tree; field objects are
    // then made without being stored.
    MonoObject* instance;
    // Refers to the layout that GetScriptClassLayout returned by reference, so that layout has to
    // outlive the walk.
    const ScriptClassLayout* layout;
    // 0 for the object the transfer started with and one more for each nested object or array.
    // Base class levels keep the depth of their object.
    int depth;
};

ScriptFieldWalk MakeWalk(MonoObject* instance, MonoClass* klass, int depth)
{
    return {instance, &GetScriptClassLayout(klass), depth};
}

// mono_object_new runs no constructor, so the default one is called here to give the fields their
// initial values. If it throws, the exception is logged and the object is used as it stands.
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
        // Without a holder the object merely lends its default values to the walk below it.
        object = NewScriptObject(klass);
        if (holder != nullptr && object != nullptr)
            mono_field_set_value(holder, field, object);
    }
    return object;
}

// Runs once per class level, for the layout that names such a method. No argument is passed, so a
// method that takes parameters is reported by CallScriptMethodChecked and not run.
void ApplyGUIStyleAfterTransfer(const ScriptFieldWalk& walk)
{
    if (walk.instance != nullptr && walk.layout->applyAfterRead != nullptr)
        CallScriptMethodChecked(walk.layout->scriptClass, walk.instance, walk.layout->applyAfterRead, nullptr,
                                nullptr);
}

// Declared ahead because nested objects and elements recurse into it before its definition.
template <class TransferFunction>
void TransferScriptObject(const ScriptFieldWalk& walk, TransferFunction& transfer);

// The plain streams put no name or header around a nested object: its fields simply follow those
// of the holder, so writer and reader depend on walking the same fields in the same order.
template <class TransferFunction>
void TransferNestedScriptObject(const ScriptFieldWalk& nested, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeTransfer<TransferFunction>)
    {
        transfer.BeginTransfer(name, mono_class_get_name(nested.layout->scriptClass), nullptr,
                               kScriptFieldMetaFlags);
        TransferScriptObject(nested, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsTolerantRead<TransferFunction>)
    {
        // Stored as anything else, the object keeps its values: there are no converters for classes.
        const SInt32 found =
            transfer.BeginTransfer(name, mono_class_get_name(nested.layout->scriptClass), nullptr);
        // An entry that was not found was not opened, so it gets no EndTransfer. One found with an
        // unusable type was opened and must still be closed below.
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
// The element's walk is the element class's walk with the element in it.
template <class TransferFunction>
void TransferNestedElement(MonoArray* elements, uintptr_t index, ScriptFieldWalk element,
                           TransferFunction& transfer)
{
    // The walk was passed by value, so setting the instance leaves the caller's template walk
    // unchanged for the next element.
    element.instance = mono_array_get(elements, MonoObject*, index);
    if (element.instance == nullptr)
    {
        element.instance = NewScriptObject(element.layout->scriptClass);
        if (element.instance == nullptr)
            return;
        // A reference stored into a managed array goes through mono_array_setref so that the
        // garbage collector learns of it.
        mono_array_setref(elements, index, element.instance);
    }
    TransferScriptObject(element, transfer);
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
    // With no object to store into, the null result makes the reading loops end before their first
    // element.
    if (array.holder == nullptr)
        return nullptr;
    // An array of the right length is kept, so its existing elements are read into in place.
    // Otherwise a new one starts with null elements, which TransferNestedElement fills. A list
    // with capacity 4 and a stored count of 3 gets a new array of exactly 3.
    if (current == nullptr || mono_array_length(current) != static_cast<uintptr_t>(count))
    {
        current = mono_array_new(mono_domain_get(), array.elementClass, static_cast<uintptr_t>(count));
        mono_field_set_value(array.holder, array.arrayField, current);
    }
    // The count is a value field and is set through its address, while the array above is a
    // reference and is passed as the object itself.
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
    // With a backing array of 8, a count of 5 gives 5, a count of 12 gives 8 and a count of -1
    // gives 0.
    return std::min<uintptr_t>(static_cast<uintptr_t>(std::max(count, 0)), length);
}

template <class TransferFunction>
void TransferNestedScriptArray(const ScriptArrayField& array, const char* name, int depth,
                               TransferFunction& transfer)
{
    MonoArray* elements = GetNestedArray(array);
    const char* elementClassName = mono_class_get_name(array.elementClass);
    // Made once for all elements, since they share the layout; the instance is filled in per
    // element. The depth was already raised by the caller.
    const ScriptFieldWalk element = MakeWalk(nullptr, array.elementClass, depth);
    if constexpr (kIsTypeTreeTransfer<TransferFunction>)
    {
        transfer.BeginTransfer(name, elementClassName, nullptr, kScriptFieldMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        transfer.BeginTransfer("data", kNestedArrayElementType, nullptr, 0);
        // One element describes them all, so the class is walked a single time without an
        // instance, whatever the array holds.
        TransferScriptObject(element, transfer);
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
                // Reached only with a count that CheckReadCount accepted, because the count
                // decides the size of the managed allocation.
                elements = StoreNestedArray(array, elements, count);
                for (SInt32 i = 0; i < count && elements != nullptr && !transfer.HasFailed(); ++i)
                {
                    const SInt32 found = transfer.BeginTransfer("data", kNestedArrayElementType, nullptr);
                    if (found > 0)
                        TransferNestedElement(elements, static_cast<uintptr_t>(i), element, transfer);
                    // An element found with another type is closed but not read. In a newly made
                    // array it stays null.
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
        // Leaving here keeps the field's present array and list count, as nothing has been stored
        // yet.
        if (!transfer.GetCursor().CheckReadCount(count, 1))
            return;
        elements = StoreNestedArray(array, elements, count);
        for (SInt32 i = 0; i < count && elements != nullptr && !transfer.GetCursor().HasError(); ++i)
            TransferNestedElement(elements, static_cast<uintptr_t>(i), element, transfer);
    }
    else if constexpr (kIsRemapTransfer<TransferFunction>)
    {
        transfer.PushMetaFlag(kScriptFieldMetaFlags);
        for (uintptr_t i = 0; i < LengthOf(array, elements); ++i)
            TransferNestedElement(elements, i, element, transfer);
        transfer.PopMetaFlag();
    }
    else
    {
        // The count is taken once and written ahead of the elements. Null elements are filled
        // rather than skipped, which keeps the elements in step with the count.
        SInt32 count = static_cast<SInt32>(LengthOf(array, elements));
        transfer.Transfer(count, "size");
        for (SInt32 i = 0; i < count; ++i)
            TransferNestedElement(elements, static_cast<uintptr_t>(i), element, transfer);
    }
}

// False when the depth rule ended the class level.
template <class TransferFunction>
bool TransferDeclaredFields(const ScriptFieldWalk& walk, TransferFunction& transfer)
{
    // The layout's order is the order in the stream, so reordering the steps changes the stored
    // form.
    for (const ScriptFieldLayout& field : walk.layout->fields)
    {
        ScriptArrayField array;
        switch (field.step)
        {
        case ScriptFieldStep::kValue:
            TransferScriptValue(field.type, walk.instance, field.field, field.offset, field.name, transfer);
            break;
        case ScriptFieldStep::kValueArray:
            if (BindArrayField(walk.instance, field.field, field.array, array))
                TransferScriptArray(array, field.type, field.name, transfer);
            break;
        case ScriptFieldStep::kNestedArray:
            if (!BindArrayField(walk.instance, field.field, field.array, array))
                break;
            // Objects at depths 0 to 7 open their nested fields; one at depth 8 stops at the first
            // of them, and its later fields of this class level are not transferred. A class
            // holding a field of its own type thus ends after eight nested objects instead of
            // recursing without limit.
            if (walk.depth > kMaxNestingDepth)
                return false;
            if (field.nestedAccepted)
                TransferNestedScriptArray(array, field.name, walk.depth + 1, transfer);
            // Reached whether or not the element class was accepted; a failed bind and the depth
            // rule leave before it.
            CompleteScriptListField(array);
            break;
        case ScriptFieldStep::kNestedObject:
            // Tested before nestedAccepted, so at depth 8 even a field that would have been passed
            // over ends the level.
            if (walk.depth > kMaxNestingDepth)
                return false;
            if (!field.nestedAccepted)
                break;
            if (MonoObject* nested = GetOrCreateFieldObject(walk.instance, field.field, field.type.klass))
                TransferNestedScriptObject(MakeWalk(nested, field.type.klass, walk.depth + 1), field.name,
                                           transfer);
            break;
        }
    }
    return true;
}

template <class TransferFunction>
void TransferScriptObject(const ScriptFieldWalk& walk, TransferFunction& transfer)
{
    // The parent's result is not looked at: a base level cut short by the depth rule does not keep
    // the derived fields from being transferred.
    if (walk.layout->parent != nullptr)
        TransferScriptObject(ScriptFieldWalk{walk.instance, walk.layout->parent, walk.depth}, transfer);
    if (!TransferDeclaredFields(walk, transfer))
        return;
    bool applyStyle = TransferFunction::IsReading();
    // A remap walks the object both to look at references and to replace them, and only the
    // transfer knows at run time which it is doing.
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

// The template is defined in this source file, so each transfer kind needs an explicit
// instantiation for callers elsewhere to link.
#define MIVRA_INSTANTIATE_SCRIPT_INSTANCE(Kind)                                                              \
    template void TransferScriptInstance<Kind>(MonoObject*, MonoClass*, Kind&);
MIVRA_FOR_EACH_TRANSFER_KIND(MIVRA_INSTANTIATE_SCRIPT_INSTANCE)
