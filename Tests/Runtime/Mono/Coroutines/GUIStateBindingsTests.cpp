// The control-ID list calls as the managed GUI library makes them, and the
// in-game windows' managed list that every assembly load makes.

#include "ScriptSceneTestSupport.h"

#include "Runtime/GUI/GUIGlobalState.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/LogCapture.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

using namespace scripttest;

namespace
{
class GUIStateBindings : public ScriptSceneTest
{
protected:
    // A static method of the engine library's class; its result, and its
    // exception as "<class>|<message>" in thrown.
    static MonoObject* CallStatic(const char* className, const char* method, int parameters, void** arguments,
                                  std::string* thrown = nullptr)
    {
        MonoClass* klass = GetMonoManager().FindScriptClass(className, "MivraEngine");
        MonoMethod* found =
            klass != nullptr ? mono_class_get_method_from_name(klass, method, parameters) : nullptr;
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(found, nullptr, arguments, &exception);
        // A caller that passes thrown expects an exception and compares it itself; without it any
        // exception fails the test.
        if (thrown != nullptr)
            *thrown = exception != nullptr ? ExceptionText(exception) : "";
        else
            EXPECT_EQ(exception, nullptr) << method;
        return result;
    }

    // Joins namespace, class and message, for example System.NullReferenceException|text. Message
    // is read through System.Exception, which the thrown classes derive from.
    static std::string ExceptionText(MonoObject* exception)
    {
        MonoClass* klass = mono_object_get_class(exception);
        MonoProperty* message = mono_class_get_property_from_name(mono_get_exception_class(), "Message");
        auto* text =
            reinterpret_cast<MonoString*>(mono_property_get_value(message, exception, nullptr, nullptr));
        return std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + "|" +
               ManagedStringToString(text);
    }

    // The runtime returns a value-type result boxed; the argument must be a boxed 32-bit integer
    // and not null.
    static int Unboxed(MonoObject* boxed) { return *static_cast<int*>(mono_object_unbox(boxed)); }
};

TEST_F(GUIStateBindings, ScriptsRequestResetAndSkipThroughTheListAddress)
{
    IDList list;
    // The managed calls take the list as an address. Mono wants a pointer to each value-type
    // argument, so the arguments hold the address of this variable and not the list itself.
    void* address = &list;
    // The counter is global state, so the test reads its present value. With 100 here, the two
    // requests give 100 and 101 and leave position 2.
    const int first = GetGUIGlobalState().nextControlID;
    int hint = 5;
    void* request[] = {&address, &hint};
    EXPECT_EQ(Unboxed(CallStatic("IDList", "CalculateNextFromHintList", 2, request)), first);
    EXPECT_EQ(Unboxed(CallStatic("IDList", "CalculateNextFromHintList", 2, request)), first + 1);
    EXPECT_EQ(list.position, 2);

    void* reset[] = {&address};
    CallStatic("IDList", "ResetIdx", 1, reset);
    EXPECT_EQ(list.position, 0);

    int second = first + 1;
    void* skip[] = {&address, &second};
    CallStatic("IDList", "Internal_SkipToControlID", 2, skip);
    // Skipping stops on the entry it finds and not behind it: with 100 and 101 in the list, 101 is
    // at index 1, so the next request gives 101 again.
    EXPECT_EQ(list.position, 1);
    EXPECT_EQ(Unboxed(CallStatic("IDList", "CalculateNextFromHintList", 2, request)), first + 1);
}

TEST_F(GUIStateBindings, ANullListRaisesNullReferenceException)
{
    struct NullCase
    {
        const char* method;
        int parameters;
        const char* message;
    } cases[] = {
        {"CalculateNextFromHintList", 2,
         "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour"},
        {"Internal_SkipToControlID", 2, "SkipToControlID accessing GUI state from destroyed monobehaviour"},
        {"ResetIdx", 1, "ResetIDx accessing GUI state from destroyed monobehaviour"},
    };
    // The argument itself is valid and points to a null list address, which is the case the calls
    // must refuse.
    void* address = nullptr;
    int value = 5;
    // ResetIdx has one parameter and leaves the second entry unread, so one array serves all three
    // calls. The 5 serves as hint or as control ID.
    void* arguments[] = {&address, &value};
    const int next = GetGUIGlobalState().nextControlID;
    for (const NullCase& nullCase : cases)
    {
        SCOPED_TRACE(nullCase.method);
        std::string thrown;
        CallStatic("IDList", nullCase.method, nullCase.parameters, arguments, &thrown);
        EXPECT_EQ(thrown, std::string("System.NullReferenceException|") + nullCase.message);
    }
    // A refused request must not use up a control ID.
    EXPECT_EQ(GetGUIGlobalState().nextControlID, next);
}

TEST_F(GUIStateBindings, EveryAssemblyLoadMakesTheInGameWindowsList)
{
    GUIGlobalState& state = GetGUIGlobalState();
    // Reads the handle anew on each call, so it accepts either the same list or a new one after
    // the reload. An ASSERT in here leaves the lambda and not the test.
    const auto expectList = [&]
    {
        ASSERT_NE(state.inGameWindowsIDListHandle, 0u);
        MonoObject* list = mono_gchandle_get_target(state.inGameWindowsIDListHandle);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(mono_object_get_class(list), GetMonoManager().GetCommonClass(kCommonIDList));
        // The managed object must point at the list inside the global state, not at a copy.
        EXPECT_EQ(GetManagedRecordPointer(list), &state.inGameWindowsIDList);
        EXPECT_EQ(CallStatic("GUIUtility", "GetInGameWindowsIDList", 0, nullptr), list);
    };
    {
        SCOPED_TRACE("after the first load");
        expectList();
    }
    {
        LogCapture capture;
        GetMonoManager().ReloadAssemblies(GetMonoManager().GetAvailableAssemblyMask());
        EXPECT_TRUE(capture.Contains("Reload Assembly may not be called multiple times in the player"));
    }
    SCOPED_TRACE("after a reload");
    expectList();
}
} // namespace
