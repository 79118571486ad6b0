/*
 * Answers a capture's ioctls from plain public fields, which a test sets beforehand, and from
 * counters it reads afterwards. VIDIOC_S_FMT settles the size and pixel format, VIDIOC_REQBUFS
 * allocates memory from them, and VIDIOC_QUERYBUF hands out offsets that Map turns back into
 * buffers. VIDIOC_QBUF then feeds a queue of indices that VIDIOC_DQBUF empties from the front, one
 * frame at a time. The format therefore has to be set before buffers are requested, and buffers
 * queued before a frame can come out.
 */
#pragma once
// A Video4Linux2 device in memory for the webcam tests: device nodes by path, a capture format
// the driver may adjust, a number of granted buffers of a given length, and frames the test hands
// it, which DQBUF delivers into the oldest queued buffer. It counts what the capture does to it.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/WebCam/V4L2Calls.h"

// Descriptors are ignored throughout: the state belongs to the whole object, and VIDIOC_QUERYCAP
// answers for whichever path was opened last.
class FakeV4L2Device : public V4L2Calls
{
public:
    struct Frame
    {
        // Sequence and byte count are reported to the capture as given and are not checked against
        // data, so a frame can claim fewer or more bytes than it carries.
        uint32_t sequence = 0;
        uint32_t bytesUsed = 0;
        std::vector<uint8_t> data;
    };

    // Device nodes: path -> card name ("" = the capability query fails).
    std::map<std::string, std::string> nodes;
    // The driver's format: its current size, the largest it gives, and the formats it takes.
    uint32_t width = 320, height = 240;
    uint32_t maxWidth = 4096, maxHeight = 4096;
    // Extra bytes at the end of each row: 160 YUYV pixels with a padding of 32 make rows of 160 *
    // 2 + 32 = 352 bytes.
    uint32_t rowPadding = 0;
    bool takesYUYV = true;
    bool failTryFormat = false;
    // What VIDIOC_REQBUFS answers, whatever count was asked for.
    uint32_t buffersGranted = 8;
    // Makes a buffer longer than its image, so that buffer length and image size can be told
    // apart: 320 x 240 YUYV gives 153600 + 64 = 153664 bytes.
    uint32_t extraBufferBytes = 64;
    std::deque<Frame> frames;

    // What the capture did.
    int opens = 0, closes = 0, streamOns = 0, streamOffs = 0, unmaps = 0;
    // How often each buffer index was queued, the first queuing before streaming included.
    std::map<uint32_t, int> queues;

    bool Exists(const char* path) override { return nodes.count(path) != 0; }
    int Open(const char* path, int) override
    {
        if (!Exists(path))
        {
            errno = ENOENT;
            return -1;
        }
        ++opens;
        m_OpenPath = path;
        // No override looks at the descriptor; it only has to be non-negative to count as an open
        // device.
        return 42;
    }
    int Close(int) override
    {
        ++closes;
        return 0;
    }
    void* Map(size_t length, int, int64_t offset) override
    {
        // Undoes the offset made in VIDIOC_QUERYBUF: 3 * 1048576 gives index 3 again.
        const uint32_t index = static_cast<uint32_t>(offset / kOffsetStep);
        if (index >= m_Buffers.size() || length > m_Buffers[index].size())
        {
            errno = EINVAL;
            return nullptr;
        }
        // The address points into the vector itself and holds until the next VIDIOC_REQBUFS
        // replaces the storage. Unmap frees nothing, it only counts.
        return m_Buffers[index].data();
    }
    int Unmap(void*, size_t) override
    {
        ++unmaps;
        return 0;
    }
    int Ioctl(int, unsigned long request, void* argument) override
    {
        switch (request)
        {
            case VIDIOC_QUERYCAP:
            {
                const std::string& card = nodes[m_OpenPath];
                if (card.empty())
                    return Fail(EIO);
                auto* capability = static_cast<v4l2_capability*>(argument);
                // A name of 32 bytes or more fills the field without a terminator, as a driver's
                // may, so readers have to bound the length.
                std::strncpy(reinterpret_cast<char*>(capability->card), card.c_str(), sizeof(capability->card));
                capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
                return 0;
            }
            case VIDIOC_G_PARM:
            case VIDIOC_S_PARM:
                return 0;
            case VIDIOC_G_FMT:
            {
                auto* format = static_cast<v4l2_format*>(argument);
                format->fmt.pix.width = width;
                format->fmt.pix.height = height;
                // A device without YUYV is in a format it has.
                format->fmt.pix.pixelformat = !takesYUYV && m_PixelFormat == V4L2_PIX_FMT_YUYV ? V4L2_PIX_FMT_RGB32 : m_PixelFormat;
                Describe(*format);
                return 0;
            }
            case VIDIOC_TRY_FMT:
            case VIDIOC_S_FMT:
            {
                auto* format = static_cast<v4l2_format*>(argument);
                // failTryFormat refuses the SET as well as the TRY, whatever format is asked for.
                if (failTryFormat || (format->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV && !takesYUYV))
                    return Fail(EINVAL);
                format->fmt.pix.width = std::min(format->fmt.pix.width, maxWidth);
                format->fmt.pix.height = std::min(format->fmt.pix.height, maxHeight);
                Describe(*format);
                // Only SET changes the device; TRY leaves the adjusted answer in the caller's
                // record and nothing else.
                if (request == VIDIOC_S_FMT)
                {
                    width = format->fmt.pix.width;
                    height = format->fmt.pix.height;
                    m_PixelFormat = format->fmt.pix.pixelformat;
                }
                return 0;
            }
            case VIDIOC_REQBUFS:
            {
                auto* request = static_cast<v4l2_requestbuffers*>(argument);
                request->count = buffersGranted;
                // Sized from the format in force now. Every earlier buffer is replaced, so
                // addresses mapped before this call no longer hold.
                m_Buffers.assign(buffersGranted, std::vector<uint8_t>(ImageSize() + extraBufferBytes, 0));
                return 0;
            }
            case VIDIOC_QUERYBUF:
            {
                auto* buffer = static_cast<v4l2_buffer*>(argument);
                if (buffer->index >= m_Buffers.size())
                    return Fail(EINVAL);
                buffer->length = static_cast<uint32_t>(m_Buffers[buffer->index].size());
                buffer->m.offset = buffer->index * kOffsetStep;
                return 0;
            }
            case VIDIOC_QBUF:
            {
                auto* buffer = static_cast<v4l2_buffer*>(argument);
                ++queues[buffer->index];
                m_Queued.push_back(buffer->index);
                return 0;
            }
            case VIDIOC_DQBUF:
            {
                // Delivery needs both a frame from the test and a buffer from the capture;
                // otherwise the answer is that of a non-blocking device with nothing ready.
                if (frames.empty() || m_Queued.empty())
                    return Fail(EAGAIN);
                auto* buffer = static_cast<v4l2_buffer*>(argument);
                const Frame frame = frames.front();
                frames.pop_front();
                buffer->index = m_Queued.front();
                m_Queued.pop_front();
                std::vector<uint8_t>& memory = m_Buffers[buffer->index];
                // The copy stops at the shorter of frame and buffer, while bytesused below passes
                // on the frame's claim uncut.
                std::memcpy(memory.data(), frame.data.data(), std::min(frame.data.size(), memory.size()));
                buffer->bytesused = frame.bytesUsed;
                buffer->sequence = frame.sequence;
                return 0;
            }
            case VIDIOC_STREAMON:
                ++streamOns;
                return 0;
            case VIDIOC_STREAMOFF:
                ++streamOffs;
                return 0;
            default:
                // A request not handled above fails with the errno for an ioctl the device does
                // not know.
                return Fail(ENOTTY);
        }
    }

    /// The node the capture opened last.
    const std::string& OpenPath() const { return m_OpenPath; }
    // The row length of the format in force, for tests that build frames. It must follow the same
    // formula as Describe, or those frames would not match what the capture was told.
    size_t BytesPerLine() const { return width * (m_PixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 4) + rowPadding; }
    size_t ImageSize() const { return BytesPerLine() * height; }

private:
    // The offset is a token for the index, not a position in memory, so buffers longer than the
    // step do not collide.
    static constexpr int64_t kOffsetStep = 1 << 20;

    static int Fail(int error)
    {
        errno = error;
        return -1;
    }
    // Works from the record's own size and format rather than the device's, because a TRY
    // describes a format that is not in force.
    void Describe(v4l2_format& format) const
    {
        const uint32_t bytesPerPixel = format.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 4;
        format.fmt.pix.bytesperline = format.fmt.pix.width * bytesPerPixel + rowPadding;
        format.fmt.pix.sizeimage = format.fmt.pix.bytesperline * format.fmt.pix.height;
    }

    std::string m_OpenPath;
    uint32_t m_PixelFormat = V4L2_PIX_FMT_YUYV;
    std::vector<std::vector<uint8_t>> m_Buffers;
    std::deque<uint32_t> m_Queued;
};
