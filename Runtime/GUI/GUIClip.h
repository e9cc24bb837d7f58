#pragma once
// The GUI clip stack: nested GUI areas (groups, scroll views, windows), each
// clipped to its parent, with the GUI matrix over them all. Applying an area
// re-expresses the event's mouse position in the area's own coordinates,
// and in repaint events sets up the device so that drawing in those
// coordinates lands at the area's screen place, cut off at its edges through
// the clip texture. Main thread only.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Texture2D;

struct GUIClipEntry
{
    // In screen GUI pixels, never negative in size.
    Rectf rect;
    // Added to the area's content: how far it is scrolled.
    Vector2f scroll;
    // The sum of the scrolls down to here.
    Vector2f globalScroll;
    // Subtracted from the rect's position when the device transform is built.
    Vector2f renderOffset;
};

namespace GUIClip
{
// Starts a GUI pass with the one topmost area that covers everything.
void Begin(GUIEvent& event, int eventType);
void Push(GUIEvent& event, int eventType, const Rectf& screenRect, Vector2f scrollOffset,
          const Vector2f& renderOffset, bool resetOffset);
// The topmost area is never popped.
void Pop(GUIEvent& event, int eventType);
void Reapply(GUIEvent& event, int eventType);
// Ends the pass; unbalanced pushes and pops are reported, and the next Begin
// repairs the stack.
void End(int eventType);
void EndThroughException();

// A singular matrix is reported and leaves the GUI matrix as it was.
void SetMatrix(GUIEvent& event, int eventType, const Matrix4x4f& matrix);
const Matrix4x4f& GetMatrix();

// Between screen and the current area's coordinates; zeros without an area.
Vector2f ClipPoint(const Vector2f& point);
Vector2f UnclipPoint(const Vector2f& point);
Rectf ClipRect(const Rectf& rect);
Rectf UnclipRect(const Rectf& rect);
// The current (innermost) area's rect.
Rectf GetTopmostRect();
// The part of the current area that shows, in its own coordinates.
Rectf GetVisibleRect();

// Whether the mouse lies inside the current area.
bool GetEnabled();
void SetEnabled(bool enabled);
void SetAbsoluteGUIScroll(const Vector2f& scroll);
void SetAbsoluteMousePosition(const Vector2f& position);
Vector2f GetAbsoluteMousePosition();

// Drawing is cut off outside the rectangle, given in the coordinates the
// device draws in.
void SetGUIClipRect(const Rectf& rect);
Rectf GetGUIClipRect();

std::size_t GetStackDepth();
} // namespace GUIClip

// The 16 x 16 texture transparent at its border that the GUI shaders
// multiply by; made once, published as "_GUIClipTexture" with eye-linear
// coordinates through "_GUIClipTextureMatrix".
void InitializeGUIClipTexture();
Texture2D* GetGUIClipTexture();
