#pragma once

#include "Runtime/Camera/RenderManager.h"

// Start-up, before RegisterAllClasses: attaches the quality settings and the
// render manager to the all-classes table.
void AttachQualityAndRenderManagerClasses();
