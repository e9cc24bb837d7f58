/*
 * Serves the script class Random from the one generator that GetScriptingRand returns. Every draw
 * advances that shared generator, so the number and order of draws in each function decide what
 * later calls return. The shapes are built from uniform draws by formulas that spread points
 * evenly over a sphere, ball or disc.
 */
#include "Runtime/Export/Generated/Core/UtilityBindings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/ScriptMath.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <cmath>
#include <cstdint>

namespace
{

// Every call draws its values in a fixed order: scripts replay sequences.
float Draw()
{
    return GetScriptingRand().GetFloat();
}

// From [0, 1] to [-1, 1].
float DrawSigned()
{
    const float u = Draw();
    return (1.0f - u) - u;
}

int GetSeed()
{
    return static_cast<int>(GetScriptingRand().GetSeed());
}

// The cast keeps the bits, so seed -1 reaches the generator as 4294967295.
void SetSeed(int seed)
{
    GetScriptingRand().SetSeed(static_cast<std::uint32_t>(seed));
}

float GetValue()
{
    return Draw();
}

float RangeFloat(float min, float max)
{
    const float u = Draw();
    // A draw of 1 gives min and 0 gives max, so the scale runs backwards: from 0 to 10, a draw of
    // 0.25 gives 7.5.
    return min * u + (1.0f - u) * max;
}

int RangeInt(int min, int max)
{
    // Returns without drawing, so the sequence does not advance; it also keeps the modulus below
    // from being 0.
    if (min == max)
        return min;
    const std::uint32_t r = GetScriptingRand().Get();
    const std::uint32_t low = static_cast<std::uint32_t>(min);
    const std::uint32_t high = static_cast<std::uint32_t>(max);
    // min can be returned, max cannot. From 3 to 7, r = 10 gives 3 + 10 % 4 = 5; from 7 to 3 it
    // gives 7 - 2 = 5. Unsigned arithmetic keeps the span right even where max - min would
    // overflow an int.
    if (min < max)
        return static_cast<int>(low + r % (high - low));
    return static_cast<int>(low - r % (low - high));
}

Vector3f OnUnitSphere()
{
    // An even height together with an even angle covers the sphere evenly. The height is drawn
    // before the angle.
    const float height = DrawSigned();
    const float angle = (1.0f - Draw()) * kScriptTwoPI;
    const float radius = std::sqrt(1.0f - height * height);
    return Vector3f(std::cos(angle) * radius, std::sin(angle) * radius, height);
}

Vector3f InsideUnitSphere()
{
    // The direction takes two draws before the radius takes the third. Volume grows with the cube
    // of the radius, hence the cube root: 0.125 gives 0.5.
    const Vector3f point = OnUnitSphere();
    return point * std::pow(Draw(), 0.33333334f);
}

void InsideUnitCircle(Vector2f* result)
{
    const float angle = (1.0f - Draw()) * kScriptTwoPI;
    // Area grows with the square of the radius, hence the square root: a draw of 0.75 gives 0.5.
    const float radius = std::pow(1.0f - Draw(), 0.5f);
    *result = Vector2f(std::cos(angle) * radius, std::sin(angle) * radius);
}

Quaternionf GetRotation()
{
    // Named locals fix the order of the draws; C++ leaves the order of constructor arguments open.
    const float x = DrawSigned();
    const float y = DrawSigned();
    const float z = DrawSigned();
    const float w = DrawSigned();
    const Quaternionf q(x, y, z, w);
    const float length = Magnitude(q);
    if (length < 0.00001f)
        return Quaternionf(0, 0, 0, 1);
    const Quaternionf unit = q / length;
    // Both signs mean the same rotation, and the one with w not negative is returned: (1,1,1,-1)
    // has length 2 and ends as (-0.5,-0.5,-0.5,0.5).
    return unit.w < 0.0f ? -unit : unit;
}
} // namespace

void RegisterRandomBindings()
{
    RegisterInternalCall<&GetSeed>("MivraEngine.Random::get_seed");
    RegisterInternalCall<&SetSeed>("MivraEngine.Random::set_seed");
    RegisterInternalCall<&GetValue>("MivraEngine.Random::get_value");
    RegisterInternalCall<&RangeFloat>("MivraEngine.Random::Range");
    RegisterInternalCall<&RangeInt>("MivraEngine.Random::RandomRangeInt");
    RegisterInternalCall<&OnUnitSphere>("MivraEngine.Random::get_onUnitSphere");
    RegisterInternalCall<&InsideUnitSphere>("MivraEngine.Random::get_insideUnitSphere");
    RegisterInternalCall<&InsideUnitCircle>("MivraEngine.Random::GetRandomUnitCircle");
    RegisterInternalCall<&GetRotation>("MivraEngine.Random::get_rotation");
}
