// The two jobs a read request may need before its upload: decrunching a crunched payload, and the
// device-sized copies of a texture the device cannot take at its own size. Each touches only its
// own request.
#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncCubemapUpload.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constinit SeamSlot<AsyncCubemapUploadFunction> s_AsyncCubemapUpload;

SharedPixelData* WrapUploadImage(const AsyncUploadImage& image)
{
    if (image.data == nullptr)
        return nullptr;
    return SharedPixelData::Wrap(kMemTempJobAlloc, image.width, image.height, image.format, image.byteSize,
        image.imageCount, image.mipCount, image.data);
}
} // namespace

void SetAsyncCubemapUploadFunction(AsyncCubemapUploadFunction function)
{
    s_AsyncCubemapUpload.Set(function);
}

AsyncCubemapUploadFunction GetAsyncCubemapUploadFunction()
{
    return s_AsyncCubemapUpload.Get();
}

void DoDeCruncherJob(void* userData)
{
    AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(userData);
    uint64_t size = request.byteSize;
    int32_t format = request.format;
    const int32_t faces = request.dimension == kTexDim2D ? 1 : 6;
    uint8_t* decrunched = DecrunchTextureData(request.data, size, format, int32_t(request.mipCount), request.uploadWidth,
        request.uploadHeight, faces, kMemTempJobAlloc);
    if (decrunched == nullptr)
    {
        ReportError("DoDeCruncherJob failed.");
        return;
    }
    request.decrunchedData = decrunched;
    request.byteSize = size;
    request.format = format;
    if (request.dimension == kTexDimCube)
        request.faceSize = size / 6;
    // The decrunched faces are the elements of an array, each a whole chain.
    if ((request.dimension == kTexDim2DArray || request.dimension == kTexDimCubeArray) && request.depth > 0)
        request.elementSize = size / uint64_t(request.depth);
}

void ConvertUploadImagesJob(void* userData)
{
    AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(userData);
    SharedPixelData* source = SharedPixelData::Wrap(kMemTempJobAlloc, request.uploadWidth, request.uploadHeight,
        request.format, request.byteSize, request.imageCount, int32_t(request.mipCount), request.data);
    if (source == nullptr)
        return;
    // Crunched blocks are never copied as they are: the copies come from the plain blocks they
    // decrunch to, which the padded copy then holds.
    if (IsCrunchedTextureFormat(request.format))
    {
        SharedPixelData* plain = SharedPixelData::CreateEmpty(kMemTempJobAlloc);
        if (plain == nullptr || !plain->DecrunchFrom(*source))
        {
            if (plain != nullptr)
                plain->Release();
            source->Release();
            return;
        }
        source->Release();
        source = plain;
        if (IsCrunchedTextureFormat(request.paddedImage.format))
            request.paddedImage.format = source->m_Format;
    }
    SharedPixelData* scaled = request.usage == 6 ? nullptr : WrapUploadImage(request.scaledImage);
    SharedPixelData* padded = WrapUploadImage(request.paddedImage);
    for (int32_t image = 0; image < request.imageCount; ++image)
    {
        for (int32_t level = 0; level < int32_t(request.mipCount); ++level)
        {
            if (scaled != nullptr && level < scaled->m_MipCount)
                source->CopyMipTo(*scaled, image, level, false, true);
            if (padded != nullptr && level < padded->m_MipCount)
                source->CopyMipTo(*padded, image, level, true, false);
        }
    }
    if (scaled != nullptr)
        scaled->Release();
    if (padded != nullptr)
        padded->Release();
    source->Release();
}
