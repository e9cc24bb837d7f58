#pragma once
// The object model with the player's settings managers attached as engine
// start-up attaches them, and a hand-set real clock for the time manager.

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include <functional>

namespace playermanagertest
{
inline void StartPlayerManagers()
{
    StartObjectModelWith(
        []
        {
            AttachBaseClassesClasses();
            AttachPlayerManagerClasses();
            RegisterAllClasses();
        });
}

// Reads the fields into the object as a file stores them: the class's own
// layout with the fields set by their stored names, read by the tolerant
// reader along the tree (which `editTree` may change first, as an older
// layout would have it); then repaired and woken as loading does.
inline bool LoadStoredFields(Object& object, const nlohmann::json& fields,
                             const std::function<void(TypeTree&)>& editTree = nullptr)
{
    TypeTree tree = serializetest::GenerateTypeTree(object);
    const std::vector<UInt8> data = ApplyFieldValues(tree, serializetest::WriteObject(object), fields,
                                                     [](const nlohmann::json&) { return SInt32(0); });
    if (editTree)
        editTree(tree);
    if (!serializetest::ReadObjectTolerantly(object, tree, data))
        return false;
    object.CheckConsistency();
    object.OnAfterLoad(0);
    return true;
}

// The real clock that tests move by hand.
inline double g_FakeNow = 0.0;
inline double FakeNow()
{
    return g_FakeNow;
}
} // namespace playermanagertest
