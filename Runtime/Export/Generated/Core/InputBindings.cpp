/*
 * Answers the script class Input by wrapping queries on the input manager in functions that script
 * can call by name. Key codes, key names, mouse buttons and axis names each have a template that
 * checks or converts the argument first and then goes through AskInput, which supplies a neutral
 * answer while there is no manager. The manager method to ask is a template argument, so one
 * wrapper serves GetKey, GetKeyDown and GetKeyUp alike. Touch and acceleration calls never reach
 * the manager: they give fixed answers or raise. RegisterInputBindings ties the functions to their
 * script names and has to run before script calls them.
 */
#include "Runtime/Export/Generated/Core/InputBindings.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <string>
#include <vector>

namespace
{
// Mouse button n is the key code 323 + n, so mouse queries are ordinary key queries in that range.
constexpr KeyCode kFirstMouseButton = 323;
// Inclusive upper bound for both CheckedKeyCode and MouseButton; a larger code is refused until
// this is raised.
constexpr KeyCode kLastKeyCode = 529;

// The layouts of the script structs; no device here reports either.
struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};

// Field order and types are the contract with script: inserting or moving a field on this side
// alone would shift what script reads.
struct Touch
{
    int fingerId;
    Vector2f position;
    Vector2f deltaPosition;
    float deltaTime;
    int tapCount;
    int phase;
};

// Before the first scene the manager may not exist yet: nothing is pressed.
template <class Query> auto AskInput(Query query, decltype(query(std::declval<InputManager&>())) none)
{
    // Fetched anew for each query and not cached, so a manager created later is found by the next
    // call.
    InputManager* input = GetInputManager();
    // The type of the fallback is taken from the query's own result, so the two branches cannot
    // drift apart.
    return input != nullptr ? query(*input) : none;
}

// 0 is no key and answers false; anything else outside the codes raises.
KeyCode CheckedKeyCode(int key)
{
    // The unsigned subtraction folds both bounds into one comparison: 529 gives 528 and passes,
    // 530 gives 529 and raises, and -1 wraps to a huge value and raises. 0 would wrap too, hence
    // its separate test.
    if (key != 0 && static_cast<unsigned>(key) - 1u > static_cast<unsigned>(kLastKeyCode - 1))
        RaiseMivraException("Invalid KeyCode enum.");
    return key;
}

// The name is resolved before the manager is asked for, so an unknown name raises even while no
// manager exists.
KeyCode NamedKeyCode(MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    const KeyCode key = StringToKey(text);
    if (key == kNoKey)
        RaiseMivraException("Input Key named: %s is unknown", text.c_str());
    return key;
}

// The code is checked outside the lambda, so a bad one raises with or without a manager. Each Test
// value yields a separate plain function, which is what the registration needs.
template <bool (InputManager::*Test)(KeyCode) const> MonoBoolean KeyByCode(int key)
{
    const KeyCode code = CheckedKeyCode(key);
    return AskInput([code](InputManager& input) { return (input.*Test)(code); }, false);
}

template <bool (InputManager::*Test)(KeyCode) const> MonoBoolean KeyByName(MonoString* name)
{
    const KeyCode code = NamedKeyCode(name);
    return AskInput([code](InputManager& input) { return (input.*Test)(code); }, false);
}

// Buttons past the key sets, negative ones too, read as not pressed.
template <bool (InputManager::*Test)(KeyCode) const> MonoBoolean MouseButton(int button)
{
    // The sum is made in 64 bits because script may pass any int, and adding 323 to a very large
    // one would overflow. Button 206 gives 529 and is still asked for; 207 and -1 (322) fall
    // outside and answer false.
    const long long code = static_cast<long long>(kFirstMouseButton) + button;
    if (code < kFirstMouseButton || code > kLastKeyCode)
        return false;
    return AskInput([code](InputManager& input) { return (input.*Test)(static_cast<KeyCode>(code)); }, false);
}

template <bool (InputManager::*Test)() const> MonoBoolean AnyKey()
{
    return AskInput([](InputManager& input) { return (input.*Test)(); }, false);
}

// Result() is the answer without a manager: 0 for the float axis queries, false for the bool
// button queries. The lambda may hold the text by reference because it runs before this function
// returns.
template <class Result, Result (InputManager::*Query)(const std::string&) const>
Result ByAxisName(MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    return AskInput([&text](InputManager& input) { return (input.*Query)(text); }, Result());
}

Vector3f GetMousePosition()
{
    // The manager knows two coordinates while script expects a Vector3, so z is filled with 0.
    const Vector2f position =
        AskInput([](InputManager& input) { return input.GetMousePosition(); }, Vector2f(0, 0));
    return Vector3f(position.x, position.y, 0.0f);
}

MonoString* GetInputString()
{
    return Latin1ToManagedString(
        AskInput([](InputManager& input) { return input.GetInputString(); }, std::string()));
}

MonoArray* GetJoystickNames()
{
    // Goes to the platform layer directly, so AskInput and its fallback play no part here.
    return StringVectorToManagedArray(GetPlatformJoystickNames());
}

Vector3f GetAcceleration()
{
    return Vector3f(0, 0, 0);
}

// Shared by the touch count, the acceleration event count and the device orientation. The zero
// counts agree with GetTouch and GetAccelerationEvent, which raise for every index.
int Zero()
{
    return 0;
}

MonoBoolean False()
{
    return false;
}

// Accepts the value and drops it, so get_multiTouchEnabled still answers false after script sets
// true.
void SetMultiTouchEnabled(MonoBoolean) {}

// No index can be in range while the count is 0, so the argument is ignored. The raise must not
// return, since there is no value to hand back.
AccelerationEvent GetAccelerationEvent(int)
{
    RaiseMivraException("Index out of bounds.");
}

Touch GetTouch(int)
{
    RaiseMivraException("Index out of bounds.");
}
} // namespace

// The strings are lookup keys and have to match the script declarations letter for letter, and the
// C++ signatures have to match them in argument order and types.
void RegisterInputBindings()
{
    RegisterInternalCall<&KeyByCode<&InputManager::GetKey>>("MivraEngine.Input::GetKeyInt");
    RegisterInternalCall<&KeyByCode<&InputManager::GetKeyDown>>("MivraEngine.Input::GetKeyDownInt");
    RegisterInternalCall<&KeyByCode<&InputManager::GetKeyUp>>("MivraEngine.Input::GetKeyUpInt");
    RegisterInternalCall<&KeyByName<&InputManager::GetKey>>("MivraEngine.Input::GetKeyString");
    RegisterInternalCall<&KeyByName<&InputManager::GetKeyDown>>("MivraEngine.Input::GetKeyDownString");
    RegisterInternalCall<&KeyByName<&InputManager::GetKeyUp>>("MivraEngine.Input::GetKeyUpString");
    RegisterInternalCall<&MouseButton<&InputManager::GetKey>>("MivraEngine.Input::GetMouseButton");
    RegisterInternalCall<&MouseButton<&InputManager::GetKeyDown>>("MivraEngine.Input::GetMouseButtonDown");
    RegisterInternalCall<&MouseButton<&InputManager::GetKeyUp>>("MivraEngine.Input::GetMouseButtonUp");
    RegisterInternalCall<&AnyKey<&InputManager::GetAnyKey>>("MivraEngine.Input::get_anyKey");
    RegisterInternalCall<&AnyKey<&InputManager::GetAnyKeyDown>>("MivraEngine.Input::get_anyKeyDown");
    RegisterInternalCall<&ByAxisName<float, &InputManager::GetAxis>>("MivraEngine.Input::GetAxis");
    RegisterInternalCall<&ByAxisName<float, &InputManager::GetAxisRaw>>("MivraEngine.Input::GetAxisRaw");
    RegisterInternalCall<&ByAxisName<bool, &InputManager::GetButton>>("MivraEngine.Input::GetButton");
    RegisterInternalCall<&ByAxisName<bool, &InputManager::GetButtonDown>>("MivraEngine.Input::GetButtonDown");
    RegisterInternalCall<&ByAxisName<bool, &InputManager::GetButtonUp>>("MivraEngine.Input::GetButtonUp");
    RegisterInternalCall<&GetMousePosition>("MivraEngine.Input::get_mousePosition");
    RegisterInternalCall<&GetInputString>("MivraEngine.Input::get_inputString");
    RegisterInternalCall<&ResetPlatformInput>("MivraEngine.Input::ResetInputAxes");
    RegisterInternalCall<&GetJoystickNames>("MivraEngine.Input::GetJoystickNames");
    RegisterInternalCall<&GetAcceleration>("MivraEngine.Input::get_acceleration");
    RegisterInternalCall<&Zero>("MivraEngine.Input::get_accelerationEventCount");
    RegisterInternalCall<&GetAccelerationEvent>("MivraEngine.Input::GetAccelerationEvent");
    RegisterInternalCall<&Zero>("MivraEngine.Input::get_touchCount");
    RegisterInternalCall<&GetTouch>("MivraEngine.Input::GetTouch");
    RegisterInternalCall<&False>("MivraEngine.Input::get_multiTouchEnabled");
    RegisterInternalCall<&SetMultiTouchEnabled>("MivraEngine.Input::set_multiTouchEnabled");
    RegisterInternalCall<&Zero>("MivraEngine.Input::get_deviceOrientation");
}
