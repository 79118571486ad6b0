#pragma once
// The one road from the GL device to OpenGL: the table of GL entry points (fetched by name once a
// context exists), the cache of the GL state the device has bound, and the operations that go
// through that cache. `gGL` names the device's wrapper for code without a device at hand.
//
//     gGL->UseProgram(program, false);        // no GL call when the program is already in use
//     gGL->BindBuffer(kGLArrayBuffer, buffer);
//
// Cache rules that every setter keeps:
//  1. A setter records what it sends. While m_CacheValid is set and the record equals the request
//     it makes no GL call; while it is clear it always calls GL.
//  2. A recorded value of all ones is undetermined and never equals a request.
//  3. Enabling is skipped when the capability's bit is set (cache valid), disabling when clear.
//  4. Framebuffer bindings compare whole handles and are skipped when equal even with the cache
//     invalid; vertex arrays follow rule 1 with the same comparison.
//  5. A framebuffer or vertex array handle of another context is never given to GL by its name:
//     0xFFFFFFFF goes instead (GL then records an error). Name 0 goes as 0.
//  6. Deleting an object recorded as bound unbinds it through the cache first.
// Only the state reset (ResetState) sets m_CacheValid.
//
// One thread: the one on which the device's GL context is current. No lock.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLTypes.h"
#include "Runtime/Memory/Containers/StringFwd.h" // the extension list is an engine string

class ContextStateMapGLES;
class GLFormatTable;
class GLDebugOutput;
struct GpuCapabilities;

constexpr int32_t kGLBufferBindingCount = 106;
constexpr int32_t kGLUniformBindingFirst = 6;
constexpr int32_t kGLUniformBindingCount = 64;
constexpr int32_t kGLTransformFeedbackBindingFirst = 70;
constexpr int32_t kGLTransformFeedbackBindingCount = 4;
constexpr int32_t kGLStorageBindingFirst = 74;
constexpr int32_t kGLStorageBindingCount = 24;
constexpr int32_t kGLAtomicCounterBindingFirst = 98;
constexpr int32_t kGLAtomicCounterBindingCount = 8;
constexpr int32_t kGLVertexAttribCount = 15;
constexpr int32_t kGLTextureUnitCount = 32;
constexpr int32_t kGLTextureTargetResolverCount = 6;
/// A GL name that is never an object: binding or deleting it touches nothing.
constexpr uint32_t kGLInvalidName = 0xFFFFFFFFu;

class GLApiWrapper
{
public:
    GLApiWrapper();
    ~GLApiWrapper();
    GLApiWrapper(const GLApiWrapper&) = delete;
    GLApiWrapper& operator=(const GLApiWrapper&) = delete;

    /// Binds the wrapper to the context current on the calling thread at that level: records the
    /// level in the capabilities, loads the entry points, queries the capabilities, fills the
    /// format table. The cache is not in force until the first ResetState.
    /// `registry` is the device's per-context state, which the state reset reads.
    void Init(ContextStateMapGLES* registry, int32_t level);
    GpuCapabilities& GetCaps() const;

    // [SECTION] Queries, strings and extensions (GLQueries.cpp)

    /// A query object of the current context.
    GLObjectHandle CreateQuery();
    /// Deletes it (another context's query is not touched); the handle becomes {-1, none}.
    void DeleteQuery(GLObjectHandle& query);
    /// glGetIntegerv into a value that starts at 0.
    int32_t GetInteger(uint32_t parameter);
    /// 0 vendor, 1 renderer, 2 version, 3 extensions; null when GL has none (or no entry point).
    const char* GetString(int32_t index);
    /// False for every name with "no-extensions" on the command line; ES 2.0 searches the
    /// extension string for the whole word, other levels compare each indexed entry.
    bool HasExtension(const char* name);
    /// 0 glFlush, 1 glFinish, any other value nothing.
    void Submit(int32_t kind);

    // [SECTION] Program and buffer binding through the cache (GLApiWrapper.cpp)

    void UseProgram(uint32_t program, bool hasTessellation);
    /// Binds to the target the update-target rule gives for `target` (the target itself when the
    /// capabilities keep buffer targets, else the common update target); answers that GL target.
    /// A target outside the table is refused (message) and answers kGLInvalidEnum, binding nothing.
    uint32_t BindBuffer(int32_t target, uint32_t buffer);
    /// The same target rule, then glBindBuffer(target, 0) whatever the cache says.
    void UnbindBuffer(int32_t target);

    // [SECTION] Vertex arrays (GLApiWrapper.cpp)

    /// A vertex array of the current context, bound once so that GL knows it (the binding GL had
    /// is put back).
    GLObjectHandle CreateVertexArray();
    /// Another context's vertex array is not touched; the handle becomes {0, all ones}.
    void DeleteVertexArray(GLObjectHandle& vertexArray);
    void BindVertexArray(const GLObjectHandle& vertexArray);
    bool IsVertexArray(const GLObjectHandle& vertexArray);

    // [SECTION] State reset (GLStateReset.cpp)

    /// Tags the cache with the current context, puts GL into the wrapper's default state while
    /// recording it, and sets the cache in force. The only setter of m_CacheValid.
    void ResetState();

    /// The name to hand GL for a handle: 0 stays 0, another context's name becomes 0xFFFFFFFF.
    uint32_t NameInThisContext(const GLObjectHandle& handle) const
    {
        return handle.name == 0 || handle.context == m_Context ? handle.name : kGLInvalidName;
    }

    // [SECTION] The entry-point table: a member per GL function, null when the driver lacks it.
#define QUELT_GL_ENTRY(name, returnType, parameters) returnType(APIENTRYP name) parameters = nullptr;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) returnType(APIENTRYP name) parameters = nullptr;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE

    // [SECTION] Owned records and the cache of bound state.
    /// The device's per-context records (vertex array and back buffer of each context).
    ContextStateMapGLES* m_ContextRegistry = nullptr;
    /// The process's capabilities record, kept for the binds' fast paths (it outlives the device).
    GpuCapabilities* m_Caps = nullptr;
    GLFormatTable* m_FormatTableOwner = nullptr;
    GLDebugOutput* m_DebugOutputOwner = nullptr;
    /// Every format lookup goes through this member.
    GLFormatTable* m_FormatTable = nullptr;
    GLDebugOutput* m_DebugOutput = nullptr;

    uint32_t m_Program = 0;
    /// The program in use has tessellation stages: every draw uses GL_PATCHES.
    uint32_t m_ProgramHasTessellation = 0;
    /// [0] draw target, [1] read target.
    GLObjectHandle m_Framebuffers[2];
    /// The framebuffer texture-target resolver's scratch framebuffer, made on first use.
    GLObjectHandle m_ProbeFramebuffer;
    /// [0..5] the non-indexed targets, then uniform, transform-feedback, storage and
    /// atomic-counter binding points (kGL*BindingFirst).
    uint32_t m_BufferBindings[kGLBufferBindingCount] = {};
    GLObjectHandle m_VertexArray;
    GLVertexAttribState m_VertexAttribs[kGLVertexAttribCount] = {};
    /// Bound by the state reset when the context needs vertex array objects.
    GLObjectHandle m_DefaultVertexArray;
    uint32_t m_EnabledVertexAttribs = 0;
    /// 0 culling off, 1 front faces culled, 2 back faces culled.
    uint32_t m_CullMode = 0;
    /// GL_PATCH_VERTICES last set; -1 undetermined.
    int32_t m_PatchVertices = 0;
    /// The GL form of the stencil state last applied and the reference value applied with it.
    const void* m_StencilState = nullptr;
    uint32_t m_StencilRef = 0;
    /// Bit i: GLCapability i is enabled.
    uint32_t m_EnabledCaps = 0;
    bool m_Wireframe = false;
    /// Bit i: GL_CLIP_DISTANCE0 + i is enabled.
    uint32_t m_ClipDistances = 0;
    uint32_t m_ActiveTextureUnit = 0;
    uint32_t m_TextureNames[kGLTextureUnitCount] = {};
    uint32_t m_TextureTargets[kGLTextureUnitCount] = {};
    uint32_t m_Samplers[kGLTextureUnitCount] = {};
    /// The context the cache belongs to.
    uint64_t m_Context = kNoGLContext;
    bool m_CacheValid = false;
    /// One per texture dimension 2..7: the texture's GL target for a texture name. Null until
    /// the texture-target probe installs its resolvers.
    using TextureTargetResolver = uint32_t (GLApiWrapper::*)(uint32_t texture);
    TextureTargetResolver m_TextureTargetResolvers[kGLTextureTargetResolverCount] = {};
};

/// The device's wrapper while a GL device lives, else null.
extern GLApiWrapper* gGL;

/// Fills the entry-point table for the context current on the calling thread: every member by
/// its own name, then the ordered alternatives that the level and the extensions allow. Never
/// fails; a function the driver lacks leaves its member null.
void LoadGLEntryPoints(GLApiWrapper& api, int32_t level);
/// The GL context current on the calling thread, kNoGLContext when none is.
uint64_t GetCurrentGLContext();
/// Every extension: on ES 2.0 the extension string itself, elsewhere " name" per entry.
core::string GetGLExtensionsString(GLApiWrapper& api);
