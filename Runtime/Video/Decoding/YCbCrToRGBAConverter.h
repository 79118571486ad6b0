#pragma once
// Software conversion of an 8-bit planar YCbCr 4:2:0 picture (limited-range BT.601), with or
// without alpha, into RGBA rows: eight pixels at a time through SSE2, the rest through a scalar
// path that gives the same bytes. No allocation; one pass a row. One thread at a time per object.
//
//   R = (74·Y + 102·Cr − 14240) >> 6
//   G = (74·Y − 25·Cb − 52·Cr + 8672) >> 6
//   B = (74·Y + 127·Cb − 17440) >> 6      each clamped to [0, 255]
//
// i.e. 74·(Y − 16) with 102, −25, −52 and 127 times (C − 128), over 64, without a rounding term.
// Pixel (x, y) takes chroma (x ÷ 2, y ÷ 2).
#include <cstdint>

#include "Runtime/Video/Decoding/VideoImage.h"

class YCbCrToRGBAConverter
{
public:
    enum Path
    {
        /// The widest SIMD groups the processor has (sixteen with AVX2), then groups of eight, the
        /// scalar path for the rest of each row.
        kFastest,
        /// Every pixel through the scalar path.
        kScalarOnly,
        /// SSE2 groups of eight and the scalar path, as on a processor without AVX2.
        kWithoutAVX2,
    };

    /// The picture: its Y plane of width × height samples and its chroma planes of
    /// (width + 1) ÷ 2 × (height + 1) ÷ 2.
    void SetPlanes(const uint8_t* y, int32_t yStride, const uint8_t* cb, int32_t cbStride, const uint8_t* cr,
        int32_t crStride, int32_t width, int32_t height);
    /// Opaque output (A = 255); the default.
    void SetNoAlpha();
    /// A from its own plane of width × height samples (a separate alpha stream may be smaller than
    /// the picture: the conversion then stops at the alpha plane's edge).
    void SetAlphaPlane(const uint8_t* alpha, int32_t stride, int32_t width, int32_t height);
    /// The picture holds colour in its left half and alpha in its right half: the colour picture is
    /// width ÷ 2 wide and A(x, y) is the Y sample at (width ÷ 2 + x, y).
    void SetAlphaBesidePicture();

    /// The colour picture's width (half the planes' width when alpha lies beside it).
    int32_t GetColourWidth() const;
    /// Converts the top-left min(image, colour picture) pixels into the image; false when nothing
    /// could be converted (no planes, an empty image or picture).
    bool Convert(VideoImage& image, Path path = kFastest) const;

private:
    const uint8_t* m_Y = nullptr;
    const uint8_t* m_Cb = nullptr;
    const uint8_t* m_Cr = nullptr;
    const uint8_t* m_Alpha = nullptr;
    int32_t m_YStride = 0;
    int32_t m_CbStride = 0;
    int32_t m_CrStride = 0;
    int32_t m_AlphaStride = 0;
    int32_t m_AlphaWidth = 0;
    int32_t m_AlphaHeight = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    bool m_HasAlpha = false;
    bool m_AlphaInOwnPlane = false;
};
