/*
 * Ties a camera capture to a video texture. Play copies the requested values into the capture,
 * Update pulls frames from it, and the capture fills and uploads the image through the FrameSink
 * that points back at this texture. The methods that read pixels go through CanReadPixels before
 * they touch the image. A process-wide registry maps extra device names to factories; Create asks
 * it first and makes a plain texture only when it yields nothing.
 */
#include "Modules/Audio/Public/Movies/WebCamTexture.h"

#include <limits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

// The audio module registers the class in its own order (AudioModule.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(WebCamTexture, 158)

namespace
{
struct AdditionalWebCamDevice
{
    core::string name{kMemWebCam};
    bool frontFacing = false;
    WebCamTextureFactory factory = nullptr;
};
} // namespace

// Declares that a record may be moved by copying its bytes. A member added to the record has to
// keep that true, so it must not store its own address.
template<>
struct IsByteRelocatable<AdditionalWebCamDevice> : std::true_type
{
};

namespace
{

// The registry frees its storage when it empties, so "WebCam" holds nothing once the last
// record is gone.
dynamic_array<AdditionalWebCamDevice>& AdditionalWebCamDevices()
{
    static dynamic_array<AdditionalWebCamDevice> s_Devices(kMemWebCam);
    return s_Devices;
}

// The result points into the registry's array, so it must not be kept across AddDevice or
// RemoveDevice, which can move or erase records.
const AdditionalWebCamDevice* FindAdditionalWebCamDevice(const core::string& name)
{
    for (const AdditionalWebCamDevice& device : AdditionalWebCamDevices())
    {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}
} // namespace


WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
}

WebCamTexture::~WebCamTexture()
{
    // The capture gives the image back through the sink, which calls into this object, so it has
    // to stop while the texture and its base still exist.
    m_Capture.Stop();
}

void WebCamTexture::ReleaseBeforeDestroy()
{
    // Stopping comes before the base call because the capture still uses the base's image until
    // then.
    m_Capture.Stop();
    BaseVideoTexture::ReleaseBeforeDestroy();
}

uint8_t* WebCamTexture::FrameSink::InitVideoMemory(int32_t width, int32_t height)
{
    // The buffer pointer is fetched only after the allocation; one taken earlier could refer to
    // the previous image.
    m_Texture.InitVideoMemory(width, height);
    return reinterpret_cast<uint8_t*>(m_Texture.GetImageBuffer());
}

void WebCamTexture::Update()
{
    m_Capture.UpdateFrame();
}

void WebCamTexture::Play()
{
    // The capture writes its answers into its own copies: the texture keeps what was asked.
    m_Capture.requestedWidth = m_RequestedWidth;
    m_Capture.requestedHeight = m_RequestedHeight;
    m_Capture.requestedFrameRate = m_RequestedFPS;
    // The resolved name is passed, not the stored field, so an empty name becomes the first camera
    // or the placeholder text.
    m_Capture.deviceName = GetDeviceName();
    // The capture opens only devices of the list: a script that names its camera without asking
    // for the devices first has none scanned yet.
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    GetWebCamDeviceNames(devices, false);
    m_Capture.Play();
    // Read back from the capture instead of set to true, since the device may have failed to
    // start.
    m_IsPlaying = m_Capture.IsPlaying();
}

void WebCamTexture::Pause()
{
    m_Capture.Pause();
    m_IsPlaying = false;
}

void WebCamTexture::Stop()
{
    m_Capture.Stop();
    m_IsPlaying = false;
}

core::string WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    // Reached only for an empty stored name. Passing false does not demand the fresh enumeration
    // that GetDevices asks for with true.
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    GetWebCamDeviceNames(devices, false);
    return devices.empty() ? core::string(kNoWebCamAvailable) : devices[0].name;
}

bool WebCamTexture::CanReadPixels() const
{
    // Tested first, so a stopped texture logs one message even if it is also non-readable.
    // IsCapturing is virtual, so a derived texture can answer for its own source.
    if (!IsCapturing())
    {
        ReportError("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!IsReadable())
    {
        ReportError("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

ColorRGBAf WebCamTexture::GetPixel(int32_t x, int32_t y) const
{
    if (!CanReadPixels() || GetImageBuffer() == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const GLTextureSettings& settings = GetSettings();
    const FloatColorRGBA color = GetImageTexel(GetImageBuffer(), GetWidth(), GetHeight(), GetBufferTextureFormat(),
        settings.m_WrapU == kTexWrapClamp, settings.m_WrapV == kTexWrapClamp, x, y);
    return ColorRGBAf(color.r, color.g, color.b, color.a);
}

bool WebCamTexture::CountBlockPixels(int32_t blockWidth, int32_t blockHeight, int32_t& count)
{
    // The product is taken in 64 bits so that overflow can be seen: 65536 x 65536 gives 4294967296
    // and is refused, where 32 bits would wrap to 0. A zero side passes with a count of 0.
    const int64_t product = int64_t(blockWidth) * int64_t(blockHeight);
    // A negative count would make an array of a wrapped length.
    if (product < 0 || product > std::numeric_limits<int32_t>::max())
        return false;
    count = int32_t(product);
    return true;
}

void WebCamTexture::ReadPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out) const
{
    // Blocks without a positive width and height are dropped silently, and `out` is not written on
    // this path.
    if (!CanReadPixels() || GetImageBuffer() == nullptr || blockWidth < 1 || blockHeight < 1)
        return;
    static_assert(sizeof(ColorRGBAf) == sizeof(FloatColorRGBA));
    GetImageRectangle(GetImageBuffer(), GetWidth(), GetHeight(), GetBufferTextureFormat(), x, y, blockWidth, blockHeight,
        reinterpret_cast<FloatColorRGBA*>(out));
}

bool WebCamTexture::CheckPixels32Length(int64_t length) const
{
    if (length == int64_t(GetWidth()) * int64_t(GetHeight()))
        return true;
    ReportError(FormatString("Input color array length needs to match width * height, but %d != %d * %d", int(length),
        GetWidth(), GetHeight()).c_str());
    return false;
}

void WebCamTexture::ReadPixels32(ColorRGBA32* out, int64_t length) const
{
    if (!CanReadPixels() || GetImageBuffer() == nullptr)
        return;
    const int32_t rowBytes = GetWidth() * 4;
    // Both sides are in bytes at four per colour. A 640 x 480 image has rows of 2560 bytes and
    // needs 1228800, so `length` must be at least 307200.
    if (length * 4 < int64_t(rowBytes) * GetHeight())
    {
        ReportError("Buffer is too small to get image data");
        return;
    }
    const ImageView source = MakeImageView(GetWidth(), GetHeight(), rowBytes, GetBufferTextureFormat(), GetImageBuffer());
    const ImageView destination = MakeImageView(GetWidth(), GetHeight(), rowBytes, kTexFormatRGBA32, out);
    BlitImage(destination, source, kImageCopyNoScale);
}

WebCamTexture* WebCamTexture::Create(const core::string& deviceName, int32_t requestedWidth, int32_t requestedHeight,
    float requestedFPS)
{
    // Looked up by the name as given; the first camera's name is filled in only at the end. A null
    // result covers both no record and no factory.
    WebCamTexture* texture = CreateForDevice(deviceName);
    if (texture == nullptr)
    {
        texture = static_cast<WebCamTexture*>(CreateObjectInstance<WebCamTexture>(kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
            return nullptr;
        AssignNewInstanceID(texture);
    }
    texture->Reset();
    texture->ApplyLoadedState(4);
    texture->m_RequestedWidth = requestedWidth;
    texture->m_RequestedHeight = requestedHeight;
    texture->m_RequestedFPS = requestedFPS;
    // Must follow the reset and the creation, as GetDeviceName prefers a name the texture already
    // holds over the first camera.
    texture->m_DeviceName = deviceName.empty() ? texture->GetDeviceName() : deviceName;
    return texture;
}

void WebCamTexture::AddDevice(const core::string& name, bool frontFacing, WebCamTextureFactory factory)
{
    // The first registration of a name wins; a later one changes neither its facing nor its
    // factory.
    if (FindAdditionalWebCamDevice(name) != nullptr)
        return;
    AdditionalWebCamDevice device;
    device.name = name;
    device.frontFacing = frontFacing;
    device.factory = factory;
    AdditionalWebCamDevices().push_back(device);
}

void WebCamTexture::RemoveDevice(const core::string& name)
{
    dynamic_array<AdditionalWebCamDevice>& devices = AdditionalWebCamDevices();
    // Runs from the back so that erasing a record does not shift those still to be visited.
    for (size_t i = devices.size(); i-- > 0;)
    {
        if (devices[i].name == name)
            devices.erase_at(i);
    }
    if (devices.empty())
        devices.shrink_to_fit();
}

bool WebCamTexture::HasDevice(const core::string& name)
{
    return FindAdditionalWebCamDevice(name) != nullptr;
}

WebCamTexture* WebCamTexture::CreateForDevice(const core::string& name)
{
    const AdditionalWebCamDevice* device = FindAdditionalWebCamDevice(name);
    return device != nullptr && device->factory != nullptr ? device->factory() : nullptr;
}

void WebCamTexture::GetDevices(dynamic_array<WebCamDevice>& devices)
{
    GetWebCamDeviceNames(devices, true);
    // Records are compared only with the cameras found by the scan, not with records appended
    // below; AddDevice already keeps registry names unique. Two cameras and three records, one
    // sharing a camera's name, give four entries.
    const size_t enumerated = devices.size();
    for (const AdditionalWebCamDevice& record : AdditionalWebCamDevices())
    {
        bool listed = false;
        for (size_t i = 0; i < enumerated && !listed; ++i)
            listed = devices[i].name == record.name;
        if (listed)
            continue;
        WebCamDevice device;
        device.name = record.name;
        device.flags = record.frontFacing ? 1 : 0;
        devices.push_back(device);
    }
}
