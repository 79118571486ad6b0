#pragma once
// The cube upload the manager calls for a cubemap request. The cubemap kind owns the routine and
// registers it when its class is initialised; with none registered a cubemap request fails with
// the upload error. The thread that runs the uploads.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

class GfxDevice;

using AsyncCubemapUploadFunction = bool (*)(TextureID textureID, const uint8_t* data, size_t dataSize,
    size_t faceDataSize, int32_t width, int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags,
    int32_t colorSpace, GfxDevice& device);

/// Main thread, class initialisation and clean-up (null removes it).
void SetAsyncCubemapUploadFunction(AsyncCubemapUploadFunction function);
AsyncCubemapUploadFunction GetAsyncCubemapUploadFunction();
