#pragma once
// The key of a context's framebuffer cache: which GL objects a target set attaches, at which mip
// level, depth slice and cube face. It is cleared to zero before it is filled and holds only the
// fields the set uses, so two sets with the same attachments give equal keys.
//
//     const FramebufferDescGLES key = MakeFramebufferDesc(setup);
#include <cstdint>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"

struct RenderSurface;

struct FramebufferDescGLES
{
    /// The set's colour count, 0 for a single colour surface without storage.
    uint32_t colorCount;
    uint32_t colorTextures[kMaxColorRenderTargets];
    uint32_t colorRenderbuffers[kMaxColorRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderbuffer;
    uint32_t stencilRenderbuffer;
    int32_t mipLevel;
    int32_t depthSlice;
    int32_t cubeFace;
    /// A depth surface with storage; the three depth fields are 0 otherwise.
    uint8_t hasDepth;

    friend bool operator==(const FramebufferDescGLES& a, const FramebufferDescGLES& b);
    /// Field by field: the colour count, each used attachment's texture then renderbuffer, the depth
    /// flag, (with depth) its renderbuffer, texture and stencil, then mip, slice and face.
    friend bool operator<(const FramebufferDescGLES& a, const FramebufferDescGLES& b);
};

/// The colour count a set's key and signature use: 0 when a single colour surface has no storage.
int32_t GetUsedColorCount(const RenderTargetSetup& setup);
/// Whether a set's depth surface counts (it exists and has storage).
bool HasUsedDepth(const RenderTargetSetup& setup);
FramebufferDescGLES MakeFramebufferDesc(const RenderTargetSetup& setup);
/// Whether the key attaches the surface's texture or one of its renderbuffers.
bool FramebufferDescReferences(const FramebufferDescGLES& desc, const RenderSurface* surface);
/// Whether the key attaches the texture id / the renderbuffer name.
bool FramebufferDescUsesTexture(const FramebufferDescGLES& desc, uint32_t textureID);
bool FramebufferDescUsesRenderbuffer(const FramebufferDescGLES& desc, uint32_t renderbuffer);
/// The signature test of the device's target requests: the same targets as the key compares
/// them, without building keys.
bool SameRenderTargets(const RenderTargetSetup& a, const RenderTargetSetup& b);
