/*
 * Fills the capability record of the GL device from the live context: version, strings, extensions
 * and integer limits. QueryGLCaps runs as one ordered pass, in which the clamped context level
 * comes first, the GPU family next, and later flags are derived from both and from earlier flags.
 * Feature bits gather in a local word that is stored in caps.shaderCaps only near the end. A
 * context must be current on the wrapper, since nearly every step asks GL. The address of the GLES
 * part is kept in gQueriedCaps, so the caller's record has to outlive its readers.
 */
#include "Runtime/GfxDevice/opengles/Context/GLCapabilities.h"
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLCapsDetection.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLExtensionQuery.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatUsageBits.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// Vendor enums the core profile header does not carry.
constexpr GLenum kGLMaxSamplesIMG = 0x9135;
// The NVX and ATI queries answer in kilobytes, the MESA one in megabytes; section 7 converts
// accordingly.
constexpr GLenum kGLGpuMemoryDedicatedNVX = 0x9047;
constexpr GLenum kGLTextureFreeMemoryATI = 0x87FC;
constexpr GLenum kGLMaxTextureMaxAnisotropy = 0x84FF;
constexpr int kGLXRendererVideoMemoryMESA = 0x8187;
// The default framebuffer's colour depths (OpenGL ES and compatibility contexts).
constexpr GLenum kGLRedBits = 0x0D52;
constexpr GLenum kGLGreenBits = 0x0D53;
constexpr GLenum kGLBlueBits = 0x0D54;

constexpr uint32_t kFeatureFourTargets = 0x10;
constexpr uint32_t kFeatureTextureArrays = 0x400;
constexpr uint32_t kFeatureInstancing = 0x800;
constexpr uint32_t kFeatureGeometry = 0x1000;
constexpr uint32_t kFeatureCubeArrays = 0x2000;
constexpr uint32_t kFeatureCompute = 0x4000;
constexpr uint32_t kFeatureRandomWrite = 0x8000;
// Two bits, which section 13 sets together.
constexpr uint32_t kFeatureTessellation = 0x30000;
constexpr uint32_t kFeatureEightTargets = 0x200000;

// Not owned: it points into the caps passed to the latest QueryGLCaps and is null before the first
// call.
GpuCapabilitiesGLES* gQueriedCaps = nullptr;

// Adapts the wrapper's member function to the plain callback that GLExtensionQuery holds. The
// source must be the GLApiWrapper that QueryGLCaps put into the query; the const is cast away to
// call HasExtension on it.
bool GLCapabilitiesHasExtension(const void* source, const char* name)
{
    return static_cast<GLApiWrapper*>(const_cast<void*>(source))->HasExtension(name);
}

int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

void PrintExtensionList(const core::string& list)
{
    if (list.empty())
        PrintConsole("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintLongText(list.c_str(), -1);
}
} // namespace

GpuCapabilitiesGLES* GetQueriedGpuCapabilitiesGLES()
{
    return gQueriedCaps;
}

// The level goes in as the one asked for and comes out as the one the context really supports.
// Values are written straight into caps, so a reader during the call sees a half-filled record.
void QueryGLCaps(GLApiWrapper& api, GpuCapabilities& caps, int32_t& level)
{
    GpuCapabilitiesGLES& gles = caps.gles;
    const GLExtensionQuery ext = {&GLCapabilitiesHasExtension, &api};

    // 1. Versions.
    gQueriedCaps = &gles;
    gles.glMajorVersion = 0;
    gles.glMinorVersion = 0;
    // ES 2.0 has no GL_MAJOR_VERSION query, so its version is set by hand as 2.0.
    if (level == kGLContextLevelES20)
        gles.glMajorVersion = 2;
    else
    {
        gles.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
        gles.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
    }
    // 2. The level of the context that was really made.
    level = ClampGLContextLevel(level, gles.glMajorVersion, gles.glMinorVersion);
    // From here on the local level is the clamped one, and the checks below rely on that.
    gles.contextLevel = level;
    caps.glMajorVersion = gles.glMajorVersion;
    caps.glMinorVersion = gles.glMinorVersion;
    caps.glesLevel = IsGLESContextLevel(level) ? level : 0;
    const bool core = IsGLCoreContextLevel(level);
    const bool es2 = level == kGLContextLevelES20;
    // True for the whole ES 3 range, including 3.1 and 3.1 AEP, and dependent on those level
    // constants staying in ascending order.
    const bool es3 = level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP;
    const bool aep = level == kGLContextLevelES31AEP;
    // False on every ES level whatever its number, so a core threshold can never be met by
    // accident.
    const auto atLeast = [&](int32_t coreLevel) { return core && level >= coreLevel; };

    // 3. Defaults of the level.
    caps.defaultStreamChannels = 134;
    // Starting bits from the level's table. Later sections add bits, and two of them, random write
    // and instancing, can also be cleared again.
    uint32_t features = GetGLContextLevelInfo(level).featureBits;

    // 4. PCI identifiers.
    caps.vendorID = 0;
    caps.rendererID = 0;
    const GpuPciIds ids = ReadGPUPciIds();
    caps.vendorID = ids.vendorID;
    caps.rendererID = ids.deviceID;

    // 5. Strings.
    const char* vendor = api.GetString(0);
    const char* renderer = api.GetString(1);
    const char* version = api.GetString(2);
    // A null answer becomes an empty string, so the searches in the renderer name further down
    // need no null check.
    caps.vendorString = vendor != nullptr ? vendor : "";
    caps.rendererString = renderer != nullptr ? renderer : "";
    caps.versionNumberString = version != nullptr ? version : "";
    gles.forceClamped = HasARGV("force-clamped");
    // With force-clamped, a feature tested as unclamped && ext(...) is left to what the level
    // itself guarantees. Tests without unclamped still honour the extension.
    const bool clamped = gles.forceClamped, unclamped = !clamped;
    const GLVersionInfo versionInfo = ParseGLVersionString(version);
    gles.esMajorVersion = versionInfo.esMajorVersion;
    caps.extraInfoString = versionInfo.driverVersion;
    caps.fixedVersionString = versionInfo.deviceVersion;

    // 6. GPU family.
    caps.maxVSyncCount = 4;
    caps.uvStartsAtBottom = true;
    DetectGLGpuFamily(caps.rendererString.c_str(), caps.vendorString.c_str(), gles);
    // Depends on the family flags that DetectGLGpuFamily has just set.
    caps.isTileBasedGpu = gles.isPowerVR || gles.isAdreno || gles.isVivante || gles.isMali;
    caps.isPowerVRGpu = gles.isPowerVR;
    caps.clearsHonourViewport = false;
    gles.shaderTextureLodEnabled = true;

    // 7. Video memory.
    int64_t videoMemory = 0;
    // Each source that is present overrides the one before, so the MESA answer wins when it
    // succeeds. Kilobytes become megabytes by the division: 8388608 / 1024 = 8192.
    if (ext("GL_NVX_gpu_memory_info"))
        videoMemory = api.GetInteger(kGLGpuMemoryDedicatedNVX) / 1024;
    if (ext("GL_ATI_meminfo"))
    {
        // The query writes four integers, so the array must have four entries even though only the
        // first, the total free memory, is used.
        GLint values[4] = {};
        api.glGetIntegerv(kGLTextureFreeMemoryATI, values);
        videoMemory = values[0] / 1024;
    }
    if (ext("GLX_MESA_query_renderer"))
    {
        using QueryRendererInteger = int (*)(int attribute, unsigned int* value);
        auto query = reinterpret_cast<QueryRendererInteger>(GetGLDisplayServices().GetGLProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int value = 0;
        // Both a missing entry point and a failed query keep the value found earlier. This answer
        // is already in megabytes and is not divided.
        if (query != nullptr && query(kGLXRendererVideoMemoryMESA, &value))
            videoMemory = int64_t(value);
    }
    caps.videoMemoryMB = ClampGLVideoMemoryMB(videoMemory);

    // 8. Stereo, labels, NV depth flags.
    caps.hasStereo = core && api.GetInteger(GL_STEREO) == 1;
    gles.hasKHRDebug = false;
    gles.hasObjectLabels = false;
    gles.hasDebugLabels = ext("GL_EXT_debug_label");
    gles.hasNVDepthNonlinear = unclamped && ext("GL_NV_depth_nonlinear");
    gles.hasNVCoverageSample = unclamped && ext("GL_NV_coverage_sample");
    // Stays 0 unless section 9 finds compute, so a count from an earlier query cannot survive.
    caps.maxRandomWriteTargets = 0;

    // 9. Compute.
    if (atLeast(kGLContextLevelCore43) || level == kGLContextLevelES31 || aep ||
        (unclamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") && ext("GL_ARB_shader_storage_buffer_object")))
        features |= kFeatureCompute;
    // Tests the bit rather than the condition above, so a level whose table already includes
    // compute takes this path too.
    if ((features & kFeatureCompute) != 0)
    {
        gles.maxShaderStorageBufferBindings = Min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBufferBindings = Min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        // Random write targets need a storage binding and an image unit each, so the smaller limit
        // counts: 96 bindings are cut to 24, and with 8 image units the result is 8.
        caps.maxRandomWriteTargets = Min(gles.maxShaderStorageBufferBindings, api.GetInteger(GL_MAX_IMAGE_UNITS));
        if (caps.maxRandomWriteTargets >= 1)
            features |= kFeatureRandomWrite;
        else
            features &= ~kFeatureRandomWrite;
        // Compute shaders refuse dispatches above these before anything reaches the device.
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            // Stays 0 when the entry point is missing, and a zero limit leaves no room for any
            // dispatch on that axis.
            GLint groups = 0;
            if (api.glGetIntegeri_v != nullptr)
                api.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &groups);
            caps.maxComputeWorkGroupCount[axis] = groups > 0 ? static_cast<uint32_t>(groups) : 0u;
        }
    }
    else
    {
        // The record outlives the context: a later query without compute must not keep old counts.
        gles.maxShaderStorageBufferBindings = 0;
        gles.maxAtomicCounterBufferBindings = 0;
        for (uint32_t& groups : caps.maxComputeWorkGroupCount)
            groups = 0;
    }
    gles.hasDrawIndirect = atLeast(kGLContextLevelCore40) || level == kGLContextLevelES31 || aep || (unclamped && ext("GL_ARB_draw_indirect"));
    gles.hasBaseVertex = core || (unclamped && (ext("GL_EXT_draw_elements_base_vertex") || ext("GL_OES_draw_elements_base_vertex") ||
                                                ext("GL_ARB_draw_elements_base_vertex")));

    // 10. The log lines.
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionNumberString.c_str());
    PrintConsole("GLES:     %d\n", gles.esMajorVersion);
    PrintExtensionList(GetGLExtensionsString(api));

    // 11. Buffers and multisampling.
    gles.bufferUpdateTarget = core || es3 || (es2 && unclamped && ext("GL_ARB_copy_buffer")) ? kGLCopyWriteBuffer : kGLArrayBuffer;
    // The IMG extension has its own enum for the maximum sample count, chosen below whenever this
    // is true.
    const bool imgMSRT = ext("GL_IMG_multisampled_render_to_texture");
    caps.hasMultisampledRenderToTexture = unclamped && (ext("GL_EXT_multisampled_render_to_texture") || imgMSRT);
    caps.hasMultisampling = core || es3 ||
                            (unclamped && (ext("GL_EXT_multisampled_render_to_texture") || imgMSRT || ext("GL_ARB_framebuffer_object") ||
                                           ext("GL_APPLE_framebuffer_multisample") ||
                                           (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"))));
    // One sample means no multisampling. GL_MAX_SAMPLES is not queried here because such a context
    // may not know it.
    if (!caps.hasMultisampling && !caps.hasMultisampledRenderToTexture)
        gles.maxSamples = 1;
    else
    {
        gles.maxSamples = api.GetInteger(imgMSRT ? kGLMaxSamplesIMG : GL_MAX_SAMPLES);
        // A maximum of 0 withdraws both flags, so that flags and count agree for the sample masks
        // in section 13.
        if (gles.maxSamples == 0)
        {
            caps.hasMultisampling = false;
            caps.hasMultisampledRenderToTexture = false;
            gles.maxSamples = 1;
        }
    }

    // 12. The remaining flags and limits.
    gles.maxVertexAttribs = Min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);
    gles.hasVertexTextureFetch = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1u : 0u;
    gles.hasUniformBuffers = core || es3 || (unclamped && ext("GL_ARB_uniform_buffer_object"));
    // The limits are queried only where uniform blocks exist, since the enums are invalid
    // elsewhere. A driver reporting 84 blocks yields 64.
    gles.maxUniformBufferBindings = gles.hasUniformBuffers ? Min(api.GetInteger(GL_MAX_COMBINED_UNIFORM_BLOCKS), 64) : 0;
    gles.maxUniformBlockSize = gles.hasUniformBuffers ? api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE) : 0;
    // ES 2.0 gets 0, core 4.0 and up the reported number but at most 4, and the levels between
    // exactly 1.
    gles.maxTransformFeedbackBuffers = es2 ? 0 : atLeast(kGLContextLevelCore40) ? Min(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4) : 1;
    // ES 2.0 counts four-component vectors while the other levels count single components: 256
    // vectors become 1024.
    gles.maxVertexUniformComponents =
        es2 ? 4 * api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.minBufferAllocationSize = 64;
    // Matches by prefix, so "Radeon HD 4850" is caught by "Radeon HD 4". A match turns texture
    // swizzle off even if the level or an extension offers it.
    const bool oldRadeon = caps.rendererString.find("Radeon HD 2") != core::string::npos ||
                           caps.rendererString.find("Radeon HD 3") != core::string::npos ||
                           caps.rendererString.find("Radeon HD 4") != core::string::npos;
    gles.hasTextureSwizzle = !oldRadeon && (atLeast(kGLContextLevelCore33) || es3 ||
                                            (unclamped && (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"))));
    // The two NV extensions count only as a pair: one allows several draw buffers, the other
    // several colour attachments.
    const bool es2DrawBuffers = es2 && (ext("WEBGL_draw_buffers") || (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments")));
    caps.maxMRTs = 1;
    if (core || es3 || es2DrawBuffers)
    {
        const int32_t attachments = api.GetInteger(GL_MAX_COLOR_ATTACHMENTS);
        // Kept within 1 to 8. A report of 6 sets the four-target bit only, while 16 is cut to 8
        // and sets both bits.
        caps.maxMRTs = attachments < 1 ? 1 : attachments > 8 ? 8 : attachments;
        if (caps.maxMRTs >= 4)
            features |= kFeatureFourTargets;
        if (caps.maxMRTs == 8)
            features |= kFeatureEightTargets;
    }
    gles.hasDrawBuffers = core || es3 || es2DrawBuffers;
    gles.hasSRGBDecode = unclamped && ext("GL_EXT_texture_sRGB_decode");
    gles.hasSRGBWriteControl = core || ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB");
    gles.hasTextureView =
        atLeast(kGLContextLevelCore43) || (unclamped && (ext("GL_ARB_texture_view") || ext("GL_OES_texture_view") || ext("GL_EXT_texture_view")));
    gles.hasFramebufferBlit = core || es3 || (unclamped && ((ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer")) || ext("GL_ARB_framebuffer_blit")));
    // The APPLE extension brings separate draw and read targets but no general blit, hence a flag
    // apart from hasFramebufferBlit.
    gles.hasSeparateDrawReadFramebuffers = gles.hasFramebufferBlit || ext("GL_APPLE_framebuffer_multisample");
    // The separate draw target is chosen only on Vivante; other GPUs bind GL_FRAMEBUFFER, which
    // covers drawing and reading at once.
    gles.drawFramebufferTarget = gles.hasSeparateDrawReadFramebuffers && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasFramebufferBlitScaled = unclamped && ext("GL_EXT_framebuffer_multisample_blit_scaled");
    gles.hasInvalidateFramebuffer =
        atLeast(kGLContextLevelCore43) || es3 || (unclamped && (ext("GL_ARB_invalidate_subdata") || ext("GL_EXT_discard_framebuffer")));
    // Desktop GL without the ES2 compatibility rules calls a framebuffer incomplete when its draw
    // buffer names a missing attachment, so depth-only targets need draw buffer none. Intel and
    // AMD get the flag even with the extension present.
    gles.requireDrawBufferNone = core && (!ext("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    gles.hasDepth24 = !es2 || ext("GL_OES_depth24");
    gles.hasTextureStorage = HasTextureStorage(gles.esMajorVersion, level, clamped, ext);
    gles.hasTextureBuffer = atLeast(kGLContextLevelCore43) ||
                            ((level == kGLContextLevelES31 || aep) && unclamped && ext("GL_EXT_texture_buffer"));
    gles.hasTextureBaseLevel = !es2;
    gles.hasDirectStateAccess = level == kGLContextLevelCore45 || (unclamped && (ext("GL_EXT_direct_state_access") || ext("GL_ARB_direct_state_access")));
    gles.isDesktopGLContext = core || HasARGV("force-desktop-glcontext");
    gles.hasES2TextureStorage = es2 && gles.hasTextureStorage;
    gles.hasSamplerObjects = atLeast(kGLContextLevelCore33) || es3 || (unclamped && ext("GL_ARB_sampler_objects"));
    gles.hasMapBufferRange = core || es3 || (unclamped && (ext("GL_EXT_map_buffer_range") || ext("GL_ARB_map_buffer_range")));
    gles.hasCopyBuffer = core || es3 || (unclamped && ext("GL_ARB_copy_buffer"));
    gles.hasMapBufferRangeForUpdates = gles.hasMapBufferRange;
    // ContextStateMapGLES reads this flag before it creates, checks or deletes a vertex array, so
    // a context record made while it is false starts without one.
    gles.hasVertexArrayObjects = core || level == kGLContextLevelES31 || aep || ext("GL_ARB_vertex_array_object") ||
                                 ext("GL_OES_vertex_array_object");
    gles.hasPackedDepthStencil = core || es3 || (es2 && (ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil")));
    gles.hasFenceSync = core || es3;
    gles.usesProgramPointSize = core || es3;
    gles.hasMultiview = es3 && unclamped && ext("GL_OVR_multiview");
    gles.hasClipDistance = core || (unclamped && ext("GL_EXT_clip_cull_distance"));
    // The enum is queried only when clip distances exist, and the answer is held within 0 to 32.
    gles.maxClipDistances = gles.hasClipDistance ? std::clamp(api.GetInteger(GL_MAX_CLIP_DISTANCES), 0, 32) : 0;
    gles.hasDepthClamp = core || (unclamped && ext("GL_ARB_depth_clamp"));
    if (!es2)
        gles.hasHighpFragment = true;
    else
    {
        // High precision is optional in ES 2.0 fragment shaders, and GL reports zeros when it is
        // absent. The zero start values give the same answer when the entry point is missing.
        GLint range[2] = {}, precision = 0;
        if (api.glGetShaderPrecisionFormat != nullptr)
            api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    gles.hasShaderTextureLod = !es2 || ext("GL_EXT_shader_texture_lod");
    gles.needsPowerVRTextureLodWorkaround = false;
    gles.noProgramBinaryForGeometry = false;
    gles.noStorageForETC2 = false;
    gles.noStorageForDXT = gles.isVivante;
    // Also feeds hasShadowMaps below, so it has to be set before that line.
    gles.noDepthCubemap = es2 && gles.isAdreno && !ext("GL_OES_depth_texture_cube_map");
    gles.keepBufferTargets = gles.isMali;
    gles.hasPolygonMode = core;
    gles.hasClearDepthf = IsGLESContextLevel(level) || atLeast(kGLContextLevelCore41) || (unclamped && ext("GL_ARB_ES2_compatibility"));
    gles.hasProgramBinaryCache = false;
    gles.hasProgramBinaryRetrievableHint = false;

    caps.maxAnisotropy = unclamped && (ext("GL_EXT_texture_filter_anisotropic") || ext("WEBKIT_EXT_texture_filter_anisotropic"))
                             ? api.GetInteger(kGLMaxTextureMaxAnisotropy)
                             : 1;
    // An anisotropy of 1 is ordinary filtering, which is also the value used when the extension is
    // absent or clamped away.
    caps.hasAnisoFilter = caps.maxAnisotropy > 1;
    caps.maxTextureUnits = Min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // The layer limit is asked for only when the level's table includes texture arrays; otherwise
    // a texture counts as a single slice.
    caps.maxTextureArraySlices = (features & kFeatureTextureArrays) != 0 ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.hasMipLevelBias = core;
    caps.hasMipMaxLevel = !es2 || (unclamped && ext("GL_APPLE_texture_max_level"));
    caps.hasMultisampled2DArrayTextures = core || aep;
    caps.hasMultiviewMultisampling = es3 && unclamped && ext("GL_OVR_multiview_multisampled_render_to_texture");
    // Widens the value set two lines up: an ES 3.0 context with multiview multisampling ends up
    // true although it is neither core nor AEP.
    caps.hasMultisampled2DArrayTextures = caps.hasMultisampled2DArrayTextures || caps.hasMultiviewMultisampling;
    // Blending per colour target is built into core 4.0; 3.2 and 3.3 need the extension, and ES
    // levels do not report it.
    caps.hasSeparateBlending =
        atLeast(kGLContextLevelCore40) || ((level == kGLContextLevelCore32 || level == kGLContextLevelCore33) && ext("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = !es2 || ext("GL_EXT_blend_minmax");
    caps.hasAdvancedBlend = (unclamped || aep) && (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced"));
    caps.hasAdvancedBlendCoherent =
        unclamped && (ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent"));
    // The disjoint timer extension is ignored on NVIDIA, Tegra and Adreno, which qualify only
    // through the level or the other two extensions.
    caps.hasTimerQuery = atLeast(kGLContextLevelCore33) ||
                         (unclamped && (ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") ||
                                        (!gles.isNVIDIA && !gles.isTegra && !gles.isAdreno && ext("GL_EXT_disjoint_timer_query"))));
    caps.hasHalfFloatFiltering = !es2 || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    // Stricter than the half-float line above: ES 3 guarantees linear filtering for 16-bit float
    // textures but not for 32-bit ones, so ES needs an extension here.
    caps.hasFloatFiltering = core || ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
    caps.hasDepthFiltering = core;
    caps.hasMirrorOnce = atLeast(kGLContextLevelCore44) ||
                         (unclamped && (ext("GL_ARB_texture_mirror_clamp_to_edge") || ext("GL_EXT_texture_mirror_clamp") ||
                                        ext("GL_ATI_texture_mirror_once")));
    caps.isGLESContext = IsGLESContextLevel(level);
    caps.supports3DTextures = !es2 || ext("GL_OES_texture_3D");
    // Above ES 2.0 the value is 2. On ES 2.0 force-clamped or a VideoCore GPU gives 1 even when
    // the extension is listed; otherwise the extension decides between 2 and 1.
    caps.npotSupport = !es2 ? 2 : (clamped || gles.isVideoCore) ? 1 : ext("GL_OES_texture_npot") ? 2 : 1;
    caps.renderTextureSupport = caps.npotSupport;
    caps.supportsLinearRendering = !es2 || (ext("GL_EXT_sRGB") && (ext("GL_NV_sRGB_formats") || gles.isIntel));
    caps.supports3DRenderTextures = caps.supports3DTextures && (features & kFeatureTextureArrays) != 0;
    caps.hasNativeDepthTexture = !es2 || ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") || ext("WEBGL_depth_texture") ||
                                 ext("GL_WEBGL_depth_texture") || ext("GL_ARB_depth_texture");
    caps.supportsRawShadowDepthSampling = !es2 || caps.hasNativeDepthTexture;
    // Every level has glPolygonOffset.
    caps.hasGlobalDepthBias = true;
    // Combines three results from above: a sampled depth texture, packed depth-stencil and usable
    // depth cubemaps. An ES 2.0 Adreno without the cube map extension therefore has no shadow
    // maps.
    caps.hasShadowMaps = caps.hasNativeDepthTexture && gles.hasPackedDepthStencil && !gles.noDepthCubemap;
    caps.hasNativeShadowCompare = !es2;
    caps.isCoreLevel = core;
    caps.isGLES2Context = es2;
    caps.sparseTextureSupport = unclamped && (ext("GL_ARB_sparse_texture") || ext("GL_EXT_sparse_texture")) ? 1 : 0;
    caps.copyTextureSupport = atLeast(kGLContextLevelCore43) || aep ||
                                      (unclamped && (ext("GL_ARB_copy_image") || ext("GL_OES_copy_image") || ext("GL_EXT_copy_image")))
                                  ? 31
                                  : 0;
    // Goes into entry 1 only; the other twelve entries get 15. It becomes 0 on ES 2.0 when the
    // half-float vertex extension is missing or clamping is on.
    const uint32_t halfMask = es2 && (clamped || !ext("GL_OES_vertex_half_float")) ? 0u : 15u;
    for (int i = 0; i < 13; ++i)
        caps.vertexFormatDimensionMasks[i] = i == 1 ? halfMask : 15u;
    // Core gives 2 and ES 3 gives 1. Only on ES 2.0 does the renderer name matter, lowering the
    // tier to 0 for a low-tier GPU.
    caps.activeTier = core ? 2 : es3 ? 1 : IsLowTierRenderer(caps.rendererString) ? 0 : 1;
    gles.backBufferFormat = 0;
    if (IsGLESContextLevel(level))
    {
        // Asked on ES only, because the core profile dropped these queries. A 5-6-5 back buffer
        // stores 4, and 8-8-8 keeps the 0 set above.
        const int32_t red = api.GetInteger(kGLRedBits), green = api.GetInteger(kGLGreenBits), blue = api.GetInteger(kGLBlueBits);
        if (red == 5 && green == 6 && blue == 5)
            gles.backBufferFormat = 4;
    }

    // 13. Feature bits beyond compute, and the program types.
    if (core || ((unclamped || aep) && (ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader"))))
        features |= kFeatureGeometry;
    // AEP includes tessellation, so force-clamped does not block the extension names there, as
    // with the geometry bit above.
    if (atLeast(kGLContextLevelCore40) ||
        ((unclamped || aep) && (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") || ext("GL_EXT_tessellation_shader"))))
        features |= kFeatureTessellation;
    if (atLeast(kGLContextLevelCore40) || (unclamped && ext("GL_ARB_texture_cube_map_array")))
        features |= kFeatureCubeArrays;
    // Uniform buffers are required first, so an ES 2.0 context with an instancing extension still
    // fails without GL_ARB_uniform_buffer_object.
    const bool instancing = gles.hasUniformBuffers &&
                            (core || es3 ||
                             (es2 && unclamped &&
                              (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") || ext("GL_ARB_draw_instanced") ||
                               ext("ANGLE_instanced_arrays"))));
    // Sets or clears the bit, so a table entry that promises instancing is withdrawn when the
    // check fails.
    features = instancing ? features | kFeatureInstancing : features & ~kFeatureInstancing;
    // The word is copied here, so a bit added to features after this line would not reach caps.
    caps.shaderCaps = features;
    // What render-texture creation reads: array kinds, mips, the depth buffer sampled beside a
    // colour target, multisampling with its automatic resolve and the sample counts up to the
    // context's maximum (bit n: n samples) for every format.
    caps.supports2DArrayTextures = (features & kFeatureTextureArrays) != 0;
    caps.supportsCubemapArrayTextures = (features & kFeatureCubeArrays) != 0;
    caps.supportsRenderTextureMips = true;
    caps.supportsDepthTextureForColorRT = caps.hasNativeDepthTexture && !es2;
    caps.supportsMultisampleRenderTextures = caps.hasMultisampling || caps.hasMultisampledRenderToTexture;
    caps.supportsMultisampleAutoResolve = caps.hasMultisampledRenderToTexture;
    caps.supportsMultisampleArrayRenderTextures = caps.hasMultisampled2DArrayTextures;
    caps.supportsMultisampleArrayAutoResolve = caps.hasMultiviewMultisampling;
    {
        // Bit 1 is present in every mask, since one sample works everywhere. With maxSamples 8 the
        // bits are 1, 2, 4 and 8, which makes 0x116; with 6 the loop stops after 4. The cap of 32
        // keeps the shift inside the 64-bit mask, and a 32-bit type would be too narrow for it.
        uint64_t samples = uint64_t(1) << 1;
        for (int32_t count = 2; count <= std::min(gles.maxSamples, 32); count *= 2)
            samples |= uint64_t(1) << count;
        for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
            caps.sampleCountMasks[format] = caps.sampleCountMasksSRGB[format] = samples;
        for (uint64_t& mask : caps.depthSampleCountMasks)
            mask = samples;
    }
    // Room for three types, so GetGLGpuProgramTypes must not return a larger count.
    int32_t types[3] = {};
    caps.supportedGpuProgramTypeCount = GetGLGpuProgramTypes(level, types);
    for (int32_t i = 0; i < caps.supportedGpuProgramTypeCount; ++i)
        caps.supportedGpuProgramTypes[i] = types[i];

    // 14. Per-format usage bits.
    StoreGLFormatUsageBits(caps, level, clamped, ext);

    // GPU skinning stays with the CPU and no program binary is kept, unless a test asks.
    caps.hasGPUSkinning = false;
    // Runs last, so overrides start from finished caps and nothing later overwrites them.
    if (GetGLDormantFeatureOverrides() != nullptr)
    {
        const bool transformFeedback = core || es3;
        // Without the entry point the count is 0 and GL is not asked.
        const int32_t binaryFormats = api.glProgramBinary != nullptr ? api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) : 0;
        ApplyGLDormantFeatureOverrides(caps, transformFeedback, binaryFormats);
    }
}
