/*
 * Feeds encoded pictures and other bodies through the texture handler and compares the stored
 * pixels with what libpng and libjpeg decode from the same bytes. The fixture's Download plays
 * both the transfer thread and the two completion steps. TopRowFirst bridges the difference in row
 * order, and the device's upload list shows whether a texture was sent.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Rendering/Images/Tests/ImageDecodingFixtures.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Web/Texture/DownloadHandlerTexture.h"

namespace
{
// A picture whose every pixel differs, top row first, with `channels` bytes per pixel.
std::vector<uint8_t> TextureDownloadPicture(uint32_t width, uint32_t height, int channels)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    // The cast keeps the low eight bits: byte 7 is 7 * 37 + 7 / 7 = 260, stored as 4.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + i / 7);
    return pixels;
}

// libpng's own decode as ARGB, top row first.
std::vector<uint8_t> LibpngDecodeARGB(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // libpng's simplified API refuses an image whose version field is not set, and expects the
    // rest of the structure to be zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    // The format must be chosen before the size is taken, because PNG_IMAGE_SIZE depends on it: 13
    // x 7 pixels with four channels give 364 bytes.
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// libjpeg's own decode as RGB, top row first.
std::vector<uint8_t> LibjpegDecodeRGB(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The standard error manager ends the process on a fatal decoding error, so this helper is
    // only for files known to be valid.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in a default output colour space, so the override has to come after
    // it and before jpeg_start_decompress. The output width and height are valid only once
    // decompression has started.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and selects
    // the next destination row.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels.data() + size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// The texture's storage rows (last row first) turned back to top row first.
std::vector<uint8_t> TopRowFirst(const SharedPixelData& pixels, int bytesPerPixel)
{
    const size_t rowBytes = size_t(pixels.m_Width) * bytesPerPixel;
    std::vector<uint8_t> rows(rowBytes * pixels.m_Height);
    // With 13 x 7 pixels of four bytes a row takes 52 bytes, and output row 0 is read from stored
    // row 6, at offset 312.
    for (int32_t y = 0; y < pixels.m_Height; ++y)
        std::memcpy(rows.data() + size_t(y) * rowBytes, pixels.GetBytes() + size_t(pixels.m_Height - 1 - y) * rowBytes, rowBytes);
    return rows;
}

// TextureTestBase supplies the recording device and the object list used below.
class DownloadHandlerTextureTest : public TextureTestBase
{
protected:
    // Feeds the body as the transfer thread would, completes it as the worker and the main thread do.
    DownloadHandlerTexture* Download(const std::vector<uint8_t>& body, bool readable = true)
    {
        DownloadHandlerTexture* handler = DownloadHandlerTexture::Create(readable);
        handler->OnReceiveContentLength(body.size());
        // Pieces of 100 bytes make the handler join its body: 250 bytes arrive as 100, 100 and 50.
        // An empty body makes no OnReceiveData call at all.
        for (size_t offset = 0; offset < body.size(); offset += 100)
            handler->OnReceiveData(body.data() + offset, std::min<size_t>(100, body.size() - offset));
        handler->OnCompleteContent();
        EXPECT_TRUE(handler->RequiresMainThreadCompletion());
        handler->Complete();
        EXPECT_TRUE(handler->IsDone());
        // Once Complete has registered the texture, releasing the handler no longer destroys it,
        // so it goes into the fixture's object list. The caller still has to release the handler.
        if (handler->GetTexture() != nullptr)
            m_Objects.push_back(handler->GetTexture());
        return handler;
    }
};

TEST_F(DownloadHandlerTextureTest, APNGDecodesToTheLibrarysOwnPixelsAndIsUploadedOnce)
{
    // Width and height differ, so swapped dimensions or a wrong row length would show up.
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(13, 7, true, TextureDownloadPicture(13, 7, 4));
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> expected = LibpngDecodeARGB(png, width, height);
    ASSERT_FALSE(expected.empty());

    const size_t uploadsBefore = m_Device.uploads.size();
    DownloadHandlerTexture* handler = Download(png);
    Texture2D* texture = handler->GetTexture();
    ASSERT_NE(texture, nullptr);
    // A nonzero ID shows that Complete registered the texture.
    EXPECT_NE(texture->GetInstanceID(), 0);
    const SharedPixelData* pixels = texture->GetPixelData();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->m_Format, kTexFormatARGB32);
    ASSERT_EQ(pixels->m_Width, int32_t(width));
    ASSERT_EQ(pixels->m_Height, int32_t(height));
    EXPECT_TRUE(TopRowFirst(*pixels, 4) == expected);
    const size_t uploadsAfter = m_Device.uploads.size();
    ASSERT_GT(uploadsAfter, uploadsBefore);
    EXPECT_EQ(m_Device.uploads.back().width, 13);

    // A second completion neither decodes nor uploads again.
    handler->OnCompleteContent();
    // m_Texture stops the second decode and m_Registered the second upload; Complete then only
    // marks the handler done again.
    handler->Complete();
    EXPECT_EQ(handler->GetTexture(), texture);
    EXPECT_EQ(m_Device.uploads.size(), uploadsAfter);
    handler->Release();
}

TEST_F(DownloadHandlerTextureTest, AJPEGDecodesToTheLibrarysOwnPixels)
{
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(24, 16, TextureDownloadPicture(24, 16, 3), false);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> expected = LibjpegDecodeRGB(jpeg, width, height);
    DownloadHandlerTexture* handler = Download(jpeg);
    ASSERT_NE(handler->GetTexture(), nullptr);
    const SharedPixelData* pixels = handler->GetTexture()->GetPixelData();
    ASSERT_NE(pixels, nullptr);
    // A JPEG has no alpha channel, so the texture holds three bytes per pixel and is compared with
    // libjpeg's RGB output.
    EXPECT_EQ(pixels->m_Format, kTexFormatRGB24);
    ASSERT_EQ(pixels->m_Width, int32_t(width));
    EXPECT_TRUE(TopRowFirst(*pixels, 3) == expected);
    handler->Release();
}

TEST_F(DownloadHandlerTextureTest, ABodyThatIsNoImageGivesNoTexture)
{
    // Each body is turned away differently: the text matches neither signature, the cut-off PNG
    // start is shorter than the eight bytes needed and does not begin like a JPEG, and the empty
    // body stops at the length check before its data is looked at.
    const std::vector<std::vector<uint8_t>> bodies = {
        std::vector<uint8_t>{'<', 'h', 't', 'm', 'l', '>', 'n', 'o', 't', ' ', 'h', 'e', 'r', 'e'},
        std::vector<uint8_t>{0x89, 'P', 'N'},
        std::vector<uint8_t>{},
    };
    for (const std::vector<uint8_t>& body : bodies)
    {
        SCOPED_TRACE(body.size());
        const size_t uploadsBefore = m_Device.uploads.size();
        DownloadHandlerTexture* handler = Download(body);
        EXPECT_EQ(handler->GetTexture(), nullptr);
        // Complete still runs for these bodies and marks the handler done, but must leave the
        // device alone.
        EXPECT_EQ(m_Device.uploads.size(), uploadsBefore);
        handler->Release();
    }
}

TEST_F(DownloadHandlerTextureTest, ANonReadableTextureKeepsNoReadablePixelsAndAnUnfinishedOneIsFreed)
{
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(4, 4, false, TextureDownloadPicture(4, 4, 3));
    DownloadHandlerTexture* handler = Download(png, false);
    EXPECT_TRUE(handler->IsNonReadable());
    ASSERT_NE(handler->GetTexture(), nullptr);
    // The handler's flag is the inverse of Create's argument; this checks that it also reached the
    // texture.
    EXPECT_FALSE(handler->GetTexture()->IsReadable());
    handler->Release();

    // Decoded on the worker, then the request failed: the handler frees the texture no one saw.
    DownloadHandlerTexture* abandoned = DownloadHandlerTexture::Create(true);
    // The body arrives in one piece with no length announced, and Complete is left out on purpose.
    abandoned->OnReceiveData(png.data(), png.size());
    abandoned->OnCompleteContent();
    ASSERT_NE(abandoned->GetTexture(), nullptr);
    // An ID of 0 means unregistered, the state in which the handler's destructor destroys the
    // texture itself.
    EXPECT_EQ(abandoned->GetTexture()->GetInstanceID(), 0);
    abandoned->Release();
}
} // namespace
