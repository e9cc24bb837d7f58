#pragma once
// The records the shader text parser fills: the parsed shader with its
// properties, sub-shaders, passes, render states, texture stages and GPU
// program variants. Plain owned structures; the conversion turns them into
// the runtime shader.

#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderErrors;

namespace ShaderLang
{
// A number that may instead name a property.
struct ParserValue
{
    int property = -1;
    float constant = 0.0f;
    bool isProperty = false;
};

struct ParserColor
{
    std::array<ParserValue, 4> components;
    // With the whole-color flag the color is read from this property and the
    // components stay unset.
    int wholeProperty = -1;
    bool isWholeProperty = false;
};

ParserColor MakeConstantColor(float r, float g, float b, float a);

// Tag sets are shared by the states and records that inherit them: a text can
// hand thousands of tags to thousands of passes.
using SharedTagMap = std::shared_ptr<const ShaderTagMap>;
// Adds the pairs whose key the set lacks; inherited keys keep their value.
void AddMissingTags(SharedTagMap& tags, const ShaderTagMap& added);

// Numbers of the device's compare functions; 0 turns the test off.
enum ParserCompareFunction
{
    kCompareOff = 0,
    kCompareLessEqual = 4,
};

enum FogMode
{
    kFogGlobal = -1,
};

struct ParserState
{
    std::string name;
    int depthCompare = kCompareLessEqual;
    int alphaTest = kCompareOff;
    ParserValue alphaReference;
    ParserValue shininess;
    int cullMode = kCullBack;
    bool depthWrite = true;
    bool lighting = false;
    bool alphaToMask = false;
    // Color source, color destination, alpha source, alpha destination.
    std::array<int, 4> blendFactors = {1, 0, 1, 0};
    // R 8, G 4, B 2, A 1.
    int colorMask = 15;
    ParserColor constantColor;
    ParserColor materialDiffuse;
    ParserColor materialAmbient;
    ParserColor materialSpecular;
    ParserColor materialEmission;
    bool separateSpecular = false;
    ParserValue fogStart;
    ParserValue fogEnd;
    ParserValue fogDensity;
    ParserColor fogColor;
    int fogMode = kFogGlobal;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    // 0 none, 1 emission, 2 ambient and diffuse.
    int colorMaterial = 0;
    ChannelAssigns channels;
    SharedTagMap tags = std::make_shared<const ShaderTagMap>();
    int lod = 0;
};

// Writes the defaults; name, tags and channel table are left as they are.
void ResetParserState(ParserState& state);

enum : std::uint32_t
{
    kDefaultColorCombiner = 0x01010000,
    kDefaultAlphaCombiner = 0x01050004,
};

struct ParserTextureStage
{
    int texture = -1;
    int matrix = -1;
    std::uint32_t colorCombiner = kDefaultColorCombiner;
    std::uint32_t alphaCombiner = kDefaultAlphaCombiner;
    ParserColor constantColor;
    bool hasConstantColor = false;
};

struct ParserSubProgram
{
    struct Parameter
    {
        std::string name;
        int index = 0;
        int componentCount = 0;
    };
    struct MatrixParameter
    {
        std::string name;
        int index = 0;
        int rowCount = 0;
    };
    struct TextureBinding
    {
        std::string name;
        int unit = 0;
        int dimension = 0;
    };

    std::string text;
    ChannelAssigns channels;
    std::uint32_t keywordMask = 0;
    std::vector<Parameter> parameters;
    std::vector<MatrixParameter> matrixParameters;
    std::vector<TextureBinding> textureBindings;
};

using ParserProgram = std::vector<std::unique_ptr<ParserSubProgram>>;

enum ProgramSlot
{
    kProgramVertex = 1,
    kProgramFragment = 2,
    kProgramSlotCount = 3,
};

enum PassKind
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

struct ParserBasePass
{
    explicit ParserBasePass(int kind) : kind(kind) {}
    virtual ~ParserBasePass() = default;
    int kind;
};

struct ParserPass : ParserBasePass
{
    ParserPass() : ParserBasePass(kPassNormal) {}
    ParserState state;
    std::vector<ParserTextureStage> stages;
    std::array<std::unique_ptr<ParserProgram>, kProgramSlotCount> programs;
};

struct ParserUsePass : ParserBasePass
{
    explicit ParserUsePass(std::string name) : ParserBasePass(kPassUse), name(std::move(name)) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kPassGrab) {}
    std::string name;
    ShaderTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    SharedTagMap tags = std::make_shared<const ShaderTagMap>();
    int lod = 0;
};

enum PropertyKind
{
    kPropertyColor = 0,
    kPropertyVector = 1,
    kPropertyFloat = 2,
    kPropertyRange = 3,
    kPropertyTexture = 4,
};

enum TextureDimension
{
    kTexDim2D = 2,
    kTexDimAny = 5,
};

struct ParserProperty
{
    std::string name;
    std::string description;
    int kind = kPropertyColor;
    // Color and vector x, y, z, w; float the value; range value, minimum, maximum.
    std::array<float, 4> values = {0, 0, 0, 0};
    std::string matrixName;
    std::string defaultTexture;
    int dimension = kTexDimAny;
    int texGen = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string fallback;
    // (dependency name, shader name).
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

// Binds the source channel name to the shader input slot. With the check the
// pair must be one a mesh can feed; a refused or out-of-range binding
// reports "Invalid channel binding (%d to %d)" at line 0 and changes nothing.
void BindChannelChecked(ChannelAssigns& channels, const std::string& source, int target, bool check,
                        ShaderErrors& errors);
} // namespace ShaderLang
