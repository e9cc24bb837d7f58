#pragma once
// Graphics.Blit and its material forms, and Graphics.DrawTexture: quads
// drawn at once into a render texture, the screen or the current target.

void RegisterBlitBindings();
