#pragma once
// Reading a render target's pixels back to the CPU (read-backs and screenshots) and copying a
// region of it into another image (grabs), as the core device records them. A read-back is two
// steps around the device's wait for the GPU:
//
//     VKPendingReadback pending;
//     if (!RecordTargetReadback(recorder, images, buffers, *target, x, y, w, h, copyFirst, pending))
//         return false;                          // nothing recorded
//     ... submit and wait for the GPU ...
//     return FinishTargetReadback(pending, destination, 0, 0);
//
// Rectangles come bottom-up from the caller (VKReadbackRegion.h): a read-back refuses one that
// reaches past the target, a grab keeps what lies inside. Multisampled targets are resolved into a
// temporary image first; temporaries go to their release queue stamped with the recorder's fence
// value. The device's recording thread only.
#include <cstdint>

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;
class VKImage;
class VKImageManager;
struct ImageView;

/// The subresource of a target that is bound: the level, the layer (face or slice) and, for a
/// 3D image, the depth slice. Rectangles are inside that level.
struct VKTargetLevel
{
    int32_t layer = 0;
    int32_t mip = 0;
    int32_t depthSlice = 0;
    /// The back buffer holds its top row first; a render texture its bottom row (VKReadbackRegion.h).
    bool rowsTopFirst = true;
};

/// A copy into a host-visible buffer that waits for the GPU.
struct VKPendingReadback
{
    VKBufferResource* buffer = nullptr;
    /// The engine texture format of the buffer's pixels (4, 14, 17 or 20).
    int32_t textureFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// Records the copy of the rectangle into a new host-visible buffer. With `copyFirst` (devices
/// that cannot read an offset region straight into a buffer) a region not at (0, 0) is first
/// copied into an image of its own. False, with nothing kept, when the rectangle is not wholly
/// inside the target, the target's format cannot be read back, or an image or the buffer cannot
/// be made.
bool RecordTargetReadback(VKCommandBuffer& recorder, VKImageManager& images, VKBufferAllocator& buffers, VKImage& target,
    int32_t x, int32_t y, int32_t width, int32_t height, bool copyFirst, VKPendingReadback& out,
    const VKTargetLevel& level = VKTargetLevel());

/// Once the GPU has finished: converts the pixels into the destination at (destinationX,
/// destinationY) and releases the buffer (in every case). False when the buffer is not mapped
/// or the conversion fails.
bool FinishTargetReadback(VKPendingReadback& pending, const ImageView& destination, int32_t destinationX,
    int32_t destinationY);

/// Records the copy of what of the rectangle lies inside the target to (0, 0) of the destination
/// (a blit when the formats differ). The destination, a render texture, holds its rows bottom
/// first: rows of a target that holds them top first (`targetRowsTopFirst`, the back buffer) are
/// turned over on the way. False, with nothing recorded, when nothing of it is left.
bool RecordGrabIntoImage(VKCommandBuffer& recorder, VKImageManager& images, VKImage& target, int32_t x, int32_t y,
    int32_t width, int32_t height, VKImage& destination, bool targetRowsTopFirst = true);
