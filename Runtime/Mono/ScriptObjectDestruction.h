#pragma once
// Destroying objects on behalf of scripts. Destroy leaves the object to the
// delayed calls (a delay of 0 or less switches its behaviours off at once);
// DestroyImmediate destroys it now, except while physics delivers trigger
// and contact messages, and while the engine walks or calls into something
// the destruction would take along: then it waits until the engine lets go. Both take the instance ID the
// script's reference holds: 0, or an object that no longer exists, makes them do nothing. Main thread only.

class Component;
class GameObject;
class Object;

void DestroyObjectFromScript(int instanceID, float delay);
void DestroyObjectImmediateFromScript(int instanceID);

// Takes the component off its game object, then destroys it; kept, with a
// report, while another component requires it.
void DestroyComponentFromScript(Component& component);
// Switches off every behaviour of the game object.
void DisableBehavioursOfGameObject(GameObject& gameObject);
// Switches off every behaviour that destroying the object takes along.
void DisableBehavioursDestroyedWith(Object& object);
