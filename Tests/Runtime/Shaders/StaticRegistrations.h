#pragma once
// Names registered by another translation unit's static set-up.

#include "Runtime/GfxDevice/FastPropertyName.h"

extern const FastPropertyName kOtherUnitMainTex;
extern const int kOtherUnitVertexLightKeyword;
