#pragma once
// Called with the name of every script method that carries the RPC attribute
// while a script class's tables are built; networking installs it.

using RPCNameHook = void (*)(const char* name);
void SetRPCNameHook(RPCNameHook hook);
