/*
 * Builds and caches, for each script class, the list of fields that a transfer walks. BuildLayout
 * reads the class's own fields through Mono reflection, drops those that fail IsSerializedField,
 * and lets ClassifyField choose the step for the rest. The script base class is asked for through
 * GetScriptClassLayout again, so a chain of bases fills the cache from the top down. One mutex
 * guards the cache, and the references handed out stay good until ClearScriptClassLayouts.
 */
#include "Runtime/Mono/ScriptClassLayout.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"

#include <memory>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/image.h>
#include <mono/metadata/reflection.h>
#include <mutex>
#include <unordered_map>

namespace
{
// One of these flags is enough to leave a field out. A C# const is a static literal field, so the
// static flag covers it too.
constexpr UInt32 kSkippedFieldFlags =
    MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED;

struct LayoutCache
{
    std::mutex mutex;
    // Each layout is a heap object of its own, so returned references and parent pointers stay
    // valid while other classes are added.
    std::unordered_map<MonoClass*, std::unique_ptr<ScriptClassLayout>> layouts;
};

LayoutCache& GetLayoutCache()
{
    static LayoutCache cache;
    return cache;
}

// Takes over the attribute info and frees it, so a caller must not use it afterwards. Null means
// no attributes at all.
bool HasAttribute(MonoCustomAttrInfo* attributes, int commonClass)
{
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, GetMonoManager().GetCommonClass(commonClass));
    mono_custom_attrs_free(attributes);
    return has;
}

bool IsSerializedField(MonoClass* owner, bool privateFieldsAllowed, MonoClassField* field)
{
    const UInt32 flags = mono_field_get_flags(field);
    if ((flags & kSkippedFieldFlags) != 0)
        return false;
    // Private, assembly, family and family-or-assembly fields need the attribute.
    const bool hidden = (flags & 1) != 0 || (flags & 0xF) == MONO_FIELD_ATTR_FAMILY;
    // Among the access values, private is 1, assembly 3 and family-or-assembly 5, all with the low
    // bit set, and family is 4; public is 6 and passes here without an attribute lookup.
    if (!hidden || privateFieldsAllowed)
        return true;
    return HasAttribute(mono_custom_attrs_from_field(owner, field), kCommonSerializeField);
}

// Nested classes must be serializable classes of the loaded script assemblies.
bool AcceptsNestedClass(MonoClass* klass)
{
    MonoImage* image = mono_class_get_image(klass);
    return (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) != 0 && image != mono_get_corlib() &&
           GetMonoManager().GetAssemblyIndexFromImage(image) != -1;
}

// False when the walk never transfers the field.
bool ClassifyField(MonoClass* owner, MonoClassField* field, const MonoManager& manager,
                   ScriptFieldLayout& layout)
{
    layout.field = field;
    // The name is Mono's own string, not a copy, so a layout must not outlive the loaded assembly.
    layout.name = mono_field_get_name(field);
    layout.offset = mono_field_get_offset(field);
    layout.type = ClassifyScriptField(mono_field_get_type(field), manager);
    switch (layout.type.kind)
    {
    case ScriptValueKind::kNotSerialized:
        return false;
    case ScriptValueKind::kArray:
    {
        if (!ClassifyArrayFieldType(field, layout.array))
            return false;
        // No object exists while a layout is built, so the field is bound without a holder, just
        // to classify its element type.
        ScriptArrayField unbound;
        BindArrayField(nullptr, field, layout.array, unbound);
        const ScriptValueType element = ClassifyScriptArrayElement(unbound, manager);
        if (element.kind == ScriptValueKind::kClass)
        {
            layout.step = ScriptFieldStep::kNestedArray;
            layout.nestedAccepted = AcceptsNestedClass(layout.array.elementClass);
        }
        else
        {
            // Element kinds that cannot be stored get this step as well; TransferScriptArray then
            // returns for them without moving data.
            layout.step = ScriptFieldStep::kValueArray;
            layout.type = element;
        }
        return true;
    }
    case ScriptValueKind::kClass:
        if (layout.type.klass == manager.GetCommonClass(kCommonAnimationCurve))
        {
            layout.type.kind = ScriptValueKind::kAnimationCurve;
            layout.step = ScriptFieldStep::kValue;
            return true;
        }
        // A class holding itself would never end.
        if (layout.type.klass == owner)
            return false;
        layout.step = ScriptFieldStep::kNestedObject;
        layout.nestedAccepted = AcceptsNestedClass(layout.type.klass);
        return true;
    default:
        layout.step = ScriptFieldStep::kValue;
        return true;
    }
}

std::unique_ptr<ScriptClassLayout> BuildLayout(MonoClass* scriptClass)
{
    const MonoManager& manager = GetMonoManager();
    auto layout = std::make_unique<ScriptClassLayout>();
    layout->scriptClass = scriptClass;
    MonoClass* parent = mono_class_get_parent(scriptClass);
    // The climb stops below the two engine base classes, or at a class that has no parent.
    if (parent != nullptr && parent != manager.GetCommonClass(kCommonMonoBehaviour) &&
        parent != manager.GetCommonClass(kCommonScriptableObject))
        layout->parent = &GetScriptClassLayout(parent);
    if (scriptClass == manager.GetCommonClass(kCommonGUIStyle))
        layout->applyAfterRead = FindParameterlessInstanceMethod(scriptClass, "Apply");

    const bool privateFieldsAllowed =
        HasAttribute(mono_custom_attrs_from_class(scriptClass), kCommonSerializePrivateVariables);
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(scriptClass, &iterator))
    {
        ScriptFieldLayout entry;
        if (IsSerializedField(scriptClass, privateFieldsAllowed, field) &&
            ClassifyField(scriptClass, field, manager, entry))
            layout->fields.push_back(entry);
    }
    return layout;
}
} // namespace

const ScriptClassLayout& GetScriptClassLayout(MonoClass* scriptClass)
{
    LayoutCache& cache = GetLayoutCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto found = cache.layouts.find(scriptClass);
        if (found != cache.layouts.end())
            return *found->second;
    }
    // Built outside the lock, since it asks for its base class's layout; a
    // thread that lost the race drops its copy.
    std::unique_ptr<ScriptClassLayout> built = BuildLayout(scriptClass);
    std::lock_guard<std::mutex> lock(cache.mutex);
    // If another thread stored this class first, try_emplace leaves its layout in place and both
    // threads get the same one.
    return *cache.layouts.try_emplace(scriptClass, std::move(built)).first->second;
}

void ClearScriptClassLayouts()
{
    LayoutCache& cache = GetLayoutCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Every reference from GetScriptClassLayout dangles after this. Bases and derived classes go
    // together, so no cached layout keeps a pointer to a freed parent.
    cache.layouts.clear();
}
