#pragma once
// Makes the six faces of one cube mip level agree along their seams: the three texels at each
// cube corner and the two texels facing each other across each cube edge get one common value,
// and with a width above 1 the change fades into each face over min(size / 2, width) texels.
// Works on float copies of the faces. Any thread (one call at a time per set of faces).
#include <cstdint>

/// One face as floats. Whole, texel (x, y) starts at float (x + y x width) x channels. With a band
/// narrower than half the face only the texels within `band` of an edge are held: the top rows,
/// the bottom rows, then the left and right texels of each row between; the fix-up reads and
/// writes nothing else, so a caller fills and reads back only those.
class FloatFaceImage
{
public:
    FloatFaceImage() = default;
    ~FloatFaceImage() { Clear(); }
    FloatFaceImage(const FloatFaceImage&) = delete;
    FloatFaceImage& operator=(const FloatFaceImage&) = delete;

    void Clear();
    /// Frees the old floats and allocates the texels of the shape (16-byte aligned); false,
    /// cleared, when they cannot be had. A band of 0 or at least half the face holds it whole.
    bool Resize(int32_t width, int32_t height, int32_t channelCount, int32_t band = 0);
    /// Changes the shape without reallocating: the floats already held must cover it.
    void SetShape(int32_t width, int32_t height, int32_t channelCount, int32_t band = 0);
    /// Texels held by a shape.
    static int64_t HeldTexelCount(int32_t width, int32_t height, int32_t band);
    float* Texel(int32_t x, int32_t y) { return m_Data + TexelIndex(x, y) * m_ChannelCount; }
    const float* Texel(int32_t x, int32_t y) const { return m_Data + TexelIndex(x, y) * m_ChannelCount; }
    /// The rows from the top and bottom and the texels from the left and right held; the
    /// height for a whole face.
    int32_t GetBand() const { return m_Band; }
    /// Floats from texel (x, y) to texel (x, y + 1) of a row between the top and bottom bands.
    int64_t GetBetweenRowStride() const { return int64_t(m_Band < m_Height ? 2 * m_Band : m_Width) * m_ChannelCount; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetChannelCount() const { return m_ChannelCount; }
    float* GetData() { return m_Data; }

private:
    int64_t TexelIndex(int32_t x, int32_t y) const
    {
        if (y < m_Band)
            return int64_t(y) * m_Width + x;
        if (y >= m_Height - m_Band)
            return int64_t(y - (m_Height - 2 * m_Band)) * m_Width + x;
        const int64_t rowStart = int64_t(2 * m_Band) * m_Width + int64_t(y - m_Band) * (2 * m_Band);
        return rowStart + (x < m_Band ? x : x - (m_Width - 2 * m_Band));
    }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_ChannelCount = 0;
    int32_t m_Band = 0;
    float* m_Data = nullptr;
};

/// Blends the seams of the six faces (face order +X, -X, +Y, -Y, +Z, -Z), all of face 0's size
/// and channel count, in place.
void CubeEdgeFixup(FloatFaceImage (&faces)[6], int32_t width);
