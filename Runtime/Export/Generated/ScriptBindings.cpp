/*
 * Connects the script host's binding slots to the functions that register each family's internal
 * calls. InstallScriptBindings passes one function address per slot and calls none of the
 * registrars itself, so control reaches them only when the slots are run. Two slots carry many
 * families, and for those the local functions chain the family registrars one after another. The
 * remaining slots point straight at a single registrar. The same call also hands over the function
 * that releases script downloads at shut-down.
 */
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/Export/Generated/Animation/AnimationBindings.h"
#include "Runtime/Export/Generated/Audio/AudioClipBindings.h"
#include "Runtime/Export/Generated/Audio/AudioFilterBindings.h"
#include "Runtime/Export/Generated/Audio/AudioListenerBindings.h"
#include "Runtime/Export/Generated/Audio/AudioReverbZoneBindings.h"
#include "Runtime/Export/Generated/Audio/AudioSourceBindings.h"

#include "Runtime/Export/Generated/Application/ApplicationBindings.h"
#include "Runtime/Export/Generated/Application/LevelBindings.h"
#include "Runtime/Export/Generated/Application/ResourceBindings.h"
#include "Runtime/Export/Generated/Application/WebBindings.h"
#include "Runtime/Export/Generated/Core/GameObjectBindings.h"
#include "Runtime/Export/Generated/Core/InputBindings.h"
#include "Runtime/Export/Generated/Core/MathBindings.h"
#include "Runtime/Export/Generated/Core/MonoBehaviourBindings.h"
#include "Runtime/Export/Generated/Core/ScriptObjectBindings.h"
#include "Runtime/Export/Generated/Core/TextAssetBindings.h"
#include "Runtime/Export/Generated/Core/TransformBindings.h"
#include "Runtime/Export/Generated/Core/UtilityBindings.h"
#include "Runtime/Export/Generated/GUI/FontBindings.h"
#include "Runtime/Export/Generated/GUI/GUIBindings.h"
#include "Runtime/Export/Generated/GUI/GUIElementBindings.h"
#include "Runtime/Export/Generated/GUI/TextMeshBindings.h"
#include "Runtime/Export/Generated/Graphics/BlitBindings.h"
#include "Runtime/Export/Generated/Graphics/CameraBindings.h"
#include "Runtime/Export/Generated/Graphics/GeometryUtilityBindings.h"
#include "Runtime/Export/Generated/Graphics/GraphicsBindings.h"
#include "Runtime/Export/Generated/Graphics/ImmediateDrawingBindings.h"
#include "Runtime/Export/Generated/Graphics/LensFlareBindings.h"
#include "Runtime/Export/Generated/Graphics/LightBindings.h"
#include "Runtime/Export/Generated/Graphics/LightmapSettingsBindings.h"
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"
#include "Runtime/Export/Generated/Graphics/MeshDrawingBindings.h"
#include "Runtime/Export/Generated/Graphics/MeshFilterBindings.h"
#include "Runtime/Export/Generated/Graphics/QualityBindings.h"
#include "Runtime/Export/Generated/Graphics/RenderSettingsBindings.h"
#include "Runtime/Export/Generated/Graphics/RendererBindings.h"
#include "Runtime/Export/Generated/Graphics/ScreenBindings.h"
#include "Runtime/Export/Generated/Graphics/SkinnedMeshRendererBindings.h"
#include "Runtime/Export/Generated/Graphics/StripAndProjectorBindings.h"
#include "Runtime/Export/Generated/Network/NetworkBindings.h"
#include "Runtime/Export/Generated/Particles/ParticleBindings.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindings.h"
#include "Runtime/Export/Generated/Terrain/TerrainBindings.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/InternalCalls.h"

namespace
{
// A slot is given one function, so the families that share the base class slot are chained here. A
// new family for this slot needs its own line in this list, as nothing else in this file calls
// these registrars.
void RegisterBaseClassBindings()
{
    RegisterScriptObjectBindings();
    RegisterGameObjectBindings();
    RegisterTransformBindings();
    RegisterMonoBehaviourBindings();
    RegisterInputBindings();
    RegisterRandomBindings();
    RegisterPlayerPrefsBindings();
    RegisterApplicationQuitBindings();
    RegisterLevelBindings();
    RegisterResourceBindings();
    RegisterApplicationServiceBindings();
    // Immediate drawing, mesh drawing and blits are registered with the base classes, not through
    // the graphics slot, as are the light, quality and screen calls below.
    RegisterImmediateDrawingBindings();
    RegisterMeshDrawingBindings();
    RegisterBlitBindings();
    RegisterMeshFilterBindings();
    RegisterGeometryUtilityBindings();
    RegisterQualityBindings();
    RegisterLightBindings();
    RegisterLightmapSettingsBindings();
    RegisterRenderSettingsBindings();
    RegisterScreenBindings();
    RegisterAudioClipBindings();
    RegisterAudioFilterBindings();
    RegisterAudioListenerBindings();
    RegisterAudioReverbZoneBindings();
    RegisterAudioSourceBindings();
}

// Textures and meshes, then cameras, materials and renderers.
void RegisterGraphicsSlotBindings()
{
    RegisterGraphicsBindings();
    RegisterCameraBindings();
    RegisterMaterialBindings();
    RegisterRendererBindings();
    RegisterLensFlareBindings();
    RegisterSkinnedMeshRendererBindings();
    RegisterStripAndProjectorBindings();
    // Particles, GUI elements, fonts and text meshes come in with the graphics slot. The GUI slots
    // installed below hold other registrars, so these would be lost if they were dropped here.
    RegisterParticleBindings();
    RegisterGUIElementBindings();
    RegisterFontBindings();
    RegisterTextMeshBindings();
}
} // namespace

// Each slot is named once, and the slot constant, not the position in this list, ties a registrar
// to its place. A slot and its registrar therefore have to be changed together.
void InstallScriptBindings()
{
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterBaseClassBindings);
    SetInternalCallRegistrar(kGraphicsBindings, &RegisterGraphicsSlotBindings);
    SetInternalCallRegistrar(kGUIBindings, &RegisterGUIBindings);
    SetInternalCallRegistrar(kGUIUtilityBindings, &RegisterGUIUtilityBindings);
    SetInternalCallRegistrar(kGizmosAndEventBindings, &RegisterGizmosAndEventBindings);
    SetInternalCallRegistrar(kMathBindings, &RegisterMathBindings);
    SetInternalCallRegistrar(kTextAssetBindings, &RegisterTextAssetBindings);
    // The utility slot holds the web bindings, so the slot's name is no guide to the family it
    // registers. The physics bindings likewise sit in the new dynamics slot.
    SetInternalCallRegistrar(kUtilsBindings, &RegisterWebBindings);
    SetInternalCallRegistrar(kAnimationsBindings, &RegisterAnimationBindings);
    SetInternalCallRegistrar(kNetworkingBindings, &RegisterNetworkBindings);
    SetInternalCallRegistrar(kNewDynamicsBindings, &RegisterPhysicsBindings);
    // This one entry covers the whole terrain family, because RegisterTerrainBindings goes on to
    // call the renderer, splat, tree and detail registrars.
    SetInternalCallRegistrar(kTerrainBindings, &RegisterTerrainBindings);
    // This is a shut-down hook and not a registrar, so it has a setter of its own and takes no
    // slot.
    SetScriptBindingsShutdown(&ReleaseScriptDownloads);
}
