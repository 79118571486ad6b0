#pragma once
// The process-wide record of what the graphics device can do. The runtime initialisation creates
// it with conservative defaults before any device exists; the device that is created overwrites
// the fields it knows during its initialisation; PostInitialize then derives the render-loop flags
// and announces that the capabilities are known. Written on the main thread (and by the device
// thread while it initialises, before anyone reads), read-only afterwards from any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Caps/GpuCapabilitiesGLES.h" // the record embeds the GL section
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // the format queries take formats and usages
#include "Runtime/Memory/Containers/String.h"

/// Texture formats 1..63 index `supportsTextureFormat`.
constexpr int kTextureFormatCount = 64;
/// Render-texture formats 0..27 index the render-texture tables.
constexpr int kRenderTextureFormatCount = 28;
/// Capacity of the GLSL program type list the GL context accepts.
constexpr int kMaxSupportedGpuProgramTypes = 10;


/// The Vulkan device's own section; that device layer fills it.
struct GraphicsCapsVK
{
    /// Multisampled attachments are resolved by the render pass that draws them.
    bool resolvesInRenderPass = false;
};

/// The capabilities record. Fields are in their declared order; the ones named only by what
/// they hold are filled by the device layers and interpreted by their readers.
struct GpuCapabilities
{
    core::string rendererString;
    core::string vendorString;
    core::string versionNumberString;
    core::string fixedVersionString;
    core::string extraInfoString;

    int32_t vendorID = 0;
    int32_t rendererID = 0;
    /// Shader capability bits: 0x400 2D texture arrays, 0x800 instancing, 0x2000 cubemap arrays,
    /// 0x4000 compute; the whole set gives the shader level (GetGraphicsShaderLevel).
    uint32_t shaderCaps = 1;
    int32_t activeTier = 2;
    int32_t deviceValue0 = 4;
    float videoMemoryMB = 16.0f;
    bool uvStartsAtBottom = false;
    bool usesReversedZBuffer = false;
    int32_t deviceValue1 = 1;
    /// The most texture parameters one program may have; variants with more are dropped.
    int32_t maxTextureParameters = 8;
    int32_t maxTextureSize = 256;
    int32_t maxCubemapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t deviceValue3 = 1;
    int32_t maxMRTs = 1;
    int32_t maxRandomWriteTargets = 0;
    /// Clip-space depth runs -1..1 as in OpenGL (else 0..1); the GPU projection reads it.
    bool usesOpenGLClipSpace = true;
    /// The device reads 4-byte vertex colours as b, g, r, a, so geometry the engine writes swaps
    /// the red and blue bytes; neither device here reads them so.
    bool bgraVertexColors = false;
    /// Memoryless render surfaces need no memory of their own (load "don't care", no store).
    bool supportsMemorylessRenderBuffers = false;
    uint8_t featureBytes[14] = {};

    /// Per graphics format: usage bits (see GraphicsFormat.h for the bit of each usage).
    uint32_t formatCaps[kGraphicsFormatCount] = {};
    bool supportsTextureFormat[kTextureFormatCount] = {};
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    bool supportsRenderTextureFormatSecondary[kRenderTextureFormatCount] = {};
    uint8_t formatLookupA[224] = {};
    uint8_t formatLookupB[224] = {};
    int64_t deviceValue64[3] = {};
    bool deviceFeatures[4] = {};

    bool supports3DTextures = false;
    /// 0 none, 1 restricted, 2 full.
    int32_t npotSupport = 0;
    /// Non-power-of-two render textures: 0 none, 2 full.
    int32_t renderTextureSupport = 0;
    /// sRGB read and write; a linear colour space needs it (CheckGraphicsRequirements).
    bool supportsLinearRendering = false;
    bool supportsRenderToCubemap = true;
    bool supports3DRenderTextures = false;
    bool supportsRawShadowDepthSampling = true;
    /// Packed 32-bit vertex colours have red and blue swapped.
    bool swapRedBlueInColors = false;
    /// Textures that change often (the dynamic fonts' atlases) keep their pixels on the CPU and
    /// are uploaded whole instead of through partial uploads.
    bool updateDynamicTexturesOnCpu = false;
    /// Derived by PostInitialize: the legacy deferred lighting path can run.
    bool hasPrePassRenderLoop = false;
    /// Derived by PostInitialize: the deferred shading path can run.
    bool hasDeferredRenderLoop = false;
    int32_t sparseTextureSupport = 0;
    int32_t copyTextureSupport = 0;
    float deviceFloat0 = 1.0f;
    int32_t supportedGpuProgramTypes[kMaxSupportedGpuProgramTypes] = {};
    int32_t supportedGpuProgramTypeCount = 0;
    /// 0 desktop GL, 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with AEP.
    int32_t glesLevel = 0;
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;

    // Filled by the device's capability query; read by the renderer and the device itself.
    /// Vertex channels that get a default stream when a mesh lacks them.
    uint32_t defaultStreamChannels = 0;
    int32_t maxVSyncCount = 0;
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 0;
    int32_t maxTextureArraySlices = 1;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasStereo = false;
    bool hasMultisampling = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampled2DArrayTextures = false;
    bool hasMultiviewMultisampling = false;
    bool hasSeparateBlending = false;
    bool hasBlendMinMax = false;
    /// Logical blend operations (blend ops 5 to 20).
    bool hasBlendLogicOps = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasTimerQuery = false;
    bool hasHalfFloatFiltering = true;
    bool hasFloatFiltering = true;
    bool hasDepthFiltering = true;
    bool hasMirrorOnce = true;
    bool isGLESContext = false;
    bool isGLES2Context = false;
    bool isCoreLevel = false;
    /// The device's clear covers only the viewport (else a smaller viewport is cleared by a quad).
    bool clearsHonourViewport = false;
    /// Every clear is drawn as a quad; no device of this system asks for it.
    bool clearsAlwaysWithQuad = false;
    /// A camera that clears to a skybox still clears the colour first (else only depth and stencil).
    bool clearsColorUnderSkybox = false;
    /// Drawing into a cube face or one of its mips needs the colour cleared first (either flag);
    /// no device of this system asks for it.
    bool clearsCubeFaceBeforeDraw = false;
    bool clearsCubeMipBeforeDraw = false;
    /// Depth textures can be sampled.
    bool hasNativeDepthTexture = false;
    /// SetGlobalDepthBias offsets the depth of every following draw.
    bool hasGlobalDepthBias = false;
    bool hasShadowMaps = false;
    bool hasNativeShadowCompare = false;
    /// The device cannot filter soft shadows: lights cast hard shadows whatever the quality level
    /// asks. No device of this system sets it.
    bool rulesOutSoftShadows = false;
    /// Point-light shadow maps are drawn into 8-bit colour cube maps; native shadow maps are always
    /// filtered bilinearly. No device of this system asks for either.
    bool requestsColorPointLightShadows = false;
    bool requestsFilteredShadowMaps = false;
    bool isTileBasedGpu = false;
    bool isPowerVRGpu = false;
    /// Per vertex format: bit n-1 set when n components are supported.
    uint32_t vertexFormatDimensionMasks[13] = {};
    /// The device skins renderers on the GPU (GPUSkinningInfo records); without it they are
    /// skinned on the CPU.
    bool hasGPUSkinning = false;
    /// The device skins with compute programs (with the compute bit of shaderCaps): meshes then
    /// give their skinned streams and skins compute access.
    bool hasComputeSkinning = false;
    /// The most thread groups one dispatch may ask for on each axis; 0 = the device says nothing.
    uint32_t maxComputeWorkGroupCount[3] = {};
    /// Skinned vertex buffers can be rewritten every frame in place (streamed usage).
    bool hasStreamedSkinnedBuffers = false;

    // What textures and render textures read; the device layers fill what they know, the rest
    // keeps these defaults of a device that reports nothing.
    /// Under restricted non-power-of-two support (npotSupport 1) compressed textures need
    /// power-of-two sizes.
    bool compressedTexturesNeedPowerOfTwo = false;
    bool supports2DArrayTextures = false;
    bool supportsCubemapArrayTextures = false;
    bool supportsRenderTextureMips = false;
    bool noMipsFor3DRenderTextures = false;
    bool supportsDepthTextureForColorRT = false;
    bool supportsMultisampleRenderTextures = false;
    bool supportsMultisampleAutoResolve = false;
    bool supportsMultisampleArrayRenderTextures = false;
    bool supportsMultisampleArrayAutoResolve = false;
    bool supportsMemorylessMultisample = false;
    /// Random-write support is judged per format only when set.
    bool checkRandomWriteFormats = false;
    bool supportsRandomWriteFormat[kRenderTextureFormatCount] = {};
    /// Per render-texture format: bit n set when n samples are supported (bit 1 alone: no
    /// multisampling).
    uint64_t sampleCountMasks[kRenderTextureFormatCount] = {};
    uint64_t sampleCountMasksSRGB[kRenderTextureFormatCount] = {};
    /// The same per depth-buffer format (none, 16-bit, 24-bit with stencil).
    uint64_t depthSampleCountMasks[3] = {};

    GpuCapabilitiesGLES gles;
    GraphicsCapsVK vk;

    /// Defaults before any device; the tables that do not start at zero are filled here.
    GpuCapabilities();

    /// Derives the render-loop flags from the capabilities and the machine's physical memory, then
    /// runs the "graphics device initialised" callbacks. Main thread, after every device creation.
    void PostInitialize();
    /// PostInitialize with a given physical memory size in MB (0 counts as unknown).
    void PostInitialize(int64_t physicalMemoryMB);
};

/// The record; never null between runtime initialisation and cleanup. Any thread.
GpuCapabilities& GetGpuCapabilities();
/// Creates the record with its defaults unless it exists (runtime initialisation). Main thread.
void CreateGpuCapabilities();
/// Frees the record and clears the pointer (runtime cleanup). Main thread.
void DestroyGpuCapabilities();
/// Empties the five identification strings (the main device's destruction). Main thread.
void ClearGpuCapabilitiesStrings();

/// Class 0..7 of a shader capability set.
int GetShaderCapsLevel(uint32_t shaderCaps);
/// The shader level of a capability set: 20, 25, 30, 35, 40, 45, 46 or 50.
int GetGraphicsShaderLevel(uint32_t shaderCaps);

/// Empty when the device is good enough for the player, else the one message that says why.
/// `deviceType` is the device's renderer number, `colorSpace` the player settings' (1 linear).
core::string CheckGraphicsRequirements(const GpuCapabilities& caps, int32_t deviceType, int32_t colorSpace);
/// The check of the engine's graphics start-up: `caps` against the calling thread's device (the
/// null device when there is none) and the player settings' colour space. Main thread.
core::string CheckGraphicsRequirements(const GpuCapabilities& caps);

/// How a format query treats a format the device cannot use.
enum FormatQueryMode : int32_t
{
    /// Only the format itself counts.
    kFormatQueryExact = 0,
    /// A format of its fallback chain counts too.
    kFormatQueryWithFallback = 1,
};

/// The first format of `format`'s fallback chain (itself first) that the device can sample;
/// kFormatNone when the chain ends without one.
GraphicsFormat FindSupportedFormatFallback(const GpuCapabilities& caps, GraphicsFormat format);
/// FindSupportedFormatFallback with the current device's capabilities: the format a texture of
/// `format` is sampled in here.
GraphicsFormat FindSupportedTextureFormat(GraphicsFormat format);
/// Whether the device supports `usage` of `format` (or, with kFormatQueryWithFallback, of a
/// format of its fallback chain).
bool IsFormatUsageSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatUsage usage, FormatQueryMode mode);
/// IsFormatUsageSupported for sampling.
bool IsFormatSampleSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatQueryMode mode);
/// IsFormatUsageSupported for rendering into.
bool IsFormatRenderSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatQueryMode mode);
