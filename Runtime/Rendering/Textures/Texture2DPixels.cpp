// Texture2D's pixel access: single texels, bilinear samples, rectangles of float and 32-bit
// colours, whole levels and the read-back of the active render target. Only the CPU copy is read
// or written (writes after copy on write); the device texture changes on the next Apply.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Scripting errors, reported once per texture and text.
constexpr uint32_t kPixelDataMessageMode = 0x100;
// Result of GetPixel and GetPixelBilinear when a check fails. A caller cannot tell it from a texel
// that really is white.
constexpr FloatColorRGBA kPixelAccessWhite = {1.0f, 1.0f, 1.0f, 1.0f};
// Shared by SetPixels32, for a count that differs from the level's size, and SetPixelBlock32, for
// a rectangle that leaves the level.
constexpr const char* kSetPixels32CountMessage = "SetPixels32 called with invalid number of pixels in the array";
constexpr int32_t kPixelAccessRGBA32 = 4;

void ReportPixelError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

// One mip level of one image of the pixel data, whatever its format; false when the record does
// not hold all of its bytes.
struct PixelLevel
{
    // Points into the SharedPixelData and is not owned. Look the level up again after
    // MakePixelDataUnique, which can replace the record.
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
};

// Unlike GetImageView, this also serves block-compressed levels, but it refuses crunched data. On
// a false return out may already hold the size and format, so use it only on success.
bool FindPixelLevel(const SharedPixelData& pixels, int32_t image, int32_t mip, PixelLevel& out)
{
    // A mip count of 0 is treated as 1, so that the base level can still be found.
    if (image < 0 || image >= pixels.m_ImageCount || mip < 0 || mip >= std::max(pixels.m_MipCount, 1) ||
        IsCrunchedTextureFormat(pixels.m_Format))
        return false;
    out.width = std::max(1, pixels.m_Width >> mip);
    out.height = std::max(1, pixels.m_Height >> mip);
    out.format = pixels.m_Format;
    // Images lie one after another, m_ImageSize bytes apart, each with its own mip chain. The cast
    // makes the product 64-bit before it can overflow.
    const uint64_t start = uint64_t(image) * pixels.m_ImageSize +
        ComputeMipLevelOffset(pixels.m_Width, pixels.m_Height, pixels.m_Format, mip);
    const uint64_t size = ComputeImageByteSize(out.width, out.height, out.format);
    // The level's last byte must lie inside the record as well, so truncated data fails here and
    // not during a read.
    if (size == 0 || start + size > pixels.GetByteSize())
        return false;
    // The const_cast lets readers and writers share this lookup. A writer must have called
    // MakePixelDataUnique first, as SetPixels does.
    out.data = const_cast<uint8_t*>(pixels.GetBytes()) + start;
    return true;
}

// Wraps the caller's tightly packed colour array without copying it. The const_cast is there
// because ImageView has one pointer type for sources and destinations; views over const colours
// are used here just as sources.
ImageView RGBA32View(int32_t width, int32_t height, const void* colors)
{
    return ImageView {kPixelAccessRGBA32, width, height, width * 4, const_cast<void*>(colors)};
}
} // namespace

// Tells three failures apart: data with a zero width or height, a readable texture without data,
// and a texture that is not readable. Callers rely on true meaning that m_PixelData is not null.
bool Texture2D::CheckPixelData() const
{
    if (m_PixelData != nullptr && m_PixelData->m_Width != 0 && m_PixelData->m_Height != 0)
        return true;
    const char* name = NamedObject::GetName();
    core::string message;
    if (m_PixelData != nullptr)
        message = FormatString("Texture '%s' is degenerate (dimensions %dx%d)", name, m_PixelData->m_Width, m_PixelData->m_Height);
    else if (m_IsReadable)
        message = FormatString("Texture '%s' has no data", name);
    else
        message = FormatString("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                               "can make the texture readable in the Texture Import Settings.",
            name);
    LogOnce(message, kPixelDataMessageMode, GetInstanceID());
    return false;
}

namespace
{
// The shared image check: the operation's name in the message, image count - 1 (-1 without data).
bool CheckPixelImage(const SharedPixelData* pixels, int32_t image, const char* operation, int32_t instanceID)
{
    if (pixels != nullptr && image >= 0 && image < pixels->m_ImageCount)
        return true;
    // With three images the last valid index is 2. Without pixel data it is -1, which avoids
    // reading through the null pointer.
    const int32_t last = pixels != nullptr ? pixels->m_ImageCount - 1 : -1;
    ReportPixelError(FormatString("%s called on an undefined image (valid values are 0 - %d", operation, last).c_str(), instanceID);
    return false;
}
} // namespace

// Writes to mip level 0 and leaves the smaller levels as they were.
void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const FloatColorRGBA& color)
{
    if (!CheckPixelData() || !CheckPixelImage(m_PixelData, image, "SetPixel", GetInstanceID()))
        return;
    ImageView view;
    // The data is made unique before the view is taken, because a view of the shared record would
    // let the write reach its other holders.
    if (!MakePixelDataUnique() || !m_PixelData->GetImageView(image, 0, view))
    {
        // A compressed format has its own message, since the caller can cure it by choosing
        // another format. Other failures get the general text.
        ReportPixelError(IsCompressedTextureFormat(GetEffectiveFormat())
                ? "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"
                : "Unable to retrieve image reference",
            GetInstanceID());
        return;
    }
    // A wrap setting of 0 is passed as false and any other value as true, the same mapping the
    // reads use for their clamp flags.
    SetTexel(view, x, y, m_TextureSettings.m_WrapU != 0, m_TextureSettings.m_WrapV != 0, color);
}

namespace
{
// The two level-0 reads: white when a check fails, else the sample with the texture's wrap modes.
template<class Sample>
FloatColorRGBA ReadLevelZero(const Texture2D& texture, int32_t image, const char* operation, Sample sample)
{
    PixelLevel level;
    // The order of the tests matters: CheckPixelData rules out a null record before it is
    // dereferenced. A failure in FindPixelLevel, such as for crunched data, gives white without a
    // message.
    if (!texture.CheckPixelData() || !CheckPixelImage(texture.GetPixelData(), image, operation, texture.GetInstanceID()) ||
        !FindPixelLevel(*texture.GetPixelData(), image, 0, level))
        return kPixelAccessWhite;
    return sample(level, texture.GetSettings().m_WrapU != 0, texture.GetSettings().m_WrapV != 0);
}
} // namespace

// Uses the PixelLevel route and not an ImageView, so block-compressed levels reach the texel
// reader too.
FloatColorRGBA Texture2D::GetPixel(int32_t image, int32_t x, int32_t y) const
{
    return ReadLevelZero(*this, image, "GetPixel", [x, y](const PixelLevel& level, bool clampU, bool clampV) {
        return GetImageTexel(level.data, level.width, level.height, level.format, clampU, clampV, x, y);
    });
}

// Takes u and v as floats where GetPixel takes whole texel positions; the checks and the white
// fallback are the same.
FloatColorRGBA Texture2D::GetPixelBilinear(int32_t image, float u, float v) const
{
    return ReadLevelZero(*this, image, "GetPixelBilinear", [u, v](const PixelLevel& level, bool clampU, bool clampV) {
        return SampleImageBilinear(level.data, level.width, level.height, level.format, clampU, clampV, u, v);
    });
}

bool Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int64_t colorCount,
    const FloatColorRGBA* colors, int32_t mip, int32_t image)
{
    // An empty rectangle succeeds before any check, even on a texture without data. Negative sizes
    // are not caught here and go on to SetImageRectangle.
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelData())
        return false;
    if (mip < 0 || mip >= GetMipmapCount())
    {
        ReportPixelError("Invalid mip level", GetInstanceID());
        return false;
    }
    // Making the data unique comes last, so that a call with a bad mip or image does not pay for a
    // copy.
    if (!CheckPixelImage(m_PixelData, image, "SetPixels", GetInstanceID()) || !MakePixelDataUnique())
        return false;
    PixelLevel level;
    if (!FindPixelLevel(*m_PixelData, image, mip, level))
        return false;
    // The position and colorCount have not been checked at this point. They are passed on as
    // given, and the rectangle writer's verdict is returned.
    return SetImageRectangle(level.data, level.width, level.height, level.format, x, y, width, height, colorCount, colors);
}

namespace
{
// The two rectangle reads: nothing to do for an empty rectangle; then the pixel-data, mip and
// image checks, each failing the call, and the image-level read of the colour type.
template<class Color, class ReadRectangle>
bool ReadPixelRectangle(const Texture2D& texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    Color* destination, int32_t image, ReadRectangle read)
{
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckPixelData())
        return false;
    if (mip < 0 || mip >= texture.GetMipmapCount())
    {
        ReportPixelError("Invalid mip level", texture.GetInstanceID());
        return false;
    }
    PixelLevel level;
    // Both rectangle reads report a bad image under the name GetPixels, also when the call was
    // GetPixelBlock32.
    if (!CheckPixelImage(texture.GetPixelData(), image, "GetPixels", texture.GetInstanceID()) ||
        !FindPixelLevel(*texture.GetPixelData(), image, mip, level))
        return false;
    // No capacity is passed along, so the caller must supply a destination large enough for the
    // rectangle; 4x2 texels need 8 colours.
    return read(level.data, level.width, level.height, level.format, x, y, width, height, destination);
}
} // namespace

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    FloatColorRGBA* destination, int32_t image) const
{
    return ReadPixelRectangle(*this, x, y, width, height, mip, destination, image, GetImageRectangle);
}

// Differs from GetPixels in the colour type and the matching image reader; the checks are the
// same.
bool Texture2D::GetPixelBlock32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    ByteColorRGBA* destination, int32_t image) const
{
    return ReadPixelRectangle(*this, x, y, width, height, mip, destination, image, GetImageRectangle32);
}

// Reads a whole level of image 0. Formats that offer an ImageView are converted by a blit,
// block-compressed ones are decoded, and crunched ones are decrunched before that. Capacity counts
// colours, not bytes, and may be larger than needed.
bool Texture2D::GetPixels32(int32_t mip, ByteColorRGBA* destination, int64_t capacity) const
{
    if (m_PixelData == nullptr || mip < 0 || mip >= GetMipmapCount())
        return false;
    if (m_PixelData->m_Width == 0 || m_PixelData->m_Height == 0)
    {
        ReportPixelError(FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_PixelData->m_Width,
                             m_PixelData->m_Height)
                             .c_str(),
            GetInstanceID());
        return false;
    }
    // The message prints a 32-bit number, so a 64-bit capacity is clamped first: 5000000000
    // appears as 2147483647 and not as a wrapped value.
    const auto reportCapacity = [capacity](int32_t w, int32_t h) {
        ReportPixelError(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                             int32_t(std::clamp<int64_t>(capacity, INT32_MIN, INT32_MAX)), w, h)
                             .c_str(),
            0);
    };
    ImageView view;
    if (m_PixelData->GetImageView(0, mip, view))
    {
        // The product is formed in 64 bits, so a large level cannot overflow into a small
        // requirement.
        if (capacity < int64_t(view.width) * view.height)
        {
            reportCapacity(view.width, view.height);
            return false;
        }
        BlitImage(RGBA32View(view.width, view.height, destination), view, 0);
        return true;
    }
    const int32_t format = GetEffectiveFormat();
    // Without a view, just the compressed formats have another way to be read; anything else fails
    // without a message.
    if (!IsCompressedTextureFormat(format))
        return false;
    // A crunched level is read from a temporary decrunched copy.
    SharedPixelData* decrunched = nullptr;
    const SharedPixelData* source = m_PixelData;
    if (IsCrunchedTextureFormat(format))
    {
        // This copy belongs to the function. Every path from here on has to release it, including
        // the one where decrunching fails.
        decrunched = SharedPixelData::CreateEmpty(kMemTempAlloc);
        if (decrunched == nullptr || !decrunched->DecrunchFrom(*m_PixelData))
        {
            if (decrunched != nullptr)
                decrunched->Release();
            return false;
        }
        // FindPixelLevel rejects crunched formats, so the lookup below has to run on the
        // decrunched record.
        source = decrunched;
    }
    bool done = false;
    PixelLevel level;
    if (FindPixelLevel(*source, 0, mip, level))
    {
        // Small levels are raised to the format's minimum size. With a granularity of 4, a 2x1
        // level is returned as 4x4, so the caller needs room for 16 colours and not 2.
        const int32_t granularity = std::max(1, FormatSizeGranularity(level.format));
        const int32_t width = std::max(level.width, granularity);
        const int32_t height = std::max(level.height, granularity);
        if (capacity < int64_t(width) * height)
            reportCapacity(width, height);
        else if (width % 4 == 0 && height % 4 == 0)
            done = DecodeCompressedBlocksToPixels(level.format, kPixelAccessRGBA32, level.width, level.height, level.data,
                width, height, destination);
        else
        {
            // Whole blocks are decoded into a scratch image, whose top-left part is the level.
            Image scratch((width + 3) & ~3, (height + 3) & ~3, kPixelAccessRGBA32);
            // The scratch pixels may fail to allocate, so the pointer is tested before the decoder
            // writes to it.
            done = scratch.data != nullptr &&
                DecodeCompressedBlocksToPixels(level.format, kPixelAccessRGBA32, level.width, level.height, level.data,
                    scratch.width, scratch.height, scratch.data);
            if (done)
                BlitImage(RGBA32View(width, height, destination), SubRect(scratch, 0, 0, width, height), 0);
        }
    }
    // Reached whether or not the decode worked, so the temporary record is released on failure as
    // well.
    if (decrunched != nullptr)
        decrunched->Release();
    return done;
}

void Texture2D::SetPixels32(int32_t mip, const ByteColorRGBA* colors, int64_t count)
{
    // These conditions return without a message. MakePixelDataUnique stands last so that a call
    // with a bad mip makes no copy.
    if (m_PixelData == nullptr || mip < 0 || mip >= GetMipmapCount() || !MakePixelDataUnique())
        return;
    ImageView view;
    if (!m_PixelData->GetImageView(0, mip, view))
        return;
    // The count must match exactly: a 4x4 level takes 16 colours, and 17 are refused as well as
    // 15. GetPixels32 is looser and accepts a larger array.
    if (count != int64_t(view.width) * view.height)
    {
        ReportPixelError(kSetPixels32CountMessage, GetInstanceID());
        return;
    }
    BlitImage(view, RGBA32View(view.width, view.height, colors), 0);
}

// There is no count parameter, so colors must hold at least width * height entries in tightly
// packed rows. Only image 0 is written.
void Texture2D::SetPixelBlock32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
    const ByteColorRGBA* colors)
{
    if (width < 1 || height < 1 || m_PixelData == nullptr || mip < 0 || mip >= GetMipmapCount() || !MakePixelDataUnique())
        return;
    ImageView view;
    if (!m_PixelData->GetImageView(0, mip, view))
        return;
    // In 64 bits, so that no position or size near 2^31 wraps past the check.
    if (x < 0 || y < 0 || int64_t(x) + width > view.width || int64_t(y) + height > view.height)
    {
        ReportPixelError(kSetPixels32CountMessage, GetInstanceID());
        return;
    }
    BlitImageAt(view, x, y, RGBA32View(width, height, colors));
}

// Copies a rectangle of the active render target into level 0 of one image. The checks run first,
// then the rectangle is clipped, read into a temporary image, placed and, on request, flipped.
void Texture2D::ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
    int32_t destinationX, int32_t destinationY, bool flip, bool recalculateMips)
{
    const int32_t instanceID = GetInstanceID();
    // The destination corner must lie inside the texture. A rectangle that starts inside and
    // reaches beyond the edge is not an error and is cut further down.
    if (destinationY < 0 || destinationX < 0 || destinationX >= GetWidth() || destinationY >= GetHeight())
    {
        ReportPixelError("Trying to read pixels out of bounds", instanceID);
        return;
    }
    // A size of 0 passes this test and ends later, without a message, when nothing is left after
    // clipping.
    if (height < 0 || width < 0)
    {
        ReportPixelError("Negative read pixels rectangle width|height", instanceID);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // This reports the misuse but does not stop the call.
    if (device != nullptr && !device->IsInsideFrame() && device->IsRenderingToBackBuffer())
        ReportPixelError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", instanceID);
    if (m_PixelData == nullptr || image < 0 || image >= m_PixelData->m_ImageCount)
    {
        const int32_t last = m_PixelData != nullptr ? m_PixelData->m_ImageCount - 1 : -1;
        ReportPixelError(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image, last).c_str(), instanceID);
        return;
    }
    // A missing device ends here under the same message as an unsupported format, so device can be
    // used freely below.
    if (device == nullptr || !FormatSupportsReadPixels(GetEffectiveFormat(), int32_t(device->GetRenderer())))
    {
        ReportPixelError("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", instanceID);
        return;
    }
    ImageView view;
    if (!MakePixelDataUnique() || !m_PixelData->GetImageView(image, 0, view))
    {
        ReportPixelError("Unable to retrieve image reference", instanceID);
        return;
    }
    // Clipped in 64 bits, so that sizes near 2^31 are cut to the texture rather than wrapping.
    int64_t x = sourceX;
    int64_t y = sourceY;
    int64_t w = width;
    int64_t h = height;
    // The part left of the source's edge is dropped by shortening the rectangle: sourceX -10 with
    // width 100 becomes x 0 with width 90.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    // Limits the width to the room right of the destination corner. With a 256-wide texture and
    // destinationX 200, a width of 90 becomes 56.
    w = std::min<int64_t>(w, int64_t(std::min(GetWidth(), view.width)) - destinationX);
    h = std::min<int64_t>(h, int64_t(std::min(GetHeight(), view.height)) - destinationY);
    if (w <= 0 || h <= 0)
        return;
    // The device fills a packed rectangle, which is then placed at the destination.
    Image rectangle(int32_t(w), int32_t(h), view.format);
    // A failed allocation or read-back leaves the texels as they were, because the device writes
    // to the temporary image and not to the texture.
    if (rectangle.data == nullptr ||
        !device->ReadbackImage(int32_t(x), int32_t(y), int32_t(w), int32_t(h), static_cast<uint8_t*>(rectangle.data), view.format))
        return;
    BlitImageAt(view, destinationX, destinationY, rectangle);
    // Flips just the rectangle that was placed; the texels around it keep their rows.
    if (flip)
        FlipVertically(SubRect(view, destinationX, destinationY, int32_t(w), int32_t(h)));
    // Only level 0 has been written, so the smaller levels still show the old picture until they
    // are rebuilt. Textures without mips skip the step even when the caller asks for it.
    if (recalculateMips && ((GetCreationFlags() & kTexCreateMipMaps) != 0 || HasMipMap()))
        RegenerateMips();
}
