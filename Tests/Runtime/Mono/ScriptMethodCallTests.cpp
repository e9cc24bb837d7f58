// Script methods called by name: lookups through the class chain, static
// calls, and the verifying call with its argument adaptation, its reports
// and its logging of exceptions thrown by script code.

#include "BindingTestGame.h"

#include "Runtime/Mono/ScriptMethodCalls.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>

using namespace bindingtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BindingTestEnvironment);

MonoClass* CoreClass(const char* name)
{
    return mono_class_from_name(mono_get_corlib(), "System", name);
}

// mono_value_box copies as many bytes as a value of klass takes, starting at the address of value,
// so T must have the size and layout of klass. That is why the cases below box a std::int16_t as
// Int16 and a MonoBoolean as Boolean.
template <class T> MonoObject* Box(MonoClass* klass, T value)
{
    return mono_value_box(mono_domain_get(), klass, &value);
}

MonoObject* Managed(const char* text)
{
    return reinterpret_cast<MonoObject*>(StringToManagedString(text));
}

// Expects a managed string or null; the cast is not checked. Null turns into a text of its own, so
// a call that returned nothing shows up as a readable mismatch.
std::string TextOf(MonoObject* object)
{
    return object != nullptr ? ManagedStringToString(reinterpret_cast<MonoString*>(object)) : "(null)";
}

// Names the class that declares the method, not the one the lookup began at, so a result such as
// CallBase.BaseOnly shows how far up the chain the search went.
std::string NameOf(MonoMethod* method)
{
    return method != nullptr ? std::string(mono_class_get_name(mono_method_get_class(method))) + "." +
                                   mono_method_get_name(method)
                             : "(none)";
}

MonoClass* CallTargetClass()
{
    return TestClass("CallTarget");
}

// The count of -1 accepts any number of parameters, so TakeTwo is found as readily as
// NoParameters.
MonoMethod* CallTargetMethod(const char* name)
{
    return mono_class_get_method_from_name(CallTargetClass(), name, -1);
}

// A script component: the instance of CallTarget bound to its behaviour.
struct ScriptComponent
{
    ScriptComponent()
        : behaviour(CreateObject(kTestMonoBehaviourClassID)),
          instance(BindManagedWrapper(mono_object_new(mono_domain_get(), CallTargetClass()), behaviour))
    {
    }
    ~ScriptComponent() { DestroyObjectLocked(behaviour); }
    // A copy would destroy the same behaviour a second time.
    ScriptComponent(const ScriptComponent&) = delete;
    ScriptComponent& operator=(const ScriptComponent&) = delete;

    // Stays declared before instance: members are initialised in this order, and binding the
    // instance needs the behaviour to exist.
    Object* behaviour;
    MonoObject* instance;
};

// Laid out as three floats in a row because Box copies these bytes straight into the engine
// library's managed Vector3.
struct Vector3
{
    float x, y, z;
};
} // namespace

// The last argument of FindMethodInClassHierarchy picks static or instance methods, and a name of
// the other sort counts as not found: OnlyStatic is missed with false and TakeFloat with true.
// Names are case-sensitive, and a null name or class finds nothing.
TEST(ScriptMethodCalls, LookupsWalkTheClassChainAndHonourStaticness)
{
    MonoClass* target = CallTargetClass();
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, "BaseOnly", false)), "CallBase.BaseOnly");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, "OnlyStatic", false)), "(none)");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, "OnlyStatic", true)), "CallTarget.OnlyStatic");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, "TakeFloat", true)), "(none)");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, "takefloat", false)), "(none)");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(target, nullptr, false)), "(none)");
    EXPECT_EQ(NameOf(FindMethodInClassHierarchy(nullptr, "TakeFloat", false)), "(none)");

    // The static method declared first ends the same way.
    EXPECT_EQ(NameOf(FindInstanceMethodBySuffix(target, "Float")), "CallTarget.TakeFloat");
    EXPECT_EQ(NameOf(FindInstanceMethodBySuffix(target, "Only")), "CallBase.BaseOnly");
    EXPECT_EQ(NameOf(FindInstanceMethodBySuffix(target, "Nothing")), "(none)");
    EXPECT_NE(FindInstanceMethodBySuffix(target, ""), nullptr);

    // A method must be both without parameters and not static: TakeFloat fails the first
    // condition, OnlyStatic the second. The base class is searched too.
    EXPECT_EQ(NameOf(FindParameterlessInstanceMethod(target, "NoParameters")), "CallTarget.NoParameters");
    EXPECT_EQ(NameOf(FindParameterlessInstanceMethod(target, "BaseOnly")), "CallBase.BaseOnly");
    EXPECT_EQ(NameOf(FindParameterlessInstanceMethod(target, "TakeFloat")), "(none)");
    EXPECT_EQ(NameOf(FindParameterlessInstanceMethod(target, "OnlyStatic")), "(none)");
}

// The called script methods answer with a text that tells the value received and the route taken.
// A boxed Single 2.5 fits a float parameter and gives "float 2.5 direct"; a boxed Int32 3 has to
// be converted first and gives "float 3 by reflection".
TEST(ScriptMethodCalls, ArgumentIsPassedDirectlyWhenItsTypeFitsAndByReflectionOtherwise)
{
    ScriptComponent component;
    Object* engineComponent = CreateObject(kTestComponentClassID);
    // Made without an engine object behind it, so the case shows that the managed class alone
    // decides whether the argument fits.
    MonoObject* customComponent = mono_object_new(mono_domain_get(), TestClass("CustomComponent"));
    const struct
    {
        const char* method;
        MonoObject* argument;
        std::string result;
    } cases[] = {
        {"TakeFloat", Box(CoreClass("Single"), 2.5f), "float 2.5 direct"},
        {"TakeFloat", Box(CoreClass("Int32"), 3), "float 3 by reflection"},
        {"TakeInt", Box(CoreClass("Int32"), -4), "int -4 direct"},
        {"TakeInt", Box(CoreClass("Int16"), static_cast<std::int16_t>(9)), "int 9 by reflection"},
        {"TakeBool", Box<MonoBoolean>(CoreClass("Boolean"), 1), "bool True direct"},
        {"TakeVector", Box(EngineClass("Vector3"), Vector3{1, 2, 3}), "vector 1,2,3 direct"},
        {"TakeComponent", GetOrCreateManagedWrapper(engineComponent), "component Component direct"},
        {"TakeComponent", customComponent, "component CustomComponent direct"},
        {"TakeObject", Box(CoreClass("Int32"), 5), "object 5 direct"},
        {"TakeObject", Managed("text"), "object text direct"},
        {"TakeString", Managed("text"), "string text direct"},
        // Without parameters the argument is left out.
        {"NoParameters", Box(CoreClass("Int32"), 1), "none direct"},
        {"NoParameters", nullptr, "none direct"},
        {"StaticTakeFloat", Box(CoreClass("Single"), 2.5f), "static float 2.5 direct"},
        {"StaticTakeFloat", Box(CoreClass("Int32"), 3), "static float 3 by reflection"},
    };
    ReportRecorder reports;
    for (const auto& c : cases)
    {
        MonoObject* result =
            CallScriptMethodChecked(CallTargetClass(), component.instance, CallTargetMethod(c.method),
                                    c.argument, component.behaviour);
        EXPECT_EQ(TextOf(result), c.result) << c.method;
    }
    for (const Report& report : reports.Reports())
        ADD_FAILURE() << "reported: " << report.message;
    DestroyObjectLocked(engineComponent);
}

TEST(ScriptMethodCalls, CallsThatCannotBeMadeAreReportedWithTheContextObject)
{
    ScriptComponent component;
    const int context = component.behaviour->GetInstanceID();
    // The call carries at most one argument, so TakeTwo cannot be satisfied either way: it is
    // reported with 1 parameter given and with none.
    MonoObject* one = Box(CoreClass("Int32"), 1);
    const struct
    {
        // Null for the instance methods, which do not need it; the static StaticTakeFloat is
        // refused because of it.
        MonoClass* klass;
        bool withInstance;
        MonoMethod* method;
        MonoObject* argument;
        // Searched for inside the message, so it may be only a part of it.
        std::string report;
        // The context object's ID, except for the null method, whose report carries 0 although the
        // behaviour is passed there too.
        int instanceID;
    } cases[] = {
        {nullptr, true, CallTargetMethod("TakeTwo"), one,
         "Failed to call function TakeTwo of class CallTarget\nCalling function TakeTwo with 1 parameter but "
         "the "
         "function requires 2.",
         context},
        {nullptr, true, CallTargetMethod("TakeTwo"), nullptr,
         "Failed to call function TakeTwo of class CallTarget\nCalling function TakeTwo with no parameters "
         "but "
         "the function requires 2.",
         context},
        {nullptr, true, CallTargetMethod("TakeFloat"), nullptr,
         "Calling function TakeFloat with no parameters but the function requires 1.", context},
        {nullptr, false, CallTargetMethod("TakeFloat"), one,
         "Failed to call function TakeFloat because the instance was null", context},
        {nullptr, true, CallTargetMethod("StaticTakeFloat"), one,
         "Failed to call function StaticTakeFloat because the class was null", context},
        {CallTargetClass(), true, nullptr, one, "Failed to call function because it was null", 0},
    };
    for (const auto& c : cases)
    {
        ReportRecorder reports;
        MonoObject* instance = c.withInstance ? component.instance : nullptr;
        EXPECT_EQ(CallScriptMethodChecked(c.klass, instance, c.method, c.argument, component.behaviour),
                  nullptr);
        const std::vector<Report> made = reports.Reports();
        ASSERT_EQ(made.size(), 1u) << c.report;
        EXPECT_NE(made[0].message.find(c.report), std::string::npos) << made[0].message;
        EXPECT_EQ(made[0].mode, kLogModeError);
        EXPECT_EQ(made[0].instanceID, c.instanceID) << c.report;
    }
}

// No context object is passed in the two checked calls that fail, yet both logs carry the
// behaviour's ID: it is found through the instance the method was called on.
TEST(ScriptMethodCalls, ExceptionThrownByTheScriptIsLoggedWithItsFrameAndDoesNotEscape)
{
    ScriptComponent component;
    ReportRecorder reports;
    EXPECT_EQ(
        CallScriptMethodChecked(nullptr, component.instance, CallTargetMethod("Throws"), nullptr, nullptr),
        nullptr);
    const Report* logged = reports.Find("InvalidOperationException: thrown by CallTarget");
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->mode, 0x20104);
    EXPECT_EQ(logged->instanceID, component.behaviour->GetInstanceID());
    EXPECT_EQ(logged->file, BindingTestsSource());
    // The expected line is looked up by the marker comment in the script source, so that text must
    // stay on the throwing line while other lines may move freely.
    EXPECT_EQ(logged->line, ScriptLineOf("// the throwing call target"));

    // The reflection dispatch's failure is logged the same way.
    reports.Clear();
    // An Int32 does not fit a string parameter and reflection cannot convert it either, so the
    // failure arises before TakeString runs.
    EXPECT_EQ(CallScriptMethodChecked(nullptr, component.instance, CallTargetMethod("TakeString"),
                                      Box(CoreClass("Int32"), 3), nullptr),
              nullptr);
    const std::vector<Report> made = reports.Reports();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].mode, 0x20104);
    EXPECT_EQ(made[0].instanceID, component.behaviour->GetInstanceID());

    // And the script goes on being callable.
    EXPECT_EQ(TextOf(CallInstanceMethodChecked(component.instance, "NoParameters", nullptr, nullptr)),
              "none direct");
    // A managed object that stands for no engine object names none.
    EXPECT_EQ(GetScriptingInstanceID(Managed("not a twin")), 0);
}

// The instance's class is searched by name, base classes included. Only a null instance is
// reported with the requested name; a missing method and a static one both come out of the lookup
// as null, so their reports can no longer say which name was asked for.
TEST(ScriptMethodCalls, InstanceMethodsAreFoundByNameOnTheInstancesClass)
{
    ScriptComponent component;
    EXPECT_EQ(
        TextOf(CallInstanceMethodChecked(component.instance, "TakeInt", Box(CoreClass("Int32"), 3), nullptr)),
        "int 3 direct");
    EXPECT_EQ(TextOf(CallInstanceMethodChecked(component.instance, "BaseOnly", nullptr, nullptr)),
              "base only direct");

    ReportRecorder reports;
    EXPECT_EQ(CallInstanceMethodChecked(nullptr, "TakeInt", nullptr, component.behaviour), nullptr);
    EXPECT_EQ(CallInstanceMethodChecked(component.instance, "Missing", nullptr, component.behaviour),
              nullptr);
    EXPECT_EQ(CallInstanceMethodChecked(component.instance, "OnlyStatic", nullptr, component.behaviour),
              nullptr);
    const std::vector<Report> made = reports.Reports();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].message, "Failed to call function TakeInt because the instance was null");
    EXPECT_EQ(made[0].instanceID, component.behaviour->GetInstanceID());
    EXPECT_EQ(made[1].message, "Failed to call function because it was null");
    EXPECT_EQ(made[2].message, "Failed to call function because it was null");
}

// The class is given by name without a namespace; the answer's text shows that it was found in the
// editor namespace.
TEST(ScriptMethodCalls, StaticMethodsAreCalledByClassAndMethodName)
{
    ReportRecorder reports;
    EXPECT_EQ(TextOf(CallStaticScriptMethod("EditorUtility", "Answer", nullptr)),
              "from the editor namespace");
    EXPECT_EQ(CallStaticScriptMethod("NoSuchClass", "Answer", nullptr), nullptr);
    EXPECT_EQ(CallStaticScriptMethod("EditorUtility", "Missing", nullptr), nullptr);
    std::vector<Report> made = reports.Reports();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].message,
              "Couldn't call method Answer because the class NoSuchClass couldn't be found.");
    EXPECT_EQ(made[1].message,
              "Couldn't call method Missing because the class EditorUtility couldn't be found.");

    reports.Clear();
    EXPECT_EQ(CallStaticScriptMethod("EditorUtility", "StaticThrows", nullptr), nullptr);
    const Report* logged = reports.Find("InvalidOperationException: thrown by a static method");
    ASSERT_NE(logged, nullptr);
    // A static call has no instance to take an ID from.
    EXPECT_EQ(logged->instanceID, 0);
    EXPECT_EQ(logged->file, BindingTestsSource());

    // With the caller's slot the exception stays there and nothing is logged.
    reports.Clear();
    MonoObject* exception = nullptr;
    EXPECT_EQ(CallStaticScriptMethod("EditorUtility", "StaticThrows", nullptr, &exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(reports.Reports().empty());
    // The slot still holds the exception of the call before, and a call that succeeds must set it
    // back to null; otherwise the caller would take the old exception for a new one.
    EXPECT_EQ(TextOf(CallStaticScriptMethod("EditorUtility", "Answer", nullptr, &exception)),
              "from the editor namespace");
    EXPECT_EQ(exception, nullptr);
}
