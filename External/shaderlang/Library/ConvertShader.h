#pragma once
// Shader text to the runtime shader: parse, convert the parsed records into
// sub-shaders, passes and program variants, then resolve and validate.

#include "External/shaderlang/Library/ParsedShader.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "External/shaderlang/Library/SubShader.h"

#include <cstddef>
#include <memory>
#include <string>

class ShaderErrors;

namespace ShaderLang
{
class IntShader;
class Pass;

// What compiling a shader asks of the graphics device.
class ShaderDevice : public PassValidator
{
public:
    // 0 for the OpenGL device.
    virtual int GetDeviceKind() const { return 0; }
    // Whether the text is one of the device's program kinds.
    virtual bool IsProgramTextSupported(const std::string& text) const = 0;
    // The device program of the text; compile errors go into the list.
    virtual std::unique_ptr<VariantDeviceProgram> CreateDeviceProgram(const std::string& text,
                                                                      ShaderErrors& errors) = 0;
    // Shut-down, once no shader holds a program: forgets every program text.
    virtual void ClearProgramCache() {}
};

// The runtime shader, or null when the text does not parse, recorded an
// error or leaves no sub-shader that runs. The parsed records are handed out
// when the parse succeeded.
std::unique_ptr<IntShader> CompileShader(const char* text, std::size_t length,
                                         std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors,
                                         ShaderDevice& device);

std::unique_ptr<IntShader> ConvertParsedShader(const ParserShader& parsed, ShaderErrors& errors,
                                               ShaderDevice& device);
std::unique_ptr<SubShader> ConvertSubShader(const ParserSubShader& parsed, ShaderErrors& errors,
                                            ShaderDevice& device);
// One reference for the caller.
Pass* ConvertPass(const ParserPass& parsed, ShaderErrors& errors, ShaderDevice& device);
Pass* ConvertGrabPass(const ParserGrabPass& parsed);
void ConvertShaderState(const ParserState& parsed, ShaderState& state);
VectorVal ConvertColor(const ParserColor& parsed);
// One reference for the caller.
Program* ConvertProgram(const ParserProgram& parsed, ShaderErrors& errors, ShaderDevice& device);
// Null when the device does not know the text's kind.
std::unique_ptr<SubProgram> ConvertSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors,
                                              ShaderDevice& device);
} // namespace ShaderLang
