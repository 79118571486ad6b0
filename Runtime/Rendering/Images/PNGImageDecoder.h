#pragma once
// The PNG decoder over libpng: every colour type and bit depth into RGBA32, ARGB32 or BGRA32
// (8 bits a channel, opaque where the file has no alpha, tRNS kept as alpha, gamma corrected for a
// screen gamma of 2.0 when the file has a gAMA chunk, interlaced files de-interlaced). A source
// that runs short fails with libpng's "Read Error"; chunk CRC errors are ignored.
#include "Runtime/Rendering/Images/ImageDecoder.h"

class PNGImageDecoder : public ImageDecoder
{
public:
    PNGImageDecoder() = default;
    ~PNGImageDecoder() override;
    PNGImageDecoder(const PNGImageDecoder&) = delete;
    PNGImageDecoder& operator=(const PNGImageDecoder&) = delete;

    void Decode(uint8_t* destination, int32_t rowBytes, bool flip, int32_t textureFormat) override;

protected:
    void ReadHeader() override;

private:
    void Release();
    void* m_Png = nullptr;
    void* m_Info = nullptr;
    /// Off: chunk CRC errors are ignored and the data used.
    bool m_CheckCRC = false;
};
