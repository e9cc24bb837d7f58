/*
 * Keeps one process-wide fog mode number, 0 until set, stored as given.
 */
#include "External/shaderlang/Library/DefaultFogMode.h"

namespace ShaderLang
{
namespace
{
int s_DefaultFogMode = 0;
} // namespace

int GetDefaultFogMode()
{
    return s_DefaultFogMode;
}

void SetDefaultFogMode(int mode)
{
    s_DefaultFogMode = mode;
}
} // namespace ShaderLang
