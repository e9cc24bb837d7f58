#include "Runtime/Mono/ScriptFieldValues.h"

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/ScriptFieldTransferKinds.h"
#include "Runtime/Mono/ScriptMethodCalls.h"

#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include <mono/metadata/appdomain.h>

namespace
{
// The field's storage in the instance; the fallback without one.
template <class T> T& FieldStorage(MonoObject* instance, UInt32 offset, T& fallback)
{
    if (instance == nullptr)
        return fallback;
    return FieldAt<T>(instance, offset);
}

// Reading writes straight over the field, so T must have exactly the size of the managed value;
// ClassifyValueClass checks that for the engine structs.
template <class T, class TransferFunction>
void TransferInPlace(MonoObject* instance, UInt32 offset, const char* name, TransferMetaFlags metaFlags,
                     TransferFunction& transfer)
{
    T unused{};
    transfer.Transfer(FieldStorage(instance, offset, unused), name, metaFlags);
}

MonoObject* GetObjectField(MonoObject* instance, MonoClassField* field)
{
    MonoObject* value = nullptr;
    if (instance != nullptr)
        mono_field_get_value(instance, field, &value);
    return value;
}

void SetObjectField(MonoObject* instance, MonoClassField* field, MonoObject* value)
{
    // For a reference field Mono takes the object pointer itself, not its address, so a null value
    // clears the field.
    if (instance != nullptr)
        mono_field_set_value(instance, field, value);
}

// The native curve of the field's managed curve, which is made and stored
// when the field is null; none without a holder.
AnimationCurve* GetOrCreateScriptAnimationCurve(MonoClassField* field, MonoObject* holder, MonoClass* klass)
{
    if (holder == nullptr)
        return nullptr;
    MonoObject* curve = GetObjectField(holder, field);
    if (curve == nullptr)
    {
        curve = mono_object_new(mono_domain_get(), klass);
        if (curve == nullptr)
            return nullptr;
        // The constructor has to run before the record pointer is read below, as a newly allocated
        // object has only zero fields.
        InvokeDefaultConstructor(curve);
        SetObjectField(holder, field, curve);
    }
    return static_cast<AnimationCurve*>(GetManagedRecordPointer(curve));
}

template <class TransferFunction>
void TransferAnimationCurve(const ScriptValueType& type, MonoObject* instance, MonoClassField* field,
                            const char* name, TransferFunction& transfer)
{
    // Takes the place of a curve that cannot be had, so that a read still consumes the curve's
    // data and the next field starts where it should.
    AnimationCurve unused;
    AnimationCurve* curve = GetOrCreateScriptAnimationCurve(field, instance, type.klass);
    transfer.Transfer(curve != nullptr ? *curve : unused, name, type.metaFlags);
}

// Reading never leaves the field null: what was not read stays as the text it started from.
template <class TransferFunction>
void TransferString(MonoObject* instance, MonoClassField* field, const char* name,
                    TransferMetaFlags metaFlags, TransferFunction& transfer)
{
    std::string text;
    // A plain stream read starts from an empty text, because it replaces the value anyway and
    // converting the old string would be wasted.
    if constexpr (TransferFunction::IsWriting() || kIsTolerantRead<TransferFunction>)
        text = ManagedStringToString(reinterpret_cast<MonoString*>(GetObjectField(instance, field)));
    transfer.Transfer(text, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // Strings cannot change, so a field that holds the text already keeps its string.
        if (!ManagedStringEqualsText(reinterpret_cast<MonoString*>(GetObjectField(instance, field)),
                                     text.c_str()))
            SetObjectField(instance, field, reinterpret_cast<MonoObject*>(StringToManagedString(text)));
    }
}

// The managed object is turned into its instance ID, the ID goes through the transfer, and the
// resulting ID is resolved back to a managed object when the field is to be stored.
template <class TransferFunction>
void TransferReference(const ScriptValueType& type, MonoObject* instance, MonoClassField* field,
                       const char* name, TransferFunction& transfer)
{
    // Started from the current object, so that a tolerant read of an absent field keeps it.
    ScriptPPtr reference{GetScriptingInstanceID(GetObjectField(instance, field))};
    // The class name matters only for building type trees and matching against them, so the other
    // transfers use the fixed type string and skip making a string for each field.
    if constexpr (kIsTypeTreeTransfer<TransferFunction> || kIsTolerantRead<TransferFunction>)
        transfer.TransferWithTypeString(reference, name, MakeScriptPPtrTypeName(type.klass).c_str(),
                                        type.metaFlags);
    else
        transfer.Transfer(reference, name, type.metaFlags);

    bool store = TransferFunction::IsReading();
    // A remap decides at run time whether new IDs are to be stored; a pass that only visits them
    // leaves the field as it is.
    if constexpr (kIsRemapTransfer<TransferFunction>)
        store = transfer.IsWritingBack();
    if (store)
        SetObjectField(instance, field, ResolveScriptReference(reference.instanceID, type.klass));
}
} // namespace

// The offset serves the values moved in place and the field handle serves the rest, so both must
// describe the same field of the instance.
template <class TransferFunction>
void TransferScriptValue(const ScriptValueType& type, MonoObject* instance, MonoClassField* field,
                         UInt32 offset, const char* name, TransferFunction& transfer)
{
    const TransferMetaFlags metaFlags = type.metaFlags;
    if constexpr (kIsRemapTransfer<TransferFunction>)
    {
        // Only references hold anything to remap.
        if (type.kind == ScriptValueKind::kObjectReference)
            TransferReference(type, instance, field, name, transfer);
        else if (type.kind == ScriptValueKind::kUnsupportedEnum)
            ReportUnsupportedEnum(name);
        return;
    }
    // Still compiled for IDRemapTransfer, since the return above discards nothing; each type used
    // below must therefore work with all six kinds.
    switch (type.kind)
    {
    case ScriptValueKind::kUInt8:
        TransferInPlace<UInt8>(instance, offset, name, metaFlags, transfer);
        // Booleans, bytes and enumerations over byte take a single byte, so the stream is aligned
        // before the next field. Writing and reading both pass here and must keep agreeing on it.
        transfer.Align();
        break;
    case ScriptValueKind::kInt:
        TransferInPlace<ScriptInt>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kFloat:
        TransferInPlace<float>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kDouble:
        TransferInPlace<double>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kString:
        TransferString(instance, field, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kVector2:
        TransferInPlace<Vector2f>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kVector3:
        TransferInPlace<Vector3f>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kVector4:
        TransferInPlace<Vector4f>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kRect:
        TransferInPlace<Rectf>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kQuaternion:
        TransferInPlace<Quaternionf>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kMatrix4x4:
        TransferInPlace<Matrix4x4f>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kColor:
        TransferInPlace<ColorRGBAf>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kLayerMask:
        TransferInPlace<BitField>(instance, offset, name, metaFlags, transfer);
        break;
    case ScriptValueKind::kAnimationCurve:
        TransferAnimationCurve(type, instance, field, name, transfer);
        break;
    case ScriptValueKind::kObjectReference:
        TransferReference(type, instance, field, name, transfer);
        break;
    case ScriptValueKind::kUnsupportedEnum:
        ReportUnsupportedEnum(name);
        break;
    case ScriptValueKind::kNotSerialized:
    case ScriptValueKind::kClass:
    case ScriptValueKind::kArray:
        break;
    }
}

// The template body is visible only in this source file, so a transfer kind missing from the list
// would fail at link time.
#define MIVRA_INSTANTIATE_SCRIPT_VALUE(Kind)                                                                 \
    template void TransferScriptValue<Kind>(const ScriptValueType&, MonoObject*, MonoClassField*, UInt32,    \
                                            const char*, Kind&);
MIVRA_FOR_EACH_TRANSFER_KIND(MIVRA_INSTANTIATE_SCRIPT_VALUE)
