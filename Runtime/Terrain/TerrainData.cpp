/*
 * Ties the parts of a terrain asset together: it stores them, mends them after loading and tells
 * the registered game objects about changes. Users are kept as instance IDs and reached by
 * message, so the asset holds no pointers to them. Loading has an optional half on the loading
 * thread and a closing half in OnAfterLoad, whose mode bit says whether the first half has run.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(TerrainData, kConcreteClass)

namespace
{
constexpr TransferMetaFlags kMemberMetaFlag = 1;
// Bit of the load mode; when it is set, OnAfterLoadThreaded has already repaired the data.
constexpr int kLoadedOnLoadingThread = 2;

int UserID(const GameObject* user)
{
    return user != nullptr ? user->GetInstanceID() : 0;
}
} // namespace

// The detail database takes a reference to the tree database, which is declared, and so
// constructed, before it.
TerrainData::TerrainData(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_SplatDatabase(*this), m_TreeDatabase(*this),
      m_DetailDatabase(*this, m_TreeDatabase), m_Heightmap(*this)
{
}

// The members are destroyed only after this body, so the height map is still there when colliders
// unlink from it.
TerrainData::~TerrainData()
{
    // Colliders of the users let go of the height field before it goes.
    UpdateUsers(kTerrainRemoved);
}

// The tree database has no entry of its own, since its lists are stored inside the detail record.
template <class TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMemberMetaFlag);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMemberMetaFlag);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMemberMetaFlag);
}

MIVRA_IMPLEMENT_SERIALIZE(TerrainData)

void TerrainData::AddUser(const GameObject* user)
{
    // The users are a set: adding one twice keeps a single entry, and one RemoveUser drops it.
    m_Users.insert(UserID(user));
}

void TerrainData::RemoveUser(const GameObject* user)
{
    m_Users.erase(UserID(user));
}

bool TerrainData::HasUser(const GameObject* user) const
{
    return m_Users.count(UserID(user)) != 0;
}

void TerrainData::UpdateUsers(int flags)
{
    // Receivers may register or drop users while the walk runs.
    const std::vector<int> users(m_Users.begin(), m_Users.end());
    for (int id : users)
    {
        if (id == 0)
            continue;
        // An ID that no longer leads to a game object is passed over, so a user that died without
        // unregistering does no harm here.
        if (auto* user = CastWithClassTest<GameObject>(Object::GetOrLoadObjectByInstanceID(id)))
            user->SendMessage(kTerrainChanged, MessageData(flags));
    }
}

void TerrainData::RepairStoredData()
{
    std::string problems;
    m_Heightmap.RepairAfterLoad(problems);
    m_DetailDatabase.RepairAfterLoad(problems);
    // Trees are clamped without a word in the error, unlike the height map and the details, which
    // add their problems to the text.
    m_TreeDatabase.ValidateTrees();
    if (!problems.empty())
        ErrorStringWithInstanceID("Terrain data '" + std::string(GetName()) + "' was repaired:" + problems,
                                  GetInstanceID());
}

void TerrainData::OnAfterLoadThreaded()
{
    RepairStoredData();
    // The pixels are summed here; the main thread uploads them.
    m_SplatDatabase.RepairAfterLoad();
    m_SplatDatabase.RecalculateBasemap(false);
    m_DetailDatabase.MarkPrototypesChanged();
    m_DetailDatabase.PackPreloadedAtlas();
}

void TerrainData::OnAfterLoad(int mode)
{
    // The repair has to come before the steps that build from the stored data, whichever thread it
    // runs on. The prototype refresh sends its message only after the splat and detail parts are
    // ready.
    Super::OnAfterLoad(mode);
    if ((mode & kLoadedOnLoadingThread) == 0)
        RepairStoredData();
    m_SplatDatabase.OnAfterLoad(mode);
    // A base map the loading thread made is clean and only uploaded.
    if (!m_SplatDatabase.RecalculateBasemapIfDirty())
        m_SplatDatabase.UploadBasemap();
    m_DetailDatabase.MarkPrototypesChanged();
    if ((mode & kLoadedOnLoadingThread) != 0)
        m_DetailDatabase.RefreshPrototypesIfChanged();
    // Tells the users that the prototypes changed.
    m_TreeDatabase.RefreshPrototypes();
    m_Heightmap.UpdatePhysics();
}
