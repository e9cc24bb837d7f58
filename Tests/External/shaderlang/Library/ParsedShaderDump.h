#pragma once
// A readable text form of parsed shader records, for comparing parses with
// checked-in expectations. Property and tag IDs appear as their names; render
// states show only the fields that differ from the default state.

#include "External/shaderlang/Library/ParsedShader.h"

#include <string>

class ShaderErrors;

std::string DumpParsedShader(const ShaderLang::ParserShader* shader, const ShaderErrors& errors);
