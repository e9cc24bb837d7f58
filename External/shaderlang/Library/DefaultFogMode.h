#pragma once
// The fog mode of every pass without a fog setting of its own: 0 off,
// 1 linear, 2 exponential, 3 exponential squared. The scene's render
// settings set it.

namespace ShaderLang
{
int GetDefaultFogMode();
void SetDefaultFogMode(int mode);
} // namespace ShaderLang
