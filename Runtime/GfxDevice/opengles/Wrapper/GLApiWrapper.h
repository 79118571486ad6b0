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
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/opengles/RenderTargets/GLFramebufferTypes.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"
#include "Runtime/Memory/Containers/StringFwd.h" // the extension list is an engine string

class ContextStateMapGLES;
class GLFormatTable;
class GLDebugOutput;
struct GpuCapabilities;
struct DeviceBlendState;
enum GraphicsFormat : int32_t;
enum GLCapability : int32_t;
enum GLShaderStage : int32_t;
enum GLObjectType : int32_t;
struct DeviceBlendStateGLES;
struct DeviceStencilStateGLES;
struct GfxTextureSamplerSettings;
struct TextureGLES;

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
/// A name that may be handed to GL's delete calls: neither 0 nor kGLInvalidName.
constexpr bool IsValidGLName(uint32_t name) { return name != 0 && name != kGLInvalidName; }
/// Bits of the capabilities' feature word that the wrapper's operations test.
constexpr uint32_t kGLInstancingFeatureBit = 0x800;
constexpr uint32_t kGLComputeFeatureBit = 0x4000;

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

    // [SECTION] Buffer objects, binding points, attribute pointers and patch size
    // (GLApiWrapperBuffers.cpp). Creating, filling, mapping and copying bind the buffer with
    // BindBuffer (so through the update-target rule); it stays bound and recorded afterwards.
    // Sizes and offsets are bytes.

    /// Cached binds of the non-indexed targets; the element-array bind that reaches GL makes the
    /// device's built-in matrices due again.
    void BindElementArrayBuffer(uint32_t buffer);
    void BindArrayBuffer(uint32_t buffer);
    void BindCopyReadBuffer(uint32_t buffer);
    void BindDrawIndirectBuffer(uint32_t buffer);
    void BindDispatchIndirectBuffer(uint32_t buffer);
    /// Cached glBindBufferBase. An index at or beyond the cache's points of the target (64 uniform,
    /// 4 transform feedback, 24 storage, 8 atomic counter) is refused with a message: false and
    /// nothing bound, since binding indices can come from shader text.
    bool BindUniformBufferBase(uint32_t index, uint32_t buffer);
    bool BindTransformFeedbackBufferBase(uint32_t index, uint32_t buffer);
    bool BindStorageBufferBase(uint32_t index, uint32_t buffer);
    bool BindAtomicCounterBufferBase(uint32_t index, uint32_t buffer);
    /// glGenBuffers, bind, glBufferData; answers the new name.
    uint32_t CreateBuffer(int32_t target, size_t size, const void* data, uint32_t usage);
    /// Re-specifies the storage of `buffer`; answers it.
    uint32_t BufferData(uint32_t buffer, int32_t target, size_t size, const void* data, uint32_t usage);
    void BufferSubData(uint32_t buffer, int32_t target, size_t offset, size_t size, const void* data);
    /// Null when the context cannot map ranges or GL refuses.
    void* MapBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(uint32_t buffer, int32_t target);
    void FlushMappedBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length);
    /// Destination bound through the update-target rule of the copy-write target, source on the
    /// copy-read binding.
    void CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    /// Zero-fills the range through a write mapping. A mapping GL refuses is reported and nothing
    /// is written: false. The caller checks the range against the buffer's size.
    bool ClearBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length);
    /// Unbinds it from every binding the cache records it on and forgets the attribute pointers
    /// recorded with it, then deletes it; the name becomes kGLInvalidName. 0 and kGLInvalidName
    /// are ignored.
    void DeleteBuffer(uint32_t& buffer);
    /// Enables the attribute and points it at the buffer unless the cache holds exactly that.
    /// `format` is the engine's vertex format code. An index beyond the attribute records is refused.
    void SetVertexAttribPointer(uint32_t index, uint32_t buffer, int32_t format, uint8_t componentCount, uint32_t stride,
        uint64_t offset);
    void DisableVertexAttrib(uint32_t index);
    /// Disables every attribute of locations 1 .. count - 1 whose bit `keep` lacks (location 0 is
    /// never disabled); with the cache in force only those it records as enabled reach GL.
    void DisableVertexAttribsExcept(uint32_t keep, int32_t count);
    void SetPatchVertices(int32_t count);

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

    // [SECTION] Render-state cache (GLApiWrapperRenderState.cpp)

    /// glEnable unless the cache says the capability is on.
    void Enable(GLCapability capability);
    /// glDisable unless the cache says the capability is off.
    void Disable(GLCapability capability);
    /// The recorded bit; no GL call.
    bool IsEnabled(GLCapability capability) const;
    /// Applies the interned object with the reference unless both are the ones applied, whether
    /// or not the cache is in force.
    void SetStencilState(const DeviceStencilStateGLES* state, uint32_t stencilRef);
    /// The reference with the comparisons and read mask of `state`: only the two stencil
    /// functions when `state` is the one applied, else the whole object.
    void SetStencilRef(const DeviceStencilStateGLES* state, uint32_t stencilRef);
    /// 0 none, 1 front, 2 back; other values are recorded and change nothing.
    void SetCullMode(uint32_t mode);
    /// Core contexts only: polygon mode and line offset.
    void SetWireframe(bool on);
    /// Bit i switches GL_CLIP_DISTANCE0 + i; only where clip distances exist.
    void SetClipDistances(uint32_t mask);
    /// Applies a blend object with as few calls as its difference from the one in the slot needs,
    /// and stores it in the slot.
    void ApplyBlendState(const DeviceBlendState*& slot, const DeviceBlendStateGLES* state, int32_t colorTargetCount);
    /// Reads each capability the context has from GL; diagnostic, always true.
    bool CheckEnabledCapsCache() const;
    /// The wrapper's context is current and a context level is set.
    bool IsCurrentContext() const;
    /// False for kNoGLContext, else the cache's context.
    bool SetContext(uint64_t context);
    uint64_t GetContext() const { return m_Context; }

    // [SECTION] Texture units and texture targets (GLApiWrapperBindings.cpp)

    void LinkProgram(uint32_t program);
    void SetActiveTextureUnit(uint32_t unit);
    /// Binds on the active unit unless the cache holds that name there (the target is not
    /// compared); answers the active unit.
    uint32_t BindTexture(uint32_t name, uint32_t target);
    void BindTextureAtUnit(uint32_t unit, uint32_t name, uint32_t target);
    /// The GL target a texture name was made with, through the dimension's resolver; 0 when none
    /// is found or the dimension is outside 2..7.
    uint32_t ResolveTextureTarget(int32_t dimension, uint32_t name);
    uint32_t ResolveTextureTargetByDimension(int32_t dimension, uint32_t name);
    uint32_t ResolveTextureTargetByQuery(int32_t dimension, uint32_t name);
    uint32_t ResolveTextureTargetByBinding(int32_t dimension, uint32_t name);
    uint32_t ResolveTextureTargetByFramebuffer(int32_t dimension, uint32_t name);
    /// A resolver of one dimension, in the form the resolver slots hold.
    template <int32_t Dimension, uint32_t (GLApiWrapper::*Resolver)(int32_t, uint32_t)>
    uint32_t ResolveFor(uint32_t name) { return (this->*Resolver)(Dimension, name); }
    /// Puts the element-array bind workaround into the glBindBuffer member.
    void InstallBindBufferWorkaround();
    static void APIENTRY BindBufferKeepingArrayBuffer(GLenum target, GLuint buffer);
    static void ResetKeptArrayBuffer();

    // [SECTION] Shaders and programs (GLApiWrapperShaders.cpp)

    /// Creates and compiles; answers the name whatever the compile gave (see CheckShader).
    uint32_t CreateShader(GLShaderStage stage, const char* source);
    /// True when it compiled; otherwise prints the failure, deletes it and sets it to 0xFFFFFFFF.
    bool CheckShader(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgramObject();
    /// Attaches the non-zero shaders in order; does not link.
    uint32_t CreateProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t shader);
    /// True when it linked; otherwise reports the log, deletes it (unbinding it first when in use).
    bool CheckProgram(uint32_t& program);
    void DeleteProgram(uint32_t& program);
    /// Diagnostic check of the program in use against the attribute arrays.
    bool ValidateProgramInputs();

    // [SECTION] Framebuffers and renderbuffers (GLApiWrapperFramebuffers.cpp)

    GLObjectHandle CreateFramebuffer();
    /// Skipped when the target already holds the handle, cache in force or not.
    void BindFramebuffer(GLFramebufferTarget target, const GLObjectHandle& handle);
    GLObjectHandle GetBoundFramebuffer(GLFramebufferTarget target) const;
    /// Rebinds the targets that held it to the replacement (the default framebuffer when the
    /// replacement is the handle itself), deletes it; the handle becomes {-1, none}.
    void DeleteFramebuffer(GLObjectHandle& handle, GLObjectHandle replacement);
    /// Copies a rectangle, resolving or scaling as the source and sizes need. Read-buffer code 1
    /// keeps the read buffer; a mask index or read-buffer code outside its table is refused.
    void BlitFramebuffer(const GLObjectHandle& source, int32_t readBufferCode, const GLObjectHandle& destination,
        const GLObjectHandle& intermediate, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
        int32_t destinationX, int32_t destinationY, int32_t destinationWidth, int32_t destinationHeight, int32_t maskIndex);
    void ResolveFramebuffer(const GLObjectHandle& source, int32_t readBufferCode, const GLObjectHandle& destination,
        int32_t width, int32_t height, int32_t maskIndex);
    /// The caller has bound the framebuffer.
    void SetDrawBuffers(const GLObjectHandle& handle, int32_t count, const uint32_t* buffers);
    /// Whether it is complete. When it is not and `report` is set, the report ("Framebuffer fail:
    /// ...") goes to `reportOut` when given, else to the log as an error.
    bool CheckFramebufferStatus(const GLObjectHandle& handle, bool report, core::string* reportOut = nullptr);
    GLFramebufferAttachment GetFramebufferAttachment(const GLObjectHandle& handle, GLenum attachment);
    /// 0 (with a message) for a format the format table has no internal format for.
    uint32_t CreateRenderbuffer(int32_t samples, GraphicsFormat format, int32_t width, int32_t height);
    /// Always unbinds the renderbuffer binding first.
    void DeleteRenderbuffer(uint32_t& name);

    // [SECTION] Draws, dispatches and clears (GLApiWrapperDraws.cpp)

    void DrawArrays(int32_t primitive, uint32_t first, uint32_t count, uint32_t instances);
    /// 16-bit indices at a byte offset into the bound element buffer.
    void DrawElements(int32_t primitive, uintptr_t byteOffset, uint32_t count, int32_t baseVertex, uint32_t instances);
    void DrawCaptured(int32_t primitive, uint32_t count);
    void DrawArraysIndirect(int32_t primitive, uint32_t buffer, uint32_t offset);
    void DrawElementsIndirect(int32_t primitive, uint32_t buffer, uint32_t offset);
    void DispatchCompute(uint32_t x, uint32_t y, uint32_t z);
    void DispatchComputeIndirect(uint32_t buffer, uint32_t offset);
    /// Mask 0 does nothing; alpha only writes alpha alone and leaves all four channels writable.
    void Clear(uint32_t mask, const float color[4], bool alphaOnly, float depth, int32_t stencil);
    /// Deletes the index buffer quad draws use (device teardown, context current).
    void ReleaseQuadIndexBuffer();

    // [SECTION] Debug groups and object labels (GLApiWrapperDebugLabels.cpp)

    /// With the debug-group capability (hasObjectLabels): glPushDebugGroup under KHR debug, else
    /// glPushGroupMarkerEXT. Without it no GL call.
    void PushDebugGroup(const char* text);
    void PopDebugGroup();
    /// With the debug-label capability (GL_EXT_debug_label): glObjectLabel under KHR debug, else
    /// glLabelObjectEXT with length 0, with the kind's identifier of the format table. Without it
    /// no GL call.
    void ObjectLabel(GLObjectType kind, uint32_t name, const char* label);
    void GetObjectLabel(GLObjectType kind, uint32_t name, int32_t bufferSize, int32_t* length, char* label);

    // [SECTION] Texture objects (GLApiWrapperTextures.cpp), sampling state and sampler objects
    // (GLApiWrapperSamplers.cpp), uploads with format fallback (GLTextureUpload.cpp).
    // An operation that needs its texture bound binds it on the active unit through the cache and
    // puts the unit's binding back afterwards. Pixel data is tightly packed (the state reset's
    // unpack alignment 1). Sizes are texels of the level; cube faces and array layers are images.

    /// A new GL texture name.
    uint32_t GenTexture();
    /// A new texture with its storage (TextureStorage).
    uint32_t CreateTexture(uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t samples, int32_t width,
        int32_t height, int32_t depth);
    /// Allocates the texture's levels (immutable storage where the format table says so, else
    /// level 0 and generated levels). A block format never gets levels smaller than one block;
    /// answers the level count the texture has. Storage that is immutable already is kept.
    int32_t TextureStorage(uint32_t texture, uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t samples,
        int32_t width, int32_t height, int32_t depth);
    /// Writes one image (cube face +X, -X, +Y, -Y, +Z, -Z or array layer) of one level.
    void UploadTextureLevel(uint32_t texture, uint32_t target, int32_t image, GraphicsFormat format, int32_t level,
        int32_t width, int32_t height, int32_t depth, size_t size, const void* data);
    /// Writes a region of one level; a cube face is addressed by its face target.
    void UpdateTextureRegion(uint32_t texture, uint32_t target, GraphicsFormat format, int32_t level, int32_t x, int32_t y,
        int32_t z, int32_t width, int32_t height, int32_t depth, size_t size, const void* data);
    /// One side of an image copy.
    struct TextureImageRef
    {
        uint32_t name;
        uint32_t target;
        int32_t layer;
        int32_t level;
        int32_t x;
        int32_t y;
        int32_t z;
    };
    /// Copies layer by layer (outermost) and level by level; nothing without copy-image support.
    void CopyTextureImage(const TextureImageRef& source, const TextureImageRef& destination, int32_t layerCount,
        int32_t mipCount, int32_t width, int32_t height, int32_t depth);
    void GenerateMipmap(uint32_t texture, uint32_t target);
    void SetTextureBuffer(uint32_t texture, GraphicsFormat format, uint32_t buffer);
    /// Unbinds it from every unit that holds it, deletes it; the name becomes kGLInvalidName.
    /// 0 and kGLInvalidName are ignored.
    void DeleteTexture(uint32_t& texture);
    /// The first call for a dimension picks that dimension's resolver (by trial when extra
    /// candidate targets are registered) and installs it; then resolves with it.
    uint32_t ProbeTextureTargetResolver(int32_t dimension, uint32_t texture);

    /// Sampling parameters of the texture bound to `target` on the active unit; `srgbDecode` 0
    /// skips sRGB decoding, 1 decodes.
    void SetTextureSamplingState(uint32_t target, const GfxTextureSamplerSettings& settings, int32_t srgbDecode);
    /// Component sources (0..3 red..alpha, 4 zero, 5 one) of the bound texture.
    void SetTextureSwizzle(uint32_t target, int32_t red, int32_t green, int32_t blue, int32_t alpha);
    /// A sampler object; minification never uses mipmaps.
    uint32_t CreateSampler(int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy);
    void BindSampler(uint32_t unit, uint32_t sampler);
    /// 0 and kGLInvalidName are ignored; the name becomes kGLInvalidName.
    void DeleteSampler(uint32_t& sampler);

    /// Uploads every image and level of a texture into its record, in the first format of the
    /// requested format's fallback chain that the device samples (converted level by level through
    /// one buffer); answers the bytes uploaded. A format outside the table is refused (message).
    size_t UploadTexture(TextureGLES& texture, GraphicsFormat format, const uint8_t* data, size_t imageStride,
        int32_t width, int32_t height, int32_t depth, int32_t mipCount);
    /// The image-by-level loop of UploadTexture; `conversionBuffer` null when no conversion is due.
    size_t UploadTextureImages(uint32_t texture, uint32_t target, int32_t imageCount, GraphicsFormat sourceFormat,
        const uint8_t* data, size_t imageStride, GraphicsFormat uploadFormat, int32_t width, int32_t height, int32_t depth,
        int32_t mipCount, uint8_t* conversionBuffer);
    /// Updates a rectangle of one level of a 2D texture, converted like UploadTexture.
    void UploadTextureRegion2D(uint32_t texture, GraphicsFormat format, const uint8_t* data, int32_t level, int32_t x,
        int32_t y, int32_t width, int32_t height);

    // [SECTION] Sparse texture storage (GLApiWrapperSparse.cpp). Both act on the texture the
    // caller bound to `target` on the active unit.

    /// Reserves sparse storage: the format's page size comes back in the tiles (which the caller
    /// presets to 1) and the number of levels committed page by page in `sparseLevels` (preset 0);
    /// the levels past those (the mip tail) are committed whole at once. False, with a report and
    /// nothing allocated, for a size that is not a whole number of pages or a format without pages.
    bool CreateSparseTexture(uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t width, int32_t height,
        int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels);
    /// glTexPageCommitment with exactly these values; nothing without the entry point.
    void TexPageCommitment(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
        int32_t depth, bool commit);

    /// The name to hand GL for a handle: 0 stays 0, another context's name becomes 0xFFFFFFFF.
    uint32_t NameInThisContext(const GLObjectHandle& handle) const
    {
        return handle.name == 0 || handle.context == m_Context ? handle.name : kGLInvalidName;
    }

    // [SECTION] The entry-point table: a member per GL function, null when the driver lacks it.
#define QUELT_GL_ENTRY(name, returnType, parameters) returnType(APIENTRYP name) parameters = nullptr;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) returnType(APIENTRYP name) parameters = nullptr;
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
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

    /// The index buffer quad draws are expanded into; 0 until the first quad draw.
    uint32_t m_QuadIndexBuffer = 0;
    /// A skipped quad draw is reported once.
    bool m_QuadDrawReported = false;

private:
    // A primitive type outside the table is refused; quads answer 0 and are expanded by the draws.
    bool TranslatePrimitive(int32_t primitive, GLenum& mode, bool forTessellation) const;
    void DrawQuadTriangles(const uint16_t* quadIndices, uint32_t indexCount, uint32_t instances);
    /// A quad draw from the bound element buffer: its indices read back, moved by the base vertex
    /// and drawn as triangles.
    void DrawQuadElements(uintptr_t byteOffset, uint32_t count, int32_t baseVertex, uint32_t instances);
    void BindIndirectBuffer(uint32_t entry, GLenum target, uint32_t buffer);
    void BeginBlitRead(const GLObjectHandle& source, int32_t readBufferCode, GLint& previousReadBuffer);
    void EndBlit(const GLObjectHandle& read, const GLObjectHandle& draw, int32_t readBufferCode, GLint previousReadBuffer);
};

/// The bit depths of the bound framebuffer (the capability query reads them).
GLFramebufferBits GetFramebufferBits(GLApiWrapper& gl);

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
