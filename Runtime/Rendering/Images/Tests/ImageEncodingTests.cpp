// Texture2D::EncodeTo and the three encoders: the formats each one writes, the refusals with their
// messages, the JPG quality range and the library errors that come back as false, and the row
// order of every file. PNG and JPG are read back with libpng and libjpeg, EXR with OpenEXR (a
// reader independent of the writer).
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfIO.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// A PNG as libpng reads it back.
struct DecodedEncodingPNG
{
    // Becomes true only after the last row has been read, so a caller must check it before it
    // trusts the rows.
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<std::vector<uint8_t>> rows;  // file order: the first is the top row
};

// A read position over bytes that the caller owns. The offset stays at or below size, because the
// callback checks the end before it advances.
struct PNGReadCursor
{
    const uint8_t* bytes;
    size_t size, offset;
};

// The callback libpng pulls its input through. It has to deliver exactly count bytes or not return
// at all, as libpng has no way to take a short read.
void ReadEncodedPNGBytes(png_structp png, png_bytep out, png_size_t count)
{
    PNGReadCursor* cursor = static_cast<PNGReadCursor*>(png_get_io_ptr(png));
    // Raises a libpng error instead of reading past the buffer: with size 100 and offset 96, a
    // request for 8 bytes gives 104 and ends the decode. A request for 4 reaches 100 and is
    // served.
    if (cursor->offset + count > cursor->size)
        png_error(png, "short");
    std::memcpy(out, cursor->bytes + cursor->offset, count);
    cursor->offset += count;
}

DecodedEncodingPNG ReadEncodedPNG(const uint8_t* bytes, size_t size)
{
    DecodedEncodingPNG result;
    // With null error handlers libpng uses its own, which print the message and jump to the buffer
    // set by setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PNGReadCursor cursor {bytes, size, 0};
    // setjmp returns zero on the way in and nonzero when libpng raises an error later, so this
    // branch is the failure path of every read call below. It has to come before the first of
    // them, or the jump would have no target.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        result.ok = false;
        return result;
    }
    // libpng keeps the pointer to the cursor and hands it back in each callback, so the cursor
    // must live until the read struct is destroyed.
    png_set_read_fn(png, &cursor, &ReadEncodedPNGBytes);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    result.colorType = png_get_color_type(png, info);
    // No transform is requested, so png_get_rowbytes is the packed size of a row as the file
    // stores it: two 8-bit RGBA pixels take 8 bytes, two RGB pixels take 6.
    result.rows.assign(result.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : result.rows)
        png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

// A JPEG as libjpeg reads it back, with the first luminance quantisation value it was written with.
struct DecodedEncodingJPEG
{
    int width = 0, height = 0, components = 0;
    // The step size of the block average (the DC term). It is the one number the quality test
    // needs, since it follows directly from the quality the encoder was given.
    int firstLuminanceQuant = 0;
    std::vector<std::vector<uint8_t>> rows;
};

DecodedEncodingJPEG ReadEncodedJPEG(const std::vector<uint8_t>& bytes)
{
    DecodedEncodingJPEG result;
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this memory and takes no copy, so the bytes must stay alive and
    // unchanged until the decompressor is destroyed.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The tables are filled in while jpeg_read_header parses the markers, so they can be read
    // before decoding starts. Slot 0 is the one libjpeg's default settings give to luminance.
    if (info.quant_tbl_ptrs[0] != nullptr)
        result.firstLuminanceQuant = info.quant_tbl_ptrs[0]->quantval[0];
    // The output size and component count are only final once decompression has started, so the
    // fields below are read after this call.
    jpeg_start_decompress(&info);
    result.width = int(info.output_width);
    result.height = int(info.output_height);
    result.components = info.output_components;
    result.rows.assign(size_t(result.height), std::vector<uint8_t>(size_t(result.width * result.components)));
    for (auto& row : result.rows)
    {
        JSAMPROW line = row.data();
        // One scanline per call, top row first. All of them have to be read, because
        // jpeg_finish_decompress treats leftover rows as an error.
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

// OpenEXR reading from memory.
class EncodedEXRStream final : public Imf::IStream
{
public:
    // Keeps a reference to the vector, so the vector must outlive the stream and any
    // Imf::InputFile that reads through it.
    explicit EncodedEXRStream(const std::vector<uint8_t>& bytes) : Imf::IStream("encoded.exr"), m_Bytes(bytes) {}
    bool isMemoryMapped() const override { return false; }
    bool read(char c[], int n) override
    {
        // OpenEXR expects an exception when fewer than n bytes are left. The return value reports
        // something else: false says that this read, though complete, took the last byte.
        if (m_Position + uint64_t(n) > m_Bytes.size())
            throw std::runtime_error("read past the end");
        std::memcpy(c, m_Bytes.data() + m_Position, size_t(n));
        m_Position += uint64_t(n);
        return m_Position < m_Bytes.size();
    }
    uint64_t tellg() override { return m_Position; }
    void seekg(uint64_t position) override { m_Position = position; }

private:
    const std::vector<uint8_t>& m_Bytes;
    uint64_t m_Position = 0;
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class ImageEncodingTest : public TextureTestBase
{
protected:
    // Makes a texture without mips and copies the caller's bytes over its storage as they are,
    // bottom row first and with no padding between rows. The size is in bytes and must not exceed
    // what the format needs for width x height.
    Texture2D* MakeFilled(int32_t width, int32_t height, int32_t format, const void* bytes, size_t size)
    {
        Texture2D* texture = MakeTexture2D();
        texture->SetName("encoded");
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot
        // stand in a function that returns a pointer.
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, format, 0, 1, -1, 0));
        std::memcpy(texture->GetPixelData()->GetBytes(), bytes, size);
        return texture;
    }
};

// Stored bottom row first: row 0 is the picture's bottom.
const uint8_t kEncodingARGB32Rows[3][2][4] = {
    {{255, 10, 20, 30}, {128, 40, 50, 60}},     // bottom
    {{255, 70, 80, 90}, {255, 100, 110, 120}},  // middle
    {{0, 130, 140, 150}, {64, 160, 170, 180}},  // top
};
} // namespace

TEST_F(ImageEncodingTest, PNGChannelsFollowTheTextureFormatAndTheTopRowComesFirst)
{
    // ARGB32 (a, r, g, b bytes), RGB24 and RGBAHalf, each 2 x 3 with the rows above.
    std::vector<uint8_t> argb(&kEncodingARGB32Rows[0][0][0], &kEncodingARGB32Rows[0][0][0] + 24);
    // The same six pixels in two more layouts, so that one expected table serves all three
    // formats.
    std::vector<uint8_t> rgb;
    std::vector<uint16_t> halves;
    for (int i = 0; i < 6; ++i)
    {
        const uint8_t* p = &argb[size_t(i) * 4];
        rgb.insert(rgb.end(), {p[1], p[2], p[3]});
        // Reorders a, r, g, b into r, g, b, a. Between 0.5 and 1 a half has steps of 1/2048, about
        // an eighth of a byte step, so a value such as 180 / 255 rounds back to the byte it came
        // from.
        for (int c : {1, 2, 3, 0})
            halves.push_back(FloatToHalf(float(p[c]) / 255.0f));
    }
    struct PNGCase
    {
        const char* name;
        int32_t format;
        const void* bytes;
        size_t size;
        int colorType;
    };
    // The entries point into the three vectors above, so those must not grow from here on. Sizes
    // are in bytes, which is why the half count is doubled.
    const PNGCase cases[] = {
        {"ARGB32", kTexFormatARGB32, argb.data(), argb.size(), PNG_COLOR_TYPE_RGBA},
        {"RGB24", kTexFormatRGB24, rgb.data(), rgb.size(), PNG_COLOR_TYPE_RGB},
        {"RGBAHalf", kTexFormatRGBAHalf, halves.data(), halves.size() * 2, PNG_COLOR_TYPE_RGBA},
    };
    for (const PNGCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = MakeFilled(2, 3, c.format, c.bytes, c.size);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        // The last argument depends on the kind: quality for JPG, flags for EXR. The PNG cases
        // pass 0.
        ASSERT_TRUE(texture->EncodeTo(output, kImageEncodingPNG, 0));
        const DecodedEncodingPNG png = ReadEncodedPNG(output.data(), output.size());
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 2u);
        EXPECT_EQ(png.height, 3u);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colorType, c.colorType);
        // RGB24 has no alpha, so its PNG is expected as three channels and the alpha check below
        // is skipped.
        const size_t channels = c.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
        for (int fileRow = 0; fileRow < 3; ++fileRow)
        {
            for (int x = 0; x < 2; ++x)
            {
                // The file starts at the top and the table at the bottom, so file row 0 is table
                // row 2. Its first pixel {0, 130, 140, 150} must come back as 130, 140, 150 with
                // alpha 0, which also shows that colour is not multiplied by alpha.
                const uint8_t* expected = kEncodingARGB32Rows[2 - fileRow][x];
                const uint8_t* got = &png.rows[size_t(fileRow)][size_t(x) * channels];
                EXPECT_EQ(got[0], expected[1]) << "row " << fileRow << " x " << x;
                EXPECT_EQ(got[1], expected[2]);
                EXPECT_EQ(got[2], expected[3]);
                if (channels == 4)
                {
                    EXPECT_EQ(got[3], expected[0]);
                }
            }
        }
    }
}

// Each case pairs a format with an encoder that cannot take it. The first three are turned away
// with a message about the format, the last three with the general failure message of their
// encoder.
TEST_F(ImageEncodingTest, RefusalsReportTheirMessageAndLeaveNoBytes)
{
    struct RefusalCase
    {
        const char* name;
        int32_t format;
        int32_t kind;
        const char* message;
    };
    const RefusalCase cases[] = {
        {"DXT1 to PNG", kTexFormatDXT1, kImageEncodingPNG,
            "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."},
        {"BC7 to JPG", kTexFormatBC7, kImageEncodingJPG,
            "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."},
        {"RGBA32 to EXR", kTexFormatRGBA32, kImageEncodingEXR,
            "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."},
        // Storable formats without a conversion to what the encoders write: their temporary copy
        // would hold unset memory, so nothing is encoded.
        {"Alpha16 to PNG", kTexFormatAlpha16, kImageEncodingPNG, "Failed to encode to PNG"},
        {"ETC1RGB3DS to JPG", kTexFormatETC1RGB3DS, kImageEncodingJPG, "Failed to encode to JPG"},
        {"RGB9E5 to EXR", kTexFormatRGB9E5, kImageEncodingEXR, "Failed to encode to EXR"},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = MakeTexture2D();
        // 8 x 8 is a whole number of 4 x 4 blocks, so the block-compressed formats can be created
        // and the refusal comes from the encode.
        ASSERT_TRUE(texture->CreatePixelStorage(8, 8, c.format, 0, 1, -1, 0));
        dynamic_array<uint8_t> output(kMemTempAlloc);
        // Starts after the texture exists, so the list compared below holds only what EncodeTo
        // reports.
        LogCapture capture;
        EXPECT_FALSE(texture->EncodeTo(output, c.kind, 0));
        EXPECT_TRUE(output.empty());
        // Comparing the whole list also fails on an extra message, for example a general failure
        // logged after the specific one.
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {c.message});
        ASSERT_EQ(capture.Entries().size(), 1u);
        // The entry has to name the texture, so that a user can find the object the message is
        // about.
        EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
    }

    // A texture without pixel data has no image to encode.
    Texture2D* empty = MakeTexture2D();
    dynamic_array<uint8_t> output(kMemTempAlloc);
    LogCapture capture;
    // No CreatePixelStorage call was made for this texture, so the encode fails at fetching the
    // image, before the format matters.
    EXPECT_FALSE(empty->EncodeTo(output, kImageEncodingPNG, 0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Unable to retrieve image reference"});
}

TEST_F(ImageEncodingTest, JPGQualityIsClampedBeforeTheLibraryAndTheTopRowComesFirst)
{
    // 8 x 16 RGB24: the stored bottom half blue, the top half red, so each 8-row block is flat.
    std::vector<uint8_t> pixels;
    // Rows 0 to 7 are stored first and are therefore the lower half of the picture. A file that
    // starts with blue would mean the rows were not flipped.
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 8; ++x)
            pixels.insert(pixels.end(), row < 8 ? std::initializer_list<uint8_t> {0, 0, 255} : std::initializer_list<uint8_t> {255, 0, 0});
    Texture2D* texture = MakeFilled(8, 16, kTexFormatRGB24, pixels.data(), pixels.size());

    // The library's luminance table starts at 16 and is scaled by 5000/q percent for q < 50 (its
    // own floor of q is 1) and by 200 - 2q percent from 50 on.
    struct QualityCase
    {
        int32_t scriptQuality;
        int32_t libraryQuality;
        int expectedFirstQuant;
    };
    // Quality 0 counts as 1 in the library: 5000 percent of 16 is 800. At 50 the scale is 100
    // percent, giving 16, and at 100 it is 0 percent, which the library raises to 1. The 800 does
    // not fit a byte, so it also shows that the table is not limited to the baseline maximum of
    // 255.
    const QualityCase cases[] = {{-5, 0, 800}, {0, 0, 800}, {50, 50, 16}, {100, 100, 1}, {250, 100, 1}};
    for (const QualityCase& c : cases)
    {
        SCOPED_TRACE(c.scriptQuality);
        EXPECT_EQ(ClampJPGQuality(c.scriptQuality), c.libraryQuality);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        // The quality is clamped here by the caller, so EncodeTo receives a value from 0 to 100,
        // as the script-facing path is expected to supply.
        ASSERT_TRUE(texture->EncodeTo(output, kImageEncodingJPG, ClampJPGQuality(c.scriptQuality)));
        const DecodedEncodingJPEG jpeg = ReadEncodedJPEG(ToVector(output));
        EXPECT_EQ(jpeg.firstLuminanceQuant, c.expectedFirstQuant);
        ASSERT_EQ(jpeg.width, 8);
        ASSERT_EQ(jpeg.height, 16);
        ASSERT_EQ(jpeg.components, 3);
        // Colours are checked only at the finest quantisation, since coarse steps may move them
        // too far. Rows 0 and 15 lie farthest from the red and blue edge, where shared chroma
        // samples blur the two, and the limits leave room for rounding.
        if (c.libraryQuality == 100)
        {
            EXPECT_GT(jpeg.rows[0][0], 240);  // top: red
            EXPECT_LT(jpeg.rows[0][2], 15);
            EXPECT_LT(jpeg.rows[15][0], 15);  // bottom: blue
            EXPECT_GT(jpeg.rows[15][2], 240);
        }
    }
}

TEST(ImageEncodingLibraryErrors, LibraryErrorsAnswerFalseAndTheProcessGoesOn)
{
    // Past the JPEG library's largest dimension (65500) and past libpng's default width limit
    // (one million): both libraries raise their error before reading a row.
    std::vector<uint8_t> row(size_t(1000001) * 4, 0x80);
    dynamic_array<uint8_t> output(kMemTempAlloc);
    // A single row of 70000 RGB pixels needs 210000 bytes, well within the buffer, which is sized
    // for the wider PNG case. The refusal therefore depends on the dimensions and not on the data.
    EXPECT_FALSE(WriteJPGToStream(row.data(), 70000, 1, 70000 * 3, 90, &output, &AppendToByteArrayStream));
    EXPECT_FALSE(WritePNGToStream(row.data(), 1000001, 1, 1000001 * 4, kTexFormatRGBA32, &output,
        &AppendToByteArrayStream));
    // The next encode on the same thread still works.
    dynamic_array<uint8_t> good(kMemTempAlloc);
    // Reuses the start of the same buffer as four rows of 12 bytes, a flat grey. It shows that the
    // error jump left nothing behind that would disturb a later encode.
    EXPECT_TRUE(WriteJPGToStream(row.data(), 4, 4, 12, 90, &good, &AppendToByteArrayStream));
    EXPECT_GT(good.size(), 100u);
}

TEST_F(ImageEncodingTest, EXRChannelsTypesAndCompressionFollowTheFlags)
{
    // 3 x 2 of distinct values; stored row 0 is the bottom.
    auto value = [](int x, int storedRow, int channel) { return 0.25f * float(x) + 2.0f * float(storedRow) + 0.0625f * float(channel) - 1.0f; };
    // The steps keep all 24 values apart: channels add at most 0.1875, less than one x step of
    // 0.25, and a row adds 2. They run from -1 to 1.6875, so lost signs, clamping to 0..1 and
    // swapped channels or rows all show up.
    std::vector<uint16_t> rgbaHalf;
    std::vector<float> rgbFloat;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
            {
                rgbaHalf.push_back(FloatToHalf(value(x, row, c)));
                if (c < 3)
                    rgbFloat.push_back(value(x, row, c));
            }
    struct EXRCase
    {
        const char* name;
        int32_t format;
        uint32_t flags;
        std::vector<std::string> channels;
        Imf::PixelType type;
        Imf::Compression compression;
    };
    // As the cases show, bit 1 selects 32-bit float over half, 2 ZIP, 4 RLE and 8 PIZ. When
    // several compressions are set, ZIP wins over RLE and RLE over PIZ: 4 | 8 gives RLE. The pixel
    // type follows the flags and not the texture, so a half texture can give a float file and the
    // reverse.
    const EXRCase cases[] = {
        {"half, none", kTexFormatRGBAHalf, 0, {"A", "B", "G", "R"}, Imf::HALF, Imf::NO_COMPRESSION},
        {"float, ZIP", kTexFormatRGBAHalf, 3, {"A", "B", "G", "R"}, Imf::FLOAT, Imf::ZIP_COMPRESSION},
        {"RLE over PIZ", kTexFormatRGBFloat, 4 | 8, {"B", "G", "R"}, Imf::HALF, Imf::RLE_COMPRESSION},
        {"PIZ", kTexFormatRGBFloat, 1 | 8, {"B", "G", "R"}, Imf::FLOAT, Imf::PIZ_COMPRESSION},
        {"ZIP over RLE", kTexFormatRGBFloat, 2 | 4, {"B", "G", "R"}, Imf::HALF, Imf::ZIP_COMPRESSION},
    };
    for (const EXRCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool alpha = c.format == kTexFormatRGBAHalf;
        // The sizes are in bytes: 24 halves take 48 and 18 floats take 72.
        Texture2D* texture = alpha ? MakeFilled(3, 2, c.format, rgbaHalf.data(), rgbaHalf.size() * 2)
                                   : MakeFilled(3, 2, c.format, rgbFloat.data(), rgbFloat.size() * 4);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        ASSERT_TRUE(texture->EncodeTo(output, kImageEncodingEXR, int32_t(c.flags)));
        // Declared before the stream and the file because both read from it. Locals are destroyed
        // in reverse order, so the bytes go last.
        const std::vector<uint8_t> bytes = ToVector(output);
        EncodedEXRStream stream(bytes);
        Imf::InputFile file(stream);
        const Imf::Header& header = file.header();
        EXPECT_EQ(header.compression(), c.compression);
        std::vector<std::string> names;
        // OpenEXR keeps the channel list sorted by name, so the expected order is A, B, G, R
        // whatever order the encoder inserted them in.
        for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
        {
            names.push_back(it.name());
            EXPECT_EQ(it.channel().type, c.type) << it.name();
        }
        EXPECT_EQ(names, c.channels);
        const Imath::Box2i window = header.dataWindow();
        ASSERT_EQ(window.max.x - window.min.x + 1, 3);
        ASSERT_EQ(window.max.y - window.min.y + 1, 2);

        // One plane of 3 x 2 floats per channel. The fill value -99 is none of the test values, so
        // a pixel that was not read cannot pass.
        std::vector<float> read(size_t(4 * 6), -99.0f);
        Imf::FrameBuffer frame;
        const char* kNames[4] = {"R", "G", "B", "A"};
        // A slice finds a pixel at base + x * xStride + y * yStride, here 4 bytes per pixel and 12
        // per row. Asking for FLOAT makes OpenEXR widen half channels, so both pixel types share
        // the comparison below.
        for (int ch = 0; ch < (alpha ? 4 : 3); ++ch)
            frame.insert(kNames[ch], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(read.data() + size_t(ch) * 6),
                                         sizeof(float), sizeof(float) * 3));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        // Channel, row and column index the planes: G at file row 0, x 2 is read[6 + 0 + 2]. File
        // row 0 is stored row 1, so the expected value is 0.5 + 2 + 0.0625 - 1 = 1.5625.
        for (int fileRow = 0; fileRow < 2; ++fileRow)
            for (int x = 0; x < 3; ++x)
                for (int ch = 0; ch < (alpha ? 4 : 3); ++ch)
                {
                    // Every test value is exact in half precision.
                    EXPECT_EQ(read[size_t(ch) * 6 + size_t(fileRow) * 3 + size_t(x)], value(x, 1 - fileRow, ch))
                        << "file row " << fileRow << " x " << x << " channel " << kNames[ch];
                }
    }

    // The file's bytes go in front of what the buffer already holds.
    Texture2D* texture = MakeFilled(3, 2, kTexFormatRGBAHalf, rgbaHalf.data(), rgbaHalf.size() * 2);
    dynamic_array<uint8_t> output(kMemTempAlloc);
    for (uint8_t b : {uint8_t('x'), uint8_t('y')})
        output.push_back(b);
    ASSERT_TRUE(texture->EncodeTo(output, kImageEncodingEXR, 0));
    // Four signature bytes and the two old ones make 6, so a longer buffer keeps the checks at the
    // front and at the back from overlapping.
    ASSERT_GT(output.size(), 6u);
    // These four bytes open every OpenEXR file, so the new data must start at the very front of
    // the buffer.
    EXPECT_EQ(std::memcmp(output.data(), "\x76\x2f\x31\x01", 4), 0);
    EXPECT_EQ(output[output.size() - 2], 'x');
    EXPECT_EQ(output[output.size() - 1], 'y');
}
