/*
 * Expands a fixed list of class-name rules into tables keyed by class ID and answers lookups from
 * them. GetRequiredComponentClasses and ComponentAllowsMultiple build the tables on first use;
 * CollectRequiredComponentClasses goes through the former and so builds them too, while
 * FindFamilyBaseClass reads them as they are. One static set of tables is shared by these
 * functions, with no lock around it. Class names must be registered before the first build,
 * because a rule with an unknown name is reported and dropped, and the build does not run again.
 */
#include "Runtime/GameCode/ComponentRequirement.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <map>

namespace
{
struct RequirementTables
{
    std::map<int, std::vector<int>> requiredClasses;
    std::map<int, bool> multipleAllowed;
    std::set<int> familyBases;
    bool built = false;
};

RequirementTables& Tables()
{
    static RequirementTables tables;
    return tables;
}

// Dependent class, required class.
constexpr const char* kRequirementRules[][2] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"RenderLayer", "Camera"},
    {"ConstantForce", "Rigidbody"},
    {"Halo", "Transform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// HingeJoint, FixedJoint, CharacterJoint, ConfigurableJoint, AudioSource,
// Skybox, MonoBehaviour, NetworkView.
constexpr int kMultipleAllowedClassIDs[] = {59, 138, 144, 153, 82, 45, 114, 148};

// Keeps the list ascending and free of duplicates, which RemoveComponentChecked relies on for its
// binary search. Inserting 4 into {2, 8} stops at 8 and gives {2, 4, 8}; inserting 4 again finds
// it in place and changes nothing.
void InsertSorted(std::vector<int>& classIDs, int classID)
{
    std::vector<int>::iterator position = std::lower_bound(classIDs.begin(), classIDs.end(), classID);
    if (position == classIDs.end() || *position != classID)
        classIDs.insert(position, classID);
}

const std::vector<int>& EmptyClassList()
{
    static const std::vector<int> empty;
    return empty;
}
} // namespace

void BuildComponentRequirementTables()
{
    RequirementTables& tables = Tables();
    if (tables.built)
        return;
    tables.built = true;
    // Anything entered through AddComponentRequirement before the first build is lost here, so
    // extra rules have to follow the build.
    tables.requiredClasses.clear();
    tables.multipleAllowed.clear();
    for (const auto& rule : kRequirementRules)
        AddComponentRequirement(rule[0], rule[1]);
    tables.familyBases.insert(kColliderClassID);
    for (int classID : kMultipleAllowedClassIDs)
        tables.multipleAllowed[classID] = true;
}

void AddComponentRequirement(const char* dependentClassName, const char* requiredClassName)
{
    const int dependent = Object::GetClassIDByName(dependentClassName);
    const int required = Object::GetClassIDByName(requiredClassName);
    if (dependent < 0 || required < 0)
    {
        ErrorString(FormatString("The component requirement of %s on %s names an unregistered class",
                                 dependentClassName, requiredClassName));
        return;
    }
    std::map<int, std::vector<int>>& requiredClasses = Tables().requiredClasses;
    std::vector<int> derived;
    Object::FindDerivedClassIDs(dependent, derived, false);
    for (int classID : derived)
        InsertSorted(requiredClasses[classID], required);
    // The dependent class gets its entry apart from the derived ones; should the list above hold
    // it already, InsertSorted drops the repeat.
    InsertSorted(requiredClasses[dependent], required);
}

// A class without an entry gets the shared empty list rather than an entry of
// its own, so lookups of arbitrary IDs do not grow the table.
const std::vector<int>& GetRequiredComponentClasses(int classID)
{
    BuildComponentRequirementTables();
    const std::map<int, std::vector<int>>& requiredClasses = Tables().requiredClasses;
    std::map<int, std::vector<int>>::const_iterator found = requiredClasses.find(classID);
    return found != requiredClasses.end() ? found->second : EmptyClassList();
}

bool ComponentAllowsMultiple(int classID)
{
    BuildComponentRequirementTables();
    const std::map<int, bool>& multipleAllowed = Tables().multipleAllowed;
    std::map<int, bool>::const_iterator found = multipleAllowed.find(classID);
    return found != multipleAllowed.end() && found->second;
}

void CollectRequiredComponentClasses(int classID, std::set<int>& classIDs)
{
    // The set doubles as the visited mark: a class already in it is not followed again, so a cycle
    // of rules ends. From Joint the walk reaches Rigidbody and, through it, Transform.
    if (!classIDs.insert(classID).second)
        return;
    for (int required : GetRequiredComponentClasses(classID))
        CollectRequiredComponentClasses(required, classIDs);
}

int FindFamilyBaseClass(int classID)
{
    const std::set<int>& familyBases = Tables().familyBases;
    // Starts at the class itself, so a family base returns its own ID; an ID at or below Object's
    // skips the loop and gives -1.
    for (int current = classID; current > Object::kClassID; current = Object::GetBaseClassID(current))
    {
        if (familyBases.count(current) != 0)
            return current;
    }
    return -1;
}
