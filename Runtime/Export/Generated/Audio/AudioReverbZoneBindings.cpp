/*
 * Exposes the reverb zone's values through one getter and one setter template, instantiated for
 * each member pointer. The overloads of FieldOf decide whether a value lies in the zone or in its
 * settings record, so the registrar needs only a member pointer and a property name. The preset
 * goes through the zone's own methods instead.
 */
#include "Runtime/Export/Generated/Audio/AudioReverbZoneBindings.h"

#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <string>
#include <type_traits>
#include <utility>

namespace
{
// The distances are the zone's own; the fourteen settings sit in its record.
template <class T> T& FieldOf(AudioReverbZone& zone, T AudioReverbZone::*field)
{
    return zone.*field;
}

// Overload resolution picks this one by the member pointer's class: GetField with
// &AudioKitReverbProperties::room reads zone.m_Settings.room.
template <class T> T& FieldOf(AudioReverbZone& zone, T AudioKitReverbProperties::*field)
{
    return zone.m_Settings.*field;
}

// FieldOf returns a reference; stripping it lets getters return and setters take a plain value.
// The call's signature follows the field's type, so changing that type also changes what the
// managed declaration must say.
template <auto Field>
using FieldType = std::remove_reference_t<decltype(FieldOf(std::declval<AudioReverbZone&>(), Field))>;

template <auto Field> FieldType<Field> GetField(MonoObject* self)
{
    return FieldOf(*ScriptingObjectToNative<AudioReverbZone>(self), Field);
}

template <auto Field> void SetField(MonoObject* self, FieldType<Field> value)
{
    AudioReverbZone& zone = *ScriptingObjectToNative<AudioReverbZone>(self);
    // The field goes in by reference beside the new value, which leaves the store to the zone.
    zone.SetFromScript(FieldOf(zone, Field), value);
}

int GetPreset(MonoObject* self)
{
    return ScriptingObjectToNative<AudioReverbZone>(self)->GetReverbPreset();
}

void SetPreset(MonoObject* self, int preset)
{
    ScriptingObjectToNative<AudioReverbZone>(self)->SetReverbPreset(preset);
}

template <auto Getter, auto Setter> void RegisterCalls(const char* property)
{
    const std::string prefix = "MivraEngine.AudioReverbZone::";
    // For "room" this registers get_room, then set_room. The joined string dies at the end of the
    // statement, so the registration must not keep the pointer.
    RegisterInternalCall<Getter>((prefix + "get_" + property).c_str());
    RegisterInternalCall<Setter>((prefix + "set_" + property).c_str());
}

template <auto Field> void RegisterField(const char* property)
{
    RegisterCalls<&GetField<Field>, &SetField<Field>>(property);
}
} // namespace

void RegisterAudioReverbZoneBindings()
{
    using Zone = AudioReverbZone;
    RegisterCalls<&GetPreset, &SetPreset>("reverbPreset");
    RegisterField<&Zone::m_MinDistance>("minDistance");
    RegisterField<&Zone::m_MaxDistance>("maxDistance");
    RegisterField<&AudioKitReverbProperties::room>("room");
    RegisterField<&AudioKitReverbProperties::roomHF>("roomHF");
    RegisterField<&AudioKitReverbProperties::roomLF>("roomLF");
    RegisterField<&AudioKitReverbProperties::decayTime>("decayTime");
    RegisterField<&AudioKitReverbProperties::decayHFRatio>("decayHFRatio");
    RegisterField<&AudioKitReverbProperties::reflections>("reflections");
    RegisterField<&AudioKitReverbProperties::reflectionsDelay>("reflectionsDelay");
    RegisterField<&AudioKitReverbProperties::reverb>("reverb");
    RegisterField<&AudioKitReverbProperties::reverbDelay>("reverbDelay");
    RegisterField<&AudioKitReverbProperties::hfReference>("HFReference");
    RegisterField<&AudioKitReverbProperties::lfReference>("LFReference");
    RegisterField<&AudioKitReverbProperties::roomRolloffFactor>("roomRolloffFactor");
    RegisterField<&AudioKitReverbProperties::diffusion>("diffusion");
    RegisterField<&AudioKitReverbProperties::density>("density");
}
