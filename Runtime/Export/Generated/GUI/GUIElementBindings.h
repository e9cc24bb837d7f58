#pragma once

// The internal calls of GUIElement, GUIText, GUITexture and GUILayer: the
// screen-space texts and textures and the hit tests over them.
void RegisterGUIElementBindings();
