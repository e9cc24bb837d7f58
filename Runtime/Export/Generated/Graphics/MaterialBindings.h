#pragma once
// The script calls of Material, Shader and MaterialPropertyBlock.

class ChannelAssigns;

// The source the graphics calls' reports name.
inline constexpr const char* kGraphicsReportFile = "Runtime/Export/Generated/Graphics";

void RegisterMaterialBindings();

// What the last successful Material.SetPass applied, for the immediate
// drawing calls: the vertex channels the pass wants (null before the first).
const ChannelAssigns* GetLastPassChannels();
// A pass was set, its shader still exists and the pass gave its channels.
bool HasUsableLastPass();
