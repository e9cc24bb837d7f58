#pragma once
// Textures a terrain asset makes while it loads on the loading thread, which
// may not enter the instance-ID table: they stay outside it, hidden and
// never saved, until the main thread registers them.

class Texture2D;

// Null when the class cannot be made.
Texture2D* MakeLoadingThreadTexture();
// On the main thread; a texture already registered is left as it is.
void RegisterLoadingThreadTexture(Texture2D& texture);
