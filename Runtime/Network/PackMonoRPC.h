#pragma once
// Script RPC arguments: packed from the managed argument array against the
// declaration of the [RPC] method of that name on the game object's
// scripts, and on arrival read back and handed to every script that
// declares the method.

#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <mono/metadata/object.h>
#include <string>

class GameObject;
class MonoBehaviour;
class Object;

// The managed NetworkMessageInfo, field for field.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    std::int32_t sender = -1;
    NetworkViewID viewID;
};

bool PackRPC(GameObject& gameObject, const std::string& name, NetBitStream& frame, MonoArray* arguments,
             const Object& context);
// The frame is positioned after the RPC header.
bool InvokeRPC(GameObject& gameObject, const std::string& name, NetBitStream& frame, const NetAddress& sender,
               const NetworkViewID& viewID, std::uint64_t timestamp, const Object& context);
// Whether the frame holds arguments that every script declaring the method
// can read, without running any; the read position is kept.
bool RPCArgumentsRead(GameObject& gameObject, const std::string& name, NetBitStream& frame,
                      const Object& context);
// One script method whose declared NetworkMessageInfo receives the sender,
// view ID and time; the other parameters are read from the frame.
bool InvokeScriptMethodWithInfo(MonoBehaviour& behaviour, MonoMethod* method, NetBitStream& frame,
                                const NetAddress& sender, const NetworkViewID& viewID,
                                std::uint64_t timestamp, const std::string& name);
