// JPG writing over libjpeg-turbo: RGB input, the library's defaults with the given quality and
// baseline forcing off, rows from the last stored to the first. The library's errors jump back to
// WriteJPGToStream, which answers false instead of letting the library end the process.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr size_t kJPEGDestinationBufferBytes = 65535;

struct JPEGJumpingErrorManager
{
    jpeg_error_mgr standard;
    std::jmp_buf jumpBack;
};

void JumpBackOnJPEGError(j_common_ptr info)
{
    JPEGJumpingErrorManager* manager = reinterpret_cast<JPEGJumpingErrorManager*>(info->err);
    std::longjmp(manager->jumpBack, 1);
}

struct JPEGStreamDestination
{
    jpeg_destination_mgr manager;
    JOCTET* buffer;
    void* stream;
    ImageStreamWriteCallback write;
};

void InitJPEGDestination(j_compress_ptr info)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJPEGDestinationBufferBytes;
}

boolean EmptyJPEGDestination(j_compress_ptr info)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(info->dest);
    destination->write(destination->stream, destination->buffer, kJPEGDestinationBufferBytes);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJPEGDestinationBufferBytes;
    return TRUE;
}

void TermJPEGDestination(j_compress_ptr info)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(info->dest);
    const size_t used = kJPEGDestinationBufferBytes - destination->manager.free_in_buffer;
    if (used != 0)
        destination->write(destination->stream, destination->buffer, used);
}

// The compression proper, apart from WriteJPGToStream so that no object with a destructor lives
// in the frame the library's errors jump across.
bool CompressJPEG(jpeg_compress_struct& info, JPEGJumpingErrorManager& errors, JPEGStreamDestination& destination,
    const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality)
{
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = &JumpBackOnJPEGError;
    if (setjmp(errors.jumpBack))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_CreateCompress(&info, 62, sizeof(jpeg_compress_struct));
    destination.manager.init_destination = &InitJPEGDestination;
    destination.manager.empty_output_buffer = &EmptyJPEGDestination;
    destination.manager.term_destination = &TermJPEGDestination;
    info.dest = &destination.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t row = height - 1; row >= 0; --row)
    {
        JSAMPROW line = const_cast<JSAMPROW>(pixels + int64_t(row) * rowBytes);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
} // namespace

bool WriteJPGToStream(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
    void* stream, ImageStreamWriteCallback write)
{
    if (pixels == nullptr || write == nullptr)
        return false;
    JOCTET* buffer = static_cast<JOCTET*>(AllocateMemory(kJPEGDestinationBufferBytes, 16, kMemMallocFree));
    if (buffer == nullptr)
        return false;
    jpeg_compress_struct info {};
    JPEGJumpingErrorManager errors {};
    JPEGStreamDestination destination {};
    destination.buffer = buffer;
    destination.stream = stream;
    destination.write = write;
    const bool written = CompressJPEG(
        info, errors, destination, static_cast<const uint8_t*>(pixels), width, height, rowBytes, quality);
    FreeMemory(buffer, kMemMallocFree);
    return written;
}

bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    Image converted;
    const ImageView* source = ImageInEncodingFormat(image, kTexFormatRGB24, converted);
    if (source == nullptr)
        return false;
    const bool written = WriteJPGToStream(source->data, source->width, source->height, source->rowBytes, quality,
        &output, &AppendToByteArrayStream);
    return written && !output.empty();
}
