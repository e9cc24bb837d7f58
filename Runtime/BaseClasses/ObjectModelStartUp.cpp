/*
 * Runs the object model's set-up steps in a fixed order. The callback is called without a check,
 * so it must not be null.
 */
#include "Runtime/BaseClasses/ObjectModelStartUp.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"

void InitializeObjectModel(void (*registerClasses)())
{
    registerClasses();
    Object::InitializeClassRegistry();
    FillManagerClassIDs(GetManagerTable());
    ResetTagsAndLayers();
    GameObject::InitializeMessageIdentifiers();
    Object::CallClassInitCallbacks();
    InitializeClassMessageTables();
}
