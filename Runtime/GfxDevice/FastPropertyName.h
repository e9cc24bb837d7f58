#pragma once
// Shader and material properties are addressed by a small integer instead of
// their name: the index of the name in the process-wide property name
// registry, handed out in order of first registration from 0. Indices are
// meaningful only within one run and never reach a file.
//
// Any thread may register and look up names (serialized objects are also read
// on the loading thread).

#include <compare>

class FastPropertyName
{
public:
    // Writes the name's index, registering the name first when it is new.
    // Once the registry is released the index is -1.
    void Init(const char* name);
    // The registered name; "<noninit>" for -1 and for an index no name has.
    const char* GetName() const;
    bool IsValid() const { return index >= 0; }

    auto operator<=>(const FastPropertyName&) const = default;

    // -1 while not initialised.
    int index = -1;
};

// The name's property, registered when new.
inline FastPropertyName MakePropertyName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

// Engine shut-down: frees every name. Later registrations yield -1 and every
// name reads "<noninit>".
void ReleasePropertyNameRegistry();
