// The all-classes table and its registration. The table is plain constant
// data, so it exists before any static set-up runs; attachments are made at
// start-up, never from static initialisers.

#include "Runtime/BaseClasses/ClassTable.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{
// Names for the two flags that end each row of the table, so that a row does not read as a pair of
// bare booleans.
constexpr bool kAbstract = true;
constexpr bool kConcrete = false;
constexpr bool kWithInitAndCleanup = true;
constexpr bool kNoInitOrCleanup = false;

// One more than the largest class ID that may be registered.
constexpr int kMaxClassID = 200;

// Each row holds the class ID, name, base class ID, abstract flag and callback flag. Rows are not
// sorted by ID, and a base may stand below its derived classes, as 18 does below 1 and 2;
// registration therefore fetches missing bases itself. A row's position is its index in the
// parallel arrays below.
constexpr ClassTableEntry kAllClasses[] = {
    {1, "GameObject", 18, kConcrete, kNoInitOrCleanup},
    {2, "Component", 18, kConcrete, kNoInitOrCleanup},
    {3, "LevelGameManager", 9, kAbstract, kNoInitOrCleanup},
    {4, "Transform", 2, kConcrete, kNoInitOrCleanup},
    {5, "TimeManager", 6, kConcrete, kNoInitOrCleanup},
    {6, "GlobalGameManager", 9, kAbstract, kNoInitOrCleanup},
    {7, "BehaviourManager", 34, kConcrete, kNoInitOrCleanup},
    {8, "Behaviour", 2, kAbstract, kNoInitOrCleanup},
    {9, "GameManager", 0, kAbstract, kNoInitOrCleanup},
    {11, "AudioManager", 6, kConcrete, kWithInitAndCleanup},
    {12, "ParticleAnimator", 2, kConcrete, kNoInitOrCleanup},
    {13, "InputManager", 6, kConcrete, kNoInitOrCleanup},
    {15, "EllipsoidParticleEmitter", 88, kConcrete, kNoInitOrCleanup},
    {16, "Filter", 2, kAbstract, kNoInitOrCleanup},
    {17, "Pipeline", 2, kConcrete, kNoInitOrCleanup},
    {18, "EditorExtension", 0, kConcrete, kNoInitOrCleanup},
    {20, "Camera", 8, kConcrete, kWithInitAndCleanup},
    {21, "Material", 130, kConcrete, kNoInitOrCleanup},
    {43, "Mesh", 130, kConcrete, kNoInitOrCleanup},
    {23, "MeshRenderer", 25, kConcrete, kWithInitAndCleanup},
    {33, "MeshFilter", 2, kConcrete, kWithInitAndCleanup},
    {25, "Renderer", 2, kAbstract, kWithInitAndCleanup},
    {26, "ParticleRenderer", 25, kConcrete, kNoInitOrCleanup},
    {27, "Texture", 130, kAbstract, kNoInitOrCleanup},
    {28, "Texture2D", 27, kConcrete, kNoInitOrCleanup},
    {29, "Scene", 3, kConcrete, kNoInitOrCleanup},
    {31, "PipelineManager", 3, kConcrete, kNoInitOrCleanup},
    {34, "BaseBehaviourManager", 3, kAbstract, kNoInitOrCleanup},
    {35, "LateBehaviourManager", 34, kConcrete, kNoInitOrCleanup},
    {45, "Skybox", 8, kConcrete, kNoInitOrCleanup},
    {46, "FixedBehaviourManager", 34, kConcrete, kNoInitOrCleanup},
    {47, "QualitySettings", 6, kConcrete, kWithInitAndCleanup},
    {48, "Shader", 49, kConcrete, kNoInitOrCleanup},
    {49, "TextAsset", 130, kConcrete, kNoInitOrCleanup},
    {52, "NotificationManager", 6, kConcrete, kNoInitOrCleanup},
    {54, "Rigidbody", 2, kConcrete, kWithInitAndCleanup},
    {55, "PhysicsManager", 6, kConcrete, kWithInitAndCleanup},
    {56, "Collider", 2, kAbstract, kWithInitAndCleanup},
    {57, "Joint", 2, kAbstract, kNoInitOrCleanup},
    {59, "HingeJoint", 57, kConcrete, kNoInitOrCleanup},
    {64, "MeshCollider", 56, kConcrete, kWithInitAndCleanup},
    {65, "BoxCollider", 56, kConcrete, kWithInitAndCleanup},
    {75, "ConstantForce", 8, kConcrete, kNoInitOrCleanup},
    {134, "PhysicMaterial", 130, kConcrete, kWithInitAndCleanup},
    {135, "SphereCollider", 56, kConcrete, kWithInitAndCleanup},
    {136, "CapsuleCollider", 56, kConcrete, kWithInitAndCleanup},
    {138, "FixedJoint", 57, kConcrete, kNoInitOrCleanup},
    {140, "RaycastCollider", 56, kConcrete, kWithInitAndCleanup},
    {143, "CharacterController", 56, kConcrete, kWithInitAndCleanup},
    {144, "CharacterJoint", 57, kConcrete, kNoInitOrCleanup},
    {145, "SpringJoint", 57, kConcrete, kNoInitOrCleanup},
    {146, "WheelCollider", 56, kConcrete, kWithInitAndCleanup},
    {153, "ConfigurableJoint", 57, kConcrete, kWithInitAndCleanup},
    {63, "UpdateManager", 34, kConcrete, kNoInitOrCleanup},
    {67, "RenderLayer", 8, kAbstract, kNoInitOrCleanup},
    {71, "AnimationManager", 6, kConcrete, kNoInitOrCleanup},
    {111, "Animation", 8, kConcrete, kWithInitAndCleanup},
    {74, "AnimationClip", 130, kConcrete, kWithInitAndCleanup},
    {76, "WorldParticleCollider", 2, kConcrete, kNoInitOrCleanup},
    {78, "TagManager", 6, kConcrete, kNoInitOrCleanup},
    {81, "AudioListener", 180, kConcrete, kWithInitAndCleanup},
    {82, "AudioSource", 180, kConcrete, kWithInitAndCleanup},
    {83, "AudioClip", 130, kConcrete, kWithInitAndCleanup},
    {84, "RenderTexture", 27, kConcrete, kNoInitOrCleanup},
    {87, "MeshParticleEmitter", 88, kConcrete, kNoInitOrCleanup},
    {88, "ParticleEmitter", 2, kAbstract, kNoInitOrCleanup},
    {89, "Cubemap", 28, kConcrete, kNoInitOrCleanup},
    {92, "GUILayer", 67, kConcrete, kNoInitOrCleanup},
    {94, "ScriptMapper", 6, kConcrete, kNoInitOrCleanup},
    {96, "TrailRenderer", 25, kConcrete, kWithInitAndCleanup},
    {98, "DelayedCallManager", 6, kConcrete, kNoInitOrCleanup},
    {102, "TextMesh", 2, kConcrete, kWithInitAndCleanup},
    {108, "Light", 8, kConcrete, kWithInitAndCleanup},
    {109, "CGProgram", 49, kConcrete, kNoInitOrCleanup},
    {147, "ResourceManager", 6, kConcrete, kNoInitOrCleanup},
    {114, "MonoBehaviour", 8, kConcrete, kWithInitAndCleanup},
    {115, "MonoScript", 49, kConcrete, kNoInitOrCleanup},
    {116, "MonoManager", 6, kConcrete, kNoInitOrCleanup},
    {117, "Texture3D", 28, kConcrete, kNoInitOrCleanup},
    {119, "Projector", 8, kConcrete, kWithInitAndCleanup},
    {120, "LineRenderer", 25, kConcrete, kWithInitAndCleanup},
    {121, "Flare", 130, kConcrete, kNoInitOrCleanup},
    {122, "Halo", 8, kConcrete, kWithInitAndCleanup},
    {123, "LensFlare", 8, kConcrete, kWithInitAndCleanup},
    {124, "FlareLayer", 67, kConcrete, kNoInitOrCleanup},
    {125, "HaloLayer", 67, kConcrete, kNoInitOrCleanup},
    {127, "HaloManager", 3, kConcrete, kNoInitOrCleanup},
    {150, "PreloadData", 130, kConcrete, kNoInitOrCleanup},
    {157, "LightmapSettings", 3, kConcrete, kNoInitOrCleanup},
    {104, "RenderSettings", 3, kConcrete, kWithInitAndCleanup},
    {154, "TerrainCollider", 56, kConcrete, kWithInitAndCleanup},
    {156, "TerrainData", 130, kConcrete, kNoInitOrCleanup},
    {193, "Tree", 2, kConcrete, kWithInitAndCleanup},
    {182, "WindZone", 8, kConcrete, kNoInitOrCleanup},
    {130, "NamedObject", 18, kAbstract, kNoInitOrCleanup},
    {132, "GUIText", 133, kConcrete, kNoInitOrCleanup},
    {131, "GUITexture", 133, kConcrete, kWithInitAndCleanup},
    {128, "Font", 130, kConcrete, kNoInitOrCleanup},
    {133, "GUIElement", 8, kAbstract, kNoInitOrCleanup},
    {137, "SkinnedMeshRenderer", 25, kConcrete, kWithInitAndCleanup},
    {141, "BuildSettings", 6, kConcrete, kNoInitOrCleanup},
    {142, "AssetBundle", 130, kConcrete, kNoInitOrCleanup},
    {148, "NetworkView", 8, kConcrete, kWithInitAndCleanup},
    {149, "NetworkManager", 6, kConcrete, kWithInitAndCleanup},
    {155, "MasterServerInterface", 6, kConcrete, kNoInitOrCleanup},
    {152, "MovieTexture", 27, kConcrete, kNoInitOrCleanup},
    {183, "Cloth", 8, kAbstract, kNoInitOrCleanup},
    {160, "InteractiveCloth", 183, kConcrete, kNoInitOrCleanup},
    {161, "ClothRenderer", 25, kConcrete, kNoInitOrCleanup},
    {163, "SkinnedCloth", 183, kConcrete, kNoInitOrCleanup},
    {164, "AudioReverbFilter", 181, kConcrete, kNoInitOrCleanup},
    {165, "AudioHighPassFilter", 181, kConcrete, kNoInitOrCleanup},
    {166, "AudioChorusFilter", 181, kConcrete, kNoInitOrCleanup},
    {167, "AudioReverbZone", 8, kConcrete, kNoInitOrCleanup},
    {168, "AudioEchoFilter", 181, kConcrete, kNoInitOrCleanup},
    {169, "AudioLowPassFilter", 181, kConcrete, kNoInitOrCleanup},
    {170, "AudioDistortionFilter", 181, kConcrete, kNoInitOrCleanup},
    {180, "AudioBehaviour", 8, kAbstract, kNoInitOrCleanup},
    {181, "AudioFilter", 8, kAbstract, kNoInitOrCleanup},
    {192, "OcclusionArea", 2, kConcrete, kWithInitAndCleanup},
    {30, "RenderManager", 6, kConcrete, kNoInitOrCleanup},
    {129, "PlayerSettings", 6, kConcrete, kWithInitAndCleanup},
};
// Sizes every array that runs parallel to the table, so adding a row grows them all.
constexpr std::size_t kClassCount = std::size(kAllClasses);

// A linear scan that returns the first matching row, or -1 for an ID without a row, which includes
// Object. It is constexpr so that the check below can run at compile time.
constexpr int IndexOf(int classID)
{
    for (std::size_t i = 0; i < kClassCount; ++i)
    {
        if (kAllClasses[i].classID == classID)
            return static_cast<int>(i);
    }
    return -1;
}

// IDs in range and unique, and every base is Object or a class of the table.
constexpr bool IsWellFormed()
{
    for (std::size_t i = 0; i < kClassCount; ++i)
    {
        const ClassTableEntry& entry = kAllClasses[i];
        // The scan finds the first row with an ID, so a repeated ID gives itself away: a second
        // row with ID 4 would find index 3, the row of Transform, instead of its own. ID 0 is
        // refused because it belongs to Object.
        if (entry.classID <= 0 || entry.classID >= kMaxClassID ||
            IndexOf(entry.classID) != static_cast<int>(i))
            return false;
        // Object has no row of its own, so it is accepted by its ID before the table is searched.
        if (entry.baseClassID != Object::kClassID && IndexOf(entry.baseClassID) < 0)
            return false;
    }
    return true;
}
// A bad row stops the build, so the code below may index with the result of IndexOf for any base
// other than Object without testing for -1.
static_assert(IsWellFormed());

// The callbacks a class handed in for its row. A null register callback marks the row as
// unattached, which works because CheckAttachment refuses an attachment without one.
struct Attachment
{
    ClassCallback registerCallback = nullptr;
    ClassCallback initCallback = nullptr;
    ClassCallback cleanupCallback = nullptr;
};

// Indexed like kAllClasses. The initial nulls are constants, so the array is usable before any
// start-up code runs.
std::array<Attachment, kClassCount> g_Attachments{};
// Set at the end of RegisterAllClasses and not cleared again.
bool g_ClassesRegistered = false;

// Declared ahead because the two functions depend on each other: a table record may need the
// callback of its base, and that callback may be another table record.
ClassCallback RegisterCallbackAt(std::size_t index);

// The register callback of an entry nobody attached: the record of the
// table, with no factory and no instance size.
void RegisterTableRecord(std::size_t index)
{
    const ClassTableEntry& entry = kAllClasses[index];
    // AddClassRecord links to the base by looking it up, so the base must exist first. With
    // nothing attached, class 1 finds 18 missing and runs its callback, which finds 0 missing and
    // registers Object; then 18 and finally 1 are added. The climb ends at Object, so the bases in
    // the table must never form a loop.
    if (Object::FindClassRecord(entry.baseClassID) == nullptr)
    {
        // Object cannot go through RegisterCallbackAt, since IndexOf has no row to give for it.
        if (entry.baseClassID == Object::kClassID)
            Object::RegisterClassRecord();
        else
            RegisterCallbackAt(static_cast<std::size_t>(IndexOf(entry.baseClassID)))();
    }
    // When the base was registered early this way, its own callback runs later too, and
    // AddClassRecord ignores the repeat. The record lets name and derivation queries cover a class
    // that nobody attached.
    Object::AddClassRecord(entry.classID, entry.baseClassID, entry.name, 0, nullptr, entry.isAbstract);
}

// Register callbacks take no arguments, so each entry gets its own.
template <std::size_t kIndex> void RegisterTableRecordAt()
{
    // The index is part of the function's type arguments, which stands in for the parameter a
    // ClassCallback cannot have.
    RegisterTableRecord(kIndex);
}

// Expands the indices 0 to kClassCount - 1 into one function address each, so element i registers
// row i.
template <std::size_t... kIndices>
constexpr std::array<ClassCallback, kClassCount> MakeTableRecordCallbacks(std::index_sequence<kIndices...>)
{
    return {&RegisterTableRecordAt<kIndices>...};
}

constexpr std::array<ClassCallback, kClassCount> kTableRecordCallbacks =
    MakeTableRecordCallbacks(std::make_index_sequence<kClassCount>());

// The attached callback wins over the table's own. The index must be below kClassCount. Bases are
// looked up through here while records are being made, so an attached base registers with its real
// factory and size even when a derived class asks for it first.
ClassCallback RegisterCallbackAt(std::size_t index)
{
    ClassCallback attached = g_Attachments[index].registerCallback;
    return attached != nullptr ? attached : kTableRecordCallbacks[index];
}

// The reason an attachment is refused; empty when it is accepted.
std::string CheckAttachment(int classID, const char* name, int baseClassID, ClassCallback registerCallback,
                            ClassCallback initCallback, ClassCallback cleanupCallback)
{
    // This test comes first because the later ones read the row, and their messages name the class
    // from it.
    const int index = IndexOf(classID);
    if (index < 0)
        return FormatString("Class ID %d is not in the all-classes table", classID);
    const ClassTableEntry& entry = kAllClasses[index];
    // Null is tested before strcmp, which must not be given a null pointer.
    if (name == nullptr || std::strcmp(name, entry.name) != 0)
        return FormatString("Class ID %d is %s in the all-classes table, not %s", classID, entry.name,
                            name != nullptr ? name : "(null)");
    if (baseClassID != entry.baseClassID)
        return FormatString("%s derives from class ID %d in the all-classes table, not %d", entry.name,
                            entry.baseClassID, baseClassID);
    if (registerCallback == nullptr)
        return FormatString("%s is attached without a register callback", entry.name);
    // The table decides, not the caller: Camera must bring both callbacks, and one alone is
    // refused. The next test is the reverse, so Transform may bring neither.
    if (entry.hasInitAndCleanup && (initCallback == nullptr || cleanupCallback == nullptr))
        return FormatString("%s must pass an initialise and a cleanup callback", entry.name);
    if (!entry.hasInitAndCleanup && (initCallback != nullptr || cleanupCallback != nullptr))
        return FormatString("%s passes no initialise or cleanup callback in the all-classes table",
                            entry.name);
    // The first attachment stays in force.
    if (g_Attachments[index].registerCallback != nullptr)
        return FormatString("%s is attached twice", entry.name);
    // RegisterAllClasses has already copied the callbacks into the class registry by then, so a
    // later attachment would not reach it.
    if (g_ClassesRegistered)
        return FormatString("%s is attached after all classes were registered", entry.name);
    return {};
}
} // namespace

std::span<const ClassTableEntry> GetAllClassesTable()
{
    // The span views constant static data, so it stays valid for the whole run.
    return kAllClasses;
}

const ClassTableEntry* FindClassTableEntry(int classID)
{
    // Object gives null here, like an unknown ID, because it has no row.
    const int index = IndexOf(classID);
    return index >= 0 ? &kAllClasses[index] : nullptr;
}

bool AttachClassToTable(int classID, const char* name, int baseClassID, ClassCallback registerCallback,
                        ClassCallback initCallback, ClassCallback cleanupCallback)
{
    const std::string refusal =
        CheckAttachment(classID, name, baseClassID, registerCallback, initCallback, cleanupCallback);
    // A refusal is logged and leaves the attachments as they were, so the row keeps its earlier
    // callbacks or its table record.
    if (!refusal.empty())
    {
        ErrorString(refusal);
        return false;
    }
    // The check has passed, so IndexOf cannot return -1 here.
    g_Attachments[IndexOf(classID)] = {registerCallback, initCallback, cleanupCallback};
    return true;
}

void RegisterAllClasses()
{
    // Fixes the side of the derivation matrix at 200. Left unset, it would be taken from the
    // highest registered ID, which is 194 for the 193 of this table.
    Object::SetMaxClassID(kMaxClassID);
    // This only hands over callbacks; the records appear when Object::InitializeClassRegistry
    // calls them. All attachments must be made before this loop.
    for (std::size_t i = 0; i < kClassCount; ++i)
    {
        const Attachment& attachment = g_Attachments[i];
        // Each row passes a register callback, its own or the table's, while the other two stay
        // null for a row nobody attached and are then skipped.
        Object::AddClassCallbacks(kAllClasses[i].classID, RegisterCallbackAt(i), attachment.initCallback,
                                  attachment.cleanupCallback);
    }
    g_ClassesRegistered = true;
}
