// What the player's own source files have registered when main starts: the
// message identifiers and the property names, read from the real registries
// of the libraries the player links.
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/BuiltinPropertyNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Name, options, parameter class, script parameter type and message ID.
using Definition = std::tuple<std::string, int, int, std::string, int>;

// The language does not fix the order in which separate source files run their static
// initialisers, so the lists are compared sorted. Sorting keeps duplicates: a name defined three
// times has to be expected three times.
std::vector<Definition> SortedDefinitions(const std::vector<Definition>& definitions)
{
    std::vector<Definition> sorted = definitions;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Read before any test runs anything.
const std::vector<Definition> kRegisteredAtStart = []
{
    std::vector<Definition> registered;
    // The fields are copied into tuples, not kept as pointers, because
    // InitializeMessageIdentifiers later writes IDs into the live identifiers. The copy keeps the
    // -1 of the unnumbered state, whichever test runs first.
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        // A missing script parameter name is a null pointer, which std::string cannot be built
        // from, so it is stored as an empty string.
        registered.emplace_back(identifier->messageName, identifier->options, identifier->parameterClassID,
                                identifier->scriptParameterName ? identifier->scriptParameterName : "",
                                identifier->messageID);
    }
    return registered;
}();

// This snapshot is also taken during static initialisation, so names that tests add later do not
// appear in it.
const std::vector<std::string> kPropertyNamesAtStart = []
{
    std::vector<std::string> names;
    FastPropertyName property;
    // The registry is walked by index from 0 until GetName answers "<noninit>", which marks the
    // first unused index. The comparison goes through std::string so that it compares the text and
    // not the pointers.
    for (property.index = 0; std::string(property.GetName()) != "<noninit>"; ++property.index)
        names.push_back(property.GetName());
    return names;
}();

// Every definition, by the file that makes it: 46 of 41 names, none
// numbered yet.
TEST(StaticSetUp, TheMessageIdentifierListHoldsEveryBuiltinDefinition)
{
    const int kScripts = kMsgScriptMethods, kEnabledScripts = kMsgScriptMethods | kMsgEnabledScriptsOnly;
    // The 46 rows hold 41 names because OnCollisionEnter, OnCollisionExit and OnCollisionStay
    // appear twice and OnWillRenderObject three times: 46 - 3 - 2 = 41. A new definition needs a
    // row of its own here even if its name is already listed.
    const std::vector<Definition> expected = {
        {"OnLayersChanged", 0, 0, "", -1},
        {"OnDestroyedComponent", kMsgNotificationReceivers, 0, "", -1},
        {"OnDidAddComponent", 0, 2, "", -1},
        {"OnDidRemoveComponent", 0, 2, "", -1},
        {"OnPreCull", kEnabledScripts, 0, "", -1},
        {"OnPostRender", kEnabledScripts, 0, "", -1},
        {"OnPreRender", kEnabledScripts, 0, "", -1},
        {"OnBecameVisible", kScripts, 0, "", -1},
        {"OnBecameInvisible", kScripts, 0, "", -1},
        {"OnWillRenderObject", kEnabledScripts, 0, "", -1},
        {"OnControllerColliderHit", kScripts, kMsgParamScriptObject, "", -1},
        {"ForceRecreateCollider", 0, 0, "", -1},
        {"OnTriggerEnter", kScripts, 56, "", -1},
        {"OnTriggerExit", kScripts, 56, "", -1},
        {"OnTriggerStay", kScripts, 56, "", -1},
        {"OnCollisionEnter", kScripts, kMsgParamCollision, "", -1},
        {"OnCollisionExit", kScripts, kMsgParamCollision, "", -1},
        {"OnCollisionStay", kScripts, kMsgParamCollision, "", -1},
        {"OnJointBreak", kScripts, kMsgParamFloat, "", -1},
        {"OnDidModifyMeshValidity", 0, 0, "", -1},
        {"OnDidModifyMeshDelete", 0, 0, "", -1},
        {"OnDidModifyMeshBounds", 0, 0, "", -1},
        {"OnDidModifyMesh", 0, 0, "", -1},
        {"OnParticleCollision", kScripts, 1, "", -1},
        {"OnTransformChanged", 0, kMsgParamInt, "", -1},
        {"OnLevelWasLoaded", kScripts, kMsgParamInt, "", -1},
        {"OnApplicationPause", kScripts, kMsgParamBool, "", -1},
        {"OnApplicationFocus", kScripts, kMsgParamBool, "", -1},
        {"OnApplicationQuit", kScripts, 0, "", -1},
        {"ShiftLightmapIndex", kScripts, kMsgParamInt, "", -1},
        // The script host's own definitions.
        {"OnCollisionEnter", kScripts, kMsgParamCollision, "", -1},
        {"OnCollisionExit", kScripts, kMsgParamCollision, "", -1},
        {"OnCollisionStay", kScripts, kMsgParamCollision, "", -1},
        {"OnWillRenderObject", kEnabledScripts, 0, "", -1},
        {"OnServerInitialized", kScripts, kMsgParamInt, "NetworkPlayer", -1},
        {"OnPlayerConnected", kScripts, kMsgParamInt, "NetworkPlayer", -1},
        {"OnConnectedToServer", kScripts, 0, "", -1},
        {"OnPlayerDisconnected", kScripts, kMsgParamInt, "NetworkPlayer", -1},
        {"OnDisconnectedFromServer", kScripts, kMsgParamInt, "NetworkDisconnection", -1},
        {"OnFailedToConnect", kScripts, kMsgParamInt, "NetworkConnectionError", -1},
        {"OnFailedToConnectToMasterServer", kScripts, kMsgParamInt, "NetworkConnectionError", -1},
        {"OnDisconnectedFromMasterServer", kScripts, kMsgParamInt, "NetworkDisconnection", -1},
        {"OnMasterServerEvent", kScripts, kMsgParamInt, "MasterServerEvent", -1},
        {"OnTerrainChanged", kScripts, kMsgParamInt, "TerrainChangedFlags", -1},
        {"SetLightmapIndex", kScripts, kMsgParamInt, "", -1},
        // The tree's own.
        {"OnWillRenderObject", kEnabledScripts, 0, "", -1},
    };
    EXPECT_EQ(SortedDefinitions(kRegisteredAtStart), SortedDefinitions(expected));
}

// Numbered by the message handler, every definition of a name carries its ID.
TEST(StaticSetUp, DefinitionsOfOneNameShareTheirMessageID)
{
    // This changes the live registry for the rest of the process. The list test is not affected,
    // since it compares the copy taken at start.
    GetMessageHandler().InitializeMessageIdentifiers();
    std::vector<int> willRenderObjectIDs;
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        // Definitions flagged as notification receivers are left out of the check, so the test
        // says nothing about the IDs they carry.
        if ((identifier->options & kMsgNotificationReceivers) == 0)
        {
            // An identifier starts at -1, so a value of 0 or more shows that the handler has
            // numbered it.
            EXPECT_GE(identifier->messageID, 0) << identifier->messageName;
        }
        if (std::string(identifier->messageName) == "OnWillRenderObject")
            willRenderObjectIDs.push_back(identifier->messageID);
    }
    // OnWillRenderObject is the name with the most definitions. The size is asserted first because
    // the comparisons below index the vector directly.
    ASSERT_EQ(willRenderObjectIDs.size(), 3u);
    EXPECT_EQ(willRenderObjectIDs[0], willRenderObjectIDs[1]);
    EXPECT_EQ(willRenderObjectIDs[0], willRenderObjectIDs[2]);
}

// The built-in shader globals and material properties, each at the index it
// always has, and nothing else yet.
TEST(StaticSetUp, ThePropertyNameRegistryHoldsTheBuiltinNamesInOrder)
{
    const std::span<const char* const> builtin = GetBuiltinPropertyNames();
    // Comparing whole vectors checks the names, their order and that nothing follows them. An
    // extra name registered during start-up would make the snapshot longer and fail here.
    EXPECT_EQ(kPropertyNamesAtStart, std::vector<std::string>(builtin.begin(), builtin.end()));
    ASSERT_EQ(kPropertyNamesAtStart.size(), 61u);
    // The anchors are written out by hand, so inserting or removing a name in the built-in table
    // is noticed even though the registry would still agree with that table. A name inserted
    // before "_MainTex", for example, would move it from 29 to 30. "_Wind" at 60 is the last of
    // the 61.
    const std::pair<const char*, int> anchors[] = {
        {"_WorldToCamera", 0}, {"_LightMatrix0", 6}, {"_MainTex", 29}, {"_GrabTexture", 35},
        {"_Control", 45},      {"_LightBuffer", 57}, {"_Wind", 60}};
    // Asking for a name that is already registered has to give back its existing index and not a
    // new one.
    for (const auto& [name, index] : anchors)
        EXPECT_EQ(MakePropertyName(name).index, index) << name;
}
} // namespace
