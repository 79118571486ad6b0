#pragma once
// The OpenGL / OpenGL ES section of the capabilities record. The GL device's capability query
// fills it once per initialisation; every other part of that device reads it instead of asking
// GL again. It lives beside the record (which embeds it), below the GL device. Written during the
// device's initialisation on its thread, read-only afterwards.
#include <cstdint>

struct GpuCapabilitiesGLES
{
    int32_t contextLevel;
    bool forceClamped;
    int32_t maxVertexAttribs;
    int32_t maxSamples;
    uint32_t hasVertexTextureFetch;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxShaderStorageBufferBindings;
    int32_t maxAtomicCounterBufferBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    /// GL_MAX_CLIP_DISTANCES where the context has clip distances, else 0.
    int32_t maxClipDistances;
    uint64_t minBufferAllocationSize;
    int32_t esMajorVersion;
    /// Render-texture format of the default framebuffer (4 for 5-6-5 colour on ES, else 0).
    int32_t backBufferFormat;
    /// The buffer target through which buffer contents are written (2 copy-write, 1 array).
    int32_t bufferUpdateTarget;

    // GPU family, from the renderer string (the vendor string for Vivante).
    bool isVideoCore;
    bool isPowerVR;
    bool isMali;
    bool isAdreno;
    bool isTegra;
    bool isIntel;
    bool isNVIDIA;
    bool isAMD;
    bool isVivante;
    bool invalidateOnTargetSwitch;
    bool clearOnTargetSwitch;

    bool hasSRGBDecode;
    bool hasSRGBWriteControl;
    bool hasTextureView;
    bool hasProgramBinaryCache;
    bool hasProgramBinaryRetrievableHint;
    bool hasUniformBuffers;
    bool hasKHRDebug;
    bool hasObjectLabels;
    bool hasDebugLabels;
    bool hasFramebufferBlit;
    bool hasSeparateDrawReadFramebuffers;
    uint32_t drawFramebufferTarget;
    bool hasFramebufferBlitScaled;
    bool hasInvalidateFramebuffer;
    bool hasDrawBuffers;
    bool requireDrawBufferNone;
    bool hasDepth24;
    bool hasTextureSwizzle;
    bool hasTextureStorage;
    bool hasTextureBuffer;
    bool hasTextureBaseLevel;
    bool hasDirectStateAccess;
    bool isDesktopGLContext;
    bool hasES2TextureStorage;
    bool hasSamplerObjects;
    bool hasMapBufferRange;
    bool hasCopyBuffer;
    bool hasMapBufferRangeForUpdates;
    bool hasVertexArrayObjects;
    bool hasDrawIndirect;
    bool hasBaseVertex;
    bool hasPackedDepthStencil;
    bool hasFenceSync;
    bool usesProgramPointSize;
    bool hasMultiview;
    bool hasClipDistance;
    bool hasDepthClamp;
    bool hasHighpFragment;
    bool hasShaderTextureLod;
    bool needsPowerVRTextureLodWorkaround;
    bool noProgramBinaryForGeometry;
    bool noStorageForETC2;
    bool noStorageForDXT;
    bool noDepthCubemap;
    bool keepBufferTargets;
    bool hasPolygonMode;
    bool hasClearDepthf;
    bool hasNVDepthNonlinear;
    bool hasNVCoverageSample;
    bool shaderTextureLodEnabled;
    /// Invalidation sends the stencil entry in a call of its own; no driver needs it yet, so the
    /// query leaves it clear.
    bool invalidateStencilSeparately;
    int32_t glMajorVersion;
    int32_t glMinorVersion;
};

/// Sets every field of the section to zero.
void ResetGpuCapabilitiesGLES(GpuCapabilitiesGLES& caps);
