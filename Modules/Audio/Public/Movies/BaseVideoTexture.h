#pragma once
// The abstract texture fed with video frames on the CPU (class 237, under Texture): movie and
// webcam textures derive from it. It keeps a 32-bit image in main memory (row 0 at the bottom,
// one spare row in front of it), a 2D device texture of the video's size that the whole image is
// uploaded to after each new frame, table-driven YUV 4:2:0 and YUYV converters, and the
// process-wide list of live video textures that the audio module updates, pauses and reloads
// together once per frame. It adds no stored fields. Main thread only: the list, the tables and
// every upload.
#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/Textures/Texture.h"

/// One planar YUV 4:2:0 frame as a decoder hands it over. The picture (width x height at the
/// offsets, in luma samples) lies inside the decoded frame of frameWidth x frameHeight luma
/// samples, whose chroma planes hold (frameWidth + 1) / 2 x (frameHeight + 1) / 2 samples at
/// chromaStep bytes apart; the converter clamps the picture to that frame, so a frame record
/// with a zero frame size converts nothing.
struct VideoYUV420Frame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t chromaStride = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    /// Bytes between horizontally neighbouring chroma samples; 1 for planar data.
    int32_t chromaStep = 1;
    /// The decoded frame's size, which bounds every plane read.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
};

class BaseVideoTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture)

public:
    /// 16 x 16, no image, not playing, readable.
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the video memory.
    ~BaseVideoTexture() override;

    /// Deletes the device texture and leaves the video texture list before the base's release.
    void ReleaseBeforeDestroy() override;
    /// Enters the video texture list (once) and builds the YUV tables on first use.
    void ApplyLoadedState(int32_t mode) override;
    /// width x height x 4 bytes.
    int64_t GetReservedSize() const override;
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    bool IsReadable() const override { return m_IsReadable; }
    void ReleaseDeviceTexture(bool force) override { (void)force; }
    void UploadPixelsToDevice() override {}
    /// The image (width x height, row bytes width x 4, the buffer format); false without one.
    bool CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex) override;

    // The operations video textures add, in their fixed order.
    /// Sizes the image and the device texture: the non-power-of-two warning, the overflow errors
    /// (no image and no device texture then), the opaque black fill, the upload and the fixed
    /// sampler settings.
    virtual void InitVideoMemory(int32_t width, int32_t height);
    /// Frees the image (with its spare row) and clears the pointer.
    virtual void ReleaseVideoMemory();
    /// The image, width x height 32-bit pixels, bottom row first; null without one.
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    /// The whole image to mip 0 of the device texture; without an image "updated this frame"
    /// becomes true exactly when the texture is not readable.
    virtual void UploadTextureData();
    /// Produces the next frame (each kind its own source).
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    /// Two notifications the module interface passes to every video texture; no kind needs them yet.
    virtual void FirstHook() {}
    virtual void SecondHook() {}
    virtual int32_t GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    /// The texture format of the image: ARGB32 (bytes A, R, G, B) unless a kind says otherwise.
    virtual int32_t GetBufferTextureFormat() const;

    /// Re-creates the device texture from the present image (when readable, setting "updated this
    /// frame") and re-applies the sampler settings: for an owner whose size has not changed.
    void RecreateDeviceTexture();

    /// One 4:2:0 frame into the image, bottom-up; nothing without an image or a U plane.
    void UploadYUV420(const VideoYUV420Frame& frame);
    /// One packed Y0 U Y1 V frame (rows 2 x stride bytes apart, the image's height of them) into
    /// the image as A 255, R, G, B; nothing without an image. The caller vouches for the rows.
    void UploadYUYV(const uint8_t* source, int32_t stride);
    void UploadYUYV(const uint8_t* source) { UploadYUYV(source, m_Width); }
    /// The same from a frame of `sourceBytes` bytes whose rows lie `bytesPerLine` apart (a
    /// driver's buffer): a frame too short for the image's rows is not converted at all, so that
    /// nothing is read past its end and no half-old picture is shown. True when converted.
    bool UploadYUYV(const uint8_t* source, size_t sourceBytes, size_t bytesPerLine);

    bool DidUpdateThisFrame() const { return m_UpdatedThisFrame; }
    void SetReadable(bool readable) { m_IsReadable = readable; }

protected:
    uint32_t* m_ImageBuffer = nullptr;
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
    bool m_IsReadable = true;

private:
    friend void UpdateAllVideoTextures();
    void CreateDeviceTexture();
    void ApplyVideoSamplerSettings();
    int32_t GetUploadGraphicsFormat() const;
    void DeleteDeviceTexture();
};

// The walkers over the video texture list, in list order (the module interface calls them).
/// Clears "updated this frame" on each, then updates the playing ones. Once per frame while
/// rendering is enabled and the device is valid.
void UpdateAllVideoTextures();
void PauseAllVideoTextures();
/// Stop, release the device texture (not forced) and upload the pixels again, on each.
void StopAndReloadAllVideoTextures();
void CallFirstHookOnAllVideoTextures();
void CallSecondHookOnAllVideoTextures();

/// The live video textures (tests and benchmarks).
int32_t GetVideoTextureCount();
BaseVideoTexture* GetVideoTexture(int32_t index);

/// The widest vectors (256 or 128 bits, 0 for none) the 4:2:0 converter may use; it takes the
/// widest the processor has up to that, and the tables for the rest of each row. Every path gives
/// the tables' bytes; tests narrow it to compare each path with them. 256 unless set.
void SetVideoConverterVectorBits(int32_t bits);

/// The table conversion of one pixel, bytes R, G, B (tests and the benchmark's checks).
void ConvertVideoYUVPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]);
