/*
 * Checks how a game object delivers messages to its components, including entries not yet loaded,
 * inherited handlers, changes made during a send and script fallbacks. The test components write
 * what they receive into a shared event log, which TakeEvents returns and empties. Tests therefore
 * drain the log after setting up, so that the next comparison sees only the events of the step
 * under test, in exact order.
 */
#include "Tests/Runtime/BaseClasses/GameObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace gameobjecttest;

namespace
{
using Strings = std::vector<std::string>;

class GameObjectMessagesTest : public ::testing::Test
{
protected:
    // Run once for the whole suite, as the message handler and class registry are global and the
    // tests only read them.
    static void SetUpTestSuite() { StartGameObjectModel(); }
    void SetUp() override { TakeEvents(); }
};

TEST_F(GameObjectMessagesTest, OnlyEntriesWhoseClassHandlesTheMessageAreResolved)
{
    // Stands in for stored objects and counts loads, which lets the test tell a skipped entry from
    // a resolved one.
    FakeFiles files;
    GameObject* gameObject = NewGameObject("Lazy", false);
    const int id = gameObject->GetInstanceID();
    files.Store<MeshFilter>(300,
                            [id](MeshFilter& filter)
                            {
                                filter.label = "storedFilter";
                                // The stored component points back to its owner by instance ID,
                                // just as the owner's entry refers to it by ID.
                                filter.SetLoadedGameObject(id);
                            });
    files.Store<MeshRenderer>(302,
                              [id](MeshRenderer& renderer)
                              {
                                  renderer.label = "storedRenderer";
                                  renderer.SetLoadedGameObject(id);
                              });
    AddLoadedEntry(*gameObject, MeshFilter::kClassID, 300);
    AddLoadedEntry(*gameObject, MeshRenderer::kClassID, 302);

    // Nobody here handles it: nothing is loaded.
    gameObject->SendMessage(kScriptMessage);
    EXPECT_EQ(files.loads, 0);

    gameObject->SendMessage(kOverriddenMessage);
    EXPECT_EQ(TakeEvents(), (Strings{"storedRenderer: TestOverridden by MeshRenderer"}));
    // Only 302 was loaded. The class ID kept in the entry is enough to see that MeshFilter has no
    // handler, so 300 stays unloaded.
    EXPECT_EQ(files.loads, 1);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(300), nullptr);

    // Asking for the component itself does resolve the entry, bringing the loads to 2.
    EXPECT_NE(gameObject->FindComponentOfClass(MeshFilter::kClassID), nullptr);
    EXPECT_EQ(files.loads, 2);
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectMessagesTest, AClassInheritsItsBasesHandlersAndItsOwnWins)
{
    GameObject* gameObject = NewGameObject("Renderers");
    AddNew<MeshRenderer>(*gameObject, "renderer");
    TakeEvents();

    // The handler belongs to the base Renderer, yet it runs on a MeshRenderer and receives the 9.
    // For the overridden message the derived handler replaces the base one, so there is one event
    // and not two.
    gameObject->SendMessage(kRendererOnlyMessage, MessageData(9));
    gameObject->SendMessage(kOverriddenMessage);
    EXPECT_EQ(TakeEvents(),
              (Strings{"renderer: TestRendererOnly 9", "renderer: TestOverridden by MeshRenderer"}));
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectMessagesTest, HandlersMayAddAndRemoveComponentsDuringTheSend)
{
    GameObject* gameObject = NewGameObject("Changing");
    MeshFilter* first = AddNew<MeshFilter>(*gameObject, "first");
    MeshFilter* doomed = AddNew<MeshFilter>(*gameObject, "doomed");
    bool changed = false;
    first->onMessage = [&](const std::string& message)
    {
        // The callback sees other messages too, such as the OnDidRemoveComponent caused by its own
        // changes, so it filters by name. Setting the flag before the changes keeps it from
        // touching the destroyed component a second time.
        if (message != "OnLayersChanged" || changed)
            return;
        changed = true;
        gameObject->RemoveComponent(doomed, kDeactivateNormally);
        // Removing only detaches and deactivates the component; destroying it is a separate step,
        // as the order of the events shows.
        DestroyObjectLocked(doomed);
        AddNew<MeshFilter>(*gameObject, "added");
    };
    TakeEvents();

    // The send goes on over the changed list: "doomed" is gone before its turn and never gets
    // OnLayersChanged, while "added", appended during the send, does.
    gameObject->SendMessage(kLayersChanged);
    EXPECT_EQ(TakeEvents(),
              (Strings{"first: OnLayersChanged", "first: OnDidRemoveComponent MeshFilter",
                       "doomed: OnDidRemoveComponent MeshFilter", "doomed: Deactivate 0", "doomed: destroyed",
                       "added: OnAfterLoad 8", "first: OnDidAddComponent MeshFilter",
                       "added: OnDidAddComponent MeshFilter", "added: OnLayersChanged"}));
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectMessagesTest, WillHandleMessageAsksTheFallbackOnlyForScriptMessages)
{
    GameObject* gameObject = NewGameObject("Scripted");
    AddNew<MeshRenderer>(*gameObject, "renderer");
    EXPECT_TRUE(gameObject->WillHandleMessage(kRendererOnlyMessage));
    EXPECT_FALSE(gameObject->WillHandleMessage(kScriptMessage));

    ScriptComponent* script = AddNew<ScriptComponent>(*gameObject, "script");
    TakeEvents();
    for (bool hasScriptMethods : {false, true})
    {
        SCOPED_TRACE(hasScriptMethods);
        script->hasScriptMethods = hasScriptMethods;
        // The answer is whatever the component's fallback says, and it is asked each time, even
        // when it then answers no.
        EXPECT_EQ(gameObject->WillHandleMessage(kScriptMessage), hasScriptMethods);
        EXPECT_EQ(TakeEvents(), (Strings{"script: asked with data 0 0"}));
    }
    // Not for script methods: the fallback is not asked and gets nothing.
    EXPECT_FALSE(gameObject->WillHandleMessage(kLayersChanged));
    gameObject->SendMessage(kLayersChanged);
    EXPECT_TRUE(TakeEvents().empty());

    gameObject->SendMessage(kScriptMessage);
    EXPECT_EQ(TakeEvents(), (Strings{"script: script TestScriptMessage"}));
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectMessagesTest, TheSupportedMessageMaskIsRecomputedAndPassedOn)
{
    GameObject* gameObject = NewGameObject("Masked", false);
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    filter->supportedMessages = 2;
    TakeEvents();

    // Inactive: every message counts as wanted, and nobody is told.
    gameObject->SupportedMessagesDidChange();
    // All bits set means that nothing is filtered out. Activating does not recompute the mask;
    // OnAfterLoad does.
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), ~0u);
    gameObject->Activate();
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), ~0u);
    TakeEvents();

    gameObject->OnAfterLoad(0);
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), 2u);
    EXPECT_EQ(TakeEvents(), (Strings{"filter: mask 0x2"}));
    // The mask comes out as 2 again, and components are told only when it changes.
    gameObject->SupportedMessagesDidChange();
    EXPECT_TRUE(TakeEvents().empty());

    MeshRenderer* renderer = NewObject<MeshRenderer>();
    renderer->label = "renderer";
    // The mask is the bitwise OR of all components: 2 | 8 gives 0xa. Both components are told, the
    // new one included.
    renderer->supportedMessages = 8;
    gameObject->AddComponentInternal(renderer);
    EXPECT_EQ(TakeEvents(), (Strings{"renderer: OnAfterLoad 8", "filter: OnDidAddComponent MeshRenderer",
                                     "filter: mask 0xa", "renderer: mask 0xa"}));

    // The renderer was added second and so has index 1. Without it the mask falls back to 2, and
    // only the remaining filter hears of it.
    gameObject->RemoveComponentAtIndex(1, kDeactivateNormally);
    EXPECT_EQ(TakeEvents(), (Strings{"renderer: Deactivate 0", "filter: mask 0x2"}));

    filter->supportedMessages = 1;
    // Calculating stores the new mask as well as returning it, but unlike
    // SupportedMessagesDidChange it informs nobody.
    EXPECT_EQ(gameObject->CalculateSupportedMessages(), 1u);
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), 1u);
    EXPECT_TRUE(TakeEvents().empty());

    gameObject->Deactivate(kDeactivateNormally);
    gameObject->SupportedMessagesDidChange();
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), ~0u);
    EXPECT_EQ(TakeEvents(), (Strings{"filter: Deactivate 0"}));

    // The renderer was taken out of the game object above, so it needs its own destroy call.
    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(renderer);
}

TEST_F(GameObjectMessagesTest, AHandlerOfTheWrongParameterClassIsReportedAndNeverCalled)
{
    // The mismatch is found when handlers are registered at start-up. The handler is then left
    // out, so later sends find no callback instead of passing data of the wrong type.
    EXPECT_EQ(
        Messages(StartUpReports()),
        (Strings{"The message: TestMismatched in the class with classID: 33 uses a parameter type that is "
                 "different from the message's parameter type: 1 != 2."}));
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(MeshFilter::kClassID, kMismatchedMessage.messageID));

    GameObject* gameObject = NewGameObject("Mismatched");
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    TakeEvents();
    gameObject->SendMessage(kMismatchedMessage, MessageData(static_cast<Component*>(filter)));
    // Neither route may reach it: the send through the game object and the send straight to the
    // component both end with no event.
    SendMessageToObject(*filter, kMismatchedMessage, MessageData(static_cast<Component*>(filter)));
    EXPECT_TRUE(TakeEvents().empty());
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectMessagesTest, SendingToOneObjectOrThroughAComponent)
{
    MeshFilter* detached = NewObject<MeshFilter>();
    detached->label = "detached";
    // This call goes straight to the component's own handler. SendMessage on the next line goes
    // through the game object, and with none attached it reaches nobody, hence a single event.
    SendMessageToObject(*detached, kLayersChanged);
    detached->SendMessage(kLayersChanged);
    EXPECT_EQ(TakeEvents(), (Strings{"detached: OnLayersChanged"}));

    GameObject* gameObject = NewGameObject("Siblings");
    MeshRenderer* renderer = AddNew<MeshRenderer>(*gameObject, "renderer");
    AddNew<MeshFilter>(*gameObject, "sibling");
    TakeEvents();
    // The game object's class has no handlers.
    SendMessageToObject(*gameObject, kLayersChanged);
    EXPECT_TRUE(TakeEvents().empty());
    // The message is passed to the game object and on to its components, so the sibling receives
    // it although the renderer was the one asked.
    renderer->SendMessage(kLayersChanged);
    EXPECT_EQ(TakeEvents(), (Strings{"sibling: OnLayersChanged"}));

    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(detached);
}

} // namespace
