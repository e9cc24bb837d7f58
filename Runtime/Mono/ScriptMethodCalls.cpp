/*
 * Finds managed methods and invokes them so that a script exception is caught at the call and
 * either logged or handed back. Checked calls come together in CallScriptMethodChecked, which
 * settles the instance or class, compares the argument with the parameter count, and passes the
 * argument directly or lets the engine library convert it. Functions with an exception parameter
 * leave reporting to their caller. A null result may mean failure, but also a method that returns
 * void or null.
 */
#include "Runtime/Mono/ScriptMethodCalls.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>

namespace
{
// A method without a readable signature counts as not being an instance method, and ParameterCount
// gives it 0 parameters.
bool IsInstanceMethod(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr && mono_signature_is_instance(signature);
}

bool HasName(MonoMethod* method, const char* name)
{
    return std::strcmp(mono_method_get_name(method), name) == 0;
}

bool HasSuffix(MonoMethod* method, const char* suffix)
{
    const char* name = mono_method_get_name(method);
    const std::size_t length = std::strlen(name);
    const std::size_t suffixLength = std::strlen(suffix);
    // The length test comes first to keep the pointer inside the name. For ShowWindow and the
    // suffix Window, 10 - 6 skips four characters and compares the rest.
    return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

// The first method of the class, then of each ancestor, that the test accepts.
template <class Accept> MonoMethod* FindInClassHierarchy(MonoClass* klass, Accept accept)
{
    // Starting at the most derived class lets an override win over the method it overrides.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        // Mono keeps its place in the method list here; it has to start at null for each class.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
        {
            if (accept(method))
                return method;
        }
    }
    return nullptr;
}

// An ID of 0 is reported when there is no context object.
void ReportCallError(const std::string& message, const Object* context)
{
    ErrorStringWithInstanceID(message, context != nullptr ? context->GetInstanceID() : 0);
}

std::string ParameterMismatch(MonoMethod* method, MonoClass* klass, const char* calledWith, int count)
{
    const char* name = mono_method_get_name(method);
    return FormatString("Failed to call function %s of class %s\n", name, mono_class_get_name(klass)) +
           FormatString("Calling function %s with %s but the function requires %d.", name, calledWith, count);
}

// What to pass for the method's single parameter: the value inside the boxed
// argument or the argument itself; null when it cannot be passed directly.
void* AdaptArgument(MonoMethod* method, MonoObject* argument)
{
    // Needs a non-null argument and a method with exactly one parameter; CallScriptMethodChecked
    // has tested both.
    void* iterator = nullptr;
    MonoType* parameter = mono_signature_get_params(mono_method_signature(method), &iterator);
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int code = mono_type_get_type(parameter);
    // This range of type codes holds bool, char, the sized integers and the two floating-point
    // types. mono_runtime_invoke takes a pointer to the raw value for them, hence the unboxing.
    // The codes must be equal: a boxed int for a float parameter would be misread as float bits,
    // so it gives null and goes to conversion.
    if (code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8)
        return TypeCodeOfClass(argumentClass) == code ? mono_object_unbox(argument) : nullptr;
    switch (code)
    {
    case MONO_TYPE_VALUETYPE:
        // Structures and enumerations need the very same class, so a boxed int is not passed
        // directly to an enumeration parameter.
        return argumentClass == mono_class_from_mono_type(parameter) ? mono_object_unbox(argument) : nullptr;
    case MONO_TYPE_CLASS:
    {
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        // The final false leaves interfaces out of the test, so an argument that merely implements
        // an interface parameter is not passed directly.
        const bool derives = argumentClass == parameterClass ||
                             mono_class_is_subclass_of(argumentClass, parameterClass, false);
        return derives ? argument : nullptr;
    }
    case MONO_TYPE_STRING:
        return TypeCodeOfClass(argumentClass) == MONO_TYPE_STRING ? argument : nullptr;
    case MONO_TYPE_OBJECT:
        return argument;
    default:
        // Other parameter kinds, such as arrays and generic instances, are left to the engine
        // library.
        return nullptr;
    }
}

// The engine library converts the argument by reflection.
MonoObject* InvokeThroughEngineLibrary(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                       MonoObject* argument, MonoObject** exception, const Object* context)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Relies on CallScriptMethodChecked having cleared the instance for static methods and
    // required one for the others.
    const bool isStatic = instance == nullptr;
    MonoMethod* dispatch =
        manager != nullptr ? manager->GetCommonMethod(isStatic ? kCommonInvokeStatic : kCommonInvokeMember)
                           : nullptr;
    if (dispatch == nullptr)
    {
        // The exception stays null on this path, so the caller returns null without logging a
        // second message.
        ReportCallError(FormatString("Failed to call function %s of class %s\n", mono_method_get_name(method),
                                     mono_class_get_name(klass)) +
                            "Its argument cannot be converted without the engine library.",
                        context);
        return nullptr;
    }
    // A static call has no object to pass, so the class travels as its reflection type instead.
    void* target = isStatic ? static_cast<void*>(ClassToReflectionType(klass)) : static_cast<void*>(instance);
    // The method is handed over by name alone, not as the MonoMethod that was found.
    void* arguments[] = {target, CStringToManagedString(mono_method_get_name(method)), argument};
    return mono_runtime_invoke(dispatch, nullptr, arguments, exception);
}
} // namespace

int ParameterCount(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr ? static_cast<int>(mono_signature_get_param_count(signature)) : 0;
}

// Parameters are not compared: among overloads in one class, the first that Mono lists is
// returned.
MonoMethod* FindMethodInClassHierarchy(MonoClass* klass, const char* name, bool isStatic)
{
    if (name == nullptr)
        return nullptr;
    return FindInClassHierarchy(klass, [&](MonoMethod* method)
                                { return IsInstanceMethod(method) != isStatic && HasName(method, name); });
}

// Reaches explicit interface implementations as well, whose metadata names carry the interface
// name in front of the method name.
MonoMethod* FindInstanceMethodBySuffix(MonoClass* klass, const char* suffix)
{
    if (suffix == nullptr)
        return nullptr;
    return FindInClassHierarchy(klass, [&](MonoMethod* method)
                                { return IsInstanceMethod(method) && HasSuffix(method, suffix); });
}

// An overload with parameters does not end the search, so a parameterless method further up the
// hierarchy is still found.
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    return FindInClassHierarchy(
        klass, [&](MonoMethod* method)
        { return IsInstanceMethod(method) && ParameterCount(method) == 0 && HasName(method, name); });
}

// For static methods only, as no instance is passed. The exception is logged without an object,
// under ID 0.
MonoObject* InvokeManagedAndLogException(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception == nullptr)
        return result;
    LogManagedException(exception, 0, "");
    return nullptr;
}

MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments)
{
    MonoMethod* method = FindMethodInEngineOrEditorClass(className, methodName);
    if (method == nullptr)
    {
        ErrorString(FormatString("Couldn't call method %s because the class %s couldn't be found.",
                                 methodName, className));
        return nullptr;
    }
    return InvokeManagedAndLogException(method, arguments);
}

// Leaves a script exception to the caller instead of logging it. The out parameter is cleared
// before the lookup, so it can be tested even when the method was not found.
MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments,
                                   MonoObject** exception)
{
    *exception = nullptr;
    MonoMethod* method = FindMethodInEngineOrEditorClass(className, methodName);
    if (method == nullptr)
    {
        ErrorString(FormatString("Couldn't call method %s because the class %s couldn't be found.",
                                 methodName, className));
        return nullptr;
    }
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}

MonoObject* CallScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                    MonoObject* argument, const Object* context)
{
    if (method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return nullptr;
    }
    const char* name = mono_method_get_name(method);
    if (IsInstanceMethod(method))
    {
        if (instance == nullptr)
        {
            ReportCallError(FormatString("Failed to call function %s because the instance was null", name),
                            context);
            return nullptr;
        }
        // The object's own class replaces the one given, which is why callers with an instance may
        // pass a null class.
        klass = mono_object_get_class(instance);
    }
    else
    {
        // Dropped for a static method even if the caller gave one; the engine library path tells
        // static calls by the null instance.
        instance = nullptr;
        if (klass == nullptr)
        {
            ReportCallError(FormatString("Failed to call function %s because the class was null", name),
                            context);
            return nullptr;
        }
    }

    // A method without parameters is called even when an argument came along, and the argument is
    // ignored. With one parameter the argument is required, and with two or more the call is
    // reported and not made.
    const int count = ParameterCount(method);
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    if (count == 0)
        result = mono_runtime_invoke(method, instance, nullptr, &exception);
    else if (argument == nullptr)
    {
        // Null stands for no argument, so a null reference cannot be handed to a one-parameter
        // method through this function.
        ReportCallError(ParameterMismatch(method, klass, "no parameters", count), context);
        return nullptr;
    }
    else if (count >= 2)
    {
        ReportCallError(ParameterMismatch(method, klass, "1 parameter", count), context);
        return nullptr;
    }
    else if (void* value = AdaptArgument(method, argument))
    {
        // Holds either the address of an unboxed value or the managed object itself, whichever the
        // parameter kind calls for.
        void* arguments[] = {value};
        result = mono_runtime_invoke(method, instance, arguments, &exception);
    }
    else
        result = InvokeThroughEngineLibrary(klass, instance, method, argument, &exception, context);

    if (exception == nullptr)
        return result;
    LogManagedException(exception, GetScriptingInstanceID(instance), "");
    return nullptr;
}

MonoObject* CallInstanceMethodChecked(MonoObject* instance, const char* methodName, MonoObject* argument,
                                      const Object* context)
{
    if (instance == nullptr)
    {
        ReportCallError(FormatString("Failed to call function %s because the instance was null", methodName),
                        context);
        return nullptr;
    }
    // Static methods are left out of this search. A name that is not found gives null, which
    // CallScriptMethodChecked reports.
    MonoMethod* method = FindMethodInClassHierarchy(mono_object_get_class(instance), methodName, false);
    return CallScriptMethodChecked(nullptr, instance, method, argument, context);
}

// Searches the object's own class only, because constructors are not inherited. Without a
// parameterless one nothing runs and the object stays as it was. Constructors return nothing, so
// the exception is the only sign of failure.
MonoObject* CallDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    if (object == nullptr)
        return nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(mono_object_get_class(object), &iterator))
    {
        if (HasName(method, ".ctor") && ParameterCount(method) == 0)
            return mono_runtime_invoke(method, object, nullptr, exception);
    }
    return nullptr;
}

// Returns normally even if the constructor threw, so the caller goes on with a partly initialized
// object.
void InvokeDefaultConstructor(MonoObject* object)
{
    MonoObject* exception = nullptr;
    CallDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
}

MonoAssembly* OpenAssemblyFromSearchPaths(const std::string& fileName)
{
    // The folders are tried in order and the first assembly that opens wins, so a file of the same
    // name in a later folder is not reached.
    for (const std::string& folder : GetMonoAssemblySearchFolders())
    {
        if (MonoAssembly* assembly =
                mono_domain_assembly_open(mono_domain_get(), JoinPathNames(folder, fileName).c_str()))
            return assembly;
    }
    return nullptr;
}

MonoMethod* FindMethodInAssembly(const std::string& fileName, const char* nameSpace, const char* className,
                                 const char* methodName)
{
    MonoAssembly* assembly = OpenAssemblyFromSearchPaths(fileName);
    MonoImage* image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    // The -1 accepts any number of parameters, so the name should be unique in the class. Each
    // failed step before this yields null, which is passed on to the result.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

std::string ExceptionToString(MonoObject* exception)
{
    // ToString is taken from the exception base class, and mono_runtime_invoke does not dispatch
    // virtually, so an override in a derived exception class is not what runs.
    MonoMethod* toString = exception != nullptr
                               ? mono_class_get_method_from_name(mono_get_exception_class(), "ToString", 0)
                               : nullptr;
    if (toString == nullptr)
        return std::string();
    // A ToString that throws must not take the engine down with it.
    MonoObject* thrown = nullptr;
    MonoObject* text = mono_runtime_invoke(toString, exception, nullptr, &thrown);
    // A null exception, a missing method and a ToString that throws all give an empty string.
    return thrown == nullptr ? ManagedObjectAsString(text) : std::string();
}
