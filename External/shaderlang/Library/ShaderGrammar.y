/* The shader language: one Shader block with its properties, sub-shaders,
   passes, render state, texture stages and GPU programs. No error recovery:
   the first syntax error ends the parse. */

%require "3.8"
%define api.pure full
%define api.prefix {shaderlang_}
%define api.token.prefix {TOK_}
%token-table
%parse-param {ShaderLang::ShaderParseContext& context}
%lex-param {ShaderLang::ShaderParseContext& context}

%code requires {
#include <array>
#include <cstdint>
#include <string>

namespace ShaderLang
{
struct ParserValue;
struct ParserColor;
struct ShaderParseContext;
using ParserVector = std::array<float, 4>;
}
}

/* One pointer or number per stack entry. */
%union {
    int intValue;
    std::uint32_t bits;
    float floatValue;
    std::string* text;
    ShaderLang::ParserValue* value;
    ShaderLang::ParserColor* color;
    ShaderLang::ParserVector* vector4;
}

%code {
#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/ShaderParseContext.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"

#include <climits>
#include <cmath>

namespace
{
using namespace ShaderLang;

int shaderlang_lex(SHADERLANG_STYPE* value, ShaderParseContext& context)
{
    return context.scanner.NextToken(*value);
}

void shaderlang_error(ShaderParseContext& context, const char* message)
{
    context.scanner.ReportError(message);
}

// Toward zero, saturated to the int range.
int TruncateToInt(float number)
{
    if (std::isnan(number))
        return 0;
    if (number >= 2147483647.0f)
        return INT_MAX;
    if (number <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(number);
}

int PropertyID(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}

// Consumes the token's text.
std::string Take(std::string* text)
{
    std::string result = std::move(*text);
    delete text;
    return result;
}

template <typename Record>
Record TakeRecord(Record* record)
{
    Record result = *record;
    delete record;
    return result;
}

bool DeviceUsesSubProgram(int deviceKind, const std::string& platforms)
{
    static const char* const kPlatformNames[] = {"opengl", "d3d9", "d3d11", "ps3", nullptr, "", "xbox360", nullptr,
                                                 "gles"};
    if (deviceKind < 0 || deviceKind >= static_cast<int>(std::size(kPlatformNames)) ||
        kPlatformNames[deviceKind] == nullptr)
        return true;
    const std::string name = kPlatformNames[deviceKind];
    return !name.empty() && platforms.find(name) != std::string::npos;
}

std::uint32_t PackCombiner(int scale, int first, int operation, int last)
{
    return static_cast<std::uint32_t>(scale) << 24 | static_cast<std::uint32_t>(first) << 16 |
           static_cast<std::uint32_t>(operation) << 8 | static_cast<std::uint32_t>(last);
}

void CloseProgramBlock(ShaderParseContext& context, const std::string& type)
{
    const int slot = type == "vp" ? kProgramVertex : type == "fp" ? kProgramFragment : -1;
    const int line = context.scanner.GetLine();
    if (slot < 0)
    {
        context.errors.AddShaderError("Shader program had errors", line, false, false);
        context.program.reset();
        return;
    }
    if (context.programSlots[slot])
        context.errors.AddShaderError(FormatString("Shader program of type '%s' already exists", type.c_str()),
                                      line, false, false);
    context.programSlots[slot] = std::move(context.program);
}

// Every grab pass copies the frame each time it is drawn: a sub-shader of
// thousands would stall every frame.
constexpr long kMostGrabPassesPerSubShader = 16;

void CloseGrabPass(ShaderParseContext& context)
{
    const long read = ++context.subShaderGrabPasses;
    if (read <= kMostGrabPassesPerSubShader)
        context.subShader->passes.push_back(std::move(context.grabPass));
    else if (read == kMostGrabPassesPerSubShader + 1)
        context.errors.AddShaderError(
            FormatString("A sub-shader may hold at most %ld grab passes; the rest are left out",
                         kMostGrabPassesPerSubShader),
            context.scanner.GetLine(), true, false);
    context.grabPass.reset();
}

void ClosePass(ShaderParseContext& context)
{
    auto pass = std::make_unique<ParserPass>();
    pass->state = context.State();
    pass->stages = std::move(context.stages);
    pass->programs = std::move(context.programSlots);
    context.subShader->passes.push_back(std::move(pass));
    context.stages.clear();
    context.PopState();
}
} // namespace
}

%token SHADER PROPERTIES FLOAT RANGE VECTOR COLOR SUBSHADER CATEGORY FALLBACK DEPENDENCY
%token PASS GRABPASS USEPASS NAME TAGS LOD BINDCHANNELS BIND ON OFF
%token ZWRITE LIGHTING SEPARATESPECULAR ALPHATOMASK ZTEST ALPHATEST CULL BLEND COLORMASK OFFSET
%token MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS COLORMATERIAL FOG MODE DENSITY
%token MATRIX SETTEXTURE PROGRAM SUBPROGRAM KEYWORDS
%token CONSTANTCOLOR COMBINE ONE DOUBLE QUAD LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token <text> IDENTIFIER STRING BRACKETNAME
%token <floatValue> NUMBER
%token <intValue> CULLFACE BLENDFACTOR CMPFUNC TEXGENMODE COLORMASKVALUE CHANNEL FOGMODE COMBINERSOURCE TEXDIM
%token <intValue> COLORMATERIALMODE

%type <value> value
%type <color> color
%type <vector4> vector4
%type <intValue> on_off source scale
%type <bits> combiner keyword_strings
%type <text> program_open

%destructor { delete $$; } <text> <value> <color> <vector4>

%%

shader
    : shader_name '{' properties_block body_items '}'
    ;

shader_name
    : SHADER STRING
      {
          context.shader.name = Take($2);
          SetLastShaderName(context.shader.name);
      }
    ;

/* Properties */

properties_block
    : %empty
    | PROPERTIES '{' properties '}'
    ;

properties
    : %empty
    | properties property
    ;

property
    : property_head property_default { context.shader.properties.push_back(std::move(context.property)); }
    ;

property_head
    : IDENTIFIER '(' STRING ','
      {
          context.property = ParserProperty();
          context.property.name = Take($1);
          context.property.description = Take($3);
      }
    ;

property_default
    : COLOR ')' '=' vector4
      {
          context.property.kind = kPropertyColor;
          context.property.values = TakeRecord($4);
      }
    | FLOAT ')' '=' NUMBER
      {
          context.property.kind = kPropertyFloat;
          context.property.values[0] = $4;
      }
    | FLOAT ')' '=' vector4
      {
          context.property.kind = kPropertyVector;
          context.property.values = TakeRecord($4);
      }
    | VECTOR ')' '=' vector4
      {
          context.property.kind = kPropertyVector;
          context.property.values = TakeRecord($4);
      }
    | RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
      {
          context.property.kind = kPropertyRange;
          context.property.values = {$9, $3, $5, 0.0f};
      }
    | texture_default
    | texture_default '{' texture_options '}'
    ;

texture_default
    : TEXDIM ')' '=' STRING
      {
          context.property.kind = kPropertyTexture;
          context.property.dimension = $1;
          context.property.defaultTexture = Take($4);
      }
    ;

texture_options
    : %empty
    | texture_options texture_option
    ;

texture_option
    : TEXDIM
    | TEXGEN TEXGENMODE { context.property.texGen = $2; }
    | MATRIX BRACKETNAME { context.property.matrixName = Take($2); }
    | LIGHTMAPMODE
    ;

vector4
    : '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new ParserVector{$2, $4, $6, 1.0f}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new ParserVector{$2, $4, $6, $8}; }
    ;

/* Shader body */

body_items
    : %empty
    | body_items body_item
    ;

body_item
    : category_open state_commands body_items '}' { context.PopState(); }
    | subshader_open subshader_body '}'
      {
          context.subShader->tags = context.State().tags;
          context.subShader->lod = context.State().lod;
          context.shader.subShaders.push_back(std::move(context.subShader));
          context.PopState();
      }
    | FALLBACK STRING { context.shader.fallback = Take($2); }
    | FALLBACK STRING ',' NUMBER { context.shader.fallback = Take($2); }
    | FALLBACK OFF { context.shader.fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING { context.shader.dependencies.emplace_back(Take($2), Take($4)); }
    ;

category_open
    : CATEGORY '{' { context.PushState(); }
    ;

subshader_open
    : SUBSHADER '{'
      {
          context.PushState();
          context.subShader = std::make_unique<ParserSubShader>();
          context.subShaderGrabPasses = 0;
      }
    ;

/* State commands may stand before and between the passes, not after the last. */
subshader_body
    : state_commands pass
    | subshader_body state_commands pass
    ;

/* Passes */

pass
    : pass_open state_commands texture_stages '}' { ClosePass(context); }
    | grabpass_open grab_items '}' { CloseGrabPass(context); }
    | USEPASS STRING { context.subShader->passes.push_back(std::make_unique<ParserUsePass>(Take($2))); }
    ;

pass_open
    : PASS '{'
      {
          context.PushState();
          for (auto& slot : context.programSlots)
              slot.reset();
          context.stages.clear();
      }
    ;

grabpass_open
    : GRABPASS '{' { context.grabPass = std::make_unique<ParserGrabPass>(); }
    ;

grab_items
    : %empty
    | grab_items grab_item
    ;

grab_item
    : NAME STRING { context.grabPass->name = UpperCaseCopy(Take($2)); }
    /* Keys the grab pass holds keep their value. */
    | tags_block { context.grabPass->tags.insert(context.tags.begin(), context.tags.end()); }
    ;

tags_block
    : tags_open tag_pairs '}'
    ;

tags_open
    : TAGS '{' { context.tags.clear(); }
    ;

tag_pairs
    : %empty
    | tag_pairs tag_pair
    ;

tag_pair
    : IDENTIFIER '=' IDENTIFIER { context.tags[GetShaderTagID(Take($1))] = GetShaderTagID(Take($3)); }
    | STRING '=' STRING { context.tags[GetShaderTagID(Take($1))] = GetShaderTagID(Take($3)); }
    ;

/* State commands */

state_commands
    : %empty
    | state_commands state_command
    ;

state_command
    : LOD NUMBER { context.State().lod = TruncateToInt($2); }
    | NAME STRING { context.State().name = UpperCaseCopy(Take($2)); }
    | tags_block { AddMissingTags(context.State().tags, context.tags); }
    | bindchannels_open bindings '}' { context.State().channels.Merge(context.channels); }
    | MATERIAL '{' material_items '}'
    | FOG '{' fog_items '}'
    | COLOR color { context.State().constantColor = TakeRecord($2); }
    | LIGHTING on_off { context.State().lighting = $2; }
    | ALPHATOMASK on_off { context.State().alphaToMask = $2; }
    | ZWRITE on_off { context.State().depthWrite = $2; }
    | SEPARATESPECULAR on_off { context.State().separateSpecular = $2; }
    | ZTEST CMPFUNC { context.State().depthCompare = $2; }
    | ZTEST OFF { context.State().depthCompare = kCompareOff; }
    | COLORMATERIAL COLORMATERIALMODE { context.State().colorMaterial = $2; }
    | COLORMASK COLORMASKVALUE { context.State().colorMask = $2; }
    | COLORMASK OFF { context.State().colorMask = 0; }
    | ALPHATEST CMPFUNC value
      {
          context.State().alphaTest = $2;
          context.State().alphaReference = TakeRecord($3);
      }
    | ALPHATEST OFF { context.State().alphaTest = kCompareOff; }
    | CULL CULLFACE { context.State().cullMode = $2; }
    | CULL OFF { context.State().cullMode = kCullOff; }
    | BLEND BLENDFACTOR BLENDFACTOR { context.State().blendFactors = {$2, $3, $2, $3}; }
    | BLEND BLENDFACTOR BLENDFACTOR ',' BLENDFACTOR BLENDFACTOR { context.State().blendFactors = {$2, $3, $5, $6}; }
    | BLEND OFF { context.State().blendFactors = {1, 0, 1, 0}; }
    | OFFSET NUMBER ',' NUMBER
      {
          context.State().offsetFactor = $2;
          context.State().offsetUnits = $4;
      }
    | program_open sub_programs '}' { CloseProgramBlock(context, Take($1)); }
    ;

on_off
    : ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

bindchannels_open
    : BINDCHANNELS '{' { context.channels = ChannelAssigns(); }
    ;

bindings
    : binding
    | bindings binding
    ;

binding
    : BIND STRING ',' CHANNEL { BindChannelChecked(context.channels, Take($2), $4, true, context.errors); }
    ;

material_items
    : %empty
    | material_items material_item
    ;

material_item
    : AMBIENT color { context.State().materialAmbient = TakeRecord($2); }
    | DIFFUSE color { context.State().materialDiffuse = TakeRecord($2); }
    | SPECULAR color { context.State().materialSpecular = TakeRecord($2); }
    | EMISSION color { context.State().materialEmission = TakeRecord($2); }
    | SHININESS value { context.State().shininess = TakeRecord($2); }
    ;

fog_items
    : %empty
    | fog_items fog_item
    ;

fog_item
    : COLOR color { context.State().fogColor = TakeRecord($2); }
    | MODE FOGMODE { context.State().fogMode = $2; }
    | DENSITY value { context.State().fogDensity = TakeRecord($2); }
    | RANGE value ',' value
      {
          context.State().fogStart = TakeRecord($2);
          context.State().fogEnd = TakeRecord($4);
      }
    ;

/* Values and colors */

value
    : NUMBER { $$ = new ParserValue{-1, $1, false}; }
    | BRACKETNAME { $$ = new ParserValue{PropertyID(Take($1)), 0.0f, true}; }
    ;

color
    : '(' value ',' value ',' value ',' value ')'
      {
          $$ = new ParserColor();
          $$->components = {TakeRecord($2), TakeRecord($4), TakeRecord($6), TakeRecord($8)};
      }
    | '(' value ',' value ',' value ')'
      {
          $$ = new ParserColor();
          $$->components = {TakeRecord($2), TakeRecord($4), TakeRecord($6), ParserValue{-1, 1.0f, false}};
      }
    | BRACKETNAME
      {
          $$ = new ParserColor();
          $$->wholeProperty = PropertyID(Take($1));
          $$->isWholeProperty = true;
      }
    ;

/* Texture stages */

texture_stages
    : %empty
    | texture_stages texture_stage
    ;

texture_stage
    : stage_head { context.stages.push_back(context.stage); }
    | stage_head '{' stage_items '}' { context.stages.push_back(context.stage); }
    ;

stage_head
    : SETTEXTURE BRACKETNAME
      {
          context.stage = ParserTextureStage();
          context.stage.texture = PropertyID(Take($2));
      }
    ;

stage_items
    : %empty
    | stage_items stage_item
    ;

stage_item
    : CONSTANTCOLOR color
      {
          context.stage.constantColor = TakeRecord($2);
          context.stage.hasConstantColor = true;
      }
    | COMBINE combiner
      {
          context.stage.colorCombiner = $2;
          context.stage.alphaCombiner = $2;
      }
    | COMBINE combiner ',' combiner
      {
          context.stage.colorCombiner = $2;
          /* The alpha combiner reads the alpha of its first and last sources. */
          context.stage.alphaCombiner = $4 | 0x00040004u;
      }
    | MATRIX BRACKETNAME { context.stage.matrix = PropertyID(Take($2)); }
    ;

source
    : COMBINERSOURCE { $$ = $1; }
    | ONE '-' COMBINERSOURCE { $$ = $3 + 8; }
    ;

scale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

combiner
    : source scale { $$ = PackCombiner($2, $1, 0, 0); }
    | source '*' source scale { $$ = PackCombiner($4, $1, 1, $3); }
    | source '+' source scale { $$ = PackCombiner($4, $1, 2, $3); }
    | source '+' '-' source scale { $$ = PackCombiner($5, $1, 3, $4); }
    | source '-' source scale { $$ = PackCombiner($4, $1, 4, $3); }
    | source DOT3 source scale { $$ = PackCombiner($4, $1, 6, $3); }
    | source DOT3RGBA source scale { $$ = PackCombiner($4, $1, 7, $3); }
    | source LERP '(' COMBINERSOURCE ')' source scale { $$ = PackCombiner($7, $1, 0x80 | $4, $6); }
    | source '*' source '+' source scale { $$ = PackCombiner($6, $1, 0xA0 | $3, $5); }
    | source '*' source '+' '-' source scale { $$ = PackCombiner($7, $1, 0xC0 | $3, $6); }
    | source '*' source '-' source scale { $$ = PackCombiner($6, $1, 0xE0 | $3, $5); }
    ;

/* GPU programs */

program_open
    : PROGRAM STRING '{'
      {
          $$ = $2;
          context.program = std::make_unique<ParserProgram>();
      }
    ;

sub_programs
    : %empty
    | sub_programs sub_program
    ;

sub_program
    : sub_program_open program_items '}'
      {
          if (context.subProgram)
              context.program->push_back(std::move(context.subProgram));
      }
    ;

sub_program_open
    : SUBPROGRAM STRING '{'
      {
          const bool used = DeviceUsesSubProgram(context.deviceKind, Take($2));
          context.subProgram = used ? std::make_unique<ParserSubProgram>() : nullptr;
      }
    | SUBPROGRAM '{' { context.subProgram = std::make_unique<ParserSubProgram>(); }
    ;

program_items
    : %empty
    | program_items program_item
    ;

program_item
    : STRING
      {
          std::string text = Take($1);
          if (context.subProgram)
              context.subProgram->text = std::move(text);
      }
    | BIND STRING CHANNEL
      {
          std::string source = Take($2);
          if (context.subProgram)
              BindChannelChecked(context.subProgram->channels, source, $3, false, context.errors);
      }
    | FLOAT NUMBER BRACKETNAME
      {
          std::string name = Take($3);
          if (context.subProgram)
              context.subProgram->parameters.push_back({std::move(name), TruncateToInt($2), 1});
      }
    | VECTOR NUMBER BRACKETNAME
      {
          std::string name = Take($3);
          if (context.subProgram)
              context.subProgram->parameters.push_back({std::move(name), TruncateToInt($2), 4});
      }
    | MATRIX NUMBER BRACKETNAME
      {
          std::string name = Take($3);
          if (context.subProgram)
              context.subProgram->matrixParameters.push_back({std::move(name), TruncateToInt($2), 4});
      }
    | MATRIX NUMBER BRACKETNAME NUMBER
      {
          std::string name = Take($3);
          if (context.subProgram)
              context.subProgram->matrixParameters.push_back({std::move(name), TruncateToInt($2), TruncateToInt($4)});
      }
    | SETTEXTURE NUMBER BRACKETNAME TEXDIM
      {
          std::string name = Take($3);
          if (context.subProgram)
              context.subProgram->textureBindings.push_back({std::move(name), TruncateToInt($2), $4});
      }
    | SETTEXTURE BRACKETNAME TEXDIM
      {
          std::string name = Take($2);
          if (context.subProgram)
          {
              const int unit = static_cast<int>(context.subProgram->textureBindings.size());
              context.subProgram->textureBindings.push_back({std::move(name), unit, $3});
          }
      }
    | KEYWORDS '{' keyword_strings '}'
      {
          if (context.subProgram)
              context.subProgram->keywordMask = $3;
      }
    ;

keyword_strings
    : %empty { $$ = 0; }
    | keyword_strings STRING
      {
          const std::string keyword = Take($2);
          $$ = $1;
          if (context.subProgram)
              $$ |= 1u << (GetShaderKeywordIndex(keyword) % 32);
      }
    ;

%%

static_assert(sizeof(SHADERLANG_STYPE) == 8, "a stack entry holds one pointer");

namespace ShaderLang
{
int RunShaderParser(ShaderParseContext& context)
{
    return shaderlang_parse(context);
}

const char* GetShaderTokenName(int token)
{
    return yysymbol_name(YYTRANSLATE(token));
}
} // namespace ShaderLang
