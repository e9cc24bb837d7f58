#pragma once
// GeometryUtility: frustum planes from a matrix, and boxes tested against
// planes.

void RegisterGeometryUtilityBindings();
