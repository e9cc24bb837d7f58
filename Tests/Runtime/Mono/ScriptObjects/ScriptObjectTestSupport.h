#pragma once
// The script host over the object model for the script-side object
// utilities: every class registered, the persistent manager on the
// builder-made game folder (script assets and built-in resources), the
// runtime with the engine library, the utilities' internal calls and the
// test game loaded, the update managers and delayed calls in their slots,
// and the scripting calls of the test game made as scripts make them.

#include "Tests/Runtime/Mono/ScriptHostSupport/ScriptHostTestSupport.h"

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <initializer_list>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <string>
#include <vector>

namespace scriptobjecttest
{
using scripthost::Trace;

// Local IDs in "sharedassets0.assets" (ScriptObjectGame.json).
enum ScriptID
{
    kReceiverScript = 1,
    kOtherReceiverScript,
    kSilentScript,
    kDestroyerScript,
    kDisableRecorderScript,
    kDestroyingOnDisableScript,
    kSettingsScript,
    kOtherSettingsScript,
    kEditorSettingsScript,
};
constexpr int kSharedTextAsset = 20;
// Local IDs in the built-in resources file.
constexpr int kBuiltinNotes = 1;
constexpr int kBuiltinSkin = 2;

class ScriptObjectTest : public scripthost::ScriptHostTest
{
protected:
    void SetUp() override;
    // Destroys what the test made at run time.
    void TearDown() override;

    // Active, with a Transform, under the parent when one is given.
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr);
    MonoBehaviour* AddScript(GameObject& gameObject, int scriptID);
    // The callbacks recorded since the last call.
    Trace TakeTrace();
    // Advances the clock and runs the delayed calls of the frame.
    void RunDelayedCalls(double seconds = 0.02);
};

// An object of "sharedassets0.assets" or of the built-in resources, loaded.
Object* LoadSharedObject(int localID);
Object* LoadBuiltinObject(int localID);

MonoClass* TestClass(const char* name);
MonoClass* EngineClass(const char* name);
MonoReflectionType* TypeOf(MonoClass* klass);
MonoString* Text(const char* text);
MonoObject* Twin(Object* object);
// A static method of MivraTests.Calls; a thrown exception fails the test.
MonoObject* CallScript(const char* method, std::initializer_list<void*> arguments);
bool CallScriptBool(const char* method, std::initializer_list<void*> arguments);
// The engine objects behind a scripting array's elements (0 for null).
std::vector<int> InstanceIDsOf(MonoArray* array);
std::string ElementClassName(MonoArray* array);
bool IsAlive(int instanceID);
} // namespace scriptobjecttest
