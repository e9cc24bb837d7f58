/*
 * Resolves curve descriptions to the memory or material property they drive. FindCurveTarget goes
 * from the root to a transform and picks a component there; ResolveCurveAttributeBinding then
 * settles on a transform field, a packed material word or a field found in a type tree.
 * BindAnimationCurves does this for a whole set, drops what fails and compacts the bound list so
 * that each surviving entry's index still names its record, while BindSingleCurve handles one
 * curve. Native layouts come from a shared cache. A curve's hash must be computed before the curve
 * enters a set, because the set hashes by that field alone.
 */
#include "Runtime/Animation/CurveBinding.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mono/metadata/class.h>
#include <string>
#include <unordered_set>

namespace
{
constexpr TransferMetaFlags kBooleanFlag = 0x100;

// Matches whole fields only. On false the record is untouched, and the caller goes on to the
// serialized field lookup.
bool BindTransformField(Transform& transform, const char* attribute, BoundCurve& bound)
{
    // The fields are written in place; the caller tells the transform afterwards.
    if (std::strcmp(attribute, "m_LocalPosition") == 0)
        bound.address = const_cast<Vector3f*>(&transform.GetLocalPosition());
    else if (std::strcmp(attribute, "m_LocalScale") == 0)
        bound.address = const_cast<Vector3f*>(&transform.GetLocalScale());
    else if (std::strcmp(attribute, "m_LocalRotation") == 0)
        bound.address = const_cast<Quaternionf*>(&transform.GetLocalRotation());
    else
        return false;
    bound.kindWord = std::strcmp(attribute, "m_LocalPosition") == 0 ? kBindPosition
                     : std::strcmp(attribute, "m_LocalScale") == 0  ? kBindScale
                                                                    : kBindRotation;
    return true;
}

// "[index].name", "name" or "name.component"; see the material kinds.
bool BindMaterialProperty(const char* attribute, BoundCurve& bound)
{
    // For "[2]._Color.g" the index is 2, the property "_Color", the kind kBindMaterialColor and
    // the component 1. A plain "_Color" keeps index 0 and binds as a float.
    long materialIndex = 0;
    std::string rest = attribute;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // Parsing stops at the closing bracket; brackets without digits give index 0.
        materialIndex = std::strtol(attribute + 1, nullptr, 10);
        rest = dot + 1;
    }
    int kind = kBindMaterialFloat;
    int component = 0;
    std::string propertyName = rest;
    const size_t dot = rest.find('.');
    if (dot != std::string::npos)
    {
        propertyName = rest.substr(0, dot);
        const char* word = rest.c_str() + dot + 1;
        // Scale and offset words are told apart by their first letter and their axis by the last
        // one; an ending other than x counts as y.
        const bool endsInX = rest.back() == 'x';
        switch (word[0])
        {
        case 'x':
            kind = kBindMaterialColor;
            break;
        case 'r':
            // A lone "r" is the red component, while a longer word starting with r is the texture
            // rotation.
            kind = word[1] == '\0' ? kBindMaterialColor : kBindMaterialTextureRotation;
            break;
        case 'g':
        case 'y':
            kind = kBindMaterialColor;
            component = 1;
            break;
        case 'b':
        case 'z':
            kind = kBindMaterialColor;
            component = 2;
            break;
        case 'a':
        case 'w':
            kind = kBindMaterialColor;
            component = 3;
            break;
        case 's':
            kind = kBindMaterialTextureScaleOffset;
            component = endsInX ? 0 : 1;
            break;
        case 'o':
            kind = kBindMaterialTextureScaleOffset;
            component = endsInX ? 2 : 3;
            break;
        default:
            bound.address = nullptr;
            bound.kindWord = 0;
            return false;
        }
    }
    FastPropertyName name;
    name.Init(propertyName.c_str());
    // The kind word holds 20 bits of the name's index.
    if (name.index < 0 || name.index > 0xFFFFF)
        return false;
    // Kind 7, name index 5 and component 2 pack to 0x20000057. The component is at most 3, so bit
    // 31 stays clear and the signed comparison in IsMaterialBindKind holds. The address is not
    // written, as a material property has none.
    bound.kindWord = static_cast<UInt32>(kind) | (static_cast<UInt32>(name.index) << 4) |
                     (static_cast<UInt32>(component) << 28);
    // An index beyond 32 bits is no slot, rather than a truncated one.
    const bool fits = materialIndex >= std::numeric_limits<SInt32>::min() &&
                      materialIndex <= std::numeric_limits<SInt32>::max();
    bound.materialIndex = fits ? static_cast<SInt32>(materialIndex) : -1;
    return true;
}

// A script field lies inside the managed instance; a native field at an
// offset inside the object.
bool IsReachable(const TypeTree& node, Object& target, bool& inScriptInstance)
{
    inScriptInstance = false;
    if (target.GetClassID() == MonoBehaviour::kClassID)
    {
        MonoObject* instance = static_cast<MonoBehaviour&>(target).GetInstance();
        if (instance == nullptr)
            return false;
        // The subtraction is unsigned, so a pointer below the instance wraps to a huge offset and
        // the single comparison with the size checks both ends.
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(node.m_DirectPtr) - reinterpret_cast<uintptr_t>(instance);
        const uintptr_t size = mono_class_instance_size(mono_object_get_class(instance));
        if (node.m_DirectPtr != nullptr && offset < size)
        {
            inScriptInstance = true;
            return true;
        }
    }
    // Also reached by a script's node that lies outside the managed instance, which may still be a
    // native field of the behaviour. An offset of -1 means the node has none.
    return node.m_ByteOffset != -1;
}

// Layouts are those of the component's own class: a curve naming a base
// class may find components of several derived layouts.
bool BindSerializedField(BindingTypeTreeCache& cache, Object& target, const char* attribute,
                         BoundCurve& bound)
{
    bound.address = nullptr;
    bound.kindWord = 0;
    // A script's layout depends on the script, so it is never cached.
    const bool isScript = target.GetClassID() == MonoBehaviour::kClassID;
    // Declared at this level because the node found below may point into it and is read until the
    // return.
    TypeTree scriptTree;
    if (isScript)
        GenerateTypeTree(target, scriptTree, kNoTransferInstructionFlags);
    // A cached tree may have been generated from another object of the class, so only its byte
    // offsets are used. Direct pointers are followed for scripts alone, whose tree is made from
    // this very target.
    const TypeTree& tree = isScript ? scriptTree : cache.GetTree(target.GetClassID(), target);
    const TypeTree* node = FindTypeTreeNodeByPath(tree, attribute);
    bool inScriptInstance = false;
    if (node == nullptr || !IsReachable(*node, target, inScriptInstance))
        return false;
    // Only floats and one-byte booleans can be driven here; a field of another type leaves the
    // record unbound.
    int kind = kBindNone;
    if (node->m_Type == "float")
        kind = kBindFloat;
    else if (node->m_Type == "bool" || (node->m_Type == "UInt8" && (node->m_MetaFlag & kBooleanFlag) != 0))
        kind = kBindBool;
    if (kind == kBindNone)
        return false;
    bound.kindWord = kind;
    bound.address =
        inScriptInstance ? node->m_DirectPtr : reinterpret_cast<UInt8*>(&target) + node->m_ByteOffset;
    return true;
}

// The first component of the class; for scripts the first behaviour whose
// instance is of the script's class or derived from it.
Object* FindComponentOfClassOrScript(GameObject& gameObject, int classID, MonoScript* script)
{
    MonoClass* scriptClass = script != nullptr ? script->GetScriptClass() : nullptr;
    // A script curve without a resolved class can match no behaviour, so the search ends before it
    // starts.
    if (classID == MonoBehaviour::kClassID && scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Derived classes match too, which lets a search for Renderer find whichever concrete
        // renderer the object has.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
            continue;
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        if (classID != MonoBehaviour::kClassID)
            return component;
        MonoObject* instance = static_cast<MonoBehaviour*>(component)->GetInstance();
        if (instance == nullptr)
            continue;
        MonoClass* instanceClass = mono_object_get_class(instance);
        // The last argument leaves interfaces out of the test: only the class itself or a base
        // class counts.
        if (instanceClass == scriptClass || mono_class_is_subclass_of(instanceClass, scriptClass, false))
            return component;
    }
    return nullptr;
}
// Shifts in four bits per character and folds the top four bits back into the low part, so the
// result stays below 2^28. "ab" gives 0x61, then 0x610 + 0x62 = 0x672. Reading the bytes as signed
// makes text beyond ASCII hash alike whether the platform's char is signed or not.
UInt32 ElfHash(const char* text)
{
    UInt32 hash = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
    {
        hash = (hash << 4) + static_cast<UInt32>(static_cast<SInt32>(*c));
        const UInt32 high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

// Only the hash sets a marker apart. Real curves hash to 2 or more, so no property can equal one.
CurveID MarkerCurveID(UInt32 hash)
{
    CurveID marker;
    marker.hash = hash;
    return marker;
}

// The transform and, below it, the component the curve names.
Object* FindCurveTarget(const CurveID& curve, Transform& root)
{
    Transform* transform = curve.path[0] == '\0' ? &root : root.FindChildByPath(curve.path);
    if (transform == nullptr)
        return nullptr;
    GameObject* gameObject = transform->GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    // A material is no component, so its renderer is looked up instead. The curve keeps its own
    // class ID, which later selects the material binding.
    const int componentClassID = curve.classID == Material::kClassID ? Renderer::kClassID : curve.classID;
    return FindComponentOfClassOrScript(*gameObject, componentClassID, curve.script);
}

// Stops descending at a marked transform, so nothing below it is listed. With A, A/B and C marked,
// the result is A and C.
void CollectAnimatedRootTransforms(Transform& transform, const std::unordered_set<const Transform*>& marked,
                                   std::vector<Transform*>& roots)
{
    if (marked.count(&transform) != 0)
    {
        roots.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectAnimatedRootTransforms(*child, marked, roots);
    }
}

// Compares prefixes, so a single component such as "m_LocalPosition.x" reports the same flag as
// the whole field. Zero leaves the caller's mask as it was.
UInt32 TransformChannel(const char* attribute)
{
    if (std::strncmp(attribute, "m_LocalRotation", 15) == 0)
        return kRotationChanged;
    if (std::strncmp(attribute, "m_LocalPosition", 15) == 0)
        return kPositionChanged;
    if (std::strncmp(attribute, "m_LocalScale", 12) == 0)
        return kScaleChanged;
    return 0;
}
} // namespace

// The script is not hashed, so curves that differ only in script collide and are told apart by
// CurveIDEqual. Should path and attribute be the same text, they cancel out: class 1 would then
// give 1, which is raised to 2.
UInt32 ComputeCurveIDHash(const char* path, const char* attribute, SInt32 classID)
{
    const UInt32 hash = ElfHash(path) ^ ElfHash(attribute) ^ static_cast<UInt32>(classID);
    return hash < 2 ? 2 : hash;
}

// Zero can mean "not computed" because ComputeCurveIDHash never returns it. Once the cache is
// filled the other arguments are ignored, so it must be reset to 0 if they change.
UInt32 CachedCurveIDHash(UInt32& cache, const char* path, const char* attribute, SInt32 classID)
{
    if (cache == 0)
        cache = ComputeCurveIDHash(path, attribute, classID);
    return cache;
}

// The hash goes first to reject most mismatches cheaply. The strings are compared by content,
// since equal properties of two clips have their text at different addresses.
bool CurveIDEqual::operator()(const CurveID& a, const CurveID& b) const
{
    return a.hash == b.hash && a.classID == b.classID && std::strcmp(a.path, b.path) == 0 &&
           std::strcmp(a.attribute, b.attribute) == 0 && a.script == b.script;
}

CurveIDSet::CurveIDSet()
{
    // dense_hash_set needs its empty key before the first insertion and its deleted key before the
    // first erase, and neither key may ever be inserted.
    set_empty_key(MarkerCurveID(0));
    set_deleted_key(MarkerCurveID(1));
    resize(1024);
}

void BindAnimationCurves(BindingTypeTreeCache& cache, CurveIDSet& curves, Transform& root,
                         std::vector<BoundCurve>& bound, std::vector<Transform*>& animatedRoots,
                         UInt32& channelMask)
{
    // Needs the entries' indices to be distinct and to run from 0 to size - 1, as each one
    // addresses its record here. The state mask of a record already in the list is left as it is.
    bound.resize(curves.size());
    animatedRoots.clear();
    channelMask = 0;
    std::unordered_set<const Transform*> marked;
    for (auto entry = curves.begin(); entry != curves.end(); ++entry)
    {
        BoundCurve& record = bound[entry->index];
        record.address = nullptr;
        // Zero marks the record as unbound until the curve resolves. No successful binding gives a
        // zero kind word, and the compaction below relies on that.
        record.kindWord = 0;
        Object* target = FindCurveTarget(*entry, root);
        BoundCurve resolved;
        if (target == nullptr ||
            !ResolveCurveAttributeBinding(cache, entry->classID, *target, entry->attribute, resolved))
        {
            // Erasing from a dense_hash_set only marks the slot as deleted, so the iterator can
            // still advance. The entry's own fields must not be read after this.
            curves.erase(entry);
            continue;
        }
        if (entry->classID == Transform::kClassID)
        {
            marked.insert(static_cast<Transform*>(target));
            channelMask |= TransformChannel(entry->attribute);
        }
        record.address = resolved.address;
        record.materialIndex = resolved.materialIndex;
        record.kindWord = resolved.kindWord;
        record.targetObject = target;
    }
    if (curves.size() != bound.size())
    {
        // With nothing bound no transform was marked either, so the cleared roots and the zero
        // mask are already the right results.
        if (curves.empty())
        {
            bound.clear();
            return;
        }
        // Maps old positions to new ones: with three records and the middle one unbound it becomes
        // 0, -1, 1, and the entry at index 2 moves to 1.
        std::vector<SInt32> remap(bound.size(), -1);
        std::vector<BoundCurve> kept;
        kept.reserve(curves.size());
        for (size_t i = 0; i < bound.size(); ++i)
        {
            if (bound[i].kindWord == 0)
                continue;
            remap[i] = static_cast<SInt32>(kept.size());
            kept.push_back(bound[i]);
        }
        // The index can be rewritten inside the set because neither the hash nor the comparison
        // reads it. Each entry left has a bound record, so none receives -1.
        for (const CurveID& entry : curves)
            entry.index = remap[entry.index];
        bound.swap(kept);
    }
    CollectAnimatedRootTransforms(root, marked, animatedRoots);
}

BindingTypeTreeCache::BindingTypeTreeCache() = default;
BindingTypeTreeCache::~BindingTypeTreeCache() = default;

// The object is used only on the first request for a class, to generate the tree. The returned
// reference stays valid while the map grows, and no entry is removed before the cache itself goes.
const TypeTree& BindingTypeTreeCache::GetTree(int classID, Object& object)
{
    std::unique_ptr<TypeTree>& tree = m_Trees[classID];
    if (tree == nullptr)
    {
        tree = std::make_unique<TypeTree>();
        GenerateTypeTree(object, *tree, kNoTransferInstructionFlags);
    }
    return *tree;
}

BindingTypeTreeCache& GetBindingTypeTreeCache()
{
    static BindingTypeTreeCache cache;
    return cache;
}

// Transform attributes other than the three whole fields fall through to the serialized lookup,
// while a material curve never does. The class ID must be the one the target was found with, since
// the cast to Transform depends on it.
bool ResolveCurveAttributeBinding(BindingTypeTreeCache& cache, int classID, Object& target,
                                  const char* attribute, BoundCurve& bound)
{
    if (classID == Transform::kClassID &&
        BindTransformField(static_cast<Transform&>(target), attribute, bound))
        return true;
    if (classID == Material::kClassID)
        return BindMaterialProperty(attribute, bound);
    return BindSerializedField(cache, target, attribute, bound);
}

bool BindSingleCurve(BindingTypeTreeCache& cache, const CurveID& curve, BoundCurve& bound, Transform& root)
{
    Object* component = FindCurveTarget(curve, root);
    if (component == nullptr)
        return false;
    BoundCurve resolved;
    if (!ResolveCurveAttributeBinding(cache, curve.classID, *component, curve.attribute, resolved))
        return false;
    resolved.targetObject = component;
    // Replaces the whole record, so its state mask becomes 0 and the caller has to set it
    // afterwards. BindAnimationCurves, by contrast, keeps the mask.
    bound = resolved;
    return true;
}
