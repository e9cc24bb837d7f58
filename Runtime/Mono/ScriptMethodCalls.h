#pragma once
// Calls into script code that the engine names at run time: method lookups
// by name, static calls, and the verifying call that checks the instance,
// the class and the parameter count and adapts its one argument to the
// parameter. An exception that script code throws is logged, never passed
// on. Main thread only.

#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <string>

class Object;

// Each looks in the class and then in its ancestors; null when nothing
// matches. The first method, in the runtime's order, whose static-ness is
// the flag and whose name is the given one.
// 0 for a method without signature.
int ParameterCount(MonoMethod* method);
MonoMethod* FindMethodInClassHierarchy(MonoClass* klass, const char* name, bool isStatic);
// The first instance method whose name ends with the suffix.
MonoMethod* FindInstanceMethodBySuffix(MonoClass* klass, const char* suffix);
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name);

// A static invoke; a thrown exception is logged and gives null.
MonoObject* InvokeManagedAndLogException(MonoMethod* method, void** arguments);
// The static method of a class in "MivraEngine", "MivraEditor" or
// "MivraEditorInternal"; a missing one is reported and gives null.
MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments);
// The same, leaving a thrown exception in the slot instead of logging it.
MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments,
                                   MonoObject** exception);

// Calls the method on the instance (static methods: on the class) with the
// argument adapted to its single parameter, or without arguments when it
// has none. An argument that cannot be passed directly goes through the
// engine library's reflection dispatch. Errors and exceptions are reported
// with the context object's instance ID; the answer is then null.
MonoObject* CallScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                    MonoObject* argument, const Object* context);
// The instance method of that name, found in the instance's class chain.
MonoObject* CallInstanceMethodChecked(MonoObject* instance, const char* methodName, MonoObject* argument,
                                      const Object* context);

// Runs the parameterless constructor that the object's own class declares,
// if there is one; otherwise nothing runs and the slot is cleared.
MonoObject* CallDefaultConstructor(MonoObject* object, MonoObject** exception);
// The same, logging an exception the constructor throws.
void InvokeDefaultConstructor(MonoObject* object);

// The first of the runtime's assembly folders that holds the file.
MonoAssembly* OpenAssemblyFromSearchPaths(const std::string& fileName);
// Any parameter count; null when the assembly, class or method is missing.
MonoMethod* FindMethodInAssembly(const std::string& fileName, const char* nameSpace, const char* className,
                                 const char* methodName);

// The exception's own ToString; empty when there is none.
std::string ExceptionToString(MonoObject* exception);
