/*
 * Reduces a set of render targets to the GL object names it attaches, and compares, orders and
 * searches such keys. MakeFramebufferDesc fills a key from a setup, using GetUsedColorCount and
 * HasUsedDepth to leave out surfaces without storage. The search functions tell whether a key
 * mentions a texture, a renderbuffer or a surface, with 0 meaning "nothing attached" throughout.
 * SameRenderTargets answers a similar question directly on two setups and shares the same two
 * counting rules.
 */
#include "Runtime/GfxDevice/opengles/RenderTargets/FramebufferDescGLES.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"

namespace
{
const RenderSurfaceGLES* Surface(const RenderSurface* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}
} // namespace

bool operator==(const FramebufferDescGLES& a, const FramebufferDescGLES& b)
{
    // Equality is derived from the ordering, so the two cannot disagree, and padding bytes or
    // slots past the colour count play no part.
    return !(a < b) && !(b < a);
}

bool operator<(const FramebufferDescGLES& a, const FramebufferDescGLES& b)
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    // Both counts are equal here, so one bound serves both keys; the second limit keeps a bad
    // count inside the arrays.
    for (uint32_t i = 0; i < a.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
    {
        if (a.colorTextures[i] != b.colorTextures[i])
            return a.colorTextures[i] < b.colorTextures[i];
        if (a.colorRenderbuffers[i] != b.colorRenderbuffers[i])
            return a.colorRenderbuffers[i] < b.colorRenderbuffers[i];
    }
    if (a.hasDepth != b.hasDepth)
        return a.hasDepth < b.hasDepth;
    if (a.hasDepth != 0)
    {
        const auto depthA = std::tie(a.depthRenderbuffer, a.depthTexture, a.stencilRenderbuffer);
        const auto depthB = std::tie(b.depthRenderbuffer, b.depthTexture, b.stencilRenderbuffer);
        if (depthA != depthB)
            return depthA < depthB;
    }
    return std::tie(a.mipLevel, a.depthSlice, a.cubeFace) < std::tie(b.mipLevel, b.depthSlice, b.cubeFace);
}

int32_t GetUsedColorCount(const RenderTargetSetup& setup)
{
    const int32_t count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    // Only a lone colour surface is dropped. With two or more, an empty slot still counts, so the
    // later surfaces keep their attachment index.
    if (count == 1 && (setup.color[0] == nullptr || IsSurfaceWithoutStorage(setup.color[0])))
        return 0;
    return count;
}

bool HasUsedDepth(const RenderTargetSetup& setup)
{
    return setup.depth != nullptr && !IsSurfaceWithoutStorage(setup.depth);
}

FramebufferDescGLES MakeFramebufferDesc(const RenderTargetSetup& setup)
{
    FramebufferDescGLES desc;
    // Slots not written below must read as 0: a null colour surface in the middle of a set leaves
    // its texture and renderbuffer at 0.
    std::memset(&desc, 0, sizeof(desc));
    desc.colorCount = uint32_t(GetUsedColorCount(setup));
    for (uint32_t i = 0; i < desc.colorCount; ++i)
    {
        if (const RenderSurfaceGLES* color = Surface(setup.color[i]))
        {
            desc.colorTextures[i] = color->m_TextureID;
            desc.colorRenderbuffers[i] = color->renderbuffer;
        }
    }
    if (HasUsedDepth(setup))
    {
        const RenderSurfaceGLES* depth = Surface(setup.depth);
        desc.hasDepth = 1;
        desc.depthTexture = depth->m_TextureID;
        desc.depthRenderbuffer = depth->renderbuffer;
        desc.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    desc.mipLevel = setup.mipLevel;
    desc.depthSlice = setup.depthSlice;
    desc.cubeFace = setup.cubeFace;
    return desc;
}

bool FramebufferDescUsesTexture(const FramebufferDescGLES& desc, uint32_t textureID)
{
    // Unused slots hold 0, so searching for 0 would match a key that attaches nothing there.
    if (textureID == 0)
        return false;
    if (desc.hasDepth != 0 && desc.depthTexture == textureID)
        return true;
    for (uint32_t i = 0; i < desc.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
        if (desc.colorTextures[i] == textureID)
            return true;
    return false;
}

bool FramebufferDescUsesRenderbuffer(const FramebufferDescGLES& desc, uint32_t renderbuffer)
{
    if (renderbuffer == 0)
        return false;
    if (desc.hasDepth != 0 && (desc.depthRenderbuffer == renderbuffer || desc.stencilRenderbuffer == renderbuffer))
        return true;
    for (uint32_t i = 0; i < desc.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
        if (desc.colorRenderbuffers[i] == renderbuffer)
            return true;
    return false;
}

bool FramebufferDescReferences(const FramebufferDescGLES& desc, const RenderSurface* surface)
{
    if (surface == nullptr)
        return false;
    const RenderSurfaceGLES* s = Surface(surface);
    if (desc.hasDepth != 0)
    {
        // Each name is tested for 0 first; otherwise a texture-only surface, whose renderbuffer is
        // 0, would match any key with an empty renderbuffer slot.
        if ((desc.depthTexture != 0 && desc.depthTexture == s->m_TextureID) ||
            (desc.depthRenderbuffer != 0 && desc.depthRenderbuffer == s->renderbuffer) ||
            (desc.stencilRenderbuffer != 0 && desc.stencilRenderbuffer == s->stencilRenderbuffer))
            return true;
    }
    for (uint32_t i = 0; i < desc.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
    {
        if ((desc.colorTextures[i] != 0 && desc.colorTextures[i] == s->m_TextureID) ||
            (desc.colorRenderbuffers[i] != 0 && desc.colorRenderbuffers[i] == s->renderbuffer))
            return true;
    }
    return false;
}

// The shortcut checks the colour count's range before comparing the arrays, so an invalid count
// goes to the slower path, where it is clamped.
bool SameRenderTargets(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    // The common repeat names the very same surfaces: no surface needs to be read.
    if (a.colorCount == b.colorCount && a.depth == b.depth && a.mipLevel == b.mipLevel && a.cubeFace == b.cubeFace &&
        a.depthSlice == b.depthSlice && a.colorCount >= 0 && a.colorCount <= kMaxColorRenderTargets &&
        std::equal(a.color, a.color + a.colorCount, b.color))
        return true;
    // Different surface objects can name the same GL objects, so unequal pointers do not settle it
    // and the names are compared.
    const int32_t count = GetUsedColorCount(a);
    if (count != GetUsedColorCount(b))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* ca = Surface(a.color[i]);
        const RenderSurfaceGLES* cb = Surface(b.color[i]);
        // A null surface counts as texture 0 and renderbuffer 0, the same as its empty slot in a
        // key.
        const uint32_t ta = ca != nullptr ? ca->m_TextureID : 0, tb = cb != nullptr ? cb->m_TextureID : 0;
        const uint32_t ra = ca != nullptr ? ca->renderbuffer : 0, rb = cb != nullptr ? cb->renderbuffer : 0;
        if (ta != tb || ra != rb)
            return false;
    }
    const bool depthA = HasUsedDepth(a);
    if (depthA != HasUsedDepth(b))
        return false;
    if (depthA)
    {
        const RenderSurfaceGLES* da = Surface(a.depth);
        const RenderSurfaceGLES* db = Surface(b.depth);
        // The depth format is compared as well, although a key does not hold it. Both pointers are
        // non-null because HasUsedDepth was true for both setups.
        if (da->m_TextureID != db->m_TextureID || da->renderbuffer != db->renderbuffer || da->format != db->format)
            return false;
    }
    return a.mipLevel == b.mipLevel && a.cubeFace == b.cubeFace && a.depthSlice == b.depthSlice;
}
