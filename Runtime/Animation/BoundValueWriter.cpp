/*
 * Routes each sampled value by its bind kind, either through a raw address into a field or through
 * the renderer's material slot. Field writes remember their target, and a change of target or
 * Finish announces the previous one; material writes take no part in this.
 */
#include "Runtime/Animation/BoundValueWriter.h"

#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Assets/Material.h"

namespace
{
// The renderer's own instance of the material in the slot, made on the
// first write so that a shared material is never changed by animation.
// A slot outside the renderer's materials has nothing to write to.
Material* ResolveAnimatedMaterial(Renderer& renderer, int index)
{
    if (index < 0 || index >= renderer.GetMaterialCount())
        return nullptr;
    Material* material = renderer.GetMaterial(index);
    Material* instance = InstantiateMaterialForOwner(material, &renderer, true);
    // Once the slot holds the renderer's own instance the same pointer comes back, and the slot is
    // left alone.
    if (instance != material)
        renderer.SetMaterial(PPtr<Material>(instance), index);
    return instance;
}

void WriteMaterialValue(const BoundCurve& bound, float value)
{
    Material* material =
        ResolveAnimatedMaterial(static_cast<Renderer&>(*bound.targetObject), bound.materialIndex);
    if (material == nullptr)
        return;
    FastPropertyName name;
    // The kind word packs the kind, the property index and the component together.
    name.index = GetBindPropertyIndex(bound.kindWord);
    const int component = GetBindComponent(bound.kindWord);
    switch (GetBindKind(bound.kindWord))
    {
    case kBindMaterialFloat:
        material->SetFloat(name, value);
        break;
    case kBindMaterialColor:
        material->SetColorComponent(name, component, value);
        break;
    case kBindMaterialTextureRotation:
        material->SetTextureRotation(name, value);
        break;
    case kBindMaterialTextureScaleOffset:
        material->SetTextureScaleOffsetComponent(name, component, value);
        break;
    default:
        break;
    }
}

} // namespace

void AnnounceWrite(Object& target)
{
    target.OnAfterLoad(0);
    target.SetDirty();
}

void BoundValueWriter::WriteFloat(const BoundCurve& bound, float value)
{
    if (IsMaterialBindKind(bound.kindWord))
    {
        WriteMaterialValue(bound, value);
        return;
    }
    const int kind = GetBindKind(bound.kindWord);
    // The address must point at a field of the type the kind names. Booleans use a small dead
    // zone: 0.0005 stores 0, while -0.5 stores 1.
    if (kind == kBindFloat)
        *static_cast<float*>(bound.address) = value;
    else if (kind == kBindBool)
        *static_cast<UInt8*>(bound.address) = (value > 0.001f || value < -0.001f) ? 1 : 0;
    else
        return;
    // Writes to A, A, B, A announce A, then B, then A again, so grouping curves by object saves
    // announcements.
    if (bound.targetObject != m_LastScriptObject)
    {
        Finish();
        m_LastScriptObject = bound.targetObject;
    }
}

void BoundValueWriter::Finish()
{
    if (m_LastScriptObject != nullptr)
        AnnounceWrite(*m_LastScriptObject);
    // Cleared so that a later Finish, such as the destructor's, does not announce the object
    // twice.
    m_LastScriptObject = nullptr;
}
