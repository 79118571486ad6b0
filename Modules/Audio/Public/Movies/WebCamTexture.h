#pragma once
// The video texture that shows live camera frames (class 158, under BaseVideoTexture; made only
// by scripts, stored as a Texture). It keeps what the script asked for (size, frame rate, device
// name: stored as given, never checked), hands them to the Linux capture it owns when it plays,
// and gives the capture its image: YUYV frames are converted here by the video texture's tables
// into the base's A, R, G, B image (RGB32 frames come in that byte order already). It also answers the pixel read-back of scripts and holds the process-wide registry of
// additional devices, each with the factory that makes its texture. Main thread only.
#include <cstdint>

#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Platform/Linux/WebCam/WebCamCaptureLinux.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

struct ColorRGBAf;
struct ColorRGBA32;
class WebCamTexture;

/// Makes the texture of an additional device.
using WebCamTextureFactory = WebCamTexture* (*)();

/// The device name of a texture made without one while no camera is present.
constexpr const char* kNoWebCamAvailable = "no camera available.";

class WebCamTexture : public BaseVideoTexture
{
    QUELT_DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)

public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Stops the capture, which gives back the image.
    ~WebCamTexture() override;

    /// Stops the capture before the device texture goes.
    void ReleaseBeforeDestroy() override;
    /// Takes the newest camera frame, if one came, and uploads it.
    void Update() override;
    /// Opens (when not open yet) and starts the device named by the device name, with the
    /// requested size and rate; plays only when the stream started.
    void Play() override;
    void Pause() override;
    /// Ends the capture and frees the image.
    void Stop() override;
    /// The device delivers frames.
    virtual bool IsCapturing() const { return m_Capture.IsPlaying(); }

    // Stored as given.
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    void SetDeviceName(const core::string& name) { m_DeviceName = name; }
    /// The stored name, or when empty the first camera's name, or kNoWebCamAvailable.
    core::string GetDeviceName() const;

    // Pixel read-back for scripts. Not capturing or not readable: the message, logged as an error,
    // and the neutral result.
    /// (x, y) with the texture's wrap modes; (0, 0, 0, 0) when it cannot be read.
    ColorRGBAf GetPixel(int32_t x, int32_t y) const;
    /// The colours of a block read: false (no array) when blockWidth x blockHeight is negative or
    /// does not fit 32 bits.
    static bool CountBlockPixels(int32_t blockWidth, int32_t blockHeight, int32_t& count);
    /// The block into `out`, which holds its count of zeroed colours; left zero when the block
    /// cannot be read (the reads outside the image report as the texture pixel reads do).
    void ReadPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out) const;
    /// Whether a script's array of `length` colours fits the image; logs the mismatch.
    bool CheckPixels32Length(int64_t length) const;
    /// The whole image as RGBA32, bottom row first, into `out` of `length` colours (width x
    /// height), after the two checks; "Buffer is too small to get image data" when it is short.
    void ReadPixels32(ColorRGBA32* out, int64_t length) const;

    /// What a script's `new WebCamTexture(...)` makes: from the registry's factory for an
    /// additional device, else a texture of this class with a new instance ID; reset, in the video
    /// texture list, with the requested values and the name (the first camera's for an empty one).
    static WebCamTexture* Create(const core::string& deviceName, int32_t requestedWidth, int32_t requestedHeight,
        float requestedFPS);

    // The registry of additional devices (names compared byte for byte).
    static void AddDevice(const core::string& name, bool frontFacing, WebCamTextureFactory factory);
    static void RemoveDevice(const core::string& name);
    static bool HasDevice(const core::string& name);
    /// The texture the record's factory makes; null without a record.
    static WebCamTexture* CreateForDevice(const core::string& name);
    /// A fresh enumeration of the cameras, then each registry record not already named.
    static void GetDevices(dynamic_array<WebCamDevice>& devices);

    const WebCamCaptureLinux& GetCapture() const { return m_Capture; }

private:
    // The capture's view of the texture: its image and its uploads.
    class FrameSink final : public WebCamFrameSink
    {
    public:
        explicit FrameSink(WebCamTexture& texture) : m_Texture(texture) {}
        uint8_t* InitVideoMemory(int32_t width, int32_t height) override;
        void ReleaseVideoMemory() override { m_Texture.ReleaseVideoMemory(); }
        bool ConvertYUYVFrame(const uint8_t* frame, size_t bytesUsed, size_t bytesPerLine) override
        {
            return m_Texture.UploadYUYV(frame, bytesUsed, bytesPerLine);
        }
        void UploadTextureData() override { m_Texture.UploadTextureData(); }

    private:
        WebCamTexture& m_Texture;
    };

    /// The two read-back checks, with their messages.
    bool CanReadPixels() const;

    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    core::string m_DeviceName;
    FrameSink m_Sink{*this};
    WebCamCaptureLinux m_Capture{m_Sink};
};
