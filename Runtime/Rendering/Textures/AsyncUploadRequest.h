#pragma once
// One texture's upload from its streamed data, as the texture kinds fill it, and the handle a
// texture keeps to it. Until the asynchronous upload manager exists, a synchronous stand-in
// carries a request out in the frame that needs it (Texture::UploadFromStreamedData): the bytes
// are read at once through the file system and uploaded like inline pixels.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class Texture;

/// An image as an upload carries it.
struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t byteSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

struct AsyncUploadRequest
{
    uint32_t textureID = 0;
    uint32_t secondTextureID = 0;
    uint64_t byteSize = 0;
    uint64_t faceSize = 0;
    uint64_t elementSize = 0;
    int32_t imageCount = 1;
    int32_t cubemapCount = 0;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    // The packed sampler description: mip count lowest.
    uint32_t mipCount : 8 = 0;
    uint32_t anisoLevel : 6 = 0;
    uint32_t dimension : 4 = 0;
    uint32_t usage : 4 = 0;
    uint32_t filterMode : 3 = 0;
    uint32_t wrapU : 2 = 0;
    uint32_t wrapV : 2 = 0;
    uint32_t wrapW : 2 = 0;
    uint8_t colorSpace : 2 = 0;
    uint8_t needsScaledCopy : 1 = 0;
    uint8_t hasSecondTexture : 1 = 0;
    uint8_t hasMips : 1 = 0;
    uint8_t* data = nullptr;
    uint8_t* decrunchedData = nullptr;
    AsyncUploadImage paddedImage;
    AsyncUploadImage scaledImage;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    /// 1 for a new record, incremented when the request finishes.
    uint32_t sequenceNumber = 1;
    uint32_t reservedBytes = 0;
    int32_t mipSkip = 0;
    core::string filePath;
    core::string name;
    uint8_t jobState = 0;
};

/// The request and the sequence number it had when queued: done once they differ.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t sequenceNumber = 0;

    bool IsDone() const { return request == nullptr || request->sequenceNumber != sequenceNumber; }
};
