/*
 * Finds cameras by scanning device nodes and streams frames from one of them into a
 * WebCamFrameSink. The scan fills a process-wide list from path to card name, and opening looks
 * the chosen name up in it. Play negotiates size and pixel format, requests and maps buffers, and
 * starts the stream. Each UpdateFrame then takes at most one filled buffer, hands its bytes over
 * and queues it again. Stop undoes all of this, and the next Play opens afresh.
 */
#include "Platform/Linux/WebCam/WebCamCaptureLinux.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "Platform/Linux/WebCam/V4L2Calls.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// How many buffers are asked for. A driver may grant fewer, and StartStreaming finds out how many
// by trying each index.
constexpr uint32_t kWebCamBufferCount = 8;
// With a sleep of one millisecond after each busy answer, this makes about a second, spent
// blocking the caller.
constexpr int kSetFormatAttempts = 1000;

// Ordered by path as text, so "/dev/video10" comes before "/dev/video2". That order decides which
// of several equal cards keeps the plain name.
std::map<core::string, core::string>& WebCamDeviceList()
{
    static std::map<core::string, core::string> s_Devices;
    return s_Devices;
}

void WebCamReport(uint32_t mode, const core::string& message)
{
    ReportFixedPlace(message.c_str(), mode, __FILE__, __LINE__);
}

// Adds or overwrites entries by path; they leave the list only through ClearWebCamDeviceList. The
// first path that does not exist ends the scan, while a node that exists but cannot be opened or
// queried is passed over.
void ScanWebCamDevices()
{
    V4L2Calls& calls = GetV4L2Calls();
    for (int index = 0;; ++index)
    {
        const core::string path = FormatString("/dev/video%d", index);
        if (!calls.Exists(path.c_str()))
            break;
        const int fd = calls.Open(path.c_str(), O_RDWR);
        if (fd < 0)
            continue;
        v4l2_capability capability;
        std::memset(&capability, 0, sizeof(capability));
        if (calls.Ioctl(fd, VIDIOC_QUERYCAP, &capability) == -1)
        {
            // The message is built before Close, which could change errno.
            WebCamReport(kLogModeWarning, FormatString("Error querying %s: %s", path.c_str(), std::strerror(errno)));
            calls.Close(fd);
            continue;
        }
        calls.Close(fd);
        // Both are needed: the device must capture video and must support streaming, which the
        // mapped buffers rely on.
        if ((capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0 || (capability.capabilities & V4L2_CAP_STREAMING) == 0)
            continue;
        // The driver's card text need not be terminated.
        const char* card = reinterpret_cast<const char*>(capability.card);
        const core::string name(card, strnlen(card, sizeof(capability.card)));
        WebCamReport(kLogModeLog, FormatString("Camera %d: %s (%s)", index, name.c_str(), path.c_str()));
        WebCamDeviceList()[path] = name;
    }
}

// TRY first, then SET, retrying while the device is busy for up to a second.
bool WebCamSetFormat(int fd, v4l2_format& format)
{
    V4L2Calls& calls = GetV4L2Calls();
    // The driver writes its adjustments into the record it gets. TRY works on a copy, so SET still
    // receives what the caller asked for.
    v4l2_format tried = format;
    if (calls.Ioctl(fd, VIDIOC_TRY_FMT, &tried) == -1)
        return false;
    for (int attempt = 0; attempt < kSetFormatAttempts; ++attempt)
    {
        // On success format holds what the driver really chose, which may differ from the request;
        // callers must read it back.
        if (calls.Ioctl(fd, VIDIOC_S_FMT, &format) == 0)
            return true;
        // Only a busy device is worth waiting for; other errors would not change with another try.
        if (errno != EBUSY)
            return false;
        usleep(1000);
    }
    return false;
}

bool WebCamGetFormat(int fd, v4l2_format& format)
{
    // Clears what an earlier call left in the record; the type then tells the driver which kind of
    // format is meant.
    std::memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return GetV4L2Calls().Ioctl(fd, VIDIOC_G_FMT, &format) == 0;
}

// The names scripts see, in device order: a card name already taken gets " %d" added.
void ListWebCamDevices(dynamic_array<WebCamDevice>& devices, std::vector<const core::string*>* paths)
{
    // When paths is given, paths[i] belongs to devices[i]. It is appended to and not cleared, so
    // pass an empty vector. Its pointers refer to the list's keys and hold as long as those
    // entries stay.
    devices.clear();
    for (const auto& entry : WebCamDeviceList())
    {
        core::string name = entry.second;
        int counter = 0;
        auto taken = [&devices](const core::string& candidate) {
            for (const WebCamDevice& device : devices)
            {
                if (device.name == candidate)
                    return true;
            }
            return false;
        };
        // Each round extends the name already extended: a third "C" becomes "C 1" and then "C 1
        // 2".
        while (taken(name))
            name += FormatString(" %d", ++counter);
        WebCamDevice device;
        device.name = name;
        device.flags = 1;
        devices.push_back(device);
        if (paths != nullptr)
            paths->push_back(&entry.first);
    }
}
} // namespace

void GetWebCamDeviceNames(dynamic_array<WebCamDevice>& devices, bool rescan)
{
    // Without a rescan the stored list is reused, but an empty one is scanned again on each call,
    // so a first camera can still appear.
    if (rescan || WebCamDeviceList().empty())
        ScanWebCamDevices();
    ListWebCamDevices(devices, nullptr);
}

void ClearWebCamDeviceList()
{
    // OpenDevice does not scan, so after this no name can be opened until the names are asked for
    // again.
    WebCamDeviceList().clear();
}

// Stop may call the sink, so the sink has to outlive the capture.
WebCamCaptureLinux::~WebCamCaptureLinux()
{
    Stop();
}

void WebCamCaptureLinux::CloseDescriptor()
{
    if (m_Descriptor >= 0)
        GetV4L2Calls().Close(m_Descriptor);
    // Marks the device as closed, so that a second call does nothing.
    m_Descriptor = -1;
}

// Reports success only through m_Ready, which every early return leaves false. The size is settled
// first, then the pixel format, then the sink's memory and last the buffers, since each step uses
// the answer to the one before.
void WebCamCaptureLinux::OpenDevice()
{
    m_Ready = false;
    m_LastSequence = 0;
    m_ReportedShortFrame = false;
    // By the listed name, so that the second camera of a model opens as "Name 1".
    const char* path = nullptr;
    dynamic_array<WebCamDevice> listed(kMemWebCam);
    std::vector<const core::string*> paths;
    ListWebCamDevices(listed, &paths);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        if (listed[i].name == deviceName)
        {
            path = paths[i]->c_str();
            break;
        }
    }
    // An unlisted name ends here without a report.
    if (path == nullptr)
        return;
    V4L2Calls& calls = GetV4L2Calls();
    // A descriptor of an earlier failed open goes first.
    CloseDescriptor();
    m_PixelFormat = V4L2_PIX_FMT_YUYV;
    // Non-blocking, so that UpdateFrame gets EAGAIN when no frame is ready instead of stalling its
    // caller.
    m_Descriptor = calls.Open(path, O_RDWR | O_NONBLOCK);
    // Descriptor 0 is a device like any other (a process started without standard input).
    if (m_Descriptor < 0)
        return;

    if (requestedFrameRate > 0.0f)
    {
        v4l2_streamparm parameters;
        std::memset(&parameters, 0, sizeof(parameters));
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The fraction is dropped: 29.97 asks for 29 frames a second, and 0.5 becomes 0 and is not
        // requested, as it would be the denominator below.
        const uint32_t rate = static_cast<uint32_t>(requestedFrameRate);
        if (rate > 0 && calls.Ioctl(m_Descriptor, VIDIOC_G_PARM, &parameters) == 0)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            parameters.parm.capture.timeperframe.denominator = rate;
            // The result is not looked at: a driver that refuses the rate keeps its own, and
            // opening goes on.
            calls.Ioctl(m_Descriptor, VIDIOC_S_PARM, &parameters);
        }
    }

    v4l2_format format;
    bool formatSet = WebCamGetFormat(m_Descriptor, format);
    if (formatSet)
    {
        // Both sizes must be given; if either is zero, the device's current size replaces both.
        if (requestedWidth != 0 && requestedHeight != 0)
        {
            format.fmt.pix.width = static_cast<uint32_t>(requestedWidth);
            format.fmt.pix.height = static_cast<uint32_t>(requestedHeight);
        }
        else
        {
            requestedWidth = static_cast<int32_t>(format.fmt.pix.width);
            requestedHeight = static_cast<int32_t>(format.fmt.pix.height);
        }
        // Still in the device's current pixel format, so a failure here concerns the size and can
        // be reported as such.
        formatSet = WebCamSetFormat(m_Descriptor, format);
    }
    if (!formatSet)
    {
        WebCamReport(kLogModeError, FormatString("Unable to set resolution %d x %d for %s", requestedWidth, requestedHeight,
            deviceName.c_str()));
        CloseDescriptor();
        return;
    }

    struct Candidate
    {
        uint32_t pixelFormat;
        size_t bytesPerPixel;
    };
    // In order of preference; the first format the driver accepts is taken.
    const Candidate candidates[] = {{V4L2_PIX_FMT_YUYV, 2}, {V4L2_PIX_FMT_RGB32, 4}};
    bool chosen = false;
    for (const Candidate& candidate : candidates)
    {
        if (candidate.pixelFormat == V4L2_PIX_FMT_RGB32)
            WebCamReport(kLogModeWarning, core::string("YUYV unavailable - falling back to RGB32"));
        // Read afresh for each candidate, because a failed attempt leaves its changes in format.
        if (!WebCamGetFormat(m_Descriptor, format))
            continue;
        format.fmt.pix.pixelformat = candidate.pixelFormat;
        // A driver may accept the call and still substitute another format, so the answer is
        // compared with the request.
        if (!WebCamSetFormat(m_Descriptor, format) || format.fmt.pix.pixelformat != candidate.pixelFormat ||
            format.fmt.pix.width == 0 || format.fmt.pix.height == 0)
            continue;
        // The driver's answer decides the sizes, whatever was asked.
        m_Width = static_cast<int32_t>(format.fmt.pix.width);
        m_Height = static_cast<int32_t>(format.fmt.pix.height);
        const size_t rowBytes = static_cast<size_t>(m_Width) * candidate.bytesPerPixel;
        // A driver may report zero or too little, so a row is never taken as shorter than its
        // pixels: 160 YUYV pixels need 320 bytes, but a reported 352 is kept.
        m_BytesPerLine = std::max<size_t>(format.fmt.pix.bytesperline, rowBytes);
        m_ImageSize = std::max<size_t>(format.fmt.pix.sizeimage, m_BytesPerLine * static_cast<size_t>(m_Height));
        // Written back so that callers see the real size and the next open asks for it.
        requestedWidth = m_Width;
        requestedHeight = m_Height;
        m_PixelFormat = candidate.pixelFormat;
        m_Image = m_Sink.InitVideoMemory(m_Width, m_Height);
        chosen = true;
        break;
    }
    if (!chosen)
    {
        WebCamReport(kLogModeError, core::string("No usable formats available!"));
        CloseDescriptor();
        return;
    }

    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof(request));
    request.count = kWebCamBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // Comes after the format is set, since buffer sizes depend on it. A grant of zero buffers
    // counts as failure, and the sink's memory, already taken, is given back.
    if (calls.Ioctl(m_Descriptor, VIDIOC_REQBUFS, &request) == -1 || request.count == 0)
    {
        WebCamReport(kLogModeError, core::string("Device doesn't support mmapped buffers"));
        m_Sink.ReleaseVideoMemory();
        m_Image = nullptr;
        CloseDescriptor();
        return;
    }
    if (request.count != kWebCamBufferCount)
        WebCamReport(kLogModeWarning, FormatString("Got %d buffers instead of expected %d, continuing...",
            static_cast<int>(request.count), static_cast<int>(kWebCamBufferCount)));
    m_Ready = true;
}

bool WebCamCaptureLinux::StartStreaming()
{
    V4L2Calls& calls = GetV4L2Calls();
    // Buffers still mapped from an earlier Play are kept, and then only the stream is started.
    if (m_Buffers.empty())
    {
        for (uint32_t index = 0; index < kWebCamBufferCount; ++index)
        {
            v4l2_buffer buffer;
            std::memset(&buffer, 0, sizeof(buffer));
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            // Leaving the loop at the first failure keeps m_Buffers without gaps: entry i is the
            // driver's buffer i, which UpdateFrame relies on when it looks a buffer up by index.
            if (calls.Ioctl(m_Descriptor, VIDIOC_QUERYBUF, &buffer) == -1)
            {
                WebCamReport(kLogModeError, FormatString("Error querying buffer status: %s", std::strerror(errno)));
                break;
            }
            // The buffer is as long as the driver says, not as the image.
            const size_t length = buffer.length;
            void* address = calls.Map(length, m_Descriptor, buffer.m.offset);
            if (address == nullptr)
            {
                WebCamReport(kLogModeError, FormatString("Error mapping buffer (%lu): %s", static_cast<unsigned long>(length),
                    std::strerror(errno)));
                break;
            }
            // The driver fills only queued buffers. One that cannot be queued is unmapped here,
            // because Stop sees only those in m_Buffers.
            if (calls.Ioctl(m_Descriptor, VIDIOC_QBUF, &buffer) == -1)
            {
                calls.Unmap(address, length);
                break;
            }
            m_Buffers.push_back({address, length});
        }
        if (m_Buffers.empty())
        {
            WebCamReport(kLogModeError, core::string("Unable to queue capture buffers!"));
            return false;
        }
        if (m_Buffers.size() != kWebCamBufferCount)
            WebCamReport(kLogModeWarning, FormatString("Only able to queue %d buffers, continuing...", static_cast<int>(m_Buffers.size())));
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // On failure the device stays open and its buffers mapped, so a later Play can try again and
    // Stop still releases them.
    if (calls.Ioctl(m_Descriptor, VIDIOC_STREAMON, &type) == -1)
    {
        WebCamReport(kLogModeError, FormatString("Error opening video stream: %s", std::strerror(errno)));
        return false;
    }
    m_Playing = true;
    return true;
}

void WebCamCaptureLinux::Play()
{
    if (!m_Ready)
        OpenDevice();
    if (!m_Ready)
        return;
    StartStreaming();
}

// Returns true when the sink has a new picture to upload. The data must be used up before
// returning, as the buffer then goes back to the driver.
bool WebCamCaptureLinux::TakeFrame(const uint8_t* data, size_t bytesUsed)
{
    if (m_Image == nullptr)
        return false;
    const size_t bytesPerPixel = m_PixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 4;
    const size_t rowBytes = static_cast<size_t>(m_Width) * bytesPerPixel;
    // Sizes come from the driver's answer (at most 32 bits each): no wrap in 64 bits.
    const uint64_t needed = static_cast<uint64_t>(m_Height - 1) * m_BytesPerLine + rowBytes;
    if (bytesUsed < needed)
    {
        if (!m_ReportedShortFrame)
            WebCamReport(kLogModeWarning, FormatString("Skipping a short webcam frame from %s: %lu bytes, %lu needed",
                deviceName.c_str(), static_cast<unsigned long>(bytesUsed), static_cast<unsigned long>(needed)));
        // Stays set until the next open, so a camera that keeps sending short frames does not
        // flood the log.
        m_ReportedShortFrame = true;
        return false;
    }
    // The sink converts YUYV itself and is told the driver's row length. RGB32 is copied here,
    // from padded source rows into image rows without padding.
    if (m_PixelFormat == V4L2_PIX_FMT_YUYV)
        return m_Sink.ConvertYUYVFrame(data, bytesUsed, m_BytesPerLine);
    // RGB32 bytes as they come, but the driver's first row is the picture's top and the image's
    // row 0 its bottom: rows go in reverse, as the YUYV conversion lays them, or the picture would
    // reach scripts and the device upside down.
    for (int32_t row = 0; row < m_Height; ++row)
        std::memcpy(m_Image + static_cast<size_t>(m_Height - 1 - row) * rowBytes, data + static_cast<size_t>(row) * m_BytesPerLine, rowBytes);
    return true;
}

// Takes at most one frame per call and does not wait for one.
void WebCamCaptureLinux::UpdateFrame()
{
    if (!m_Ready || m_Descriptor < 0)
        return;
    V4L2Calls& calls = GetV4L2Calls();
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (calls.Ioctl(m_Descriptor, VIDIOC_DQBUF, &buffer) == -1)
    {
        if (errno != EAGAIN)
            WebCamReport(kLogModeError, FormatString("Error dequeuing image buffer: %s", std::strerror(errno)));
        return;
    }
    bool used = false;
    // The index comes from the driver and is checked before use. Equal sequences pass, so a driver
    // that does not count still works; sequence 3 after 5 is dropped.
    if (buffer.index < m_Buffers.size() && buffer.sequence >= m_LastSequence)
    {
        m_LastSequence = buffer.sequence;
        const MappedBuffer& mapped = m_Buffers[buffer.index];
        // The byte count is the driver's claim and is cut to the mapped length, so no read goes
        // past the mapping.
        used = TakeFrame(static_cast<const uint8_t*>(mapped.address), std::min<size_t>(buffer.bytesused, mapped.length));
    }
    // Every buffer goes back to the driver, a stale frame's too, or the stream runs dry.
    calls.Ioctl(m_Descriptor, VIDIOC_QBUF, &buffer);
    // The upload can follow the requeue because it works from the sink's memory, not from the
    // driver's buffer.
    if (used)
        m_Sink.UploadTextureData();
}

void WebCamCaptureLinux::Stop()
{
    // Anything still held is enough to clean up, also after an open that got only part of the way.
    // A repeated Stop skips the block.
    if (m_Descriptor >= 0 || !m_Buffers.empty() || m_Image != nullptr)
    {
        V4L2Calls& calls = GetV4L2Calls();
        bool unmapped = true;
        // Unmap stands before the && so that it runs for each buffer even after one has failed.
        for (const MappedBuffer& buffer : m_Buffers)
            unmapped = calls.Unmap(buffer.address, buffer.length) == 0 && unmapped;
        if (!unmapped)
            WebCamReport(kLogModeError, core::string("Error releasing mapped webcam buffers"));
        m_Buffers.clear();
        if (m_Descriptor >= 0)
        {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            calls.Ioctl(m_Descriptor, VIDIOC_STREAMOFF, &type);
        }
        CloseDescriptor();
        m_Ready = false;
        m_LastSequence = 0;
        // Only when the sink gave out memory, so each release matches one InitVideoMemory.
        if (m_Image != nullptr)
            m_Sink.ReleaseVideoMemory();
        m_Image = nullptr;
    }
    m_Playing = false;
}
