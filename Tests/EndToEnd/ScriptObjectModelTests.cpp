// Scripts against the object model: scripts that destroy themselves, or
// their game objects, at once from the callbacks the engine is in the middle
// of, and scripts that declare the components they require.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

TEST(SelfDestructionGame, ScriptsDestroyWhatTheEngineIsCallingAndTheRestRunsOn)
{
    GameFolder folder("SelfDestructionGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Each subject's lines, in the order the game wrote them.
    struct Subject
    {
        const char* prefix;
        std::vector<std::string> lines;
    };
    const Subject subjects[] = {
        // Loaded with the level: an Awake that destroys its behaviour keeps its OnEnable from running, one
        // that destroys the game object keeps the sibling from waking; the siblings that stay update, and
        // close with the level.
        {"load ",
         {
             "load Awake self Awake",
             "load Awake self destroys its self in Awake",
             "load Awake self OnDisable",
             "load Awake self sibling Awake",
             "load Awake self sibling OnEnable",
             "load Awake object Awake",
             "load Awake object destroys its object in Awake",
             "load Awake object OnDisable",
             "load OnEnable self Awake",
             "load OnEnable self OnEnable",
             "load OnEnable self destroys its self in OnEnable",
             "load OnEnable self OnDisable",
             "load OnEnable self sibling Awake",
             "load OnEnable self sibling OnEnable",
             "load OnEnable object Awake",
             "load OnEnable object OnEnable",
             "load OnEnable object destroys its object in OnEnable",
             "load OnEnable object OnDisable",
             "load Start self Awake",
             "load Start self OnEnable",
             "load Start self sibling Awake",
             "load Start self sibling OnEnable",
             "load Start object Awake",
             "load Start object OnEnable",
             "load Start object sibling Awake",
             "load Start object sibling OnEnable",
             "load Start self Start",
             "load Start self destroys its self in Start",
             "load Start self OnDisable",
             "load Start object Start",
             "load Start object destroys its object in Start",
             "load Start object sibling OnDisable",
             "load Start object OnDisable",
             "load Awake self sibling Update",
             "load OnEnable self sibling Update",
             "load Start self sibling Update",
             "load Awake self sibling OnDisable",
             "load Start self sibling OnDisable",
             "load OnEnable self sibling OnDisable",
         }},
        // Added by a script: the add yields null once the new behaviour, or its game object, is gone.
        {"add ",
         {
             "add Awake self sibling Awake",
             "add Awake self sibling OnEnable",
             "add Awake self Awake",
             "add Awake self destroys its self in Awake",
             "add Awake self OnDisable",
             "add Awake self: added False, object True",
             "add Awake object sibling Awake",
             "add Awake object sibling OnEnable",
             "add Awake object Awake",
             "add Awake object destroys its object in Awake",
             "add Awake object OnDisable",
             "add Awake object sibling OnDisable",
             "add Awake object: added False, object False",
             "add OnEnable self sibling Awake",
             "add OnEnable self sibling OnEnable",
             "add OnEnable self Awake",
             "add OnEnable self OnEnable",
             "add OnEnable self destroys its self in OnEnable",
             "add OnEnable self OnDisable",
             "add OnEnable self: added False, object True",
             "add OnEnable object sibling Awake",
             "add OnEnable object sibling OnEnable",
             "add OnEnable object Awake",
             "add OnEnable object OnEnable",
             "add OnEnable object destroys its object in OnEnable",
             "add OnEnable object OnDisable",
             "add OnEnable object sibling OnDisable",
             "add OnEnable object: added False, object False",
             "add Awake self sibling Update",
             "add OnEnable self sibling Update",
             "add OnEnable self sibling OnDisable",
             "add Awake self sibling OnDisable",
         }},
        // The same from the script's constructor.
        {"constructor ",
         {
             "constructor self sibling Awake",
             "constructor self sibling OnEnable",
             "constructor destroys its self",
             "constructor self: added False, object True",
             "constructor object sibling Awake",
             "constructor object sibling OnEnable",
             "constructor destroys its object",
             "constructor object sibling OnDisable",
             "constructor object: added False, object False",
             "constructor self sibling Update",
             "constructor self sibling OnDisable",
         }},
        // Enabled again by a script, its OnEnable destroys the game object.
        {"enable object",
         {
             "enable object Awake",
             "enable object OnEnable",
             "enable object sibling Awake",
             "enable object sibling OnEnable",
             "enable object OnDisable",
             "enable object OnEnable",
             "enable object destroys its object in OnEnable",
             "enable object sibling OnDisable",
             "enable object OnDisable",
             "enable object: object False",
         }},
        // A message target returning an enumerator destroys itself or its game object.
        {"message ",
         {
             "message self Awake",
             "message self OnEnable",
             "message self sibling Awake",
             "message self sibling OnEnable",
             "message self Hit",
             "message self destroys its self in Hit",
             "message self OnDisable",
             "message self: object True",
             "message object Awake",
             "message object OnEnable",
             "message object sibling Awake",
             "message object sibling OnEnable",
             "message object Hit",
             "message object destroys its object in Hit",
             "message object sibling OnDisable",
             "message object OnDisable",
             "message object: object False",
             "message self sibling Update",
             "message self sibling OnDisable",
         }},
        // So does a coroutine's first step, started by name.
        {"coroutine ",
         {
             "coroutine self Awake",
             "coroutine self OnEnable",
             "coroutine self sibling Awake",
             "coroutine self sibling OnEnable",
             "coroutine self Hit",
             "coroutine self destroys its self in Hit",
             "coroutine self OnDisable",
             "coroutine self: behaviour False",
             "coroutine self sibling Update",
             "coroutine self sibling OnDisable",
         }},
        // OnDisable destroys the game object while it is deactivated: the sibling is still switched off.
        {"disable object",
         {
             "disable object Awake",
             "disable object OnEnable",
             "disable object sibling Awake",
             "disable object sibling OnEnable",
             "disable object OnDisable",
             "disable object destroys its object in OnDisable",
             "disable object sibling OnDisable",
             "disable object: object False",
         }},
        // OnDisable destroys the game object while its behaviour is taken off it.
        {"taken off object",
         {
             "taken off object Awake",
             "taken off object OnEnable",
             "taken off object sibling Awake",
             "taken off object sibling OnEnable",
             "taken off object OnDisable",
             "taken off object destroys its object in OnDisable",
             "taken off object sibling OnDisable",
             "taken off object: object False",
         }},
        // A behaviour takes out the reporter before it: the one after it is still deactivated and activated
        // again, and woken when the game object is activated for the first time.
        {"remove in ",
         {
             "remove in OnDisable first Awake",
             "remove in OnDisable first OnEnable",
             "remove in OnDisable second Awake",
             "remove in OnDisable second OnEnable",
             "remove in OnDisable first OnDisable",
             "remove in OnDisable: the remover takes out the first reporter",
             "remove in OnDisable second OnDisable",
             "remove in OnDisable second OnEnable",
             "remove in OnEnable first Awake",
             "remove in OnEnable first OnEnable",
             "remove in OnEnable: the remover takes out the first reporter",
             "remove in OnEnable first OnDisable",
             "remove in OnEnable second Awake",
             "remove in OnEnable second OnEnable",
             "remove in OnDisable second Update",
             "remove in OnEnable second Update",
             "remove in OnEnable second OnDisable",
             "remove in OnDisable second OnDisable",
         }},
        // A camera destroys its own game object from its callbacks while it renders.
        {"camera ",
         {
             "camera OnPreCull",
             "camera destroyed in OnPreCull: True",
             "camera OnPreCull",
             "camera OnPostRender",
             "camera destroyed in OnPostRender: True",
         }},
        // A script without OnEnable, added, destroys itself or its game object from Awake.
        {"awake only ",
         {
             "awake only self sibling Awake",
             "awake only self sibling OnEnable",
             "awake only self destroys its self in Awake",
             "awake only self: added False, object True",
             "awake only object sibling Awake",
             "awake only object sibling OnEnable",
             "awake only object destroys its object in Awake",
             "awake only object sibling OnDisable",
             "awake only object: added False, object False",
             "awake only self sibling Update",
             "awake only self sibling OnDisable",
         }},
        // A script without OnEnable destroys its copy, or the copy's game object, while the copy wakes: the
        // copy asked for is gone in the second case.
        {"clone ",
         {
             "clone self sibling Awake",
             "clone self sibling OnEnable",
             "clone self destroys its self in Awake",
             "clone self sibling Awake",
             "clone self sibling OnEnable",
             "clone self: copy True, destroyers 0",
             "clone self sibling OnDisable",
             "clone self sibling OnDisable",
             "clone object sibling Awake",
             "clone object sibling OnEnable",
             "clone object destroys its object in Awake",
             "clone object: copy False, destroyers 0",
             "clone object sibling OnDisable",
         }},
        // Loaded with the next level, its objects destroy themselves from the level message, plain and as an
        // enumerator.
        {"level ",
         {
             "level message object Awake",
             "level message object OnEnable",
             "level message object sibling Awake",
             "level message object sibling OnEnable",
             "level enumerator self sibling Awake",
             "level enumerator self sibling OnEnable",
             "level enumerator object sibling Awake",
             "level enumerator object sibling OnEnable",
             "level message object OnLevelWasLoaded",
             "level message object destroys its object in OnLevelWasLoaded",
             "level message object sibling OnDisable",
             "level message object OnDisable",
             "level enumerator self destroys its self in OnLevelWasLoaded 1",
             "level enumerator object destroys its object in OnLevelWasLoaded 1",
             "level enumerator object sibling OnDisable",
             "level enumerator self sibling Update",
             "level message object: object False, destroyers 0",
             "level enumerator self: object True, destroyers 0",
             "level enumerator object: object False, destroyers 0",
             "level enumerator self sibling OnDisable",
         }},
    };
    for (const Subject& subject : subjects)
    {
        const std::string prefix = std::string("sd ") + subject.prefix;
        std::vector<std::string> expected;
        for (const std::string& line : subject.lines)
            expected.push_back("sd " + line);
        EXPECT_EQ(LinesStartingWith(result.output, {prefix.c_str()}), expected) << result.output;
    }
}

// A script's declared requirements are added before it, also a script's
// that another script requires and those a base class declares, and they
// cannot be taken off while it is there.
TEST(RequirementGame, ScriptsDeclareTheComponentsTheyRequire)
{
    GameFolder folder("RequirementGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "requirement NeedsBody: Transform Rigidbody NeedsBody",
        "Can't remove component.",
        "Can't remove Rigidbody because NeedsBody (Script) depends on it",
        "requirement body kept: True",
        "requirement NeedsNeedsBody: Transform Rigidbody NeedsBody NeedsNeedsBody",
        "requirement InheritsNeeds: Transform Rigidbody InheritsNeeds",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"requirement ", "Can't remove"}), expected) << result.output;
}
