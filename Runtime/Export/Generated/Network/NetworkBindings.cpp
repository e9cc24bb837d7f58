/*
 * Connects the script classes Network, NetworkPlayer, NetworkViewID, NetworkView, BitStream and
 * Ping to the native network code. Calls without an object go mostly to the single NetworkManager,
 * while view calls first resolve the managed object to its NetworkView. BitStream and Ping objects
 * instead carry a raw native pointer in their managed record: a stream borrows its packer for the
 * length of one serialisation, whereas a ping owns a heap-allocated share that CreatePing makes
 * and DestroyPing must release. Network state lives in the manager, and RegisterNetworkBindings
 * has to run before scripts make these calls.
 */
#include "Runtime/Export/Generated/Network/NetworkBindings.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
NetworkManager& Manager()
{
    return GetNetworkManager();
}

// ---- Network: connections and settings ----

int InitializeServer(int connections, int port, MonoBoolean useNat)
{
    return Manager().InitializeServer(connections, port, useNat != 0);
}

// Serves the script call that has no NAT argument by starting the same server with NAT off.
int InitializeServerDeprecated(int connections, int port)
{
    return Manager().InitializeServer(connections, port, false);
}

int ConnectToSingleIP(MonoString* host, int port, int localPort, MonoString* password)
{
    return Manager().ConnectToIP(ManagedStringToString(host), port, localPort,
                                 ManagedStringToString(password));
}

// Hands over the whole list of addresses in one call, so which of them gets used is decided by the
// manager and not here.
int ConnectToIPs(MonoArray* hosts, int port, int localPort, MonoString* password)
{
    std::vector<std::string> list;
    // A null array is treated like an empty one, and the manager is still called and supplies the
    // result code.
    if (hosts != nullptr)
        ManagedStringArrayToVector(hosts, list);
    return Manager().ConnectToIPs(list, port, localPort, ManagedStringToString(password));
}

void Disconnect(int timeout)
{
    // The script chooses only the timeout; the second argument is fixed to true.
    Manager().Disconnect(timeout, true);
}

void CloseConnection(int player, MonoBoolean notify)
{
    Manager().CloseConnection(player, notify != 0);
}

// Builds a fresh array on each call, so a script that changes it does not affect the manager's
// player records.
MonoArray* GetConnections()
{
    std::vector<std::int32_t> players;
    for (const PlayerRecord& record : Manager().GetPlayerRecords())
        players.push_back(record.playerIndex);
    // The indices are copied as raw elements of the script's NetworkPlayer struct. This holds only
    // while that struct consists of a single 32-bit integer.
    return CreateManagedArrayFromBuffer(players.data(), int(players.size()),
                                        GetMonoManager().GetCommonClass(kCommonNetworkPlayer));
}

// Returns the local player's index. It is registered for both Network and NetworkPlayer, so a
// change here reaches both classes.
int GetPlayer()
{
    return Manager().GetPlayerID();
}

MonoBoolean IsClient()
{
    return Manager().IsClient();
}

MonoBoolean IsServer()
{
    return Manager().IsServer();
}

int GetPeerType()
{
    return Manager().GetPeerType();
}

int GetLastPing(int player)
{
    return Manager().GetLastPing(player);
}

MonoString* GetIncomingPassword()
{
    return StringToManagedString(Manager().GetIncomingPassword());
}

void SetIncomingPassword(MonoString* password)
{
    Manager().SetIncomingPassword(ManagedStringToString(password));
}

void InitializeSecurity()
{
    Manager().InitializeSecurity();
}

// The script's log level and the manager's debug level are the same number, passed through
// unconverted in both directions, so the script enum must keep the native values.
int GetLogLevel()
{
    return Manager().GetDebugLevel();
}

void SetLogLevel(int level)
{
    Manager().SetDebugLevel(level);
}

int GetMaxConnections()
{
    return Manager().GetMaxConnections();
}

void SetMaxConnections(int connections)
{
    Manager().SetMaxConnections(connections);
}

MonoBoolean IsMessageQueueRunning()
{
    return Manager().IsMessageQueueRunning();
}

void SetMessageQueueRunning(MonoBoolean running)
{
    Manager().SetMessageQueueRunning(running != 0);
}

float GetSendRate()
{
    return Manager().GetSendRate();
}

void SetSendRate(float rate)
{
    Manager().SetSendRate(rate);
}

MonoBoolean GetUseNat()
{
    return Manager().GetUseNat();
}

void SetUseNat(MonoBoolean useNat)
{
    Manager().SetUseNat(useNat != 0);
}

void GetTime(double* time)
{
    *time = GetNetworkTime();
}

// Named differently from the native HavePublicAddress on purpose of lookup: a function of the same
// name in this namespace would be found first and call itself.
MonoBoolean HavePublicAddressBinding()
{
    return HavePublicAddress();
}

// ---- Network: NAT facilitation, connection tester and proxy settings ----

// Text that names no address leaves the address as it was.
void ParseAddress(NetAddress& address, MonoString* text, const char* what)
{
    const std::string value = ManagedStringToString(text);
    // The address is changed through the reference, and a failure is logged, not raised. The last
    // argument completes the message with the kind of server that was being set.
    if (!address.FromString(value))
        ErrorString(FormatString("'%s' is not an address for the %s.", value.c_str(), what));
}

// Script GUIDs are decimal text while the manager takes a 64-bit number, so the text is converted
// here.
int ConnectToGuid(MonoString* guid, MonoString* password)
{
    const std::string text = ManagedStringToString(guid);
    char* end = nullptr;
    // strtoull stops at the first character that is not a digit and leaves end there, which is how
    // trailing text is noticed below.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The whole text must have been used up, so "12345" counts as a number while "12a" and empty
    // text do not. A leading minus is refused because strtoull accepts it and wraps the result,
    // turning "-1" into the largest 64-bit value.
    const bool isNumber = !text.empty() && end != nullptr && *end == '\0' && text.front() != '-';
    // Text that is no number connects with GUID 0, so the manager gives the result code and the
    // script sees no exception.
    return Manager().ConnectToGUID(isNumber ? value : 0, 0, ManagedStringToString(password));
}

MonoString* GetFacilitatorIP()
{
    // The facilitator getters pass true to GetFacilitatorAddress and the setters pass false. Keep
    // that split, because the setters change the address they get back.
    return StringToManagedString(Manager().GetFacilitatorAddress(true).ToString(true));
}

void SetFacilitatorIP(MonoString* text)
{
    // ParseAddress writes straight into the manager's own address, so no separate store step
    // follows.
    ParseAddress(Manager().GetFacilitatorAddress(false), text, "NAT facilitator");
}

int GetFacilitatorPort()
{
    return Manager().GetFacilitatorAddress(true).port;
}

void SetFacilitatorPort(int port)
{
    // Changes the port alone and leaves the address part as it was. As with the master server
    // port, only the low 16 bits are kept.
    Manager().GetFacilitatorAddress(false).port = std::uint16_t(port);
}

// The script decides whether to force a test; the fixed false marks this as the variant without
// NAT.
int TestConnection(MonoBoolean forceTest)
{
    return Manager().TestConnection(false, forceTest != 0);
}

int TestConnectionNAT()
{
    // The NAT variant has no script argument and always forces the test.
    return Manager().TestConnection(true, true);
}

MonoString* GetConnectionTesterIP()
{
    return StringToManagedString(Manager().GetConnectionTesterAddress().ToString(false));
}

void SetConnectionTesterIP(MonoString* text)
{
    // This is a copy, unlike the facilitator and proxy addresses, which are edited in place.
    // Changes reach the manager only through SetConnectionTesterAddress below.
    NetAddress address = Manager().GetConnectionTesterAddress();
    ParseAddress(address, text, "connection tester");
    // Runs even when the text did not parse, in which case the unchanged address is stored again.
    Manager().SetConnectionTesterAddress(address);
}

int GetConnectionTesterPort()
{
    return Manager().GetConnectionTesterAddress().port;
}

void SetConnectionTesterPort(int port)
{
    // Read, change and write back, so that the address part survives when only the port is set.
    NetAddress address = Manager().GetConnectionTesterAddress();
    address.port = std::uint16_t(port);
    Manager().SetConnectionTesterAddress(address);
}

MonoString* GetProxyIP()
{
    return StringToManagedString(Manager().GetProxyAddress().ToString(false));
}

void SetProxyIP(MonoString* text)
{
    // Edits the manager's proxy address in place. Whether the proxy is used is a separate setting,
    // changed by SetUseProxy.
    ParseAddress(Manager().GetProxyAddress(), text, "proxy server");
}

int GetProxyPort()
{
    return Manager().GetProxyAddress().port;
}

void SetProxyPort(int port)
{
    Manager().GetProxyAddress().port = std::uint16_t(port);
}

MonoBoolean GetUseProxy()
{
    return Manager().GetUseProxy();
}

void SetUseProxy(MonoBoolean useProxy)
{
    Manager().SetUseProxy(useProxy != 0);
}

MonoString* GetProxyPassword()
{
    return StringToManagedString(Manager().GetProxyPassword());
}

void SetProxyPassword(MonoString* password)
{
    Manager().SetProxyPassword(ManagedStringToString(password));
}

// ---- Network: groups, view IDs and buffered calls ----

void SetReceivingEnabled(int player, int group, MonoBoolean enabled)
{
    Manager().SetReceivingEnabled(player, group, enabled != 0);
}

// Applies to a group without naming a player; SetSendingSpecific is the form for a single player.
void SetSendingGlobal(int group, MonoBoolean enabled)
{
    Manager().SetSendingGlobal(group, enabled != 0);
}

void SetSendingSpecific(int player, int group, MonoBoolean enabled)
{
    // The manager calls this SetSendingEnabled. Player comes before group, the same order as in
    // SetReceivingEnabled, and as both are plain ints the compiler would not notice a swap.
    Manager().SetSendingEnabled(player, group, enabled != 0);
}

void SetLevelPrefix(int prefix)
{
    Manager().SetLevelPrefix(prefix);
}

int GetMinimumAllocatableViewIDs()
{
    return Manager().GetMinimumAllocatableViewIDs();
}

void SetMinimumAllocatableViewIDs(int minimum)
{
    Manager().SetMinimumAllocatableViewIDs(minimum);
}

void AllocateViewID(NetworkViewID* viewID)
{
    *viewID = Manager().AllocateViewID();
}

// The view ID comes in by pointer and is only read here. The group mask is unsigned, so its top
// bit can be used like the others.
void RemoveRPCs(int player, NetworkViewID* viewID, std::uint32_t groupMask)
{
    Manager().RemoveRPCs(player, *viewID, groupMask);
}

MonoObject* Instantiate(MonoObject* prefab, const Vector3f* position, const Quaternionf* rotation, int group)
{
    // Resolved before the manager is called, so a missing prefab raises into the script and
    // nothing is created.
    Object& source = *ScriptingObjectToNative(prefab);
    Object* copy = Manager().Instantiate(source, *position, *rotation, group);
    // A failed instantiation reaches the script as null. Otherwise the copy gets a managed wrapper
    // if it does not have one yet.
    return copy != nullptr ? GetOrCreateManagedWrapper(copy) : nullptr;
}

void DestroyByViewID(NetworkViewID* viewID)
{
    Manager().DestroyByViewID(*viewID);
}

void DestroyPlayerObjects(int player)
{
    Manager().DestroyPlayerObjects(player);
}

// ---- NetworkPlayer ----

MonoString* GetPlayerIPAddress(int player)
{
    return StringToManagedString(Manager().GetPlayerIPAddress(player));
}

int GetPlayerPort(int player)
{
    return Manager().GetPlayerPort(player);
}

MonoString* GetPlayerGUID(int player)
{
    return StringToManagedString(Manager().GetPlayerGUID(player));
}

MonoString* GetExternalIP()
{
    return StringToManagedString(Manager().GetExternalAddress().ToString(false));
}

int GetExternalPort()
{
    return Manager().GetExternalAddress().port;
}

MonoString* GetLocalIPBinding()
{
    // Asks the free function GetLocalIP and not the manager, and carries the longer name so as not
    // to hide that function.
    return StringToManagedString(GetLocalIP());
}

int GetLocalPort()
{
    return Manager().GetLocalPort();
}

MonoString* GetLocalGUID()
{
    return StringToManagedString(Manager().GetLocalGUID());
}

// ---- NetworkViewID ----

NetworkViewID GetUnassigned()
{
    // A default-constructed ID is what scripts know as unassigned, so changing that constructor
    // changes this value too.
    return NetworkViewID();
}

MonoBoolean IsViewIDMine(NetworkViewID* viewID)
{
    return Manager().IsViewIDMine(*viewID);
}

void GetViewIDOwner(NetworkViewID* viewID, std::int32_t* player)
{
    *player = Manager().GetViewIDOwner(*viewID);
}

MonoString* GetViewIDString(NetworkViewID* viewID)
{
    return StringToManagedString(viewID->ToString());
}

// Scripts compare IDs with the native equality operator, so both sides agree on when two IDs are
// the same.
MonoBoolean CompareViewIDs(NetworkViewID* a, NetworkViewID* b)
{
    return *a == *b;
}

// ---- NetworkView ----

NetworkView& ViewSelf(MonoObject* self)
{
    // Raises into the script when the view is gone, so callers should resolve it before they
    // create anything that needs a destructor.
    return *ScriptingObjectToNative<NetworkView>(self);
}

// The view is resolved first: its raise must leave no string behind.
void SendRPC(MonoObject* self, MonoString* name, int mode, MonoArray* arguments)
{
    NetworkView& view = ViewSelf(self);
    view.RPC(ManagedStringToString(name), mode, arguments);
}

void SendRPCToPlayer(MonoObject* self, MonoString* name, int target, MonoArray* arguments)
{
    // Resolved before the name is converted, for the same reason as in SendRPC.
    NetworkView& view = ViewSelf(self);
    view.RPCToPlayer(ManagedStringToString(name), target, arguments);
}

MonoObject* GetObserved(MonoObject* self)
{
    Component* observed = ViewSelf(self).GetObserved();
    // A view that observes nothing gives null. Otherwise the managed object is looked up by
    // instance ID.
    return observed != nullptr ? InstanceIDToScriptingObject(observed->GetInstanceID()) : nullptr;
}

void SetObserved(MonoObject* self, MonoObject* value)
{
    // The lookup that tolerates null is needed here, because assigning null is how a script stops
    // the view from observing anything.
    Component* observed = ScriptingObjectToNativeOrNull<Component>(value);
    ViewSelf(self).SetObserved(observed);
}

int GetStateSynchronization(MonoObject* self)
{
    return ViewSelf(self).GetStateSynchronization();
}

void SetStateSynchronization(MonoObject* self, int mode)
{
    ViewSelf(self).SetStateSynchronization(mode);
}

void GetViewID(MonoObject* self, NetworkViewID* viewID)
{
    *viewID = ViewSelf(self).GetViewID();
}

void SetViewID(MonoObject* self, NetworkViewID* viewID)
{
    ViewSelf(self).SetViewID(*viewID);
}

int GetGroup(MonoObject* self)
{
    return ViewSelf(self).GetGroup();
}

void SetGroup(MonoObject* self, int group)
{
    ViewSelf(self).SetGroup(group);
}

// The result of the view's SetScope goes back to the script unchanged.
MonoBoolean SetScope(MonoObject* self, int player, MonoBoolean inScope)
{
    return ViewSelf(self).SetScope(player, inScope != 0);
}

MonoObject* FindView(NetworkViewID* viewID)
{
    NetworkView* view = Manager().ViewIDToNetworkView(*viewID);
    // An ID that matches no view gives null and no exception, so scripts can use the call to test
    // whether a view exists.
    return view != nullptr ? InstanceIDToScriptingObject(view->GetInstanceID()) : nullptr;
}
// ---- BitStream ----

// Valid only during the serialisation that made the stream.
NetworkStreamPacker& Packer(MonoObject* self)
{
    auto* packer = static_cast<NetworkStreamPacker*>(GetManagedRecordPointer(self));
    // A stream without a packer, such as one used when no serialisation is running and its pointer
    // has been cleared, raises here before the null pointer is used.
    if (packer == nullptr)
        RaiseNullReferenceException();
    return *packer;
}

// As in the other Serialize calls, one function serves both directions: the packer sends the value
// when writing and replaces it when reading.
void SerializeBool(MonoObject* self, std::int32_t* value)
{
    NetworkStreamPacker& packer = Packer(self);
    // The script passes a 32-bit integer while the packer works on a bool, so the value is
    // converted on the way in and stored back as 0 or 1. When writing, a value of 5 therefore
    // comes back as 1.
    bool bit = *value != 0;
    packer.SerializeBool(bit);
    *value = bit ? 1 : 0;
}

void SerializeChar(MonoObject* self, std::uint8_t* value)
{
    // The script's variable is handed over by reference, so a value that is read lands in it
    // directly and needs no copy back.
    Packer(self).SerializeChar(*value);
}

void SerializeShort(MonoObject* self, std::int16_t* value)
{
    Packer(self).SerializeShort(*value);
}

void SerializeInt(MonoObject* self, std::int32_t* value)
{
    Packer(self).SerializeInt(*value);
}

void SerializeFloat(MonoObject* self, float* value, float maxDelta)
{
    // maxDelta goes to the packer unchanged. The quaternion and vector calls take one limit for
    // the whole value, not one per component.
    Packer(self).SerializeFloat(*value, maxDelta);
}

void SerializeQuaternion(MonoObject* self, Quaternionf* value, float maxDelta)
{
    Packer(self).SerializeQuaternion(*value, maxDelta);
}

void SerializeVector3(MonoObject* self, Vector3f* value, float maxDelta)
{
    Packer(self).SerializeVector3(*value, maxDelta);
}

void SerializeViewID(MonoObject* self, NetworkViewID* value)
{
    Packer(self).SerializeViewID(*value);
}

void SerializeString(MonoObject* self, MonoString** value)
{
    // Fetched before any string exists, because the raise for a missing packer would skip the
    // string's destructor.
    NetworkStreamPacker& packer = Packer(self);
    // When reading, the old content of the script's variable is never converted, since it is about
    // to be replaced.
    std::string text = packer.IsWriting() ? ManagedStringToString(*value) : std::string();
    packer.SerializeString(text);
    // Only reading creates a new managed string; when writing, the script keeps the very object it
    // passed in.
    if (packer.IsReading())
        *value = StringToManagedString(text);
}

MonoBoolean IsReading(MonoObject* self)
{
    return Packer(self).IsReading();
}

MonoBoolean IsWriting(MonoObject* self)
{
    return Packer(self).IsWriting();
}
// ---- Ping ----

using SharedPing = std::shared_ptr<PingTime>;

// The record holds a pointer to a heap-allocated shared_ptr, not to the PingTime itself. The cast
// must match what CreatePing stored, as the record's raw pointer carries no type.
SharedPing* PingRecord(MonoObject* self)
{
    return static_cast<SharedPing*>(GetManagedRecordPointer(self));
}

void CreatePing(MonoObject* self, MonoString* address)
{
    // The extra allocation gives the managed object a share of its own, which can be kept in a raw
    // pointer field and released by deleting it.
    auto* record = new SharedPing(std::make_shared<PingTime>(ManagedStringToString(address)));
    // Stored before the ping is queued, so the managed object already owns its share when work on
    // the ping can begin.
    SetManagedRecordPointer(self, record);
    Manager().QueuePing(*record);
}

// The thread keeps its own share of a ping that is still running.
void DestroyPing(MonoObject* self)
{
    // Gives up this object's share only; the PingTime goes away when the last share does. Deleting
    // null does nothing, so a second call is harmless.
    delete PingRecord(self);
    // Cleared so that the getters below see a destroyed ping as null and do not follow a dangling
    // pointer.
    SetManagedRecordPointer(self, nullptr);
}

MonoBoolean PingIsDone(MonoObject* self)
{
    const SharedPing* record = PingRecord(self);
    // A destroyed ping counts as not done, so a script that waits on one would wait forever.
    return record != nullptr && (*record)->GetIsDone();
}

int PingTimeOf(MonoObject* self)
{
    const SharedPing* record = PingRecord(self);
    // A destroyed ping reports -1. For a live one, the value is whatever the shared PingTime holds
    // at that moment.
    return record != nullptr ? (*record)->GetTime() : -1;
}

MonoString* PingIP(MonoObject* self)
{
    const SharedPing* record = PingRecord(self);
    // A destroyed ping gives empty text and not null, so scripts can use the result without a
    // check.
    return StringToManagedString(record != nullptr ? (*record)->GetIP() : std::string());
}
} // namespace

// Ties every script method to its function by full name. Several functions serve more than one
// name, so look for other registrations before changing what one returns.
void RegisterNetworkBindings()
{
    RegisterInternalCall<&InitializeServer>("MivraEngine.Network::InitializeServer");
    RegisterInternalCall<&InitializeServerDeprecated>(
        "MivraEngine.Network::Internal_InitializeServerDeprecated");
    RegisterInternalCall<&ConnectToSingleIP>("MivraEngine.Network::Internal_ConnectToSingleIP");
    RegisterInternalCall<&ConnectToIPs>("MivraEngine.Network::Internal_ConnectToIPs");
    RegisterInternalCall<&Disconnect>("MivraEngine.Network::Disconnect");
    RegisterInternalCall<&CloseConnection>("MivraEngine.Network::CloseConnection");
    RegisterInternalCall<&GetConnections>("MivraEngine.Network::get_connections");
    RegisterInternalCall<&GetPlayer>("MivraEngine.Network::Internal_GetPlayer");
    RegisterInternalCall<&IsClient>("MivraEngine.Network::get_isClient");
    RegisterInternalCall<&IsServer>("MivraEngine.Network::get_isServer");
    RegisterInternalCall<&GetPeerType>("MivraEngine.Network::get_peerType");
    RegisterInternalCall<&GetLastPing>("MivraEngine.Network::GetLastPing");
    RegisterInternalCall<&GetLastPing>("MivraEngine.Network::GetAveragePing");
    RegisterInternalCall<&GetIncomingPassword>("MivraEngine.Network::get_incomingPassword");
    RegisterInternalCall<&SetIncomingPassword>("MivraEngine.Network::set_incomingPassword");
    RegisterInternalCall<&InitializeSecurity>("MivraEngine.Network::InitializeSecurity");
    RegisterInternalCall<&GetLogLevel>("MivraEngine.Network::get_logLevel");
    RegisterInternalCall<&SetLogLevel>("MivraEngine.Network::set_logLevel");
    RegisterInternalCall<&GetMaxConnections>("MivraEngine.Network::get_maxConnections");
    RegisterInternalCall<&SetMaxConnections>("MivraEngine.Network::set_maxConnections");
    RegisterInternalCall<&IsMessageQueueRunning>("MivraEngine.Network::get_isMessageQueueRunning");
    RegisterInternalCall<&SetMessageQueueRunning>("MivraEngine.Network::set_isMessageQueueRunning");
    RegisterInternalCall<&GetSendRate>("MivraEngine.Network::get_sendRate");
    RegisterInternalCall<&SetSendRate>("MivraEngine.Network::set_sendRate");
    RegisterInternalCall<&GetUseNat>("MivraEngine.Network::get_useNat");
    RegisterInternalCall<&SetUseNat>("MivraEngine.Network::set_useNat");
    RegisterInternalCall<&GetTime>("MivraEngine.Network::Internal_GetTime");
    RegisterInternalCall<&HavePublicAddressBinding>("MivraEngine.Network::HavePublicAddress");
    RegisterInternalCall<&ConnectToGuid>("MivraEngine.Network::Internal_ConnectToGuid");
    RegisterInternalCall<&GetFacilitatorIP>("MivraEngine.Network::get_natFacilitatorIP");
    RegisterInternalCall<&SetFacilitatorIP>("MivraEngine.Network::set_natFacilitatorIP");
    RegisterInternalCall<&GetFacilitatorPort>("MivraEngine.Network::get_natFacilitatorPort");
    RegisterInternalCall<&SetFacilitatorPort>("MivraEngine.Network::set_natFacilitatorPort");
    RegisterInternalCall<&TestConnection>("MivraEngine.Network::TestConnection");
    RegisterInternalCall<&TestConnectionNAT>("MivraEngine.Network::TestConnectionNAT");
    RegisterInternalCall<&GetConnectionTesterIP>("MivraEngine.Network::get_connectionTesterIP");
    RegisterInternalCall<&SetConnectionTesterIP>("MivraEngine.Network::set_connectionTesterIP");
    RegisterInternalCall<&GetConnectionTesterPort>("MivraEngine.Network::get_connectionTesterPort");
    RegisterInternalCall<&SetConnectionTesterPort>("MivraEngine.Network::set_connectionTesterPort");
    RegisterInternalCall<&GetProxyIP>("MivraEngine.Network::get_proxyIP");
    RegisterInternalCall<&SetProxyIP>("MivraEngine.Network::set_proxyIP");
    RegisterInternalCall<&GetProxyPort>("MivraEngine.Network::get_proxyPort");
    RegisterInternalCall<&SetProxyPort>("MivraEngine.Network::set_proxyPort");
    RegisterInternalCall<&GetUseProxy>("MivraEngine.Network::get_useProxy");
    RegisterInternalCall<&SetUseProxy>("MivraEngine.Network::set_useProxy");
    RegisterInternalCall<&GetProxyPassword>("MivraEngine.Network::get_proxyPassword");
    RegisterInternalCall<&SetProxyPassword>("MivraEngine.Network::set_proxyPassword");
    RegisterInternalCall<&SetReceivingEnabled>("MivraEngine.Network::SetReceivingEnabled");
    RegisterInternalCall<&SetSendingGlobal>("MivraEngine.Network::Internal_SetSendingGlobal");
    RegisterInternalCall<&SetSendingSpecific>("MivraEngine.Network::Internal_SetSendingSpecific");
    RegisterInternalCall<&SetLevelPrefix>("MivraEngine.Network::SetLevelPrefix");
    RegisterInternalCall<&GetMinimumAllocatableViewIDs>("MivraEngine.Network::get_minimumAllocatableViewIDs");
    RegisterInternalCall<&SetMinimumAllocatableViewIDs>("MivraEngine.Network::set_minimumAllocatableViewIDs");
    RegisterInternalCall<&AllocateViewID>("MivraEngine.Network::Internal_AllocateViewID");
    RegisterInternalCall<&RemoveRPCs>("MivraEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs");
    RegisterInternalCall<&Instantiate>("MivraEngine.Network::INTERNAL_CALL_Instantiate");
    RegisterInternalCall<&DestroyByViewID>("MivraEngine.Network::INTERNAL_CALL_Destroy");
    RegisterInternalCall<&DestroyPlayerObjects>("MivraEngine.Network::DestroyPlayerObjects");

    RegisterInternalCall<&GetPlayerIPAddress>("MivraEngine.NetworkPlayer::Internal_GetIPAddress");
    RegisterInternalCall<&GetPlayerPort>("MivraEngine.NetworkPlayer::Internal_GetPort");
    RegisterInternalCall<&GetPlayerGUID>("MivraEngine.NetworkPlayer::Internal_GetGUID");
    RegisterInternalCall<&GetExternalIP>("MivraEngine.NetworkPlayer::Internal_GetExternalIP");
    RegisterInternalCall<&GetExternalPort>("MivraEngine.NetworkPlayer::Internal_GetExternalPort");
    RegisterInternalCall<&GetLocalIPBinding>("MivraEngine.NetworkPlayer::Internal_GetLocalIP");
    RegisterInternalCall<&GetLocalPort>("MivraEngine.NetworkPlayer::Internal_GetLocalPort");
    RegisterInternalCall<&GetLocalGUID>("MivraEngine.NetworkPlayer::Internal_GetLocalGUID");
    // The same function as for Network's Internal_GetPlayer above.
    RegisterInternalCall<&GetPlayer>("MivraEngine.NetworkPlayer::Internal_GetPlayerIndex");

    RegisterInternalCall<&GetUnassigned>("MivraEngine.NetworkViewID::get_unassigned");
    RegisterInternalCall<&IsViewIDMine>("MivraEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine");
    RegisterInternalCall<&GetViewIDOwner>("MivraEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner");
    RegisterInternalCall<&GetViewIDString>("MivraEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString");
    RegisterInternalCall<&CompareViewIDs>("MivraEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare");

    RegisterInternalCall<&SendRPC>("MivraEngine.NetworkView::Internal_RPC");
    RegisterInternalCall<&SendRPCToPlayer>("MivraEngine.NetworkView::Internal_RPC_Target");
    RegisterInternalCall<&GetObserved>("MivraEngine.NetworkView::get_observed");
    RegisterInternalCall<&SetObserved>("MivraEngine.NetworkView::set_observed");
    RegisterInternalCall<&GetStateSynchronization>("MivraEngine.NetworkView::get_stateSynchronization");
    RegisterInternalCall<&SetStateSynchronization>("MivraEngine.NetworkView::set_stateSynchronization");
    RegisterInternalCall<&GetViewID>("MivraEngine.NetworkView::Internal_GetViewID");
    RegisterInternalCall<&SetViewID>("MivraEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID");
    RegisterInternalCall<&GetGroup>("MivraEngine.NetworkView::get_group");
    RegisterInternalCall<&SetGroup>("MivraEngine.NetworkView::set_group");
    RegisterInternalCall<&SetScope>("MivraEngine.NetworkView::SetScope");
    RegisterInternalCall<&FindView>("MivraEngine.NetworkView::INTERNAL_CALL_Find");

    // Registered as the constructor itself, so Mono has already allocated the object when
    // CreatePing runs, and the function only has to fill in its record.
    RegisterInternalCall<&CreatePing>("MivraEngine.Ping::.ctor");
    RegisterInternalCall<&DestroyPing>("MivraEngine.Ping::DestroyPing");
    RegisterInternalCall<&PingIsDone>("MivraEngine.Ping::get_isDone");
    RegisterInternalCall<&PingTimeOf>("MivraEngine.Ping::get_time");
    RegisterInternalCall<&PingIP>("MivraEngine.Ping::get_ip");

    // The script's overloads are bound under separate names, told apart by a suffix, because an
    // internal call is looked up by name. The string version carries no suffix.
    RegisterInternalCall<&SerializeBool>("MivraEngine.BitStream::Serializeb");
    RegisterInternalCall<&SerializeChar>("MivraEngine.BitStream::Serializec");
    RegisterInternalCall<&SerializeShort>("MivraEngine.BitStream::Serializes");
    RegisterInternalCall<&SerializeInt>("MivraEngine.BitStream::Serializei");
    RegisterInternalCall<&SerializeFloat>("MivraEngine.BitStream::Serializef");
    RegisterInternalCall<&SerializeQuaternion>("MivraEngine.BitStream::INTERNAL_CALL_Serializeq");
    RegisterInternalCall<&SerializeVector3>("MivraEngine.BitStream::INTERNAL_CALL_Serializev");
    RegisterInternalCall<&SerializeViewID>("MivraEngine.BitStream::INTERNAL_CALL_Serializen");
    RegisterInternalCall<&SerializeString>("MivraEngine.BitStream::Serialize");
    RegisterInternalCall<&IsReading>("MivraEngine.BitStream::get_isReading");
    RegisterInternalCall<&IsWriting>("MivraEngine.BitStream::get_isWriting");
    // Adds the MasterServer calls, which live in their own source file, so one call registers the
    // whole network part.
    RegisterMasterServerBindings();
}
