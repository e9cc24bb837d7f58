#pragma once
// The serialized fields of one script class, found by reflection once per
// class: the instance fields the class itself declares, in declaration
// order, that are neither static, init-only nor not-serialized, and are
// public or carry SerializeField (every one when the class carries
// SerializePrivateVariables), each with what the field walk does with it.
// Its script base class has a layout of its own. Layouts are kept until the
// script assemblies reload; they may be fetched from any thread.

#include "Runtime/Mono/ScriptFieldTypes.h"

#include <mono/metadata/class.h>
#include <vector>

enum class ScriptFieldStep : UInt8
{
    // A single value: TransferScriptValue.
    kValue,
    // An array or list of values: TransferScriptArray.
    kValueArray,
    // An array or list of a class, walked in place when accepted.
    kNestedArray,
    // A field of a class, walked in place when accepted.
    kNestedObject,
};

struct ScriptFieldLayout
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    UInt32 offset = 0;
    ScriptFieldStep step = ScriptFieldStep::kValue;
    // Nested steps: whether the class is a serializable class of the script
    // assemblies.
    bool nestedAccepted = false;
    // The field's type; for kValueArray the element type.
    ScriptValueType type;
    ScriptArrayType array;
};

struct ScriptClassLayout
{
    MonoClass* scriptClass = nullptr;
    // The script base class, null at MonoBehaviour and ScriptableObject.
    const ScriptClassLayout* parent = nullptr;
    // GUIStyle's Apply, run after a read; null for other classes.
    MonoMethod* applyAfterRead = nullptr;
    std::vector<ScriptFieldLayout> fields;
};

const ScriptClassLayout& GetScriptClassLayout(MonoClass* scriptClass);
// At assembly reload, with no transfer running.
void ClearScriptClassLayouts();
