#pragma once
// The script calls of Material, Shader and MaterialPropertyBlock.

class ChannelAssigns;

// The source the graphics calls' reports name.
inline constexpr const char* kGraphicsReportFile = "Runtime/Export/Generated/Graphics";

void RegisterMaterialBindings();

// What the last successful Material.SetPass applied, for the immediate
// drawing calls: its shader's instance ID (0 for none) and the vertex
// channels the pass wants (null before the first).
int GetLastPassShaderID();
const ChannelAssigns* GetLastPassChannels();
