/*
 * Turns program texts into shared GpuProgram objects and remembers which parameter values the
 * bound programs already have. CreateGpuProgram looks the whole text up in a process-wide map; on
 * a miss, the header at the start of the text picks an ARB program, a GLSL program or null, and
 * that result is stored either way. ReleaseGpuProgram undoes one create and removes the entry with
 * the last reference. Separately, two value caches, one per stage, let callers skip uploads that
 * would change nothing, which holds only if they are invalidated when a stage's binding changes.
 */
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <cstring>

namespace
{
enum TextHeader
{
    kHeaderARBVertex,
    kHeaderARBFragment,
    kHeaderGLSL,
    kHeaderGLES,
    kHeaderATI,
    kHeaderOtherInterface,
    kHeaderError,
    kHeaderEmpty,
    kHeaderUnrecognized,
};

// Index 0 serves stage 1 and index 1 serves stage 2, hence the stage - 1 below.
ProgramParamCache s_BoundProgramValues[2];

const char kAtiMessage[] = "@TODO: found ATIfs1.0 shader; those are not supported anymore\n";

bool StartsWith(const char* text, const char* prefix)
{
    // strncmp stops at the end of a text shorter than the prefix, so short and empty texts simply
    // don't match.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

TextHeader ClassifyProgramText(const char* text)
{
    if (StartsWith(text, "!!ARBvp1.0") || StartsWith(text, "3.0-!!ARBvp1.0"))
        return kHeaderARBVertex;
    if (StartsWith(text, "!!ARBfp1.0") || StartsWith(text, "3.0-!!ARBfp1.0"))
        return kHeaderARBFragment;
    if (StartsWith(text, "!!GLSL"))
        return kHeaderGLSL;
    if (StartsWith(text, "!!GLES"))
        return kHeaderGLES;
    if (StartsWith(text, "!!ATIfs1.0"))
        return kHeaderATI;
    for (const char* header : {"vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_dx11", "ps_dx11",
                               "vs_360", "ps_360", "sce_vp_rsx", "sce_fp_rsx"})
        if (StartsWith(text, header))
            return kHeaderOtherInterface;
    // The whole text must match here, unlike the prefix tests above: "!!error" with anything after
    // it counts as unrecognized.
    if (std::strcmp(text, "!!error") == 0)
        return kHeaderError;
    return text[0] == '\0' ? kHeaderEmpty : kHeaderUnrecognized;
}

// Lives for the process: a text that gave nothing is remembered so that it is
// reported once.
GpuProgramCache& ProgramCache()
{
    static GpuProgramCache* cache = new GpuProgramCache;
    return *cache;
}

// Gives null for a text that makes no program. Only empty and unrecognized texts reach the errors;
// ATI and "!!error" texts go to the console, and those for other interfaces are dropped silently.
GpuProgram* MakeProgram(const std::string& text, ShaderErrors& errors)
{
    switch (ClassifyProgramText(text.c_str()))
    {
    case kHeaderARBVertex:
        return new ArbGpuProgram(text, kGpuProgramARBVertex);
    case kHeaderARBFragment:
        return new ArbGpuProgram(text, kGpuProgramARBFragment);
    case kHeaderGLSL:
        // Skips the six characters of "!!GLSL"; the ARB programs above get their text with the
        // header still on.
        return CreateGlslGpuProgram(text.substr(6), errors);
    case kHeaderGLES:
    case kHeaderOtherInterface:
        return nullptr;
    case kHeaderATI:
        ConsolePrintf("%s", kAtiMessage);
        return nullptr;
    case kHeaderError:
        ConsolePrintf("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    case kHeaderEmpty:
        errors.AddShaderError("Empty program string", -1, false, false);
        return nullptr;
    case kHeaderUnrecognized:
        break;
    }
    errors.AddShaderError("Unrecognized program string: " + text.substr(0, 10) + " ...", -1, false, false);
    return nullptr;
}
} // namespace

bool IsGpuProgramTextSupported(const char* text)
{
    switch (ClassifyProgramText(text))
    {
    case kHeaderGLES:
    case kHeaderOtherInterface:
        return false;
    case kHeaderATI:
        ConsolePrintf("%s", kAtiMessage);
        return false;
    // Error, empty and unrecognized texts also count as supported here, so it is CreateGpuProgram
    // that reports them.
    default:
        return true;
    }
}

GpuProgram* CreateGpuProgram(const std::string& text, ShaderErrors& errors)
{
    GpuProgramCache& cache = ProgramCache();
    if (const auto found = cache.find(text); found != cache.end())
    {
        // A null entry is a text that gave no program before; it returns null again without a
        // second report.
        if (found->second != nullptr)
            ++found->second->referenceCount;
        return found->second;
    }
    GpuProgram* program = MakeProgram(text, errors);
    const auto entry = cache.emplace(text, program).first;
    // Map iterators survive inserts and erases of other entries, so the program can keep its own
    // for the release. A new program already starts with one reference.
    if (program != nullptr)
        program->cacheEntry = entry;
    return program;
}

void ReleaseGpuProgram(GpuProgram* program)
{
    if (--program->referenceCount > 0)
        return;
    // The entry must go before the delete, since cacheEntry is read from the program itself. A
    // later request for the same text then builds a new one.
    ProgramCache().erase(program->cacheEntry);
    delete program;
}

void ClearGpuProgramCache()
{
    GpuProgramCache& cache = ProgramCache();
    // Reference counts are ignored, so a pointer still held elsewhere dangles after this. Null
    // entries are harmless to delete.
    for (const auto& [text, program] : cache)
        delete program;
    cache.clear();
}

bool GpuProgram::IsSupported() const
{
    if (failed)
        return false;
    switch (kind)
    {
    case kGpuProgramARBVertex:
        return gGraphicsCaps.hasVertexPrograms;
    case kGpuProgramARBFragment:
        return gGraphicsCaps.hasFragmentPrograms;
    case kGpuProgramGLSL:
        return gGraphicsCaps.hasGLSL;
    default:
        return true;
    }
}

GpuProgramGL::~GpuProgramGL()
{
    // The derived part is already destroyed here: the device can still read glPrograms, but a call
    // to GetGLProgram would reach a pure virtual.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ForgetDeletedProgram(*this);
}

bool UpdateBoundProgramValue(int stage, int index, const float value[4])
{
    // Other stages have no cache, so true makes the caller send the value each time.
    if (stage != 1 && stage != 2)
        return true;
    // Sending (1, 0, 0, 0) to index 5 twice gives true, then false. The comparison is by bits, so
    // 0.0 and -0.0 count as different.
    return s_BoundProgramValues[stage - 1].Update(index, value);
}

void ForgetBoundProgramValue(int stage, int index)
{
    if (stage == 1 || stage == 2)
        s_BoundProgramValues[stage - 1].Forget(index);
}

void InvalidateBoundProgramValues(int stage)
{
    // Clearing the mask is enough: Update ignores stored floats whose bit is off.
    if (stage == 1 || stage == 2)
        s_BoundProgramValues[stage - 1].valid = 0;
}
