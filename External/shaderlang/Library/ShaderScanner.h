#pragma once
// Turns shader text into the tokens of the shader grammar. The scanner runs
// in one of eight modes that decide which words are keywords; the tokens
// themselves switch the mode. Messages (the directives' warnings and errors,
// unclosed comments) go to the error list at the current line.

#include "External/shaderlang/Library/ShaderGrammar.h"

#include <cstddef>
#include <string>

class ShaderErrors;

namespace ShaderLang
{
enum ScannerMode
{
    kScanInitial,
    kScanComparison,
    kScanColorMask,
    kScanStage,
    kScanTexGen,
    kScanFog,
    kScanColorMaterial,
    kScanChannel,
};

// What the scanner keeps between tokens.
struct ScannerState
{
    ShaderErrors* errors = nullptr;
    int line = 1;
    int commentDepth = 0;
    long long directiveLine = 0;
    int directiveDigits = 0;
    bool directiveIsError = false;
    bool ended = false;
};

class ShaderScanner
{
public:
    // Scans a private copy of the text; it need not end in a NUL.
    ShaderScanner(const char* text, std::size_t length, ShaderErrors& errors);
    ~ShaderScanner();
    ShaderScanner(const ShaderScanner&) = delete;
    ShaderScanner& operator=(const ShaderScanner&) = delete;

    // The next token (0 at the end of input). The string values of
    // IDENTIFIER, STRING and BRACKETNAME belong to the caller. An internal
    // failure of the scanner is reported and gives the error token.
    int NextToken(SHADERLANG_STYPE& value);

    int GetLine() const { return state.line; }
    ScannerMode GetMode() const;
    // "Parse error: %s" at the current line, as an error.
    void ReportError(const char* message);

private:
    void* scanner = nullptr;
    ScannerState state;
};

// The grammar's name of a token ("PASS", "'{'"), for messages and tests.
const char* GetShaderTokenName(int token);
} // namespace ShaderLang
