// Network instantiation and destruction: a prefab listed by asset GUID is
// copied on every peer, its network views taking the sender's view IDs in
// hierarchy order; a view's game object is destroyed everywhere by view ID.
#include "Runtime/BaseClasses/ComponentWalk.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectDestruction.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Both names travel with the calls, so every peer has to register the same ones.
constexpr const char* kNetworkInstantiate = "__RPCNetworkInstantiate";
constexpr const char* kNetworkDestroy = "__RPCNetworkDestroy";
// Stands where a component index would: any smaller value picks that component of the prefab as
// the thing to copy and return.
constexpr std::uint8_t kWholeGameObject = 255;
// The shortest compact form of a view ID.
constexpr std::size_t kMinimumViewIDBits = 16;

struct InstantiateParameters
{
    std::int32_t group = 0;
    GUID asset;
    std::uint8_t componentIndex = kWholeGameObject;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<NetworkViewID> viewIDs;
};

// Serves both directions, as the packer either writes the fields or fills them in, so reading and
// writing cannot drift apart. The order is the wire format, and the group has to stay first:
// OnNetworkInstantiate reads it alone before anything else.
void SerializeParameters(NetworkStreamPacker& packer, InstantiateParameters& parameters)
{
    packer.SerializeInt(parameters.group);
    for (std::uint32_t& word : parameters.asset.data)
    {
        // The packer takes signed integers, so each word passes through one with its bits
        // unchanged. When writing, the word gets its own value back; when reading, it gets the one
        // received.
        std::int32_t value = std::int32_t(word);
        packer.SerializeInt(value);
        word = std::uint32_t(value);
    }
    packer.SerializeChar(parameters.componentIndex);
    packer.SerializeVector3(parameters.position, 0.0f);
    packer.SerializeQuaternion(parameters.rotation, 0.0f);
}

void WriteParameters(NetBitStream& stream, InstantiateParameters& parameters)
{
    NetworkStreamPacker packer(stream, false);
    SerializeParameters(packer, parameters);
    // The count goes ahead of the view IDs so that ReadParameters can check it against the bits
    // that remain.
    std::int32_t count = std::int32_t(parameters.viewIDs.size());
    packer.SerializeInt(count);
    for (NetworkViewID& viewID : parameters.viewIDs)
        packer.SerializeViewID(viewID);
}

// A count that the rest of the stream cannot hold is refused before the
// array is made.
bool ReadParameters(NetBitStream& stream, InstantiateParameters& parameters, const NetAddress& sender)
{
    NetworkStreamPacker packer(stream, true);
    SerializeParameters(packer, parameters);
    std::int32_t count = 0;
    packer.SerializeInt(count);
    // With 100 unread bits at most 6 view IDs of 16 bits can follow, so a count of 7 is refused.
    const bool countFits = packer.IsSuccessful() && count >= 0 &&
                           std::size_t(count) <= stream.GetUnreadBits() / kMinimumViewIDBits;
    // A refused count leaves the list empty, and the loop below then reads nothing.
    parameters.viewIDs.resize(countFits ? std::size_t(count) : 0);
    for (NetworkViewID& viewID : parameters.viewIDs)
        packer.SerializeViewID(viewID);
    // Checked once more because view IDs longer than the shortest form can still run past the end
    // of the stream.
    if (countFits && packer.IsSuccessful())
        return true;
    NetworkError(nullptr, "Network.Instantiate from %s was refused because its parameters are malformed",
                 sender.ToString().c_str());
    return false;
}

// Depth first, a game object's views in component order before its children.
template <class Visit> bool VisitNetworkViews(Transform& transform, Visit visit)
{
    // The transform must belong to a game object, as it is dereferenced unchecked.
    GameObject& gameObject = *transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), NetworkView::kClassID))
            continue;
        // False from the visitor ends the whole walk, not just this game object: each level above
        // passes it on.
        if (!visit(*static_cast<NetworkView*>(gameObject.GetComponentAtIndex(i))))
            return false;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i); child != nullptr && !VisitNetworkViews(*child, visit))
            return false;
    }
    return true;
}

// Uses the same walk as AssignViewIDs, so a sender allocates one ID for each view that the copy
// will ask for.
int CountNetworkViews(Transform& root)
{
    int count = 0;
    VisitNetworkViews(root,
                      [&count](NetworkView&)
                      {
                          ++count;
                          return true;
                      });
    return count;
}

// What is left of the count: 0 when views and view IDs matched, -1 when the
// copy has more views, above 0 when it has fewer.
int AssignViewIDs(Transform& root, const std::vector<NetworkViewID>& viewIDs)
{
    // Counts down the IDs not yet handed out. With three, the counter runs 3, 2, 1 and picks
    // indexes 0, 1 and 2. Two views leave it at 1, and a fourth view finds it at 0 and turns it to
    // -1.
    int counter = int(viewIDs.size());
    VisitNetworkViews(root,
                      [&](NetworkView& view)
                      {
                          if (counter < 1)
                          {
                              counter = -1;
                              return false;
                          }
                          view.SetViewID(viewIDs[viewIDs.size() - std::size_t(counter)]);
                          --counter;
                          return true;
                      });
    return counter;
}

bool IsBehaviourScriptClass(int classID)
{
    return Object::IsDerivedFromClassID(classID, MonoBehaviour::kClassID);
}

// A script called here may destroy any of the copy: its game objects are
// found again by instance ID, and each is kept while its scripts are called.
void CallOnNetworkInstantiate(int gameObjectID, std::uint64_t timestamp, const NetAddress& sender)
{
    // Calls the scripts of a game object before those of its children, and goes down one child at
    // a time. An object that is already gone is passed over with its children.
    GameObject* gameObject = FindLoadedObject<GameObject>(gameObjectID);
    if (gameObject == nullptr)
        return;
    {
        const ObjectInUseScope inUse(*gameObject);
        WalkComponents(*gameObject, IsBehaviourScriptClass,
                       [&](Component& component)
                       {
                           auto& behaviour = static_cast<MonoBehaviour&>(component);
                           // A missing script is reported and the walk goes on, so the other
                           // scripts still get their call.
                           if (behaviour.GetInstance() == nullptr)
                           {
                               NetworkError(
                                   gameObject,
                                   "Network instantiated object, %s, has a missing script component attached",
                                   gameObject->GetName());
                               return;
                           }
                           if (MonoMethod* method = behaviour.GetScriptMethod(kScriptNetworkInstantiate))
                           {
                               // The callback has no arguments of its own; it learns the sender
                               // and the timestamp from the message info.
                               NetBitStream empty;
                               InvokeScriptMethodWithInfo(behaviour, method, empty, sender, NetworkViewID(),
                                                          timestamp, "OnNetworkInstantiate");
                           }
                       });
    }
    // Looked up again because the scripts just called may have destroyed the object, and the old
    // pointer would then dangle.
    gameObject = FindLoadedObject<GameObject>(gameObjectID);
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    // The IDs are collected before any child is called: its scripts may destroy or move siblings,
    // which would shift the indexes under a running loop.
    std::vector<int> childIDs;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObject() != nullptr)
            childIDs.push_back(child->GetGameObject()->GetInstanceID());
    }
    for (const int childID : childIDs)
        CallOnNetworkInstantiate(childID, timestamp, sender);
}
} // namespace

// The handlers hold on to this manager, so it must outlive their registration with m_Peer.
void NetworkManager::RegisterInstantiateRPCs()
{
    m_Peer->RegisterRPC(kNetworkInstantiate,
                        [this](const NetRPCParameters& call) { OnNetworkInstantiate(call); });
    m_Peer->RegisterRPC(kNetworkDestroy, [this](const NetRPCParameters& call) { OnNetworkDestroy(call); });
}

void NetworkManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Rebuilt from nothing, so prefabs dropped from the list do not linger after another load. If
    // two assets name the same prefab, the first one met is kept.
    m_PrefabToAsset.clear();
    for (const auto& [asset, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), asset);
}

// Null when the prefab is not listed. The result points into m_PrefabToAsset, which OnAfterLoad
// clears, so callers should copy the GUID rather than keep the pointer.
const GUID* NetworkManager::GetPrefabAssetGUID(const GameObject& prefab) const
{
    const auto found = m_PrefabToAsset.find(prefab.GetInstanceID());
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

// Packs the request into a stream, sends it, then makes the local copy from that same stream
// through NetworkInstantiateImpl, so this peer builds it just as the receivers do. Given a
// component, it copies the whole game object's prefab entry by component index and returns the
// matching component of the copy.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                    int group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError(nullptr, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* prefabObject = dynamic_cast<GameObject*>(&prefab);
    Component* component = dynamic_cast<Component*>(&prefab);
    if (component != nullptr)
        prefabObject = component->GetGameObject();
    if (prefabObject == nullptr)
    {
        NetworkError(nullptr, "The prefab '%s' reference must be a component or game object.",
                     prefab.GetName());
        return nullptr;
    }
    // Only objects listed by asset can be named to other peers, so an object from the scene is
    // turned away here.
    const GUID* asset = GetPrefabAssetGUID(*prefabObject);
    Transform* root = prefabObject->QueryComponent<Transform>();
    if (asset == nullptr || root == nullptr)
    {
        NetworkError(nullptr, "The object %s must be a prefab in the project view.", prefab.GetName());
        return nullptr;
    }
    InstantiateParameters parameters;
    parameters.group = group;
    parameters.asset = *asset;
    parameters.componentIndex =
        component != nullptr ? std::uint8_t(prefabObject->GetComponentIndex(component)) : kWholeGameObject;
    parameters.position = position;
    parameters.rotation = rotation;
    // The views are counted on the prefab, before any copy exists, because the IDs must travel
    // with the request.
    parameters.viewIDs.resize(std::size_t(CountNetworkViews(*root)));
    for (NetworkViewID& viewID : parameters.viewIDs)
        viewID = AllocateViewID();
    NetBitStream stream;
    WriteParameters(stream, parameters);
    PerformRPC(kNetworkInstantiate, kRPCAll | kRPCBuffered, stream, NetworkViewID(), std::uint32_t(group));
    // The same bytes are read back from their start for the local copy.
    stream.SetReadOffset(0);
    return NetworkInstantiateImpl(stream, m_Peer->GetOwnAddress(), GetTimestamp());
}

// Shared by the local call and the RPC handler. It copies the listed prefab, gives its views their
// IDs, wakes it and then calls OnNetworkInstantiate on its scripts. Returns null when the
// parameters or the asset are refused, or when a script has destroyed the copy by the end.
Object* NetworkManager::NetworkInstantiateImpl(NetBitStream& stream, const NetAddress& sender,
                                               std::uint64_t timestamp)
{
    InstantiateParameters parameters;
    if (!ReadParameters(stream, parameters, sender))
        return nullptr;
    const auto found = m_AssetToPrefab.find(parameters.asset);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError(nullptr,
                     "Network.Instantiate on the receiving client failed because the asset couldn't be "
                     "found in the project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    // The asset can be listed while its prefab reference leads to no object.
    if (prefab == nullptr)
    {
        NetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (parameters.componentIndex != kWholeGameObject)
    {
        // The index comes from the sender, whose prefab may have other components than the one
        // here.
        if (parameters.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(parameters.componentIndex);
    }
    DuplicateIDMap copies;
    Object* copy = source != nullptr
                       ? DuplicatePlacedObject(*source, parameters.position, parameters.rotation, copies)
                       : nullptr;
    if (copy == nullptr)
        return nullptr;
    // The copy is of the same sort as the source: either a game object or a component, whose game
    // object is then the one to work on.
    GameObject* copiedObject = dynamic_cast<GameObject*>(copy);
    if (copiedObject == nullptr)
        copiedObject = static_cast<Component*>(copy)->GetGameObject();
    // Scripts woken or called from here on may destroy the copy.
    const int copyID = copy->GetInstanceID();
    Transform* root = copiedObject->QueryComponent<Transform>();
    if (root == nullptr)
    {
        NetworkError(copiedObject, "Network.Instantiate failed because the prefab has no Transform.");
        // The copy exists already, so it is woken and returned even though no view IDs can be
        // assigned.
        AwakeDuplicates(copies);
        return Object::LookupInstanceIDNoLock(copyID);
    }
    // Done before the copy is woken, so that scripts find their view IDs in place when they wake.
    // A mismatch is only reported: the copy stays, with as many IDs assigned as could be.
    if (AssignViewIDs(*root, parameters.viewIDs) != 0)
        NetworkError(nullptr,
                     "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Taken while the pointer is still good; waking the copy may run scripts that destroy it.
    const int rootObjectID = copiedObject->GetInstanceID();
    AwakeDuplicates(copies);
    CallOnNetworkInstantiate(rootObjectID, timestamp, sender);
    // Found by ID instead of returning the old pointer, which may no longer be valid.
    return Object::LookupInstanceIDNoLock(copyID);
}

// Honest clients allocate only from their own batches, and a failed
// allocation leaves them nothing to send.
bool NetworkManager::AreViewIDsNewAndOwnedBy(int player, const std::vector<NetworkViewID>& viewIDs)
{
    for (auto viewID = viewIDs.begin(); viewID != viewIDs.end(); ++viewID)
    {
        // Each ID must be an allocated one from the asking player's own range; a single bad one
        // refuses the whole request.
        if (viewID->type != NetworkViewID::kAllocated || viewID->IsNull() ||
            GetViewIDOwner(*viewID) != player)
        {
            NetworkError(
                nullptr,
                "Network.Instantiate from player %d was refused because it names view IDs the player "
                "does not own",
                player);
            return false;
        }
        // The search covers only the IDs before this one and returns viewID itself when there is
        // no match. In a list of 5, 7, 5 the third entry finds the first and is refused.
        if (std::find(viewIDs.begin(), viewID, *viewID) != viewID ||
            ViewIDToNetworkView(*viewID, false) != nullptr)
        {
            NetworkError(
                nullptr,
                "Network.Instantiate from player %d was refused because view ID %s is already in use", player,
                viewID->ToString().c_str());
            return false;
        }
    }
    return true;
}

// The checks run from ownership to object count to rate. The token is taken last, so a request
// refused for another reason does not use up the player's rate.
bool NetworkManager::MayInstantiateFor(int player, const std::vector<NetworkViewID>& viewIDs)
{
    if (!AreViewIDsNewAndOwnedBy(player, viewIDs))
        return false;
    PlayerUse& use = UseOf(player);
    // Objects destroyed since the last request are dropped first, so the limit applies to those
    // that still exist.
    std::erase_if(use.instantiated,
                  [](int instanceID) { return Object::LookupInstanceIDNoLock(instanceID) == nullptr; });
    if (use.instantiated.size() >= std::size_t(kMaximumInstantiatedObjectsPerPlayer))
    {
        NetworkError(nullptr,
                     "Network.Instantiate from player %d was refused because the player has %d network "
                     "instantiated objects",
                     player, kMaximumInstantiatedObjectsPerPlayer);
        return false;
    }
    if (!use.instantiates.Take(1.0, m_Peer->Now()))
    {
        NetworkError(
            nullptr,
            "Network.Instantiate from player %d was refused because it asked for more than %d a second",
            player, kMaximumInstantiatesPerSecond);
        return false;
    }
    return true;
}

void NetworkManager::OnNetworkInstantiate(const NetRPCParameters& call)
{
    // Bits are rounded up to whole bytes: 17 bits take 3.
    NetBitStream stream(call.input, (call.bits + 7) / 8);
    std::int32_t group = 0;
    // A stream too short for the group goes on as group 0 and is refused by ReadParameters below.
    if (!stream.ReadInt32(group))
        group = 0;
    if (!MayReceiveGroup(call.sender, group))
    {
        NetworkInfo(nullptr,
                    "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // Nothing malformed or foreign is copied, relayed or buffered.
    stream.SetReadOffset(0);
    InstantiateParameters parameters;
    if (!ReadParameters(stream, parameters, call.sender))
        return;
    const int player = FindPlayerIndex(call.sender);
    // Only the server makes these checks. Whether the call may be relayed is settled before
    // anything is copied, so the server does not make an object that the other peers would never
    // be told of.
    if (m_PeerType == kServer &&
        (!MayInstantiateFor(player, parameters.viewIDs) ||
         !MayRelayRPC(call.functionName, player, kRPCAll | kRPCBuffered, stream.GetByteCount())))
        return;
    // ReadParameters has used up the stream, and NetworkInstantiateImpl parses it again from the
    // start.
    stream.SetReadOffset(0);
    Object* copy = NetworkInstantiateImpl(stream, call.sender, call.remoteTimestamp);
    // Remembers the copy against the player, for the limit in MayInstantiateFor and the clean-up
    // in DestroyObjectsLeftBy. For a component its game object is recorded, as that is what has to
    // be destroyed.
    if (m_PeerType == kServer && copy != nullptr)
    {
        const Component* component = dynamic_cast<Component*>(copy);
        const Object* root = component != nullptr ? component->GetGameObject() : copy;
        if (root != nullptr)
            UseOf(player).instantiated.push_back(root->GetInstanceID());
    }
    stream.SetReadOffset(0);
    // The original bytes go on with the first sender's address and timestamp, so receivers see the
    // call as that player's.
    RelayRPC(call.functionName, kRPCAll | kRPCBuffered, NetworkViewID(), std::uint32_t(group),
             call.remoteTimestamp, call.sender, stream);
}

// The view's whole game object goes, not just the view.
void NetworkManager::DestroyViewObject(NetworkView& view)
{
    DestroyObjectFromScript(view.GetGameObject()->GetInstanceID(), -1.0f);
}

// A client tells only the server, which checks the request in OnNetworkDestroy and passes it on;
// the server tells the others itself. Without a connection the object is destroyed here alone.
void NetworkManager::DestroyByViewID(const NetworkViewID& viewID)
{
    NetworkInfo(nullptr, "Destroying object with view ID '%s'", viewID.ToString().c_str());
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // The server would refuse it, and this peer alone would lose the object.
    if (m_PeerType == kClient && !IsViewIDMine(viewID))
    {
        NetworkError(view, "Couldn't destroy object with view ID '%s' because player %d owns it",
                     viewID.ToString().c_str(), GetViewIDOwner(viewID));
        return;
    }
    DestroyViewObject(*view);
    m_MessageStream.Reset();
    viewID.Write(m_MessageStream);
    const std::uint32_t group = std::uint32_t(view->GetGroup());
    if (m_PeerType == kClient)
    {
        if (const PlayerRecord* server = FindPlayer(0))
            PerformRPCToPlayer(kNetworkDestroy, *server, m_MessageStream, group);
    }
    else if (m_PeerType == kServer)
        BroadcastRPC(kNetworkDestroy, m_MessageStream, NetAddress(), nullptr, group);
}

void NetworkManager::OnNetworkDestroy(const NetRPCParameters& call)
{
    NetBitStream stream(call.input, (call.bits + 7) / 8);
    NetworkViewID viewID;
    viewID.Read(stream);
    NetworkLog(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
    const int sender = FindPlayerIndex(call.sender);
    // A sender that is not a known player is handled as if the view did not exist.
    NetworkView* view = sender != -1 ? ViewIDToNetworkView(viewID) : nullptr;
    if (view == nullptr)
    {
        NetworkError(nullptr,
                     "Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                     "located.",
                     viewID.ToString().c_str());
        return;
    }
    // Read while the view still exists, as the broadcast after the destruction needs it.
    const int group = view->GetGroup();
    if (!MayReceiveGroup(call.sender, group))
    {
        NetworkInfo(view, "Network.Destroy was ignored since the group of the network view is disabled.");
        return;
    }
    // A client speaks for its own objects only; the server for any.
    if (m_PeerType == kServer && GetViewIDOwner(viewID) != sender)
    {
        NetworkError(view,
                     "Network.Destroy of view ID '%s' from player %d was refused because player %d owns it",
                     viewID.ToString().c_str(), sender, GetViewIDOwner(viewID));
        return;
    }
    DestroyViewObject(*view);
    if (m_PeerType == kServer)
    {
        // Reading the view ID moved the offset, so it goes back to pass on the message whole.
        stream.SetReadOffset(0);
        BroadcastRPC(call.functionName, stream, call.sender, nullptr, std::uint32_t(group));
    }
}

void NetworkManager::DestroyPlayerObjects(int player)
{
    // The server may name any player, a client only itself.
    if (m_PeerType == kClient && player != m_PlayerID)
    {
        NetworkError(nullptr, "A client can only destroy his own player objects, %d is a remote player",
                     player);
        return;
    }
    NetworkInfo(nullptr, "Destroying objects belonging to player %d", player);
    if (DestroyObjectsOwnedBy(player) == 0)
        LogString(FormatString("No objects for the given player ID were deleted %d", player));
}

// Returns how many views the player owned, not how many objects went: one object with three views
// counts as 3.
int NetworkManager::DestroyObjectsOwnedBy(int player)
{
    // Destruction unlinks views from the lists: collect the IDs first.
    std::vector<NetworkViewID> owned;
    // A view sits in one list or the other, so both are searched. The IDs are copied out, as a
    // reference into a view would not outlive it.
    for (IntrusiveList* list : {&m_SyncedViews, &m_NonSyncedViews})
    {
        for (IntrusiveListNode& node : *list)
        {
            const NetworkViewID& viewID = static_cast<ListNode<NetworkView>&>(node).GetData()->GetViewID();
            if (GetViewIDOwner(viewID) == player)
                owned.push_back(viewID);
        }
    }
    // A view that went with an earlier object's hierarchy is not looked for again.
    for (const NetworkViewID& viewID : owned)
    {
        if (ViewIDToNetworkView(viewID, false) != nullptr)
            DestroyByViewID(viewID);
    }
    return int(owned.size());
}

// A leaving client's objects go on every peer with their views; those
// without a view only the server can find.
void NetworkManager::DestroyObjectsLeftBy(int player)
{
    // Objects with views go first, since DestroyByViewID also tells the other peers. What remains
    // is found by the instance IDs that OnNetworkInstantiate recorded on the server.
    DestroyObjectsOwnedBy(player);
    if (const auto use = m_PlayerUse.find(player); use != m_PlayerUse.end())
    {
        for (const int instanceID : use->second.instantiated)
            DestroyObjectFromScript(instanceID, -1.0f);
        // Emptied so that the destroyed objects are not gone through again or counted against the
        // player's limit.
        use->second.instantiated.clear();
    }
}
