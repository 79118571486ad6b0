// Resolves, grabs and read-back of one context's framebuffer state: when a multisampled colour
// surface needs an explicit resolve blit, copying the bound colour target into a texture (a blit
// draw, a copy call, a framebuffer blit or a read-back and upload, whichever converts the
// formats), and reading pixels into a CPU image through 8-bit RGBA or 32-bit float RGBA.
#include "Runtime/GfxDevice/opengles/RenderTargets/FrameBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h" // GfxTextureBinding
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// These select which buffer a wrapper resolve or blit copies: ResolveByBlit and the framebuffer
// blit of a grab pass the colour value, ResolveDepth the depth value.
constexpr int32_t kResolveMaskColor = 0;
constexpr int32_t kResolveMaskDepth = 1;
// Read-buffer codes of the wrapper's blits: 3 + k reads colour attachment k.
constexpr int32_t kReadBufferAttachment0 = 3;


// With multisampled render-to-texture the driver resolves the samples itself as it writes the
// texture, so a resolve blit is only wanted where multisampling exists without it.
bool HasExplicitResolve(const GpuCapabilities& caps)
{
    return caps.hasMultisampling && !caps.hasMultisampledRenderToTexture;
}

// The format a surface's pixels have: a window surface's is the back buffer's.
GraphicsFormat EffectiveFormatGLES(const RenderSurface* surface)
{
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (!surface->m_BackBuffer)
        return GraphicsFormat(gles->format);
    const int32_t backBuffer = GetGpuCapabilities().gles.backBufferFormat;
    if ((surface->m_Flags & kSurfaceSRGB) != 0)
    {
        // A back buffer format may have no sRGB counterpart; the lookup then gives kFormatNone and
        // the linear format below is used instead.
        const GraphicsFormat sRGB = GetGraphicsFormatForRenderTextureFormat(backBuffer, true);
        if (sRGB != kFormatNone)
            return sRGB;
    }
    return GetGraphicsFormatForRenderTextureFormat(backBuffer, false);
}

bool IsFloatFormatGLES(GraphicsFormat format)
{
    return HasGraphicsFormatFlags(format, kFormatFlagFloat);
}

bool IsNormalizedFormatGLES(GraphicsFormat format)
{
    return HasGraphicsFormatFlags(format, kFormatFlagNormalized);
}

// A GPU write of the kind's barrier (image store) must be visible before this step reads.
void IssueTextureBarrierGLES(GLApiWrapper& gl, const TextureGLES* record, int32_t kind)
{
    DeviceStateGLES* state = GetDeviceStateGLES(gl);
    if (state != nullptr && record != nullptr)
        IssueMemoryBarrierIfNeeded(*state, record->lastWriteSerial, kind);
}

void BindTextureForGrabGLES(GfxDevice& device, TextureID texture)
{
    // glCopyTexSubImage2D names no texture and writes the one bound at the active unit, so a grab
    // binds its destination here first. Going through the device keeps its own record of the unit
    // in step with GL.
    GfxTextureBinding binding;
    binding.textureIndex = 0;
    binding.samplerIndex = 0;
    binding.texture = texture;
    device.SetTextures(1, 1, &binding);
}

// Puts a remembered framebuffer binding back; one the wrapper no longer knew (a raw GL call
// changed it) gives way to the draw framebuffer.
void RestoreFramebufferGLES(GLApiWrapper& gl, GLFramebufferTarget target, const GLObjectHandle& remembered)
{
    if (remembered.name == kGLInvalidName)
        gl.BindFramebuffer(target, gl.GetBoundFramebuffer(kGLDrawFramebuffer));
    else
        gl.BindFramebuffer(target, remembered);
}

// The temporary surface a resolve made, released without telling the other contexts (they never
// saw it).
void ReleaseResolveTargetGLES(FrameBufferGLES& frameBuffer, GfxDevice& device, RenderSurfaceGLES* target)
{
    // ReleaseSurface still reads the surface, so the object goes back to the device only
    // afterwards.
    frameBuffer.ReleaseSurface(target, nullptr);
    device.DeallocRenderSurface(target);
}
} // namespace

bool FrameBufferGLES::RequiresResolveBlit(RenderSurface* source, RenderSurface* destination)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    if (source == nullptr || !HasExplicitResolve(caps))
        return false;
    // A float source with a non-float destination, or the reverse, takes the blit even with one
    // sample, because the blit converts between the two. Without a destination only the sample
    // count decides.
    if (destination != nullptr && caps.gles.hasFramebufferBlit &&
        IsFloatFormatGLES(EffectiveFormatGLES(source)) != IsFloatFormatGLES(EffectiveFormatGLES(destination)))
        return true;
    if (source->m_BackBuffer)
    {
        // GL_SAMPLES describes the framebuffer bound for drawing, so for a window surface the
        // answer holds only while that surface is the bound one.
        GLint samples = 0;
        m_Api.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return source->m_Samples > 1;
}

// Both surfaces must be non-null. The blit reads the framebuffer bound for drawing on entry, so
// the source has to be one of the bound targets, and the loop only finds out at which attachment
// it sits.
void FrameBufferGLES::ResolveByBlit(RenderSurface* destination, RenderSurface* source)
{
    if (m_BoundTargets.depth != nullptr && m_BoundTargets.depth->m_StoreAction == kSurfaceStoreDontCare)
    {
        const bool noColor[kMaxColorRenderTargets] = {};
        InvalidateIfSupported(noColor, true, GetGpuCapabilities().gles.invalidateStencilSeparately);
        // Resetting the action keeps the same depth contents from being invalidated again by a
        // later resolve, until somebody sets the action anew.
        m_BoundTargets.depth->m_StoreAction = 0;
    }
    const GLObjectHandle remembered = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const RenderSurfaceGLES* wanted = AsSurfaceGLES(source);
    const int32_t count = std::clamp(m_BoundTargets.colorCount, 0, kMaxColorRenderTargets);
    // The count stands for "not found". With two targets bound, a match at index 1 gives read code
    // 4, and no match gives 5, one past the bound attachments.
    int32_t index = count;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* bound = AsSurfaceGLES(m_BoundTargets.color[i]);
        if (bound == nullptr)
            continue;
        bool match = false;
        // A source with a texture is compared by renderbuffer if the bound surface has one,
        // otherwise by texture id. A bound surface with neither never matches here.
        if (wanted->m_TextureID != 0)
        {
            if (bound->renderbuffer != 0)
                match = bound->renderbuffer == wanted->renderbuffer;
            else if (bound->m_TextureID != 0)
                match = bound->m_TextureID == wanted->m_TextureID;
        }
        else
        {
            // Without a texture the renderbuffer names must agree. Two zeros also agree, but only
            // if the bound surface has no texture either; otherwise a storage-less source would
            // match a plain texture target.
            match = bound->renderbuffer == wanted->renderbuffer && (wanted->renderbuffer != 0 || bound->m_TextureID == 0);
        }
        if (match)
        {
            index = i;
            break;
        }
    }
    // The read-buffer table ends at attachment 7; a source found nowhere reads past the bound ones.
    const int32_t readBuffer = std::min(kReadBufferAttachment0 + index, kReadBufferAttachment0 + kMaxColorRenderTargets - 1);
    m_Api.ResolveFramebuffer(remembered, readBuffer, GetColorFramebuffer(destination), destination->m_Width,
        destination->m_Height, kResolveMaskColor);
    // Store actions may discard target contents, so they are applied only after the blit has read
    // them.
    ApplyStoreActions();
}

// Samples are not counted here: where resolves are explicit, a single-sampled source is blitted as
// well.
void FrameBufferGLES::ResolveColor(RenderSurface* destination, RenderSurface* source)
{
    if (HasExplicitResolve(GetGpuCapabilities()))
        ResolveByBlit(destination, source);
}

void FrameBufferGLES::ResolveDepth(RenderSurface* destination)
{
    if (!GetGpuCapabilities().gles.hasFramebufferBlit)
        return;
    // The targets are prepared first because the resolve reads m_BoundFramebuffer. The read buffer
    // chooses among colour attachments only, so attachment 0 has no effect on a depth blit.
    PrepareTargets();
    m_Api.ResolveFramebuffer(m_BoundFramebuffer, kReadBufferAttachment0, GetDepthFramebuffer(destination),
        destination->m_Width, destination->m_Height, kResolveMaskDepth);
    BindTargets(kTargetsBound);
}

// Returns null when no resolve is needed or none can be made, and callers then go on with the
// source itself. Otherwise the caller owns the result, finds it bound for reading, and must hand
// it to ReleaseResolveTargetGLES.
RenderSurfaceGLES* FrameBufferGLES::CreateResolveTarget(RenderSurface* source, RenderSurface* destination)
{
    if (!RequiresResolveBlit(source, destination))
        return nullptr;
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        return nullptr;
    // The temporary has the destination's format and the source's size. The blit therefore does
    // any float conversion, and a caller's x and y mean the same pixels in the temporary as in the
    // source.
    const GraphicsFormat format = EffectiveFormatGLES(destination);
    RenderSurfaceGLES* target = AsSurfaceGLES(device->AllocRenderSurface(true));
    if (target == nullptr)
        return nullptr;
    target->m_TextureID = device->CreateTextureID();
    target->m_Width = source->m_Width;
    target->m_Height = source->m_Height;
    target->m_VolumeDepth = 1;
    target->m_Flags = 0;
    target->m_Dimension = 2;
    target->m_Samples = 1;
    target->m_BackBuffer = false;
    CreateColorSurfaceGLES(m_Api, *target, format);
    if (HasExplicitResolve(GetGpuCapabilities()))
        ResolveByBlit(target, source);
    // GL refuses glReadPixels and glCopyTexSubImage2D on a multisampled framebuffer, so later
    // reads are pointed at the single-sampled copy.
    m_Api.BindFramebuffer(kGLReadFramebuffer, GetColorFramebuffer(target));
    return target;
}

// Copies a rectangle of colour target 0 to the destination's origin. It tries the cheapest exact
// route first: a direct resolve, then a blit draw, a texture copy, a framebuffer blit, and last a
// trip through CPU memory. Without a device, a destination record or a bound colour target it does
// nothing.
void FrameBufferGLES::GrabIntoRenderTexture(RenderSurface* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GLApiWrapper& gl = m_Api;
    GfxDevice* device = GetExecutingGfxDevice();
    const TextureGLES* record = FindTextureGLES(destination->m_TextureID);
    RenderSurface* source = m_BoundTargets.color[0];
    if (device == nullptr || record == nullptr || source == nullptr)
        return;
    const GLObjectHandle rememberedDraw = gl.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle rememberedRead = gl.GetBoundFramebuffer(kGLReadFramebuffer);
    // What was being drawn becomes what is read; both earlier bindings are remembered so they can
    // be put back.
    gl.BindFramebuffer(kGLReadFramebuffer, rememberedDraw);

    RenderSurfaceGLES* resolved = nullptr;
    if (RequiresResolveBlit(source, destination))
    {
        IssueTextureBarrierGLES(gl, record, kBarrierFramebuffer);
        if (x == 0 && y == 0 && width == source->m_Width && height == source->m_Height &&
            EffectiveFormatGLES(source) == EffectiveFormatGLES(destination))
        {
            // The whole multisampled source in the same format: one resolve straight into the
            // destination.
            if (HasExplicitResolve(GetGpuCapabilities()))
                ResolveByBlit(destination, source);
            gl.BindFramebuffer(kGLDrawFramebuffer, rememberedDraw);
            RestoreFramebufferGLES(gl, kGLReadFramebuffer, rememberedRead);
            return;
        }
        // The order matters: creating the temporary's storage binds its new texture on unit zero,
        // so the destination is bound afterwards or the copy could land in the temporary.
        resolved = CreateResolveTarget(source, destination);
        BindTextureForGrabGLES(*device, destination->m_TextureID);
        if (resolved != nullptr)
            source = resolved;
    }
    else
    {
        BindTextureForGrabGLES(*device, destination->m_TextureID);
    }
    IssueTextureBarrierGLES(gl, record, kBarrierTextureUpdate);

    const GraphicsFormat s = EffectiveFormatGLES(source);
    const GraphicsFormat d = EffectiveFormatGLES(destination);
    const bool sNormalized = IsNormalizedFormatGLES(s);
    // Two formats are of one class when both are normalized or neither is. An 8-bit normalized
    // source and a half-float destination differ, which rules out the copy and the framebuffer
    // blit below.
    const bool sameClass = sNormalized == IsNormalizedFormatGLES(d);
    const bool desktop = IsGLCoreContextLevel(GetGpuCapabilities().gles.contextLevel);
    const GraphicsFormatDesc& sDesc = GetGraphicsFormatDesc(s);
    const GraphicsFormatDesc& dDesc = GetGraphicsFormatDesc(d);
    const bool depthOrStencil = HasGraphicsFormatFlags(s, kFormatFlagDepth | kFormatFlagStencil) ||
                                HasGraphicsFormatFlags(d, kFormatFlagDepth | kFormatFlagStencil);
    // Outside desktop GL a copy may drop components but not invent them. A source with three
    // colour components and one alpha can fill a destination with three and none, but not the
    // other way round.
    const bool copyable = !IsFloatFormatGLES(s) && !depthOrStencil && sDesc.colorComponents + sDesc.alphaComponents > 0 &&
                          dDesc.colorComponents + dDesc.alphaComponents > 0 &&
                          sDesc.colorComponents >= dDesc.colorComponents && sDesc.alphaComponents >= dDesc.alphaComponents;

    // The blit draw samples the source, so it needs a real texture. A window surface has none and
    // falls through to the copies, unless it was resolved, in which case the source is now the
    // temporary.
    if (source->m_TextureID != 0 && sNormalized && FindTextureGLES(source->m_TextureID) != nullptr)
    {
        const GLObjectHandle destinationFramebuffer = GetColorFramebuffer(destination);
        gl.BindFramebuffer(kGLDrawFramebuffer, destinationFramebuffer);
        gl.BindFramebuffer(kGLReadFramebuffer, destinationFramebuffer);
        TextureBlitterGLES& blitter = GetBlitter();
        blitter.InitWithAlpha(1, 0);
        // Sampling an sRGB source decodes it; an sRGB destination must encode it again, whatever
        // the renderer's sRGB-write setting, or the grab darkens the picture.
        const bool encode = HasGraphicsFormatFlags(d, kFormatFlagSRGB);
        const bool sRGBWrite = device->GetSRGBWrite();
        if (sRGBWrite != encode)
            device->SetSRGBWrite(encode);
        blitter.BlitRegion(*device, source->m_Width, source->m_Height, source->m_TextureID, x, y, width, height, 0, 0,
            width, height);
        if (sRGBWrite != encode)
            device->SetSRGBWrite(sRGBWrite);
        // Only the draw binding is put back here; the read binding is restored after the branches,
        // for all of them.
        gl.BindFramebuffer(kGLDrawFramebuffer, rememberedDraw);
    }
    else if (s == d || (sameClass && (desktop || copyable)))
    {
        // Reads from the read framebuffer, which is the resolved copy if one was made and the
        // former draw framebuffer otherwise. Equal formats come here on each context level, float
        // ones included.
        gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (GetGpuCapabilities().gles.hasFramebufferBlit && sameClass)
    {
        const GLObjectHandle from = resolved != nullptr ? GetColorFramebuffer(resolved) : m_BoundFramebuffer;
        gl.BlitFramebuffer(from, kReadBufferAttachment0, GetColorFramebuffer(destination), GLObjectHandle {}, x, y, width,
            height, 0, 0, width, height, kResolveMaskColor);
    }
    else if (width > 0 && height > 0)
    {
        IssueTextureBarrierGLES(gl, record, kBarrierPixelBuffer);
        // Four bytes per pixel, widened before multiplying so a large rectangle does not overflow
        // 32 bits: 1920 by 1080 takes 8294400 bytes. If the allocation fails, the destination
        // keeps its old contents.
        const size_t size = size_t(width) * size_t(height) * 4;
        void* pixels = AllocateMemory(size, 16, kMemTempAlloc);
        if (pixels != nullptr)
        {
            gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            gl.UploadTextureLevel(record->glName, record->target, 0, kFormatR8G8B8A8_UNorm, 0, width, height, 1, size, pixels);
            FreeMemory(pixels, kMemTempAlloc);
        }
    }

    RestoreFramebufferGLES(gl, kGLReadFramebuffer, rememberedRead);
    if (resolved != nullptr)
    {
        // Both bindings are back in place before the temporary goes, so its framebuffer is not the
        // current one when its GL objects are deleted.
        gl.BindFramebuffer(kGLDrawFramebuffer, rememberedDraw);
        ReleaseResolveTargetGLES(*this, *device, resolved);
    }
}

bool FrameBufferGLES::ReadbackImage(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t destinationX, int32_t destinationY)
{
    // The rectangle must lie inside the image: a caller's position or size never writes past it.
    const GraphicsFormat imageFormat = GetGraphicsFormatForTextureFormat(image.format, 0);
    const uint32_t blockBytes = TextureFormatBlockBytes(image.format);
    // The sums are made in 64 bits: a destinationX of 2147483647 plus a width of 1 would wrap
    // negative in 32 bits and pass the test. The row size must also hold a full row of the image.
    if (image.data == nullptr || imageFormat == kFormatNone || blockBytes == 0 || IsCompressedGraphicsFormat(imageFormat) ||
        width <= 0 || height <= 0 || x < 0 || y < 0 || destinationX < 0 || destinationY < 0 ||
        int64_t(destinationX) + width > image.width || int64_t(destinationY) + height > image.height ||
        image.rowBytes <= 0 || uint64_t(image.rowBytes) < RowByteSizeOfFormat(image.width, image.format))
    {
        ReportLogEntry("ReadbackImage: the rectangle does not fit the image, or the image has no pixels of a readable format",
            0, "", __LINE__, kLogModeError);
        return false;
    }
    RenderSurface* source = m_BoundTargets.color[0];
    if (source == nullptr)
        return false;
    // A surface that records no size is not checked, as there is nothing to compare the rectangle
    // with.
    if (source->m_Width > 0 && source->m_Height > 0 &&
        (int64_t(x) + width > source->m_Width || int64_t(y) + height > source->m_Height))
    {
        ReportLogEntry("ReadbackImage: the rectangle reaches outside the render target", 0, "", __LINE__, kLogModeError);
        return false;
    }
    GfxDevice* device = GetExecutingGfxDevice();
    GLApiWrapper& gl = m_Api;
    const GLObjectHandle rememberedDraw = gl.GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle rememberedRead = gl.GetBoundFramebuffer(kGLReadFramebuffer);
    gl.BindFramebuffer(kGLReadFramebuffer, rememberedDraw);

    RenderSurfaceGLES* sourceGLES = AsSurfaceGLES(source);
    // The default is written into the surface itself and stays there after the call, so later
    // users of the surface see it too.
    if (sourceGLES->format == kFormatNone)
        sourceGLES->format = kFormatR8G8B8A8_UNorm;
    const GraphicsFormat sourceFormat = GraphicsFormat(sourceGLES->format);
    // Passing the source as its own destination keeps its format and leaves multisampling as the
    // only reason for a temporary. Without a device the read goes straight to the bound
    // framebuffer.
    RenderSurfaceGLES* resolved = device != nullptr ? CreateResolveTarget(source, source) : nullptr;

    const GraphicsFormat readFormat = IsFloatFormatGLES(sourceFormat) ? kFormatR32G32B32A32_SFloat : kFormatR8G8B8A8_UNorm;
    const GraphicsFormatDesc& readDesc = GetGraphicsFormatDesc(readFormat);
    // The two read formats take 4 and 16 bytes per pixel, so 100 pixels make a row of 400 or 1600
    // bytes. Both are multiples of four, so GL's default pack alignment adds no padding.
    const size_t rowBytes = size_t(width) * readDesc.blockSize;
    const size_t size = rowBytes * size_t(height);
    bool done = false;
    void* pixels = AllocateMemory(size, 16, kMemTempAlloc);
    if (pixels != nullptr)
    {
        const GLFormatDesc& glFormat = gl.m_FormatTable->GetFormat(readFormat);
        gl.glReadPixels(x, y, width, height, glFormat.format, glFormat.type, pixels);
        ImageView read;
        read.format = readDesc.textureFormat;
        read.width = width;
        read.height = height;
        read.rowBytes = int32_t(rowBytes);
        read.data = pixels;
        ImageView destination = image;
        // The view starts at the rectangle's first pixel but keeps the image's full row stride.
        // With 256-byte rows and 4-byte pixels, destination (10, 2) begins at 2 * 256 + 10 * 4 =
        // 552 bytes.
        destination.data = static_cast<uint8_t*>(image.data) + size_t(destinationY) * size_t(image.rowBytes) +
                           size_t(destinationX) * blockBytes;
        destination.width = width;
        destination.height = height;
        // BlitImage converts from the read format to the image's, and its answer is the function's
        // result; a failed allocation leaves it false.
        done = BlitImage(destination, read);
        FreeMemory(pixels, kMemTempAlloc);
    }
    if (resolved != nullptr)
    {
        gl.BindFramebuffer(kGLDrawFramebuffer, rememberedDraw);
        ReleaseResolveTargetGLES(*this, *device, resolved);
    }
    RestoreFramebufferGLES(gl, kGLReadFramebuffer, rememberedRead);
    return done;
}
