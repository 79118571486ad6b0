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

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"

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

/// Gives the surface its shared count and GL storage for the graphics format; false when no GL
/// storage could be made (a format without a GL equivalent, a failed renderbuffer).
bool CreateColorSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format);
/// The same for a depth surface; a shadow-compare texture also gets its compare mode.
bool CreateDepthSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format);
/// Texture storage or renderbuffers for a described surface; false when none was made.
bool CreateSurfaceStorageGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface);
/// Drops one owner; the last deletes the texture and the renderbuffers. Other owners keep the GL
/// texture but lose this surface's texture-map entry.
void DestroySurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface);

// Record operations on surfaces.

/// A new shared count of 1 (label "GfxDevice").
uint32_t* NewSurfaceSharedCount();

/// True for a surface with no storage of its own (flag 0x40).
inline bool IsSurfaceWithoutStorage(const RenderSurface* surface)
{
    return (surface->m_Flags & kSurfaceNoStorage) != 0;
}
/// After the base device copied a source surface (its count included) and gave the copy a new
/// texture id: one more owner, and the copy's id names a copy of the source id's texture record.
void AliasSurfaceTexture(RenderSurfaceGLES& surface, uint32_t sourceTextureID);

/// The size, depth, samples and window flag a surface is described with.
struct RenderSurfaceDescGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t samples = 1;
    bool isBackBuffer = false;
};

/// Makes the record a window surface without storage of the described size; a record without a
/// shared count gets one.
void InitBackBufferSurface(RenderSurfaceGLES& surface, bool isColor, const RenderSurfaceDescGLES& desc);
/// A new record of the current device made a window surface as above.
RenderSurfaceGLES* AllocBackBufferSurface(bool isColor, const RenderSurfaceDescGLES& desc);
/// The surface's texture record: made (with a GL name) when the surface has a texture id and no
/// renderbuffer, else only looked up (null when absent).
TextureGLES* GetSurfaceTextureRecord(GLApiWrapper& gl, RenderSurfaceGLES& surface);
/// The steps of surface creation before storage: a new shared count of 1, samples
/// clamped to the device's, the texture record (as above) taking the surface's format.
TextureGLES* PrepareSurfaceRecord(GLApiWrapper& gl, RenderSurfaceGLES& surface);
/// CreateSurfaceStorageGLES with the sRGB decode code (0 skip, 1 decode) a 2D texture surface's
/// default sampling gets.
bool CreateSurfaceStorageWithSampling(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t srgbDecode);
/// Names an existing GL texture by the surface's texture id, or by a new id of the current device
/// without a surface (then a 1 x 1 RGBA8 record); 0 when there is no id to give.
uint32_t RegisterSurfaceTexture(const RenderSurfaceGLES* surface, uint32_t glName);
/// Fills the surface (allocated on the current device when null; colour when `colorFlag` is 1)
/// from a description and gives it its texture record; no storage is made. Flag 0x40 makes it a
/// window surface, flag 0x2000 one whose contents need not be kept where the device allows it.
RenderSurfaceGLES* CreateSurfaceFromDescription(GLApiWrapper& gl, RenderSurfaceGLES* surface, int32_t colorFlag,
    int32_t dimension, uint32_t textureID, uint32_t renderbuffer, uint32_t format, uint32_t flags,
    const RenderSurfaceDescGLES& desc);
/// The same with a GL internal format for the graphics format.
RenderSurfaceGLES* CreateSurfaceFromGLFormat(GLApiWrapper& gl, RenderSurfaceGLES* surface, int32_t colorFlag,
    int32_t dimension, uint32_t textureID, uint32_t renderbuffer, uint32_t glInternalFormat, uint32_t flags,
    const RenderSurfaceDescGLES& desc);
