#pragma once
// QualitySettings, and Light's pixel light count: the current quality
// level, the values of its record that scripts may change, and the
// process-wide texture and frame-queue limits.

void RegisterQualityBindings();
