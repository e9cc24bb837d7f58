#pragma once
// Messages that scripts send by method name: to the script behaviours of
// one game object (disabled ones too), up its parents, or down its
// hierarchy, parent before children. The receivers may add, destroy or move
// objects while the message goes round, so what it goes to is noted before
// their code runs: a game object's behaviours when its turn comes, the chain
// of parents when an upward message starts, a game object's children right
// after it got the message. One that is gone by its turn is skipped. Each
// answers whether some script method was called. Main thread only.

#include <mono/metadata/object.h>

class GameObject;

// Nothing for an inactive game object.
bool SendScriptMessageToGameObject(GameObject& gameObject, const char* methodName, MonoObject* argument);
bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument);
bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* argument);
