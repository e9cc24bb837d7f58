// Program binding on the offscreen GL device: SetShaders and BeforeDrawCall
// for 10,000 draws of a vertex program reading six built-in vectors and the
// two object matrices, against the raw glProgramLocalParameter4fvARB calls
// of the same values.
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Draws per iteration in both benchmarks. No geometry is submitted, so the figures cover binding
// and parameter uploads only.
constexpr int kDraws = 10000;
constexpr int kVectors = 6;

// Adds up all 14 local parameters, so each one contributes to the output position. Registers 0 to
// 5 hold the vectors, 6 to 9 the object matrix and 10 to 13 its inverse: 6 + 4 + 4 = 14.
const char kVertexProgram[] = "!!ARBvp1.0\n"
                              "PARAM p[14] = { program.local[0..13] };\n"
                              "TEMP t;\n"
                              "ADD t, p[0], p[1];\nADD t, t, p[2];\nADD t, t, p[3];\nADD t, t, p[4];\n"
                              "ADD t, t, p[5];\nADD t, t, p[6];\nADD t, t, p[7];\nADD t, t, p[8];\n"
                              "ADD t, t, p[9];\nADD t, t, p[10];\nADD t, t, p[11];\nADD t, t, p[12];\n"
                              "ADD t, t, p[13];\nADD result.position, t, vertex.position;\nEND\n";
const char kFragmentProgram[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

// Supplies the property lookups SetShaders needs an object for. It answers with constants, zero
// for floats and vectors and identity for matrices, so a lookup costs next to nothing.
class NoProperties : public GpuProgramProperties
{
public:
    float GetFloatWithGlobalFallback(int) const override { return 0.0f; }
    void GetVectorWithGlobalFallback(int, float value[4]) const override
    {
        value[0] = value[1] = value[2] = value[3] = 0;
    }
    void GetMatrixWithGlobalFallback(int, Matrix4x4f& matrix) const override
    {
        matrix = Matrix4x4f::identity;
    }
    void ApplyTexEnvToUnit(int, int, int) const override {}
};

// SetShaders is given pointers to the parameter lists, so they live with the programs in the
// static object of GetPrograms and not in a benchmark's stack frame.
struct Programs
{
    GpuProgram* vertex;
    GpuProgram* fragment;
    GpuProgramParameters vertexParams;
    GpuProgramParameters fragmentParams;
};

Programs& GetPrograms()
{
    // Runs once, on the first call, and creates the device along with the programs. Callers use
    // GetGfxDevice only after this function has returned.
    static Programs programs = []
    {
        SetUseOffscreenMasterContext(true);
        if (!InitializeGfxDevice())
            std::abort();
        ShaderErrors errors;
        Programs made;
        made.vertex = CreateGpuProgram(kVertexProgram, errors);
        made.fragment = CreateGpuProgram(kFragmentProgram, errors);
        // A program can come back as an object that is marked failed, so both the pointer and the
        // flag are checked. Timing a program that did not load would mean nothing.
        if (made.vertex == nullptr || made.vertex->failed || made.fragment == nullptr ||
            made.fragment->failed)
            std::abort();
        // The position in this list is the register: names[i] is bound to local parameter i. The
        // builtins list in RawLocalParameterCalls follows the same order.
        const char* names[kVectors] = {"_WorldSpaceCameraPos", "_ProjectionParams", "_ScreenParams",
                                       "_WorldSpaceLightPos0", "_LightColor0",      "mivra_Scale"};
        for (int i = 0; i < kVectors; ++i)
            AddValueParameter(made.vertexParams, i, 4, names[i]);
        FastPropertyName world, inverse;
        world.Init("_Object2World");
        inverse.Init("_World2Object");
        // Each matrix takes four registers, one per row, so the first fills 6 to 9 and the second
        // has to start at 10.
        AddMatrixParameter(made.vertexParams, 6, world.index, 4, 4);
        AddMatrixParameter(made.vertexParams, 10, inverse.index, 4, 4);
        GfxDevice& device = GetGfxDevice();
        // Gives the vectors differing contents: component c of vector n is n + c, so vector 19
        // holds 19, 20, 21 and 22.
        for (int n = 0; n < kBuiltinVectorCount; ++n)
            for (int c = 0; c < 4; ++c)
                device.GetBuiltinVectors()[n][c] = float(n + c);
        // A translation makes the matrix and its inverse differ: the offsets are (1, 2, 3) in one
        // and (-1, -2, -3) in the other.
        device.GetStateGL().worldMatrix.SetTranslate(Vector3f(1, 2, 3));
        return made;
    }();
    return programs;
}

void DeviceBindAndBuiltins(benchmark::State& state)
{
    Programs& programs = GetPrograms();
    GfxDevice& device = GetGfxDevice();
    const NoProperties properties;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            device.SetShaders(programs.vertex, &programs.vertexParams, programs.fragment,
                              &programs.fragmentParams, properties);
            device.BeforeDrawCall();
        }
        // Waits until GL has carried out the queued calls, so their cost falls into the iteration
        // that issued them.
        gGL->Finish();
    }
}
BENCHMARK(DeviceBindAndBuiltins)->Unit(benchmark::kMillisecond);

void RawLocalParameterCalls(benchmark::State& state)
{
    Programs& programs = GetPrograms();
    GfxDevice& device = GetGfxDevice();
    const NoProperties properties;
    // Local parameters belong to the program bound to the target, so the vertex program has to be
    // bound before the raw calls. Once is enough, as nothing in the loop binds another.
    device.SetShaders(programs.vertex, &programs.vertexParams, programs.fragment, &programs.fragmentParams,
                      properties);
    const Matrix4x4f& world = device.GetStateGL().worldMatrix;
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(world, inverse);
    // Rows 0 to 3 are the object matrix and 4 to 7 its inverse, so row r goes to register 6 + r.
    // They are worked out before the loop, which leaves only the GL calls to be timed.
    float rows[8][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            rows[row][column] = world.Get(row, column);
            rows[4 + row][column] = inverse.Get(row, column);
        }
    const float(&vectors)[kBuiltinVectorCount][4] = device.GetBuiltinVectors();
    // Indices into the device's built-in vectors. Entry i is sent to register i, so changing the
    // names in GetPrograms means changing this list as well.
    const int builtins[kVectors] = {19, 20, 21, 17, 18, 30};
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Eight matrix rows and six vectors make 14 calls per draw, one for each register the
            // vertex program reads.
            for (int row = 0; row < 8; ++row)
                gGL->ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 6 + row, rows[row]);
            for (int i = 0; i < kVectors; ++i)
                gGL->ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, i, vectors[builtins[i]]);
        }
        gGL->Finish();
    }
}
BENCHMARK(RawLocalParameterCalls)->Unit(benchmark::kMillisecond);
} // namespace
