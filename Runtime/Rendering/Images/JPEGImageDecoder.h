#pragma once
// The JPEG decoder over libjpeg-turbo: baseline and progressive files into RGB24, BGR24, RGBA32,
// ARGB32 or BGRA32 (alpha 255). A file that is cut short decodes as far as its data goes: the
// memory source ends what it delivers with an end-of-image marker. Library errors print the
// library's message and set the error flag; nothing leaves the process.
#include "Runtime/Rendering/Images/ImageDecoder.h"

/// The memory source's buffer, and the most one fill reads into it: two bytes stay free for the
/// end-of-image marker a short fill appends.
constexpr size_t kJPEGSourceBufferBytes = 65536;
constexpr size_t kJPEGSourceFillBytes = kJPEGSourceBufferBytes - 2;

class JPEGImageDecoder : public ImageDecoder
{
public:
    JPEGImageDecoder() = default;
    ~JPEGImageDecoder() override;
    JPEGImageDecoder(const JPEGImageDecoder&) = delete;
    JPEGImageDecoder& operator=(const JPEGImageDecoder&) = delete;

    void Decode(uint8_t* destination, int32_t rowBytes, bool flip, int32_t textureFormat) override;

    struct State;

protected:
    void ReadHeader() override;

private:
    void Release();
    State* m_State = nullptr;
};
