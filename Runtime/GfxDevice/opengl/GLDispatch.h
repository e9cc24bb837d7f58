/*
 * Names the GL functions once, in two list macros, and expands those lists wherever something is
 * needed for each function: here to declare the members of the table, and in LoadOpenGLExtensions
 * to look them up. A member's name, its type and the string it is loaded by therefore all come
 * from the same entry. Pointers flow from the window system's lookup into the process's table, and
 * calls flow through gGL to the driver. Load before calling: until then the members are null, and
 * code that may run earlier has to test its pointer, as CheckGLError does.
 */
#pragma once
// The one table through which the GL device makes every GL call. It is
// filled by name once a context is current; tests may swap in a table of
// their own that records or counts calls. A filled pointer says nothing about
// support (Mesa hands out a stub for any name): capabilities come from the
// extension string and the version alone.

// Include GL only through this header, so that every prototype the table's
// types are taken from is declared.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// Core functions, then the extension entry points in the order they are
// looked up.
#define MIVRA_GL_CORE_FUNCTIONS(X)                                                                           \
    X(GetString)                                                                                             \
    X(GetIntegerv)                                                                                           \
    X(GetFloatv)                                                                                             \
    X(GetError)                                                                                              \
    X(Enable)                                                                                                \
    X(Disable)                                                                                               \
    X(IsEnabled)                                                                                             \
    X(Flush)                                                                                                 \
    X(Finish)                                                                                                \
    X(Clear)                                                                                                 \
    X(ReadPixels)                                                                                            \
    X(GenTextures)                                                                                           \
    X(BindTexture)                                                                                           \
    X(DeleteTextures)                                                                                        \
    X(IsTexture)                                                                                             \
    X(TexImage2D)                                                                                            \
    X(ColorMask)                                                                                             \
    X(BlendFunc)                                                                                             \
    X(AlphaFunc)                                                                                             \
    X(DepthFunc)                                                                                             \
    X(DepthMask)                                                                                             \
    X(CullFace)                                                                                              \
    X(FrontFace)                                                                                             \
    X(PolygonOffset)                                                                                         \
    X(StencilFunc)                                                                                           \
    X(StencilOp)                                                                                             \
    X(StencilMask)                                                                                           \
    X(ClearColor)                                                                                            \
    X(ClearDepth)                                                                                            \
    X(ClearStencil)                                                                                          \
    X(Fogf)                                                                                                  \
    X(Hint)                                                                                                  \
    X(LightModelf)                                                                                           \
    X(LoadIdentity)                                                                                          \
    X(TexGenfv)                                                                                              \
    X(VertexPointer)                                                                                         \
    X(ColorPointer)                                                                                          \
    X(NormalPointer)                                                                                         \
    X(TexCoordPointer)                                                                                       \
    X(EnableClientState)                                                                                     \
    X(DisableClientState)                                                                                    \
    X(DrawElements)                                                                                          \
    X(DrawArrays)                                                                                            \
    X(PixelStorei)                                                                                           \
    X(TexSubImage2D)                                                                                         \
    X(MatrixMode)                                                                                            \
    X(LoadMatrixf)                                                                                           \
    X(MultMatrixf)                                                                                           \
    X(Viewport)                                                                                              \
    X(Scissor)                                                                                               \
    X(TexEnvi)                                                                                               \
    X(TexEnvf)                                                                                               \
    X(TexEnvfv)                                                                                              \
    X(TexParameteri)                                                                                         \
    X(TexGeni)                                                                                               \
    X(Lightfv)                                                                                               \
    X(Lightf)                                                                                                \
    X(LightModelfv)                                                                                          \
    X(LightModeli)                                                                                           \
    X(Materialfv)                                                                                            \
    X(Materialf)                                                                                             \
    X(ColorMaterial)                                                                                         \
    X(Color4f)                                                                                               \
    X(Color4fv)                                                                                              \
    X(Fogi)                                                                                                  \
    X(Fogfv)                                                                                                 \
    X(Begin)                                                                                                 \
    X(End)                                                                                                   \
    X(Vertex3f)                                                                                              \
    X(Normal3f)                                                                                              \
    X(TexCoord3f)                                                                                            \
    X(DrawBuffer)                                                                                            \
    X(ReadBuffer)                                                                                            \
    X(CopyTexSubImage2D)

// To add a function, put its name here without the "gl" prefix but with its suffix, since the name
// is used unchanged: ActiveTextureARB becomes the member gGL->ActiveTextureARB and is looked up as
// "glActiveTextureARB". Entries without a suffix, such as BlendColor or TexImage3D, are looked up
// under their core names. A name may stand in only one of the two lists, because a second entry
// would declare the same member twice. Every line but the last must end in a backslash, and a line
// comment in the list would swallow the entries after it.
#define MIVRA_GL_EXTENSION_FUNCTIONS(X)                                                                      \
    X(ActiveTextureARB)                                                                                      \
    X(ClientActiveTextureARB)                                                                                \
    X(MultiTexCoord3fARB)                                                                                    \
    X(MultiTexCoord4fARB)                                                                                    \
    X(MultiTexCoord3fvARB)                                                                                   \
    X(MultiTexCoord4fvARB)                                                                                   \
    X(BlendColor)                                                                                            \
    X(BlendFuncSeparateEXT)                                                                                  \
    X(DeleteProgramsARB)                                                                                     \
    X(GenProgramsARB)                                                                                        \
    X(BindProgramARB)                                                                                        \
    X(ProgramLocalParameter4fvARB)                                                                           \
    X(ProgramEnvParameter4fvARB)                                                                             \
    X(ProgramLocalParameter4fARB)                                                                            \
    X(ProgramEnvParameter4fARB)                                                                              \
    X(ProgramStringARB)                                                                                      \
    X(GetProgramEnvParameterfvARB)                                                                           \
    X(LockArraysEXT)                                                                                         \
    X(UnlockArraysEXT)                                                                                       \
    X(CompressedTexImage1DARB)                                                                               \
    X(CompressedTexImage2DARB)                                                                               \
    X(CompressedTexSubImage1DARB)                                                                            \
    X(CompressedTexSubImage2DARB)                                                                            \
    X(TexImage3D)                                                                                            \
    X(FinishObjectAPPLE)                                                                                     \
    X(TestObjectAPPLE)                                                                                       \
    X(GenBuffersARB)                                                                                         \
    X(DeleteBuffersARB)                                                                                      \
    X(BufferDataARB)                                                                                         \
    X(BindBufferARB)                                                                                         \
    X(MapBufferARB)                                                                                          \
    X(UnmapBufferARB)                                                                                        \
    X(BufferSubDataARB)                                                                                      \
    X(GetProgramivARB)                                                                                       \
    X(VertexAttribPointerARB)                                                                                \
    X(EnableVertexAttribArrayARB)                                                                            \
    X(DisableVertexAttribArrayARB)                                                                           \
    X(GenQueriesARB)                                                                                         \
    X(BeginQueryARB)                                                                                         \
    X(EndQueryARB)                                                                                           \
    X(GetQueryObjectivARB)                                                                                   \
    X(GetQueryObjectuivARB)                                                                                  \
    X(DeleteQueriesARB)                                                                                      \
    X(CreateProgramObjectARB)                                                                                \
    X(CreateShaderObjectARB)                                                                                 \
    X(ShaderSourceARB)                                                                                       \
    X(CompileShaderARB)                                                                                      \
    X(AttachObjectARB)                                                                                       \
    X(LinkProgramARB)                                                                                        \
    X(UseProgramObjectARB)                                                                                   \
    X(DeleteObjectARB)                                                                                       \
    X(GetHandleARB)                                                                                          \
    X(GetInfoLogARB)                                                                                         \
    X(GetActiveAttribARB)                                                                                    \
    X(GetActiveUniformARB)                                                                                   \
    X(GetUniformLocationARB)                                                                                 \
    X(GetAttribLocationARB)                                                                                  \
    X(GetObjectParameterivARB)                                                                               \
    X(Uniform1fvARB)                                                                                         \
    X(Uniform2fvARB)                                                                                         \
    X(Uniform3fvARB)                                                                                         \
    X(Uniform4fvARB)                                                                                         \
    X(UniformMatrix4fvARB)                                                                                   \
    X(Uniform1ivARB)                                                                                         \
    X(GenFramebuffersEXT)                                                                                    \
    X(BindFramebufferEXT)                                                                                    \
    X(GenRenderbuffersEXT)                                                                                   \
    X(BindRenderbufferEXT)                                                                                   \
    X(RenderbufferStorageEXT)                                                                                \
    X(FramebufferRenderbufferEXT)                                                                            \
    X(FramebufferTexture2DEXT)                                                                               \
    X(CheckFramebufferStatusEXT)                                                                             \
    X(DeleteFramebuffersEXT)                                                                                 \
    X(DeleteRenderbuffersEXT)                                                                                \
    X(GenerateMipmapEXT)                                                                                     \
    X(BlitFramebufferEXT)                                                                                    \
    X(StencilFuncSeparate)                                                                                   \
    X(StencilOpSeparate)

// A plain struct of function pointers with no ownership, so it can be copied: a test can copy the
// process's table, replace a few entries and point gGL at the copy. That copy must live for as
// long as gGL points at it. There is one process table and not one for each context, so loading
// again with another context's lookup overwrites the pointers for all callers. A null entry after
// loading means that the lookup had no such function, and calling it would go through a null
// pointer.
struct GLDispatch
{
// For GetString this produces "decltype(&::glGetString) GetString = nullptr;". Taking the type
// from the header's prototype gives the pointer the right parameters, result and calling
// convention, so the compiler checks calls through the table like direct ones. The operand of
// decltype is not evaluated, so the member needs a declaration of the function but creates no link
// dependency on it. A name the GL headers do not declare fails to compile here, which is why the
// prototypes have to be switched on before those headers are included.
#define MIVRA_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    // Each list applies the macro it is given to every one of its names, and the macro supplies
    // the semicolon, so none follows here. The members end up in list order, core functions first.
    // Since the loader expands the same two lists, a new entry needs no other edit to be declared
    // and loaded. It does change the layout of the struct, so all code using the table has to be
    // rebuilt together. The helper macro is undefined afterwards to keep it out of the files that
    // include this header.
    MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_MEMBER)
    MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_MEMBER)
#undef MIVRA_GL_MEMBER
};

// The table the device calls through. Points at the process's own table
// unless a test has swapped another in.
extern GLDispatch* gGL;

// The window system's loader: the address of a GL function by its full
// name ("glGetString"), null when it has none.
using GLProcLookup = void* (*)(const char* name);

// Looks every name up again with the lookup and stores each result in the
// process's table, null ones too; the context whose loader it is must be
// current.
void LoadOpenGLExtensions(GLProcLookup lookup);
