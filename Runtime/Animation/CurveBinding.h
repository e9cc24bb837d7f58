#pragma once
// Turns a curve's description (child path, component class, attribute name,
// script) into a direct target: an address inside a Transform, a native
// component or a script instance, or a material property of a renderer, so
// that writing a sampled value needs no search.

#include "Runtime/Serialize/SerializeTypes.h"

#include <map>
#include <memory>
#include <sparsehash/dense_hash_set>
#include <vector>

class MonoScript;
class Object;
class Transform;
class TypeTree;

enum BindKind
{
    kBindNone = 0,
    kBindFloat = 1,
    kBindRotation = 2,
    kBindPosition = 3,
    kBindScale = 4,
    // A one-byte boolean: "bool", or "UInt8" flagged as a boolean.
    kBindBool = 5,
    kBindMaterialFloat = 6,
    // Component 0-3 (r, g, b, a) of a colour or vector property.
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    kBindMaterialTextureScaleOffset = 9,
};

// The kind word: kind in bits 0-3; for material kinds the property name
// index in bits 4-23 and the component in bits 28-29.
inline int GetBindKind(UInt32 kindWord)
{
    return static_cast<int>(kindWord & 0xF);
}
inline int GetBindPropertyIndex(UInt32 kindWord)
{
    return static_cast<int>((kindWord >> 4) & 0xFFFFF);
}
inline int GetBindComponent(UInt32 kindWord)
{
    return static_cast<int>(kindWord >> 28);
}
inline bool IsMaterialBindKind(UInt32 kindWord)
{
    return static_cast<SInt32>(kindWord) > kBindBool;
}

// One animated property; the strings belong to the clip's curve record.
struct CurveID
{
    const char* path = "";
    SInt32 classID = -1;
    const char* attribute = "";
    MonoScript* script = nullptr;
    // 0 and 1 mark the empty and deleted slots of a curve set.
    UInt32 hash = 0;
    // The position of the property's BoundCurve; not part of the identity.
    mutable SInt32 index = 0;
};

// Of path, attribute and class; never below 2.
UInt32 ComputeCurveIDHash(const char* path, const char* attribute, SInt32 classID);
// The record's cached hash, computed on first use.
UInt32 CachedCurveIDHash(UInt32& cache, const char* path, const char* attribute, SInt32 classID);

struct CurveIDHasher
{
    size_t operator()(const CurveID& id) const { return id.hash; }
};
struct CurveIDEqual
{
    bool operator()(const CurveID& a, const CurveID& b) const;
};
// The distinct animated properties of one rebuild of an animation's bindings.
class CurveIDSet : public google::dense_hash_set<CurveID, CurveIDHasher, CurveIDEqual>
{
public:
    CurveIDSet();
};

struct BoundCurve
{
    // Field kinds: the bound field.
    void* address = nullptr;
    // Material kinds: which of the renderer's materials.
    SInt32 materialIndex = 0;
    UInt32 kindWord = 0;
    // Bit i: entry i of the animation's active states drives this target.
    UInt32 stateMask = 0;
    // The Transform, component or behaviour found; the Renderer for materials.
    Object* targetObject = nullptr;
};

// Generated layouts of the native classes by class ID, kept for the run:
// a class's layout is the same for every object of it.
class BindingTypeTreeCache
{
public:
    BindingTypeTreeCache();
    ~BindingTypeTreeCache();
    const TypeTree& GetTree(int classID, Object& object);

private:
    std::map<int, std::unique_ptr<TypeTree>> m_Trees;
};

BindingTypeTreeCache& GetBindingTypeTreeCache();

// The curve's own class ID: 21 for material curves, whose target is the renderer.
bool ResolveCurveAttributeBinding(BindingTypeTreeCache& cache, int classID, Object& target,
                                  const char* attribute, BoundCurve& bound);

// Binds one curve below the root on the spot; false, leaving the record
// alone, when the path, the component or the attribute does not resolve.
bool BindSingleCurve(BindingTypeTreeCache& cache, const CurveID& curve, BoundCurve& bound, Transform& root);

// Binds every property of the set below the root; the properties that do not
// bind leave the set, and the others are renumbered to their place in the
// bound list. The roots are the topmost bound transforms of each branch; the
// channel mask holds the transform change flags of what is bound.
void BindAnimationCurves(BindingTypeTreeCache& cache, CurveIDSet& curves, Transform& root,
                         std::vector<BoundCurve>& bound, std::vector<Transform*>& animatedRoots,
                         UInt32& channelMask);
