#pragma once
// The script calls of LineRenderer, TrailRenderer, Projector and OcclusionArea.

void RegisterStripAndProjectorBindings();
