#pragma once
// The engine's own shader globals and material properties, which take the
// first indices of the property name registry, always the same ones.

#include <span>

std::span<const char* const> GetBuiltinPropertyNames();
