/*
 * Builds GLSL programs from one source text that holds both stages, told apart by a define put in
 * front for each compile. The constructor builds the unfogged program in slot 0 and reads its
 * uniforms and attributes into a parameter list and channel bindings. GetGLProgram adds a fogged
 * variant for a fog mode when first asked, with its own parameter list, and falls back to slot 0
 * if that fails. ApplyParams sends property values to the program in use, so GetGLProgram has to
 * run and its program be made current first.
 */
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GlslProgramText.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const int kMaxInfoLog = 4096;
const int kMaxNameLength = 1024;
const int kMaxArraySize = 99;

const char kFogColorName[] = "_mivra_FogColor";
const char kFogParamsName[] = "_mivra_FogParams";

int PropertyID(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}

GLhandleARB ToHandle(unsigned object)
{
    return static_cast<GLhandleARB>(object);
}

// Mesa writes "0:LINE(COLUMN): ..."; the line counts the stage define we put
// in front. Other drivers put the line itself in the first parentheses.
int LineOfCompileError(const std::string& log)
{
    int source = 0;
    int line = 0;
    int consumed = 0;
    // sscanf does not count %n in its result, so consumed shows whether the parenthesis matched
    // too. "0:12(5): error" gives 12 - 1 = 11, while "0(12) : error" fails at the first colon and
    // is read below as 12. A log without parentheses gives 0.
    if (std::sscanf(log.c_str(), "%d:%d(%n", &source, &line, &consumed) == 2 && consumed > 0)
        return line - 1;
    const size_t open = log.find('(');
    const size_t close = log.find(')');
    if (open == std::string::npos || close == std::string::npos || open > close)
        return 0;
    return std::atoi(log.c_str() + open + 1);
}

unsigned CompileShader(GLenum type, const char* define, const std::string& source, int kind,
                       ShaderErrors& errors)
{
    const std::string text = WithStageDefine(define, source);
    const GLcharARB* string = text.c_str();
    const GLhandleARB shader = gGL->CreateShaderObjectARB(type);
    gGL->ShaderSourceARB(shader, 1, &string, nullptr);
    gGL->CompileShaderARB(shader);
    const unsigned object = static_cast<unsigned>(shader);
    if (CheckGlslErrors(object, kind, errors))
    {
        gGL->DeleteObjectARB(shader);
        return 0;
    }
    return object;
}

std::string ActiveName(const GLcharARB* buffer, GLsizei length)
{
    // The length comes from the driver, so it is held between 0 and the room in the buffer less
    // its terminator.
    return std::string(buffer, size_t(std::max<GLsizei>(0, std::min<GLsizei>(length, kMaxNameLength - 1))));
}

int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D_ARB:
    case GL_SAMPLER_2D_RECT_ARB:
    case GL_SAMPLER_2D_SHADOW_ARB:
        return 2;
    case GL_SAMPLER_3D_ARB:
        return 3;
    case GL_SAMPLER_CUBE_ARB:
        return 4;
    default:
        return 0;
    }
}

// Returns 0 for types that are not sent as float values, such as integers and matrices;
// FillGlslParams then tries them as a matrix or a sampler.
int ValueDimension(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2_ARB:
        return 2;
    case GL_FLOAT_VEC3_ARB:
        return 3;
    case GL_FLOAT_VEC4_ARB:
        return 4;
    default:
        return 0;
    }
}

struct BuiltinAttribute
{
    const char* prefix;
    int slot;
    const char* channel;
};

// The first row whose prefix starts the attribute's name wins. Slots 1 to 12 are taken here, and
// BindGlslAttributes puts a program's own attributes from slot 13 on.
const BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", 1, "Vertex"},
    {"gl_Color", 2, "Color"},
    {"gl_Normal", 3, "Normal"},
    {"gl__unused__", 4, ""},
    {"gl_MultiTexCoord0", 5, "TexCoord"},
    {"gl_MultiTexCoord1", 6, "TexCoord1"},
    {"gl_MultiTexCoord2", 7, "TexCoord2"},
    {"gl_MultiTexCoord3", 8, "TexCoord3"},
    {"gl_MultiTexCoord4", 9, "TexCoord4"},
    {"gl_MultiTexCoord5", 10, "TexCoord5"},
    {"gl_MultiTexCoord6", 11, "TexCoord6"},
    {"gl_MultiTexCoord7", 12, "TexCoord7"},
};
} // namespace

// Returns true when the compile or link failed. Only then is the log added to errors, so warnings
// from a successful build are dropped. kind picks both the status to ask for and the prefix: 0 for
// vertex, 1 for fragment, 2 for link. An unknown kind returns false, the same as success.
bool CheckGlslErrors(unsigned object, int kind, ShaderErrors& errors)
{
    static const char* const kPrefixes[] = {
        "GLSL Error in Vertex Shader: ", "GLSL Error in Fragment Shader: ", "GLSL Error while linking: "};
    if (kind < 0 || kind > 2)
    {
        ErrorString("Unknown error type");
        return false;
    }
    GLint status = 0;
    gGL->GetObjectParameterivARB(
        ToHandle(object), kind == 2 ? GL_OBJECT_LINK_STATUS_ARB : GL_OBJECT_COMPILE_STATUS_ARB, &status);
    GLcharARB log[kMaxInfoLog] = {};
    GLsizei length = 0;
    gGL->GetInfoLogARB(ToHandle(object), kMaxInfoLog, &length, log);
    if (status != 0)
        return false;
    const std::string info(log, size_t(std::max<GLsizei>(0, std::min<GLsizei>(length, kMaxInfoLog - 1))));
    errors.AddShaderError(kPrefixes[kind] + info, kind == 2 ? 0 : LineOfCompileError(info), false, false);
    return true;
}

namespace
{
struct ActiveVariable
{
    std::string name;
    GLint size;
    GLenum type;
};

// The active uniforms or attributes of a linked program, in index order.
template <typename Getter>
std::vector<ActiveVariable> GetActiveVariables(unsigned program, GLenum countName, Getter getter)
{
    GLint count = 0;
    gGL->GetObjectParameterivARB(ToHandle(program), countName, &count);
    std::vector<ActiveVariable> variables;
    for (GLint i = 0; i < count; ++i)
    {
        GLcharARB buffer[kMaxNameLength] = {};
        GLsizei length = 0;
        ActiveVariable variable{{}, 0, 0};
        getter(ToHandle(program), GLuint(i), kMaxNameLength, &length, &variable.size, &variable.type, buffer);
        variable.name = ActiveName(buffer, length);
        variables.push_back(std::move(variable));
    }
    return variables;
}
} // namespace

void FillGlslParams(unsigned program, GpuProgramParameters& params)
{
    for (ActiveVariable& uniform :
         GetActiveVariables(program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, gGL->GetActiveUniformARB))
    {
        std::string& name = uniform.name;
        // GL fills the gl_ uniforms itself and ApplyParams sets the fog pair, so none of them
        // becomes a parameter.
        if (name.starts_with("gl_") || name == kFogParamsName || name == kFogColorName)
            continue;
        const int location = gGL->GetUniformLocationARB(ToHandle(program), name.c_str());

        GLint size = uniform.size;
        std::string base = name;
        if (size > 1)
        {
            if (size > kMaxArraySize)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                size = kMaxArraySize;
            }
            // An array of 3 reported as "_Weights[0]" at location 7 becomes "_Weights0",
            // "_Weights1" and "_Weights2" at 7, 8 and 9, which relies on the elements having
            // consecutive locations. A name reported without the suffix is kept as it is for
            // element 0.
            if (name.size() > 3 && name.ends_with("[0]"))
            {
                base = name.substr(0, name.size() - 3);
                name = base + "0";
            }
        }
        if (const int dimension = ValueDimension(uniform.type); dimension != 0)
        {
            const int elements = std::max(size, 1);
            for (int k = 0; k < elements; ++k)
                AddValueParameter(params, location + k, dimension, k == 0 ? name : base + std::to_string(k));
        }
        else if (uniform.type == GL_FLOAT_MAT4_ARB)
            AddMatrixParameter(params, location, PropertyID(name), 4, 4);
        else if (const int textureDimension = SamplerDimension(uniform.type); textureDimension != 0)
            params.textures.push_back({location, PropertyID(name), textureDimension});
    }
}

void BindGlslAttributes(unsigned program, ChannelAssigns& channels)
{
    for (const ActiveVariable& attribute :
         GetActiveVariables(program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, gGL->GetActiveAttribARB))
    {
        std::string channelName = attribute.name;
        int slot = 0;
        // Location 0 becomes slot 13, just after the built-in slots.
        if (!channelName.starts_with("gl_"))
            slot = gGL->GetAttribLocationARB(ToHandle(program), channelName.c_str()) + 13;
        else
        {
            const BuiltinAttribute* found = nullptr;
            for (const BuiltinAttribute& builtin : kBuiltinAttributes)
                if (channelName.starts_with(builtin.prefix))
                {
                    found = &builtin;
                    break;
                }
            if (found == nullptr)
            {
                ErrorString(("Unrecognized vertex attribute: " + channelName).c_str());
                continue;
            }
            slot = found->slot;
            channelName = found->channel;
        }
        const int channel = ShaderChannelFromName(channelName);
        if (channel >= 0 && slot > 0 && slot < kShaderInputSlotCount)
            channels.Bind(channel, slot);
    }
}

// Empty text gives an object without a program and does not set failed. source is stored only
// after a successful build, and GetGLProgram tests it, so a program that failed here does not try
// fog variants.
GlslGpuProgram::GlslGpuProgram(const std::string& text, ShaderErrors& errors)
{
    kind = kGpuProgramGLSL;
    if (text.empty())
        return;
    if (!gGraphicsCaps.hasGLSL || !CompileAndLink(0, text, errors))
    {
        failed = true;
        return;
    }
    source = text;
    FillGlslParams(glPrograms[0], m_Params[0]);
    BindGlslAttributes(glPrograms[0], m_Channels);
}

GlslGpuProgram::~GlslGpuProgram()
{
    for (int mode = 0; mode < kFogModeCount; ++mode)
        DeleteObjects(mode);
}

// Zeroing the handles makes a second call harmless: the destructor goes over every mode, including
// one that GetGLProgram has already cleaned up.
void GlslGpuProgram::DeleteObjects(int fogMode)
{
    for (unsigned* object : {&m_VertexShaders[fogMode], &m_FragmentShaders[fogMode], &glPrograms[fogMode]})
    {
        if (*object != 0)
            gGL->DeleteObjectARB(ToHandle(*object));
        *object = 0;
    }
}

// Handles are stored as soon as they exist, so that after a failure at any step DeleteObjects can
// free what was made.
bool GlslGpuProgram::CompileAndLink(int fogMode, const std::string& text, ShaderErrors& errors)
{
    const GLhandleARB program = gGL->CreateProgramObjectARB();
    glPrograms[fogMode] = static_cast<unsigned>(program);
    m_VertexShaders[fogMode] = CompileShader(GL_VERTEX_SHADER_ARB, "#define VERTEX\n", text, 0, errors);
    if (m_VertexShaders[fogMode] == 0)
        return false;
    m_FragmentShaders[fogMode] = CompileShader(GL_FRAGMENT_SHADER_ARB, "#define FRAGMENT\n", text, 1, errors);
    if (m_FragmentShaders[fogMode] == 0)
        return false;
    gGL->AttachObjectARB(program, ToHandle(m_VertexShaders[fogMode]));
    gGL->AttachObjectARB(program, ToHandle(m_FragmentShaders[fogMode]));
    gGL->LinkProgramARB(program);
    return !CheckGlslErrors(glPrograms[fogMode], 2, errors);
}

// Builds the variant for a fog mode on first request and keeps it. Modes outside 1 to
// kFogModeCount - 1, and modes that failed once, get the unfogged program. The failure is
// remembered so that patching and compiling are not repeated on each call.
unsigned GlslGpuProgram::GetGLProgram(int fogMode)
{
    if (fogMode < 1 || fogMode >= kFogModeCount || source.empty() || m_FogFailed[fogMode])
        return glPrograms[0];
    if (glPrograms[fogMode] != 0)
        return glPrograms[fogMode];

    // The fog uniforms go in front of the source, and CompileAndLink later puts the stage define
    // in front of both.
    std::string copy = WithStageDefine(kGlslFogUniformBlock, source);
    if (!PatchGlslVertexFog(copy) || !PatchGlslFragmentFog(copy, fogMode))
    {
        m_FogFailed[fogMode] = true;
        return glPrograms[0];
    }
    // A variant that does not build falls back silently to the unfogged program.
    ShaderErrors ignored;
    if (!CompileAndLink(fogMode, copy, ignored))
    {
        // Besides freeing the objects, this zeroes the program handle, by which ApplyParams knows
        // to use slot 0 for this mode.
        DeleteObjects(fogMode);
        m_FogFailed[fogMode] = true;
        return glPrograms[0];
    }
    const GLhandleARB program = ToHandle(glPrograms[fogMode]);
    // Uniform locations belong to one linked program, so the variant cannot share the list of slot
    // 0.
    FillGlslParams(glPrograms[fogMode], m_Params[fogMode]);
    m_FogParamsLocations[fogMode] = gGL->GetUniformLocationARB(program, kFogParamsName);
    m_FogColorLocations[fogMode] = gGL->GetUniformLocationARB(program, kFogColorName);
    return glPrograms[fogMode];
}

const BuiltinParameters* GlslGpuProgram::ApplyParams(const GpuProgramProperties& properties)
{
    GfxDevice& device = GetGfxDevice();
    int mode = device.GetFogMode();
    // A mode without a built program uses the list of slot 0, matching the program that
    // GetGLProgram falls back to.
    if (mode > 0 && mode < kFogModeCount && glPrograms[mode] != 0)
    {
        const GfxDevice::FogState& fog = device.GetFogState();
        float params[4];
        ComputeGlslFogParams(mode, fog.density, fog.start, fog.end, params);
        SetGlslUniformCached(m_FogColorLocations[mode], 4, fog.color.Get().data());
        SetGlslUniformCached(m_FogParamsLocations[mode], 4, params);
    }
    else
        mode = 0;

    const GpuProgramParameters& params = m_Params[mode];
    for (const ValueParameter& param : params.values)
    {
        // A parameter tied to a texture's scale and offset is registered with the device's
        // bindings under its location; no value is sent for it here.
        if (param.scaleOffsetTexture != -1)
        {
            device.GetParameterBindings().Add(kind, param.index, param.scaleOffsetTexture);
            continue;
        }
        float value[4];
        GetValueParameterProperty(param, properties, value);
        SetGlslUniformCached(param.index, param.dimension, value);
    }
    for (const MatrixParameter& param : params.matrices)
    {
        Matrix4x4f m;
        properties.GetMatrixWithGlobalFallback(param.name, m);
        SetGlslMatrixUniform(param.index, m);
    }
    // Units are numbered from 0 in list order. The sampler uniform and the texture must get the
    // same number, or the shader would read another unit.
    int unit = 0;
    for (const TextureParameter& param : params.textures)
    {
        gGL->Uniform1ivARB(param.index, 1, &unit);
        properties.ApplyTexEnvToUnit(param.name, param.dimension, unit);
        ++unit;
    }
    return &params.builtins;
}

bool GlslGpuProgram::ReadsOnlyValues(const GpuProgramParameters&) const
{
    // All modes are checked, because which list applies depends on the fog mode at the time of
    // drawing. The :: is needed: unqualified, the name would find this member and call itself.
    for (const GpuProgramParameters& params : m_Params)
        if (!::ReadsOnlyValues(params))
            return false;
    return true;
}

// The caller owns the result. A failed build still returns an object, with failed set and the
// reasons in errors.
GpuProgramGL* CreateGlslGpuProgram(const std::string& source, ShaderErrors& errors)
{
    return new GlslGpuProgram(source, errors);
}
