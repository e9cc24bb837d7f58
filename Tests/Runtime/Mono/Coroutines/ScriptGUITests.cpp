// A script's OnGUI as the GUI dispatcher calls it: Start first, the answer
// whether the event was used, exceptions offered to the GUI code, and the
// behaviour's managed control-ID list.

#include "ScriptSceneTestSupport.h"

#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/LogCapture.h"

#include <mono/metadata/object.h>

using namespace scripttest;

namespace
{
constexpr int kMouseDown = 0;

class ScriptGUI : public ScriptSceneTest
{
protected:
    // The event is passed as a bare int: FakeGUIEvents reads the type from that address when it
    // makes the managed event. The result tells whether OnGUI used it.
    bool SendEvent(MonoBehaviour& behaviour) { return DoGUI(behaviour, &kMouseDown, true, true, false, 0); }

    void SetMode(MonoBehaviour& behaviour, int mode) { SetScriptField(behaviour, "mode", &mode); }
};

TEST_F(ScriptGUI, StartRunsBeforeTheFirstOnGUI)
{
    MonoBehaviour* behaviour = AddScript("GUIScript");
    EXPECT_FALSE(SendEvent(*behaviour));
    EXPECT_FALSE(SendEvent(*behaviour));
    // No frame has run, so Start was called by the first event itself; the second event does not
    // repeat it.
    EXPECT_EQ(TakeTrace(), (Trace{"1/setup start", "1/setup gui 0", "1/setup gui 0"}));
}

struct GUICase
{
    int mode;
    bool used;
    bool logged;
};

TEST_F(ScriptGUI, TheAnswerIsWhetherTheEventWasUsedAlsoAfterAHandledException)
{
    // The mode picks what the script's OnGUI does. Mode 1 uses the event and mode 4 ends in the
    // one logged exception. Mode 3 still answers true, so a taken exception does not lose the used
    // state.
    const GUICase cases[] = {
        {0, false, false},
        {1, true, false},
        // ExitGUIException is the GUI code's own: taken without a report.
        {2, false, false},
        {3, true, false},
        {4, false, true},
    };
    MonoBehaviour* behaviour = AddScript("GUIScript");
    for (const GUICase& gui : cases)
    {
        SCOPED_TRACE(gui.mode);
        SetMode(*behaviour, gui.mode);
        LogCapture capture;
        EXPECT_EQ(SendEvent(*behaviour), gui.used);
        EXPECT_EQ(capture.Contains("gui failed"), gui.logged);
        EXPECT_EQ(capture.Count(), gui.logged ? 1u : 0u);
    }
}

TEST_F(ScriptGUI, NoCallWithoutOnGUIOrWithParameters)
{
    MonoBehaviour* withoutGUI = AddScript("NoGUI");
    EXPECT_FALSE(SendEvent(*withoutGUI));

    MonoBehaviour* behaviour = AddScript("GUIScript");
    LogCapture capture;
    // The method is handed over directly here, because DoGUI takes no method and so offers no way
    // to choose one with a parameter.
    EXPECT_FALSE(RunOnGUI(*behaviour, behaviour->FindScriptMethod("OnGUIWithParameter"), &kMouseDown, 0,
                          nullptr, true, true, false));
    EXPECT_TRUE(
        capture.Contains("Trying to call input method with no parameters but method requires parameters"));
}

TEST_F(ScriptGUI, ADestroyingStartEndsTheCall)
{
    MonoBehaviour* behaviour = AddScript("DestroyedInStart");
    EXPECT_FALSE(SendEvent(*behaviour));
    // Start destroys the behaviour, so no gui entry may follow and the pointer is not used again.
    EXPECT_EQ(TakeTrace(), Trace{});
}

TEST_F(ScriptGUI, TheControlIDListIsKeptRemadeWhenInvalidAndReleasedWithTheInstance)
{
    MonoBehaviour* behaviour = AddScript("GUIScript");
    SendEvent(*behaviour);
    ControlIDRecord& record = GetGUIState(*behaviour);
    MonoObject* list = GetControlIDList(*behaviour);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetManagedRecordPointer(list), record.list.get());
    EXPECT_EQ(GetControlIDList(*behaviour), list);

    // Cutting the record pointer makes the cached managed list invalid, which the next request has
    // to notice, report and replace.
    SetManagedRecordPointer(list, nullptr);
    LogCapture capture;
    MonoObject* remade = GetControlIDList(*behaviour);
    EXPECT_TRUE(
        capture.Contains("GUI ID List is invalid. Recreating GUI ID List: Scripted class: GUIScript"));
    EXPECT_NE(remade, list);
    EXPECT_EQ(GetManagedRecordPointer(remade), record.list.get());

    behaviour->ReleaseScriptInstance();
    // A script may still hold the managed list, so its pointer must be cleared on release. The
    // record of the behaviour itself stays where it was.
    EXPECT_EQ(GetManagedRecordPointer(remade), nullptr);
    EXPECT_EQ(record.idListHandle, 0u);
    EXPECT_EQ(&GetGUIState(*behaviour), &record);
}

TEST_F(ScriptGUI, ScriptsReadAndWriteTheLayoutFlag)
{
    MonoBehaviour* behaviour = AddScript("GUIScript");
    EXPECT_EQ(CallScriptForText(*behaviour, "Layout"), "True False");
    EXPECT_FALSE(behaviour->GetUseGUILayout());
}
} // namespace
