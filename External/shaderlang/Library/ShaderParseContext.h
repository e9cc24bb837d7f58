#pragma once
// What the grammar's actions share during one parse: the shader being
// filled, the stack of inherited render states and the records of the
// block being read.

#include "External/shaderlang/Library/ParsedShader.h"
#include "External/shaderlang/Library/ShaderScanner.h"

#include <memory>
#include <vector>

namespace ShaderLang
{
struct ShaderParseContext
{
    ShaderParseContext(ShaderScanner& scanner, ShaderErrors& errors, int deviceKind, ParserShader& shader);

    ParserState& State() { return *states.back(); }
    // Category, sub-shader and pass blocks work on a copy of the enclosing state.
    void PushState() { states.push_back(std::make_unique<ParserState>(State())); }
    void PopState() { states.pop_back(); }

    ShaderScanner& scanner;
    ShaderErrors& errors;
    int deviceKind;
    ParserShader& shader;
    // The bottom entry is the default state.
    std::vector<std::unique_ptr<ParserState>> states;

    std::unique_ptr<ParserSubShader> subShader;
    std::vector<ParserTextureStage> stages;
    ParserTextureStage stage;
    std::array<std::unique_ptr<ParserProgram>, kProgramSlotCount> programSlots;
    std::unique_ptr<ParserProgram> program;
    // Null while a sub-program made for another device is read.
    std::unique_ptr<ParserSubProgram> subProgram;
    std::unique_ptr<ParserGrabPass> grabPass;
    // Those read in the current sub-shader, kept or not.
    long subShaderGrabPasses = 0;
    ShaderTagMap tags;
    ChannelAssigns channels;
    ParserProperty property;
};

// Runs the grammar over the scanner's tokens: 0 parsed, 1 syntax error,
// 2 the parser's stacks would exceed their limit.
int RunShaderParser(ShaderParseContext& context);
} // namespace ShaderLang
