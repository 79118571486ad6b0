#pragma once
// Makes the six faces of one cube mip level agree along their seams: the three texels at each
// cube corner and the two texels facing each other across each cube edge get one common value,
// and with a width above 1 the change fades into each face over min(size / 2, width) texels.
// Works on float copies of the faces. Any thread (one call at a time per set of faces).
#include <cstdint>

/// One face as floats, row by row; texel (x, y) starts at float (x + y x width) x channels.
class FloatFaceImage
{
public:
    FloatFaceImage() = default;
    ~FloatFaceImage() { Clear(); }
    FloatFaceImage(const FloatFaceImage&) = delete;
    FloatFaceImage& operator=(const FloatFaceImage&) = delete;

    void Clear();
    /// Frees the old floats and allocates width x height x channels (16-byte aligned); false,
    /// cleared, when they cannot be had.
    bool Resize(int32_t width, int32_t height, int32_t channelCount);
    /// Changes the shape without reallocating: the floats already held must cover it.
    void SetShape(int32_t width, int32_t height, int32_t channelCount);
    float* Texel(int32_t x, int32_t y) { return m_Data + (int64_t(x) + int64_t(y) * m_Width) * m_ChannelCount; }
    const float* Texel(int32_t x, int32_t y) const { return m_Data + (int64_t(x) + int64_t(y) * m_Width) * m_ChannelCount; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetChannelCount() const { return m_ChannelCount; }
    float* GetData() { return m_Data; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_ChannelCount = 0;
    float* m_Data = nullptr;
};

/// Blends the seams of the six faces (face order +X, -X, +Y, -Y, +Z, -Z), all of face 0's size
/// and channel count, in place.
void CubeEdgeFixup(FloatFaceImage (&faces)[6], int32_t width);
