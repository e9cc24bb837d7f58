#pragma once
// Copying engine objects: a game object is copied with its whole transform
// hierarchy, every child game object and every component; a component brings
// the copy of its game object's hierarchy and hands back the copy of itself;
// any other object is copied alone. Each copy reads what its source writes
// through a memory stream; references between the copied objects then lead
// to the copies, references to other objects stay (or are cleared where the
// field says so), copied game objects are active, and the copies are named
// with "(Clone)" appended and finally woken. Main thread only.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <utility>
#include <vector>

class Object;

// (source instance ID, copy instance ID) for every copied object, sorted by
// the source's ID once complete.
using DuplicateIDMap = std::vector<std::pair<SInt32, SInt32>>;

// The copy, named and woken; null, with a report, when the objects to copy
// cannot all be made.
Object* DuplicateObject(Object& source);
// The same, with the copy's root transform placed at the world position and
// rotation before it is woken.
Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Copies, names and places, and fills the map; nothing is woken yet, so the
// caller may set the copies up first and then call AwakeDuplicates.
Object* DuplicatePlacedObject(Object& source, const Vector3f& position, const Quaternionf& rotation,
                              DuplicateIDMap& map);
// Clears the hide flags of the copies, marks them dirty and runs their
// after-load hooks with mode 4 (made by code or copied), in the fixed order
// of kinds: other objects, rigid bodies, game objects and components,
// terrain data, script behaviours.
void AwakeDuplicates(const DuplicateIDMap& map);
