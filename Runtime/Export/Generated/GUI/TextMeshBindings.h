#pragma once

// The internal calls of TextMesh: its text, font, size and style.
void RegisterTextMeshBindings();
