#pragma once
// The GL device's render-surface record and the GL storage behind it. A surface with a texture id
// lives in a GL texture (its TextureGLES record), one without in renderbuffers (a separate stencil
// renderbuffer where depth and stencil cannot be packed), a window surface in neither (flag 0x40).
// Copies of a record share one reference count; the last owner deletes the GL objects.
//
//     RenderSurfaceGLES* surface = ...;   // allocated and described by the base device
//     if (!CreateColorSurfaceGLES(gl, *surface, kFormatR8G8B8A8_UNorm)) ... // no storage made
//
// Device thread (the thread that owns the GL context); the texture map takes its own lock.
#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"

class GLApiWrapper;
struct TextureGLES;

/// Surface flags this device reads.
enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceMipmapped = 0x02,
    kSurfaceSRGB = 0x04,
    kSurfaceShadowCompare = 0x08,
    kSurfaceNoStorage = kRenderSurfaceCreationFailed, // 0x40
    kSurfaceAutoMipmaps = 0x80,
    kSurfaceMultiview = 0x200,
    kSurfaceVREyeTexture = 0x400,
};

/// Load action 2: the old contents need not be loaded; store action 3: they need not be kept.
constexpr uint8_t kSurfaceLoadDontCare = 2;
constexpr uint8_t kSurfaceStoreDontCare = 3;

struct RenderSurfaceGLES : RenderSurface
{
    /// Shared by every copy of the surface; 1 after platform creation.
    uint32_t* refCount;
    /// The GL renderbuffer holding a surface without a GL texture, else 0.
    uint32_t renderbuffer;
    /// Graphics format.
    uint32_t format;
    /// Separate stencil renderbuffer, 0 when none.
    uint32_t stencilRenderbuffer;
};

inline RenderSurfaceGLES* AsSurfaceGLES(RenderSurface* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

/// 1 + floor(log2) of the largest of the three.
int32_t CountMipLevelsGLES(int32_t width, int32_t height, int32_t depth);

/// Gives the surface its shared count and GL storage for the graphics format; false when no GL
/// storage could be made (a format without a GL equivalent, a failed renderbuffer).
bool CreateColorSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format);
/// The same for a depth surface; a shadow-compare texture also gets its compare mode.
bool CreateDepthSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format);
/// Texture storage or renderbuffers for a described surface; false when none was made.
bool CreateSurfaceStorageGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface);
/// The surface texture's record, made with a new GL name when absent.
TextureGLES* GetOrCreateSurfaceTextureGLES(GLApiWrapper& gl, const RenderSurfaceGLES& surface);
/// Drops one owner; the last deletes the texture and the renderbuffers. Other owners keep the GL
/// texture but lose this surface's texture-map entry.
void DestroySurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface);

// Record operations on surfaces.

/// True for a surface with no storage of its own (flag 0x40).
inline bool IsSurfaceWithoutStorage(const RenderSurface* surface)
{
    return (surface->m_Flags & kSurfaceNoStorage) != 0;
}
/// After the base device copied a source surface (its count included) and gave the copy a new
/// texture id: one more owner, and the copy's id names a copy of the source id's texture record.
void AliasSurfaceTexture(RenderSurfaceGLES& surface, uint32_t sourceTextureID);
/// Makes the record a window surface without storage of the size.
void InitBackBufferSurface(RenderSurfaceGLES& surface, bool isColor, int32_t width, int32_t height, bool isBackBuffer);
