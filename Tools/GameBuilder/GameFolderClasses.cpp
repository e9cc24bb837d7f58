/*
 * Collects the classes of the engine's modules and the builder's own test asset into one
 * registration, and starts the object model with it. The registration is passed on as a callback,
 * so the start-up code runs it at its own point. All this has to happen before objects are made by
 * class ID or classes are listed.
 */
#include "Tools/GameBuilder/GameFolderClasses.h"

#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/RenderLoopRegistration.h"
#include "Runtime/Dynamics/DynamicsRegistration.h"
#include "Runtime/Filters/FiltersRegistration.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Input/InputRegistration.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"
#include "Runtime/Misc/Preload/PreloadData.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "Runtime/Shaders/Assets/ShaderAssetsRegistration.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

namespace
{
void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachMeshClasses();
    AttachCameraClasses();
    AttachInputClasses();
    AttachPlayerManagerClasses();
    AttachScriptHostClasses();
    AttachQualityAndRenderManagerClasses();
    AttachPreloadClasses();
    AttachAssetBundleClasses();
    AttachShaderAssetClasses();
    AttachRenderLoopClasses();
    AttachFilterClasses();
    AttachAnimationClasses();
    AttachAudioClasses();
    AttachNetworkClasses();
    AttachDynamicsClasses();
    AttachParticleClasses();
    AttachTerrainClasses();
    // Follows the Attach calls because it registers what they attached; the call for a further
    // module belongs above it.
    RegisterAllClasses();
    // The test asset comes from the builder, not from an engine module, so it is added separately,
    // after the engine classes it derives from.
    SerializeTestAsset::AddClassCallbacks();
}
} // namespace

void RegisterGameFolderClasses()
{
    InitializeObjectModel(&RegisterClasses);
}
