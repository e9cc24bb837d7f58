/*
 * Lets scripts find and announce games through the master server. Each call converts its managed
 * arguments and forwards them to the one object behind GetMasterServerInterface, which holds the
 * state; nothing is kept here. RequestHostList returns nothing itself, and the hosts are picked up
 * with PollHostList, which copies them into new managed HostData records. That copy matches fields
 * by position, so it depends on the order in which the script class declares them.
 */
#include "Runtime/Export/Generated/Network/NetworkBindings.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstdint>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <vector>

namespace
{
MasterServerInterface& Interface()
{
    return GetMasterServerInterface();
}

MonoString* GetIPAddress()
{
    return StringToManagedString(Interface().GetMasterServerAddress().ToString(false));
}

void SetIPAddress(MonoString* text)
{
    const std::string value = ManagedStringToString(text);
    // The stored address is parsed in place. Text that does not parse is logged and not raised, so
    // the script carries on after a bad assignment.
    if (!Interface().MasterServerAddress().FromString(value))
        ErrorString(FormatString("'%s' is not an address for the master server.", value.c_str()));
}

int GetPort()
{
    return Interface().GetMasterServerAddress().port;
}

void SetPort(int port)
{
    // The cast keeps the low 16 bits, so 8080 is stored as it is and 70000 becomes 4464.
    Interface().MasterServerAddress().port = std::uint16_t(port);
}

void RequestHostList(MonoString* gameType)
{
    Interface().QueryHostList(ManagedStringToString(gameType));
}

// The instance fields of the script's HostData, in declaration order.
std::vector<MonoClassField*> HostDataFields(MonoClass* klass)
{
    std::vector<MonoClassField*> fields;
    // Mono keeps its place in this cursor. It must start as null, and the loop ends when the call
    // returns null.
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        // Static fields are skipped because counting them would shift the positions PollHostList
        // writes to.
        if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
            fields.push_back(field);
    }
    return fields;
}

void SetStringField(MonoObject* object, MonoClassField* field, const std::string& text)
{
    // For a reference field Mono expects the object itself as the value, not the address of a
    // variable holding it.
    mono_field_set_value(object, field, StringToManagedString(text));
}

void SetIntField(MonoObject* object, MonoClassField* field, int value)
{
    // For a value field Mono expects the address of the data and copies from there, hence the
    // difference from SetStringField.
    mono_field_set_value(object, field, &value);
}

MonoArray* PollHostList()
{
    MonoClass* klass = GetMonoManager().GetCommonClass(kCommonHostData);
    // A missing class gives an empty list, so the count test below catches both a missing and a
    // changed HostData.
    const std::vector<MonoClassField*> fields =
        klass != nullptr ? HostDataFields(klass) : std::vector<MonoClassField*>();
    // The writes below use positions 0 to 9. A field added or removed on the script side stops
    // here, but two fields that swap places go unnoticed, so keep both sides in the same order.
    if (fields.size() != 10)
        RaiseMivraException("HostData is missing from the engine library");
    const std::vector<HostData> hosts = Interface().PollHostList();
    MonoArray* array = mono_array_new(mono_domain_get(), klass, hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        // Mono allocates the record with zeroed fields and runs no constructor, so what the script
        // sees comes from the ten writes below.
        MonoObject* record = mono_object_new(mono_domain_get(), klass);
        // Stored before it is filled, so the record is reachable through the array while the
        // string allocations below may start a garbage collection.
        mono_array_setref(array, i, record);
        SetIntField(record, fields[0], host.useNat);
        SetStringField(record, fields[1], host.gameType);
        SetStringField(record, fields[2], host.gameName);
        SetIntField(record, fields[3], host.connectedPlayers);
        SetIntField(record, fields[4], host.playerLimit);
        // A host can have several addresses, so this field takes a managed string array, passed as
        // the object itself like a string.
        mono_field_set_value(record, fields[5], StringVectorToManagedArray(host.ip));
        SetIntField(record, fields[6], host.port);
        SetIntField(record, fields[7], host.passwordProtected ? 1 : 0);
        SetStringField(record, fields[8], host.comment);
        SetStringField(record, fields[9], host.guid);
    }
    return array;
}

void ClearHostList()
{
    Interface().ClearHostList();
}

void RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    Interface().RegisterHost(ManagedStringToString(gameType), ManagedStringToString(gameName),
                             ManagedStringToString(comment));
}

void UnregisterHost()
{
    Interface().UnregisterHost();
}

int GetUpdateRate()
{
    return Interface().GetUpdateRate();
}

void SetUpdateRate(int seconds)
{
    Interface().SetUpdateRate(seconds);
}

MonoBoolean GetDedicatedServer()
{
    return Interface().GetDedicatedServer();
}

void SetDedicatedServer(MonoBoolean dedicated)
{
    Interface().SetDedicatedServer(dedicated != 0);
}
} // namespace

// Called at the end of RegisterNetworkBindings, so engine start-up needs no separate call for the
// master server.
void RegisterMasterServerBindings()
{
    RegisterInternalCall<&GetIPAddress>("MivraEngine.MasterServer::get_ipAddress");
    RegisterInternalCall<&SetIPAddress>("MivraEngine.MasterServer::set_ipAddress");
    RegisterInternalCall<&GetPort>("MivraEngine.MasterServer::get_port");
    RegisterInternalCall<&SetPort>("MivraEngine.MasterServer::set_port");
    RegisterInternalCall<&RequestHostList>("MivraEngine.MasterServer::RequestHostList");
    RegisterInternalCall<&PollHostList>("MivraEngine.MasterServer::PollHostList");
    RegisterInternalCall<&ClearHostList>("MivraEngine.MasterServer::ClearHostList");
    RegisterInternalCall<&RegisterHost>("MivraEngine.MasterServer::RegisterHost");
    RegisterInternalCall<&UnregisterHost>("MivraEngine.MasterServer::UnregisterHost");
    RegisterInternalCall<&GetUpdateRate>("MivraEngine.MasterServer::get_updateRate");
    RegisterInternalCall<&SetUpdateRate>("MivraEngine.MasterServer::set_updateRate");
    RegisterInternalCall<&GetDedicatedServer>("MivraEngine.MasterServer::get_dedicatedServer");
    RegisterInternalCall<&SetDedicatedServer>("MivraEngine.MasterServer::set_dedicatedServer");
}
