#pragma once
// Webcam capture over Video4Linux2: the Linux behaviour behind WebCamTexture. Devices are found
// by scanning "/dev/video%d" and named by their card; a texture opens the device whose card
// matches its device name, asks for its size and frame rate, takes YUYV (or RGB32 when YUYV is
// refused) and cycles 8 memory-mapped buffers. Every size comes from the driver's answer (image
// size, bytes per line, buffer lengths), every copy is bounded by the bytes the driver says it
// filled, and every dequeued buffer is queued again, so a short or stale frame can neither read
// past a buffer nor starve the stream. YUYV frames go to the sink as they came: the texture owns
// the colour conversion, and a frame shorter than the image is skipped (reported once per open). The descriptor is non-blocking: UpdateFrame never waits.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// One entry of WebCamTexture.devices: the card name, made unique with " %d", and its flags.
struct WebCamDevice
{
    core::string name;
    int32_t flags = 0;
};

template<>
struct IsByteRelocatable<WebCamDevice> : std::true_type
{
};

/// Fills the list from the device list, scanning first when asked or when the list is empty.
void GetWebCamDeviceNames(dynamic_array<WebCamDevice>& devices, bool rescan);
/// Forgets every device found (tests; the player keeps the list for the whole run).
void ClearWebCamDeviceList();

/// What the capture needs of the texture that shows the frames.
class WebCamFrameSink
{
public:
    virtual ~WebCamFrameSink() = default;
    /// Allocates the texture's image of width x height 4-byte pixels, row 0 at the bottom, and
    /// returns it.
    virtual uint8_t* InitVideoMemory(int32_t width, int32_t height) = 0;
    virtual void ReleaseVideoMemory() = 0;
    /// Converts one YUYV frame (rows bytesPerLine apart, bytesUsed of it filled) into the image,
    /// last row first; false, with the image as it was, when the frame is too short for it.
    virtual bool ConvertYUYVFrame(const uint8_t* frame, size_t bytesUsed, size_t bytesPerLine) = 0;
    /// Uploads the image to the device texture.
    virtual void UploadTextureData() = 0;
};

class WebCamCaptureLinux
{
public:
    explicit WebCamCaptureLinux(WebCamFrameSink& sink) : m_Sink(sink) {}
    ~WebCamCaptureLinux();
    WebCamCaptureLinux(const WebCamCaptureLinux&) = delete;
    WebCamCaptureLinux& operator=(const WebCamCaptureLinux&) = delete;

    /// Opens the device when not ready yet (a failed open is tried again by the next call), then
    /// maps, queues and starts the stream.
    void Play();
    void Pause() { m_Playing = false; }
    /// Unmaps, stops the stream, closes the device and releases the image.
    void Stop();
    /// Takes the newest frame, if one is ready, into the image and uploads it.
    void UpdateFrame();

    /// The script's wishes; a 0 x 0 size takes the device's, which is then written back.
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    /// 0 or less leaves the device's rate.
    float requestedFrameRate = 0.0f;
    /// The card name of the device to open.
    core::string deviceName;

    bool IsPlaying() const { return m_Playing; }
    bool IsReady() const { return m_Ready; }
    /// The four-character code in use ("YUYV" or "RGB4").
    uint32_t GetPixelFormat() const { return m_PixelFormat; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    size_t GetImageSize() const { return m_ImageSize; }
    size_t GetMappedBufferCount() const { return m_Buffers.size(); }

private:
    struct MappedBuffer
    {
        void* address;
        size_t length;
    };

    void OpenDevice();
    bool StartStreaming();
    void CloseDescriptor();
    bool TakeFrame(const uint8_t* data, size_t bytesUsed);

    WebCamFrameSink& m_Sink;
    bool m_Ready = false;
    bool m_Playing = false;
    int m_Descriptor = -1;
    uint32_t m_PixelFormat = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    size_t m_BytesPerLine = 0;
    size_t m_ImageSize = 0;
    uint8_t* m_Image = nullptr;
    std::vector<MappedBuffer> m_Buffers;
    uint32_t m_LastSequence = 0;
    bool m_ReportedShortFrame = false;
};
