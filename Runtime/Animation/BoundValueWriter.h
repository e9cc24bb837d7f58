#pragma once
// Puts sampled values into their bound targets: floats and booleans straight
// into the fields of components and scripts, material properties into the
// renderer's own instance of the material. Objects whose fields were written
// are told to take the values up once per run of consecutive writes.

#include "Runtime/Math/Quaternion.h"

class Object;
struct BoundCurve;

// The unit rotation along the quaternion; the identity for one of about zero
// length. Inline: the samplers call it once per rotation per frame.
inline Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < 0.00001f ? Quaternionf::identity : q / length;
}

// The object takes up the values written straight into its fields.
void AnnounceWrite(Object& target);

class BoundValueWriter
{
public:
    BoundValueWriter() = default;
    BoundValueWriter(const BoundValueWriter&) = delete;
    BoundValueWriter& operator=(const BoundValueWriter&) = delete;
    ~BoundValueWriter() { Finish(); }

    // Float, boolean and material kinds; other kinds write nothing.
    void WriteFloat(const BoundCurve& bound, float value);
    // Announces the writes to the last written object.
    void Finish();

private:
    Object* m_LastScriptObject = nullptr;
};
