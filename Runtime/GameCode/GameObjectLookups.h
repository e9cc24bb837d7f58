#pragma once
// Engine-wide operations on game objects: finding active ones by tag,
// finding the main camera, sending a message to every active game object,
// and freeing a game object with its components when unused assets are
// unloaded.

#include "Runtime/BaseClasses/MessageHandler.h"

#include <vector>

class Behaviour;
class GameObject;

// The first active game object with the tag, in the order they were tagged
// or activated; null when none. Untagged (0) game objects are never found.
GameObject* FindGameObjectWithTag(int tag);
// Appends every active game object with the tag, in that order.
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& gameObjects);
// The Camera component (class ID 20) of the first active game object tagged
// "MainCamera" whose camera is enabled; null when none.
Behaviour* FindMainCamera();
// To every game object active when the call begins, in ascending instance-ID
// order. One that a handler destroys or deactivates first is skipped; one
// activated meanwhile gets nothing.
void SendMessageToAllGameObjects(const MessageIdentifier& message, const MessageData& data = MessageData());
// Frees the game object and its loaded components without unpersisting them;
// entries whose components were never loaded are left alone.
void FreeGameObjectMemory(GameObject& gameObject);
// The same for the game objects below its Transform first, recursively.
void FreeGameObjectHierarchyMemory(GameObject& gameObject);
