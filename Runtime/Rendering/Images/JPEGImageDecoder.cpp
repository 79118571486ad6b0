#include "Runtime/Rendering/Images/JPEGImageDecoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

struct JPEGImageDecoder::State
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    bool created = false;
    bool started = false;
};

namespace
{
// The source manager and the decoder it reads through; the buffer follows in the same pool block.
struct JPEGMemorySourceManager
{
    jpeg_source_mgr manager;
    ImageDecoder* decoder;
    JOCTET* buffer;
};

void JPEGErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JPEGImageDecoder::State*>(info->client_data)->jump, 1);
}

void InitJPEGSource(j_decompress_ptr)
{
}

void TermJPEGSource(j_decompress_ptr)
{
}

boolean FillJPEGSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JPEGMemorySourceManager*>(info->src);
    size_t count = source->decoder->Read(source->buffer, kJPEGSourceFillBytes);
    if (count < kJPEGSourceFillBytes)
    {
        // The end of the data: the marker ends whatever the file still expected.
        source->buffer[count++] = 0xFF;
        source->buffer[count++] = JPEG_EOI;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void SkipJPEGSource(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<JPEGMemorySourceManager*>(info->src);
    if (count <= 0)
        return;
    while (size_t(count) > source->manager.bytes_in_buffer)
    {
        count -= long(source->manager.bytes_in_buffer);
        FillJPEGSource(info);
        // Only the appended marker came: the data is exhausted, and the marker stays to end it.
        if (source->manager.bytes_in_buffer == 2 && source->buffer[0] == 0xFF && source->buffer[1] == JPEG_EOI)
            return;
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

void InstallJPEGMemorySource(j_decompress_ptr info, ImageDecoder& decoder)
{
    auto* source = static_cast<JPEGMemorySourceManager*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGMemorySourceManager)));
    source->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJPEGSourceBufferBytes));
    source->decoder = &decoder;
    source->manager.init_source = &InitJPEGSource;
    source->manager.fill_input_buffer = &FillJPEGSource;
    source->manager.skip_input_data = &SkipJPEGSource;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &TermJPEGSource;
    info->src = &source->manager;
    FillJPEGSource(info);
}

// Huffman-coded scans spend at least one bit on every block of a component (its DC code), so a
// file holds at least an eighth of a byte per block of its largest component. Arithmetic coding
// can pack a flat picture into a few bytes whatever its size, but a large picture has to bring
// that much all the same: without a floor, a kilobyte declaring 16384 x 16384 would be decoded
// into 768 MiB. The first megapixel's worth of blocks is free, so that a small flat
// arithmetic-coded picture (or a cut one, which decodes as far as its data goes) still loads.
uint64_t LeastJPEGScanBytes(const jpeg_decompress_struct& info)
{
    constexpr uint64_t kFreeBlocks = (1024 / 8) * (1024 / 8);
    uint64_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        blocks = std::max(blocks, uint64_t(info.comp_info[i].width_in_blocks) * uint64_t(info.comp_info[i].height_in_blocks));
    return blocks > kFreeBlocks ? (blocks - kFreeBlocks) / 8 : 0;
}

// The bytes of a file that can carry coefficients: those of its entropy-coded segments, each
// running from the end of a scan header to the next marker other than a restart (a stuffed zero
// or a restart marker stays inside). Comments, application segments, tables and anything between
// segments carry none, however long.
uint64_t CountJPEGEntropyCodedBytes(const uint8_t* data, size_t size)
{
    constexpr uint8_t kStartOfScan = 0xDA;
    uint64_t count = 0;
    size_t at = 2;  // after the start-of-image marker
    while (at + 1 < size)
    {
        if (data[at] != 0xFF || data[at + 1] == 0xFF || data[at + 1] == 0x00)
        {
            ++at;  // stray bytes and fill before a marker, which the library skips as well
            continue;
        }
        const uint8_t marker = data[at + 1];
        at += 2;
        if (marker == JPEG_EOI)
            break;
        const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
        if (standalone)
            continue;
        if (at + 2 > size)
            break;
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        if (length < 2 || length > size - at)
            break;
        at += length;
        if (marker != kStartOfScan)
            continue;
        const size_t scan = at;
        while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0x00 && (data[at + 1] < 0xD0 || data[at + 1] > 0xD7)))
            ++at;
        if (at + 1 >= size)
            at = size;
        count += at - scan;
    }
    return count;
}

bool ReadJPEGHeader(JPEGImageDecoder::State& state, ImageDecoder& decoder)
{
    if (setjmp(state.jump))
        return false;
    jpeg_create_decompress(&state.info);
    state.created = true;
    InstallJPEGMemorySource(&state.info, decoder);
    return jpeg_read_header(&state.info, TRUE) == JPEG_HEADER_OK && state.info.image_height != 0;
}

bool JPEGOutputSpace(int32_t textureFormat, J_COLOR_SPACE& space, int& components)
{
    switch (textureFormat)
    {
        case kTexFormatRGB24: space = JCS_RGB; components = 3; return true;
        case kTexFormatBGR24: space = JCS_EXT_BGR; components = 3; return true;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; components = 4; return true;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; components = 4; return true;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; components = 4; return true;
        default: return false;
    }
}

bool ReadJPEGRows(JPEGImageDecoder::State& state, uint8_t* destination, int64_t rowBytes, bool flip,
    J_COLOR_SPACE space, int components, uint32_t width, uint32_t height)
{
    if (setjmp(state.jump))
        return false;
    jpeg_decompress_struct& info = state.info;
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    state.started = true;
    if (info.output_width != width || info.output_height != height || info.output_components != components)
        return false;
    while (info.output_scanline < info.output_height)
    {
        const uint32_t row = info.output_scanline;
        JSAMPROW target = destination + int64_t(flip ? height - 1 - row : row) * rowBytes;
        if (jpeg_read_scanlines(&info, &target, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&info);
    state.started = false;
    return true;
}
} // namespace

JPEGImageDecoder::~JPEGImageDecoder()
{
    Release();
}

void JPEGImageDecoder::Release()
{
    if (m_State == nullptr)
        return;
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->info);
    m_State->~State();
    FreeMemory(m_State, kMemTempAlloc);
    m_State = nullptr;
}

void JPEGImageDecoder::ReadHeader()
{
    Release();
    void* block = AllocateMemory(sizeof(State), alignof(State), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
    {
        Fail();
        return;
    }
    m_State = new (block) State();
    m_State->info.err = jpeg_std_error(&m_State->errors);
    m_State->errors.error_exit = &JPEGErrorExit;
    m_State->info.client_data = m_State;
    if (!ReadJPEGHeader(*m_State, *this))
    {
        Release();
        Fail();
        return;
    }
    if (GetMemorySourceBytes() != nullptr &&
        CountJPEGEntropyCodedBytes(GetMemorySourceBytes(), GetMemorySourceSize()) < LeastJPEGScanBytes(m_State->info))
    {
        Release();
        Fail();
        return;
    }
    m_Width = m_State->info.image_width;
    m_Height = m_State->info.image_height;
}

void JPEGImageDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flip, int32_t textureFormat)
{
    if (m_Error)
        return;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 0;
    if (m_State == nullptr || destination == nullptr || !JPEGOutputSpace(textureFormat, space, components) ||
        rowBytes < 0 || uint64_t(rowBytes) < uint64_t(m_Width) * uint64_t(components) ||
        !ReadJPEGRows(*m_State, destination, rowBytes, flip, space, components, m_Width, m_Height))
    {
        Release();
        Fail();
    }
}
