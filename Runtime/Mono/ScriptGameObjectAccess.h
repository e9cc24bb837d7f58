#pragma once
// What the GameObject and Component calls share: the game object behind a
// managed game object or component, and tag names checked against the tag
// manager. Each raises into the calling script; use below an internal call.

#include <mono/metadata/object.h>

class GameObject;

// NullReferenceException for a null or dead game object.
GameObject& ScriptGameObject(MonoObject* gameObject);
// NullReferenceException for a null or dead component; MivraException when
// it belongs to no game object.
GameObject& ScriptComponentToGameObject(MonoObject* component);
// MivraException "Tag: %s is not defined!" for a name without tag.
int TagNameToIndex(MonoString* tag);
