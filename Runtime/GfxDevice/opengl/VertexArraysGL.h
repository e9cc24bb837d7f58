#pragma once
// The GL client-array state of the one GL context: which shader input slots
// the next draw wants, which client arrays are enabled, and which buffer
// objects are bound. Arrays are enabled or disabled only when their state
// changes, buffers rebound only when another one is bound.

#include "Runtime/GfxDevice/opengl/GLDispatch.h"

#include <cstdint>

struct ChannelAssigns;

// Points the slot's GL array at the channel's data and marks the slot
// wanted; nothing for a null pointer.
void SetupVertexArrayGL(int channel, int slot, const void* pointer, int stride);
void ClearVertexArrayMaskGL();
// Disables the arrays not wanted, then enables the wanted ones.
void ApplyVertexArrayStatesGL();
// True once after the arrays were applied with vertex colours: the draw that
// follows leaves GL's current colour undefined.
bool TakeColorArrayAppliedGL();
// Every array's state becomes unknown (after a GL state reset).
void InvalidateVertexArrayStatesGL();
// Binds no buffer objects, for draws from client memory.
void UnbindVertexBuffersARB();
void BindVertexBufferGL(GLuint buffer);
void BindIndexBufferGL(GLuint buffer);
// A deleted buffer object is no longer bound.
void ForgetBufferBindingGL(GLuint buffer);

// Empties the wanted mask, sets up the arrays for the slots in use whose
// channel is in the mask (a channel's pointer may be a buffer offset), and
// applies the states.
void SetupVertexArraysForDrawGL(const ChannelAssigns& channels, std::uint32_t channelMask,
                                const void* const pointers[], const int strides[]);
// The GL primitive of a GfxPrimitiveType.
GLenum GetPrimitiveModeGL(int primitiveType);
