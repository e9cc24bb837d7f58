#pragma once
// The meta flags that the value types' transfer routines give their fields.
// They are the serialization library's bits, repeated here so that the math
// library does not depend on it.

constexpr unsigned kValueHideInEditorMask = 1u << 0;
// Tools show the record on one line.
constexpr unsigned kValueFlowMappingStyle = 1u << 13;
