// The GL device's texture slots: binding, sampling parameters, uploads of every dimension, native
// textures of plug-ins, plug-in texture updates, deletion, mipmaps and Graphics.CopyTexture.
// Sizes and formats come from asset data: every upload checks its format and that the data covers
// the images and levels it names before anything reaches GL.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Textures/GfxPluginTextureUpdate.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h" // GfxTextureBinding
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Textures/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr int32_t kTextureFetchBarrier = 3;
constexpr int32_t kTextureUpdateBarrier = 7;
constexpr uint32_t kGLTextureFetchBarrierBit = 0x8;
constexpr uint32_t kGLTextureUpdateBarrierBit = 0x100;

void ReportTextureError(const core::string& message)
{
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

// Byte counts from asset data: a sum or product past a size_t answers SIZE_MAX, which no buffer
// holds, so that the checks below refuse it instead of seeing a wrapped small count.
size_t SaturatingAdd(size_t a, size_t b)
{
    size_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? SIZE_MAX : sum;
}

size_t SaturatingProduct(size_t a, size_t b)
{
    size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SIZE_MAX : product;
}

// Bytes of one image's chain of `mipCount` levels.
size_t MipChainSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount)
{
    size_t size = 0;
    for (int32_t level = 0; level < mipCount; ++level)
        size = SaturatingAdd(size,
            ComputeImageSize(std::max(1, width >> level), std::max(1, height >> level), std::max(1, depth >> level), format));
    return size;
}

// The checks of an upload slot: a format of the table, positive sizes, a mip count within what
// the size has, and `imageCount` images `imageStride` apart, each of `imageDepth`, inside
// `dataSize` bytes.
bool CheckTextureUpload(const char* slot, const uint8_t* data, size_t dataSize, int32_t width, int32_t height, int32_t imageDepth,
    int32_t imageCount, size_t imageStride, int32_t format, int32_t mipCount)
{
    if (!IsValidGraphicsFormat(GraphicsFormat(format)) || format == kFormatNone)
    {
        ReportTextureError(FormatString("%s: graphics format %d is not a texture format; the texture is not uploaded", slot, format));
        return false;
    }
    if (width <= 0 || height <= 0 || imageDepth <= 0 || imageCount <= 0 || mipCount <= 0 ||
        mipCount > CountMipLevels(width, height, imageDepth) || data == nullptr)
    {
        ReportTextureError(FormatString("%s: a %dx%dx%d texture with %d images and %d mip levels cannot be uploaded", slot, width, height,
            imageDepth, imageCount, mipCount));
        return false;
    }
    const size_t chain = MipChainSize(width, height, imageDepth, GraphicsFormat(format), mipCount);
    const bool stridesHoldChains = imageCount == 1 || imageStride >= chain;
    const size_t needed = SaturatingAdd(SaturatingProduct(size_t(imageCount - 1), imageStride), chain);
    if (!stridesHoldChains || needed == SIZE_MAX || needed > dataSize)
    {
        ReportTextureError(FormatString("%s: the texture data (%zu bytes, images %zu bytes apart) is smaller than its %d images of %zu bytes",
            slot, dataSize, imageStride, imageCount, chain));
        return false;
    }
    return true;
}

// Record with a GL name for an upload of the target, with the texture-update barrier owed when
// the GPU wrote it since that barrier.
// A record of another target is refused: GL textures keep the target they were first bound to, so
// binding one to the upload's target fails in GL while the binding caches record it.
TextureGLES* PrepareUploadTarget(GLApiWrapper& gl, DeviceStateGLES& state, const char* slot, TextureID id, uint32_t target)
{
    TextureGLES* record = GetOrCreateTextureGLES(gl, id, target);
    if (record != nullptr && record->target != target)
    {
        ReportTextureError(FormatString("%s: the texture's GL target is %u, not the upload's %u; the texture is not uploaded", slot,
            record->target, target));
        return nullptr;
    }
    if (record != nullptr && record->lastWriteSerial > state.m_BarrierSerials[kTextureUpdateBarrier])
        state.m_PendingBarriers |= kGLTextureUpdateBarrierBit;
    return record;
}

const char* const kCopyTextureNoSource = "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?";
const char* const kCopyTextureNoDestination = "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?";

// The source and destination records of a copy when it may run; null after the message otherwise.
bool FindCopyTextures(GLApiWrapper& gl, TextureID sourceId, TextureID destinationId, TextureGLES*& source, TextureGLES*& destination)
{
    source = FindTextureGLES(sourceId);
    if (source == nullptr || source->glName == 0)
    {
        ReportTextureError(kCopyTextureNoSource);
        return false;
    }
    destination = FindTextureGLES(destinationId);
    if (destination == nullptr || destination->glName == 0)
    {
        ReportTextureError(kCopyTextureNoDestination);
        return false;
    }
    const uint8_t sourceBlock = GetGraphicsFormatDesc(source->format).blockSize;
    const uint8_t destinationBlock = GetGraphicsFormatDesc(destination->format).blockSize;
    if (sourceBlock != destinationBlock)
    {
        ReportTextureError(FormatString("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
            int32_t(gl.m_FormatTable->GetFormat(source->format).internalFormat), int32_t(sourceBlock),
            int32_t(gl.m_FormatTable->GetFormat(destination->format).internalFormat), int32_t(destinationBlock)));
        return false;
    }
    return true;
}

// An upload in another shape may give the id a new GL texture (immutable storage cannot change):
// a render surface of the id then draws into the new one, not through a cached framebuffer that
// attaches the deleted one.
void UploadWholeTexture(GLApiWrapper& gl, ContextStateMapGLES* contexts, TextureID id, TextureGLES& record, int32_t format,
    const uint8_t* data, size_t imageStride, int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    const uint32_t before = record.glName;
    gl.UploadTexture(record, GraphicsFormat(format), data, imageStride, width, height, depth, mipCount);
    if (before != 0 && record.glName != before && contexts != nullptr && contexts->GetCurrent() != nullptr)
        contexts->ReleaseTextureFramebuffers(id);
}
} // namespace

// [SECTION] Binding and sampling parameters

void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const GfxTextureBinding* textures)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        const TextureGLES* record = FindTextureGLES(binding.texture);
        if (record == nullptr)
        {
            m_State.BindTexture(0, GL_TEXTURE_2D, binding.textureIndex, -1);
            continue;
        }
        if (record->lastWriteSerial > m_State.m_BarrierSerials[kTextureFetchBarrier])
            m_State.m_PendingBarriers |= kGLTextureFetchBarrierBit;
        m_State.BindTexture(record->glName, record->target, binding.textureIndex, -1);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int32_t, const GfxTextureSamplerSettings& settings)
{
    const uint32_t target = GetGLTextureTargetOfDimension(settings.dimension);
    if (target == 0)
        return;
    TextureGLES* record = GetOrCreateTextureGLES(m_GLApi, texture, target);
    if (record == nullptr)
        return;
    m_State.BindTexture(record->glName, record->target, 0, -1);
    m_GLApi.SetTextureSamplingState(record->target, settings, 1);
}

// [SECTION] Native textures

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int32_t dimension)
{
    TextureGLES* record = GetOrCreateTextureRecordGLES(texture);
    if (record == nullptr)
        return;
    // A texture the device made for the id (an upload, a render texture) has no owner once the
    // plug-in's takes its place; one a plug-in registered before stays its plug-in's.
    if (!record->nativeTexture && uint32_t(nativeTexture) != record->glName)
        ReleaseTextureObjectsGLES(m_GLApi, &m_State, *record);
    const bool renamed = uint32_t(nativeTexture) != record->glName;
    record->glName = uint32_t(nativeTexture);
    record->nativeTexture = true;
    record->target = m_GLApi.ResolveTextureTarget(dimension, record->glName);
    // A dimension without a GL target (reported by the resolver) leaves nothing to bind.
    if (record->target == 0)
        EraseTextureGLES(texture);
    // A render surface of the id draws into the new texture from now on, not through a cached
    // framebuffer that attaches the old one.
    if (renamed && m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
        m_ContextRegistry->ReleaseTextureFramebuffers(texture);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    // The GL texture stays its owner's.
    EraseTextureGLES(texture);
}

intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTextureGLES(texture);
    return record != nullptr ? intptr_t(record->glName) : 0;
}

// [SECTION] Uploads

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t)
{
    const uint32_t target = GetGLTextureTargetOfDimension(dimension);
    if (target == 0)
    {
        ReportTextureError(FormatString("UploadTexture2D: texture dimension %d has no GL target; the texture is not uploaded", dimension));
        return;
    }
    if (!CheckTextureUpload("UploadTexture2D", data, dataSize, width, height, 1, 1, 0, format, mipCount))
        return;
    if (TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTexture2D", texture, target))
        UploadWholeTexture(m_GLApi, m_ContextRegistry.get(), texture, *record, format, data, 0, width, height, 1, mipCount);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t format)
{
    if (!CheckTextureUpload("UploadTextureSubData2D", data, dataSize, width, height, 1, 1, 0, format, 1))
        return;
    if (mipLevel < 0 || x < 0 || y < 0)
    {
        ReportTextureError(FormatString("UploadTextureSubData2D: mip %d at (%d, %d) is not a texture region", mipLevel, x, y));
        return;
    }
    TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTextureSubData2D", texture, GL_TEXTURE_2D);
    if (record == nullptr)
        return;
    const int32_t levelWidth = std::max(1, int32_t(record->width >> std::min(mipLevel, 31)));
    const int32_t levelHeight = std::max(1, int32_t(record->height >> std::min(mipLevel, 31)));
    if (uint32_t(mipLevel) >= record->mipCount || int64_t(x) + width > levelWidth || int64_t(y) + height > levelHeight)
    {
        ReportTextureError(FormatString("UploadTextureSubData2D: a %dx%d region at (%d, %d) of mip %d is outside the %ux%u texture of %u mip levels",
            width, height, x, y, mipLevel, record->width, record->height, record->mipCount));
        return;
    }
    m_GLApi.UploadTextureRegion2D(record->glName, GraphicsFormat(format), data, mipLevel, x, y, width, height);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
    int32_t format, int32_t mipCount, uint32_t)
{
    if (!CheckTextureUpload("UploadTextureCube", data, dataSize, width, width, 1, 6, faceSize, format, mipCount))
        return;
    if (TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTextureCube", texture, GL_TEXTURE_CUBE_MAP))
        UploadWholeTexture(m_GLApi, m_ContextRegistry.get(), texture, *record, format, data, faceSize, width, width, 1, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    if (!CheckTextureUpload("UploadTexture3D", data, dataSize, width, height, depth, 1, 0, format, mipCount))
        return;
    if (TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTexture3D", texture, GL_TEXTURE_3D))
        UploadWholeTexture(m_GLApi, m_ContextRegistry.get(), texture, *record, format, data, 0, width, height, depth, mipCount);
}

// The array forms carry no total size: each layer's chain must fit its stride, and the caller's
// data holds the layers it names.
void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t)
{
    const size_t dataSize = sliceCount > 0 ? SaturatingProduct(sliceSize, size_t(sliceCount)) : 0;
    if (!CheckTextureUpload("UploadTexture2DArray", data, dataSize, width, height, 1, sliceCount, sliceSize, format, mipCount))
        return;
    if (TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTexture2DArray", texture, GL_TEXTURE_2D_ARRAY))
        UploadWholeTexture(m_GLApi, m_ContextRegistry.get(), texture, *record, format, data, sliceSize, width, height, sliceCount, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width, int32_t cubemapCount,
    int32_t format, int32_t mipCount, uint32_t)
{
    const int32_t faces = cubemapCount > 0 && cubemapCount < (1 << 24) ? 6 * cubemapCount : 0;
    const size_t dataSize = SaturatingProduct(faceSize, size_t(faces));
    if (!CheckTextureUpload("UploadTextureCubeArray", data, dataSize, width, width, 1, faces, faceSize, format, mipCount))
        return;
    if (TextureGLES* record = PrepareUploadTarget(m_GLApi, m_State, "UploadTextureCubeArray", texture, GL_TEXTURE_CUBE_MAP_ARRAY))
        UploadWholeTexture(m_GLApi, m_ContextRegistry.get(), texture, *record, format, data, faceSize, width, width, faces, mipCount);
}

// [SECTION] Deletion and mipmaps

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    EraseSparseTextureInfo(texture);
    DeleteTextureGLES(m_GLApi, &m_State, texture);
}

void GfxDeviceGLES::GenerateMips(RenderSurface* surface)
{
    if (surface != nullptr)
        GenerateTextureMipmapsGLES(m_GLApi, surface->m_TextureID);
}

// [SECTION] Graphics.CopyTexture

void GfxDeviceGLES::CopyTexture(TextureID sourceId, TextureID destinationId)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!FindCopyTextures(m_GLApi, sourceId, destinationId, source, destination))
        return;
    const bool volume = m_GLApi.m_FormatTable->GetTextureDimension(destination->target) == 3;
    const GLApiWrapper::TextureImageRef from {source->glName, source->target, 0, 0, 0, 0, 0};
    const GLApiWrapper::TextureImageRef to {destination->glName, destination->target, 0, 0, 0, 0, 0};
    m_GLApi.CopyTextureImage(from, to, volume ? 1 : int32_t(source->depth), int32_t(source->mipCount), int32_t(source->width),
        int32_t(source->height), volume ? int32_t(source->depth) : 1);
}

// Both forms copy one mip of one element; the sides' mip counts do not change what is copied.
void GfxDeviceGLES::CopyTexture(TextureID sourceId, int32_t sourceElement, int32_t sourceMip, int32_t, TextureID destinationId,
    int32_t destinationElement, int32_t destinationMip, int32_t)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!FindCopyTextures(m_GLApi, sourceId, destinationId, source, destination))
        return;
    const int32_t shift = std::clamp(sourceMip, 0, 31);
    const GLApiWrapper::TextureImageRef from {source->glName, source->target, sourceElement, sourceMip, 0, 0, 0};
    const GLApiWrapper::TextureImageRef to {destination->glName, destination->target, destinationElement, destinationMip, 0, 0, 0};
    m_GLApi.CopyTextureImage(from, to, 1, 1, std::max(1, int32_t(source->width >> shift)), std::max(1, int32_t(source->height >> shift)), 1);
}

void GfxDeviceGLES::CopyTexture(TextureID sourceId, int32_t sourceElement, int32_t sourceMip, int32_t, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destinationId, int32_t destinationElement, int32_t destinationMip, int32_t, int32_t destinationX,
    int32_t destinationY)
{
    TextureGLES* source = nullptr;
    TextureGLES* destination = nullptr;
    if (!FindCopyTextures(m_GLApi, sourceId, destinationId, source, destination))
        return;
    const GLApiWrapper::TextureImageRef from {source->glName, source->target, sourceElement, sourceMip, sourceX, sourceY, 0};
    const GLApiWrapper::TextureImageRef to {destination->glName, destination->target, destinationElement, destinationMip, destinationX,
        destinationY, 0};
    m_GLApi.CopyTextureImage(from, to, 1, 1, width, height, 1);
}

// [SECTION] Plug-in texture updates

void GfxDeviceGLES::IssuePluginCustomTextureUpdate(GfxPluginCallback callback, void* updateParameters)
{
    if (callback == nullptr || updateParameters == nullptr)
        return;
    GfxPluginTextureUpdate& update = *static_cast<GfxPluginTextureUpdate*>(updateParameters);
    TextureGLES* record = FindTextureGLES(update.texture);
    if (record == nullptr)
        return;
    update.width = record->width;
    update.height = record->height;
    update.format = record->format;
    update.bytesPerPixel = GetGraphicsFormatDesc(record->format).blockSize;
    update.data = nullptr;
    callback(kGfxPluginTextureUpdateBegin, &update);
    if (update.data != nullptr)
    {
        // Rows of a block format are rows of blocks: the level's size counts each block row once.
        const size_t size = ComputeLevelSize(int32_t(record->width), int32_t(record->height), record->format);
        m_GLApi.UploadTextureLevel(record->glName, record->target, 0, record->format, 0, int32_t(record->width),
            int32_t(record->height), 1, size, update.data);
    }
    callback(kGfxPluginTextureUpdateEnd, &update);
}
