/*
 * Turns channel-to-slot assignments into GL client arrays and leaves out GL calls that would
 * change nothing. A draw goes through SetupVertexArraysForDrawGL, which empties the wanted mask,
 * points an array at its channel for each slot in use, and lets ApplyVertexArrayStatesGL bring the
 * enabled arrays in line with the mask. s_Arrays mirrors the GL state, so a change made to GL
 * elsewhere has to be reported through the invalidate or forget functions. GL ties a pointer to
 * the vertex buffer bound at that moment, so the buffer is bound before the arrays are set up.
 */
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/DeviceStateGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <algorithm>
#include <utility>

namespace
{
// Slots double as bit numbers in the 32-bit wanted mask; the last attribute slot is 13 + 15 = 28.
// The unknown state equals neither 0 nor 1, so an array in that state gets a GL call at the next
// apply.
enum
{
    kSlotPosition = 1,
    kSlotColor = 2,
    kSlotNormal = 3,
    kSlotAnyTexCoord = 4,
    kSlotTexCoord0 = 5,
    kSlotAttribute0 = 13,
    kMaxTexCoordArrays = 8,
    kMaxAttributeArrays = 16,
    kStateUnknown = 255,
};

// Indexed by shader channel, in step with the types below: channel 2 is four unsigned bytes, the
// others are floats.
const GLint kChannelComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
const GLenum kChannelTypes[kShaderChannelCount] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE,
                                                   GL_FLOAT, GL_FLOAT, GL_FLOAT};

struct ArrayStateGL
{
    std::uint32_t wanted = 0;
    std::uint8_t enabled[kShaderInputSlotCount];
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    bool colorArrayApplied = false;
    ArrayStateGL() { std::fill(std::begin(enabled), std::end(enabled), std::uint8_t(kStateUnknown)); }
} s_Arrays;

bool IsWanted(int slot)
{
    return (s_Arrays.wanted & (1u << slot)) != 0;
}

int TexCoordUnitCount()
{
    return std::min<int>(gGraphicsCaps.maxTexUnits, kMaxTexCoordArrays);
}

// Texture coordinate calls act on the client unit selected last, so the selection has to come
// before them.
void SelectClientUnit(int unit)
{
    if (gGraphicsCaps.maxTexUnits > 1)
        gGL->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// One pass over the three groups of arrays: those whose wanted bit equals
// `enable` and whose state differs get switched.
void SwitchArrays(bool enable)
{
    const std::uint8_t target = enable ? 1 : 0;
    static const GLenum kFixedArrays[3] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    for (int slot = kSlotPosition; slot <= kSlotNormal; ++slot)
    {
        if (IsWanted(slot) != enable || s_Arrays.enabled[slot] == target)
            continue;
        if (enable)
            gGL->EnableClientState(kFixedArrays[slot - kSlotPosition]);
        else
            gGL->DisableClientState(kFixedArrays[slot - kSlotPosition]);
        s_Arrays.enabled[slot] = target;
    }
    const int units = TexCoordUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        const int slot = kSlotTexCoord0 + unit;
        if (IsWanted(slot) != enable || s_Arrays.enabled[slot] == target)
            continue;
        // Selected only once a switch is certain, which saves the call for units already in the
        // right state.
        SelectClientUnit(unit);
        if (enable)
            gGL->EnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            gGL->DisableClientState(GL_TEXTURE_COORD_ARRAY);
        s_Arrays.enabled[slot] = target;
    }
    const int attributes = std::min<int>(gGraphicsCaps.vertexProgramMaxAttributes, kMaxAttributeArrays);
    for (int attribute = 0; attribute < attributes; ++attribute)
    {
        const int slot = kSlotAttribute0 + attribute;
        if (IsWanted(slot) != enable || s_Arrays.enabled[slot] == target)
            continue;
        if (enable)
            gGL->EnableVertexAttribArrayARB(attribute);
        else
            gGL->DisableVertexAttribArrayARB(attribute);
        s_Arrays.enabled[slot] = target;
    }
}
} // namespace

// The slot picks the GL call, while the channel picks component count and type. Normals pass no
// count because GL fixes it at three. Generic attributes are normalized, so colour bytes arrive as
// 0 to 1; floats are unaffected.
void SetupVertexArrayGL(int channel, int slot, const void* pointer, int stride)
{
    if (pointer == nullptr)
        return;
    const GLint components = kChannelComponents[channel];
    const GLenum type = kChannelTypes[channel];
    if (slot == kSlotPosition)
        gGL->VertexPointer(components, type, stride, pointer);
    else if (slot == kSlotColor)
        gGL->ColorPointer(components, type, stride, pointer);
    else if (slot == kSlotNormal)
        gGL->NormalPointer(type, stride, pointer);
    else if (slot == kSlotAnyTexCoord)
        ConsolePrintf("Warning: unspecified texcoord bound\n");
    else if (slot >= kSlotTexCoord0 && slot < kSlotAttribute0)
    {
        // Slot 7, for example, selects unit 7 - 5 = 2, and the pointer call below then changes
        // that unit alone.
        if (gGraphicsCaps.maxTexUnits > 1)
            gGL->ClientActiveTextureARB(GL_TEXTURE0_ARB + slot - kSlotTexCoord0);
        gGL->TexCoordPointer(components, type, stride, pointer);
    }
    else if (slot >= kSlotAttribute0 && gGraphicsCaps.hasVertexPrograms)
        gGL->VertexAttribPointerARB(slot - kSlotAttribute0, components, type, GL_TRUE, stride, pointer);
    s_Arrays.wanted |= 1u << slot;
}

void ClearVertexArrayMaskGL()
{
    s_Arrays.wanted = 0;
}

void ApplyVertexArrayStatesGL()
{
    SwitchArrays(false);
    SwitchArrays(true);
    // GL's current colour is undefined after a draw with vertex colours.
    if (IsWanted(kSlotColor))
    {
        // Set on every apply with colours, not only when the array is newly enabled, because each
        // such draw disturbs the current colour again.
        s_Arrays.colorArrayApplied = true;
        MarkPassStateChangedGL();
    }
}

bool TakeColorArrayAppliedGL()
{
    return std::exchange(s_Arrays.colorArrayApplied, false);
}

void InvalidateVertexArrayStatesGL()
{
    // Only the enable states are forgotten; the wanted mask and the recorded buffer bindings stay.
    std::fill(std::begin(s_Arrays.enabled), std::end(s_Arrays.enabled), std::uint8_t(kStateUnknown));
}

void UnbindVertexBuffersARB()
{
    if (!gGraphicsCaps.hasVertexBufferObjects)
        return;
    // Sent without looking at the recorded bindings, so both targets are unbound whatever the
    // record says.
    gGL->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gGL->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    s_Arrays.vertexBuffer = 0;
    s_Arrays.indexBuffer = 0;
}

void BindVertexBufferGL(GLuint buffer)
{
    if (s_Arrays.vertexBuffer == buffer)
        return;
    gGL->BindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    s_Arrays.vertexBuffer = buffer;
}

void BindIndexBufferGL(GLuint buffer)
{
    if (s_Arrays.indexBuffer == buffer)
        return;
    gGL->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer);
    s_Arrays.indexBuffer = buffer;
}

void ForgetBufferBindingGL(GLuint buffer)
{
    // GL unbinds a buffer when it is deleted and may hand out the same name again. A stale record
    // would then make the bind functions skip the new buffer.
    if (s_Arrays.vertexBuffer == buffer)
        s_Arrays.vertexBuffer = 0;
    if (s_Arrays.indexBuffer == buffer)
        s_Arrays.indexBuffer = 0;
}

void SetupVertexArraysForDrawGL(const ChannelAssigns& channels, std::uint32_t channelMask,
                                const void* const pointers[], const int strides[])
{
    ClearVertexArrayMaskGL();
    for (int slot = 0; slot < kShaderInputSlotCount; ++slot)
    {
        if (!(channels.boundSlots & (1u << slot)))
            continue;
        const int channel = channels.sources[slot];
        if (!(channelMask & (1u << channel)))
            continue;
        // Pointer and stride are looked up by channel and the GL array by slot, so one channel can
        // feed several slots.
        SetupVertexArrayGL(channel, slot, pointers[channel], strides[channel]);
    }
    ApplyVertexArrayStatesGL();
}

GLenum GetPrimitiveModeGL(int primitiveType)
{
    static const GLenum kModes[kPrimitiveTypeCount] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES,
                                                       GL_LINE_STRIP};
    // A type outside the table falls back to triangles instead of reading past it.
    return primitiveType >= 0 && primitiveType < kPrimitiveTypeCount ? kModes[primitiveType] : GL_TRIANGLES;
}
