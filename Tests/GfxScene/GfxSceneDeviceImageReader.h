#pragma once
// The harness's own read-back of the Vulkan device's images: the image a texture id names (the
// device's texture record, as the GL path takes the texture's GL name) is copied level by level
// with vkCmdCopyImageToBuffer into a buffer of the harness's own, recorded on a command buffer
// from the harness's own pool and submitted to the device's queue. Nothing of the device's
// recording, read-back or function table takes part: the entry points come from the loader
// library the reader opens itself, through the device's instance and device handles.
//
// While a reader lives it holds the device: the device's work is finished (so the queue is idle
// and every image is in the layout its record tracks) and this thread holds the device's thread
// ownership, so a threaded device's worker submits nothing meanwhile. Each copy moves the image
// from its tracked layout to the transfer layout and back, so the device's tracking still holds.
// The reader also samples an image as a draw of the device sees it: the texture's sampling view
// and sampler (the device's own objects) in a descriptor set of the reader's, drawn by a pipeline
// of the reader's into a float target of its own.
//
//     DeviceImageReader reader(*context.device);
//     std::vector<uint8_t> bytes;
//     if (!reader.Read(textureID, mip, layer, bytes, error)) ...
//
// Main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GfxDevice;

/// What the device's image of a texture id is, as the read-back sees it.
struct DeviceImageShape
{
    /// The VkFormat.
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    /// Depth of a 3D image, else 1.
    int32_t depth = 1;
    int32_t layers = 1;
    int32_t mips = 0;
    int32_t samples = 1;
    /// The texture's native image handle as the device hands it out (GfxDevice::GetNativeTexturePointer).
    intptr_t nativeImage = 0;
};

/// One draw of the reader's sampling: a triangle over a side x side viewport of an RGBA32F target
/// whose fragment stage samples the texture through set 0, binding 0 (a combined image sampler)
/// and reads the push constant block { int layer; int level; float side; float depth; }.
struct DeviceImageSampling
{
    const uint32_t* vertexCode = nullptr;
    size_t vertexBytes = 0;
    const uint32_t* fragmentCode = nullptr;
    size_t fragmentBytes = 0;
    int32_t side = 1;
    int32_t layer = 0;
    int32_t level = 0;
    float depth = 1.0f;
};

class DeviceImageReader
{
public:
    /// Finishes the device's work and takes its thread ownership.
    explicit DeviceImageReader(GfxDevice& device);
    /// Frees the reader's objects and hands the ownership back.
    ~DeviceImageReader();
    DeviceImageReader(const DeviceImageReader&) = delete;
    DeviceImageReader& operator=(const DeviceImageReader&) = delete;

    /// The shape of the id's image; false when the device holds no image for it.
    bool Shape(uint32_t textureID, DeviceImageShape& shape) const;
    /// One level of one layer (a cube face, an array layer, a layer-face of a cube array; of a 3D
    /// image the depth slice) as the copy writes it: texel rows, or block rows of a block format,
    /// tightly packed; of a depth-only image (16-bit or float) its depth values. False with the
    /// reason.
    bool Read(uint32_t textureID, int32_t mip, int32_t layer, std::vector<uint8_t>& bytes, std::string& error);
    /// Level 0, layer 0 of a depth and stencil image's stencil: one byte a texel, rows as the
    /// copy writes them. False with the reason (also for an image without a stencil).
    bool ReadStencil(uint32_t textureID, std::vector<uint8_t>& bytes, std::string& error);
    /// Draws the sampling with the texture bound as the device binds it for a draw (its sampling
    /// view and its own sampler, in its tracked layout) and reads the target back: side x side
    /// RGBA floats, rows top first. False with the reason.
    bool Sample(uint32_t textureID, const DeviceImageSampling& sampling, std::vector<float>& samples, std::string& error);

    /// The reader's objects (GfxSceneDeviceImageReader.cpp's own).
    struct State;

private:
    /// Read's copy; `stencil` copies the stencil aspect of a depth and stencil image instead.
    bool Copy(uint32_t textureID, int32_t mip, int32_t layer, bool stencil, std::vector<uint8_t>& bytes, std::string& error);

    GfxDevice& m_Device;
    std::unique_ptr<State> m_State;
};

/// Level 0, layer 0 of an RGBA8 or BGRA8 image of width x height texels as RGBA bytes (a BGRA
/// image's red and blue exchanged); false with the reason.
bool ReadDeviceImageRGBA8(DeviceImageReader& reader, uint32_t textureID, int32_t width, int32_t height,
    std::vector<uint8_t>& rgba, std::string& error);

/// Level 0, layer 0 of a colour image of four channels (8-bit, 10-10-10-2 unsigned normalized,
/// half or float) as RGBA floats, rows as the copy writes them; false with the reason (also for
/// another format).
bool ReadDeviceImageRGBAFloat(DeviceImageReader& reader, uint32_t textureID, std::vector<float>& rgba, std::string& error);

/// Bytes of a level of that VkFormat and size as the copy packs them; 0 for a format the reader
/// does not know.
size_t DeviceImageLevelBytes(int32_t format, int32_t width, int32_t height);
