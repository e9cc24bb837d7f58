// The GUI input event record's owned command name, and the dispatcher's
// queue: mouse moves are only remembered, kIgnore events dropped, and
// clicks and key-downs stamp the last input time.

#include "Runtime/GUI/GUIEventDispatcher.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
char* NewName(const char* text)
{
    char* name = new char[std::strlen(text) + 1];
    std::strcpy(name, text);
    return name;
}

TEST(InputEventTest, CopiesOwnTheirCommandName)
{
    InputEvent event;
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    event.type = InputEvent::kKeyDown;
    event.keyCode = 97;
    event.commandName = NewName("Copy");

    InputEvent copy(event);
    ASSERT_NE(copy.commandName, nullptr);
    EXPECT_NE(copy.commandName, event.commandName);
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_EQ(copy.keyCode, 97);

    InputEvent assigned;
    assigned.commandName = NewName("Paste");
    assigned = event;
    EXPECT_STREQ(assigned.commandName, "Copy");
    assigned = assigned;
    EXPECT_STREQ(assigned.commandName, "Copy");

    event.Reset();
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    EXPECT_EQ(event.commandName, nullptr);
    EXPECT_EQ(event.keyCode, 0);
}

TEST(GUIEventDispatcherTest, QueuesAllButMovesAndIgnoredEvents)
{
    CreateGUIEventDispatcher();
    GUIEventDispatcher& dispatcher = *GetGUIEventDispatcher();
    InputEvent event;
    event.type = InputEvent::kMouseMove;
    event.mousePosition = Vector2f(3, 4);
    dispatcher.QueueEvent(event);
    EXPECT_TRUE(dispatcher.GetQueuedEvents().empty());
    EXPECT_EQ(dispatcher.GetLastEvent().mousePosition, Vector2f(3, 4));
    EXPECT_EQ(dispatcher.GetLastInputTime(), 0);

    event.Reset();
    dispatcher.QueueEvent(event);
    EXPECT_EQ(dispatcher.GetLastEvent().type, InputEvent::kMouseMove);

    for (int type : {InputEvent::kMouseDown, InputEvent::kScrollWheel, InputEvent::kKeyUp})
    {
        event.type = type;
        dispatcher.QueueEvent(event);
    }
    ASSERT_EQ(dispatcher.GetQueuedEvents().size(), 3u);
    EXPECT_EQ(dispatcher.GetQueuedEvents()[1].type, InputEvent::kScrollWheel);
    EXPECT_EQ(dispatcher.GetLastEvent().type, InputEvent::kKeyUp);
    EXPECT_GT(dispatcher.GetLastInputTime(), 0);

    DestroyGUIEventDispatcher();
    EXPECT_EQ(GetGUIEventDispatcher(), nullptr);
    DestroyGUIEventDispatcher();
}
} // namespace
