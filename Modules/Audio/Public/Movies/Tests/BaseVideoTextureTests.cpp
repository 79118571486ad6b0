/*
 * Checks the base video texture against a device that records its calls: creating and uploading
 * the image, the list of live textures with its walkers, and the 4:2:0 and YUYV converters.
 * ConvertVideoYUVPixel is the colour reference; one test pins it to fixed numbers and the frame
 * tests compare converted pixels with it. Images are stored bottom up, so source row r of a
 * picture h rows high is looked up at image row h - 1 - r. The converter's vector width outlives a
 * single texture, so the tests that change it hold a guard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Modules/Audio/Public/Movies/Tests/VideoTextureTestFixtures.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The sanitizer builds (g++ names them, clang answers through __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumentedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The query sits in an #if of its own because a compiler without __has_feature could not parse it,
// even behind a failed defined() on the same line.
constexpr bool kInstrumentedBuild = true;
#else
constexpr bool kInstrumentedBuild = false;
#endif
#else
// Without the g++ macros and without __has_feature the build counts as uninstrumented, and the
// colour cube test runs all 256 values of V.
constexpr bool kInstrumentedBuild = false;
#endif

// Searched for in the captured log, so a change to the wording in the texture code has to be
// repeated here.
constexpr const char* kNonPowerOfTwoWarning = "Warning! Video texture requires non-power-of-two-textures support in hardware.";

class BaseVideoTextureTest : public VideoTextureTestBase
{
protected:
    // Row 0 is the bottom of the picture, with 4 bytes to a pixel: at width 4, pixel (1, 1) starts
    // at byte (4 + 1) * 4 = 20. x is not held to the width, so row 0 with a running x walks the
    // whole image.
    const uint8_t* PixelBytes(const BaseVideoTexture& texture, int32_t x, int32_t imageRow) const
    {
        return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()) +
            (size_t(imageRow) * size_t(texture.GetWidth()) + size_t(x)) * 4;
    }
};

// The planes of a decoded frame of frameWidth x frameHeight with a distinct value per sample.
struct TestPlanes
{
    int32_t frameWidth, frameHeight, yStride, chromaStride;
    std::vector<uint8_t> y, u, v;

    TestPlanes(int32_t width, int32_t height) : frameWidth(width), frameHeight(height)
    {
        // Both strides are wider than the samples they carry, so a converter that steps by the
        // width reads wrong values from the second row on. Width 53 gives a luma stride of 56 and
        // a chroma stride of 27 + 5 = 32.
        yStride = width + 3;
        chromaStride = (width + 1) / 2 + 5;
        y.resize(size_t(yStride) * height);
        // Chroma rounds up: a frame 3 rows high has 2 chroma rows, the second serving the last
        // luma row alone.
        u.resize(size_t(chromaStride) * ((height + 1) / 2));
        v.resize(u.size());
        // Luma stays in the video range 16 to 235, while chroma runs through all byte values. The
        // factors share no divisor with 220 or 256, so a value returns only after that many
        // samples and a read one sample off shows up as another colour.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + (i * 7) % 220);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t((i * 13) % 256);
            v[i] = uint8_t(255 - (i * 5) % 256);
        }
    }
    // The frame points into this object's vectors, so the planes must outlive it. Picture size and
    // offsets are passed on unchecked, which lets a test describe a picture that reaches past the
    // decoded frame.
    VideoYUV420Frame Frame(int32_t width, int32_t height, int32_t offsetX, int32_t offsetY) const
    {
        VideoYUV420Frame frame;
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = width;
        frame.height = height;
        frame.yStride = yStride;
        frame.chromaStride = chromaStride;
        frame.offsetX = offsetX;
        frame.offsetY = offsetY;
        frame.frameWidth = frameWidth;
        frame.frameHeight = frameHeight;
        return frame;
    }
    // The colour of picture pixel (x, y): luma at the offsets, chroma of its 2 x 2 block.
    void Expected(const VideoYUV420Frame& f, int32_t x, int32_t row, uint8_t rgb[3]) const
    {
        const uint8_t luma = y[size_t(f.offsetY + row) * yStride + size_t(f.offsetX + x)];
        // Offset and position are halved separately, so the chroma blocks count from the picture's
        // corner. At offset 7, x = 1 reads luma column 8 but chroma column 3 + 0 = 3, where
        // halving the sum would give 4.
        const size_t chroma = size_t(f.offsetY / 2 + row / 2) * chromaStride + size_t(f.offsetX / 2 + x / 2);
        ConvertVideoYUVPixel(luma, u[chroma], v[chroma], rgb);
    }
};

// Puts the converter back on its widest vectors after a test narrowed them.
struct VideoConverterVectorsGuard
{
    // As a destructor it also runs when a failed ASSERT or FAIL leaves the test early. It sets 256
    // whatever the width was before.
    ~VideoConverterVectorsGuard() { SetVideoConverterVectorBits(256); }
};
} // namespace

TEST(BaseVideoTextureConversionTest, TheTablesGiveTheVideoRangeColours)
{
    struct Row
    {
        uint8_t y, u, v;
        uint8_t r, g, b;
    };
    // The frame tests take their expected colours from the function checked here, so only these
    // literal numbers would reveal an error in it. In the third row blue saturates along with red,
    // since luma 255 is already beyond white; the high V pulls only green down, to 175.
    const Row rows[] = {
        {16, 128, 128, 0, 0, 0},       // video black
        {235, 128, 128, 254, 254, 254}, // video white, one short of 255 in these tables
        {255, 128, 255, 255, 175, 255}, // red clamped to 255
        {16, 255, 128, 0, 0, 255},     // blue from U alone, clamped
        {0, 0, 0, 0, 135, 0},          // below video black: red and blue clamp to 0
    };
    for (const Row& row : rows)
    {
        uint8_t rgb[3];
        ConvertVideoYUVPixel(row.y, row.u, row.v, rgb);
        EXPECT_EQ(rgb[0], row.r) << int(row.y) << " " << int(row.u) << " " << int(row.v);
        EXPECT_EQ(rgb[1], row.g) << int(row.y) << " " << int(row.u) << " " << int(row.v);
        EXPECT_EQ(rgb[2], row.b) << int(row.y) << " " << int(row.u) << " " << int(row.v);
    }
}

TEST_F(BaseVideoTextureTest, StartsAsASixteenSquareTextureWithoutImageThatIsNotPlaying)
{
    CountingVideoTexture* texture = MakeVideoTexture();
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 16);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_TRUE(texture->IsReadable());
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(y, 1.0f / 16.0f);
    // The view has the texture's own size, so the copy fails for want of an image and not over a
    // mismatch.
    ImageView image = MakeImageView(16, 16, 4);
    EXPECT_FALSE(texture->CopyMipToImage(image, 0, false, 0));
}

TEST_F(BaseVideoTextureTest, AReadableImageStartsOpaqueBlackAndIsUploadedWithTheFixedSamplerSettings)
{
    struct Row
    {
        int32_t format;
        uint8_t bytes[4];
    };
    // Opaque black in memory order: alpha is the first byte of ARGB32 and the last of RGBA32.
    const Row rows[] = {{kTexFormatARGB32, {255, 0, 0, 0}}, {kTexFormatRGBA32, {0, 0, 0, 255}}};
    for (const Row& row : rows)
    {
        CountingVideoTexture* texture = MakeVideoTexture();
        // The format has to be set before InitVideoMemory, which uses it both for the fill and for
        // the device texture.
        texture->bufferFormat = row.format;
        // Drops whatever making the texture recorded, so the counts of one below belong to
        // InitVideoMemory alone.
        m_Device.uploads.clear();
        m_Device.samplers.clear();
        texture->InitVideoMemory(6, 3);
        ASSERT_NE(texture->GetImageBuffer(), nullptr);
        EXPECT_TRUE(texture->DidUpdateThisFrame());
        EXPECT_EQ(texture->GetReservedSize(), 6 * 3 * 4);
        // x runs past the width of 6 on purpose: PixelBytes then continues into the following rows
        // and reaches all 18 pixels.
        for (int32_t i = 0; i < 6 * 3; ++i)
            ASSERT_EQ(std::memcmp(PixelBytes(*texture, i, 0), row.bytes, 4), 0) << row.format << " pixel " << i;
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        const RecordedUpload& upload = m_Device.uploads[0];
        EXPECT_EQ(upload.texture, texture->GetOwnTextureID());
        EXPECT_EQ(upload.width, 6);
        EXPECT_EQ(upload.height, 3);
        EXPECT_EQ(upload.mipCount, 1);
        EXPECT_EQ(upload.format, int32_t(GetGraphicsFormatForTextureFormat(row.format, 0)));
        EXPECT_EQ(upload.bytes.size(), 6u * 3u * 4u);
        EXPECT_EQ(Texture::LookupByTextureID(texture->GetOwnTextureID()), texture);
        ASSERT_EQ(m_Device.samplers.size(), 1u);
        const GfxTextureSamplerSettings& s = m_Device.samplers[0].settings;
        EXPECT_EQ(s.dimension, kTexDim2D);
        EXPECT_EQ(s.filterMode, kTexFilterBilinear);
        EXPECT_EQ(s.wrapU, kTexWrapClamp);
        EXPECT_EQ(s.wrapV, kTexWrapClamp);
        EXPECT_EQ(s.wrapW, kTexWrapClamp);
        EXPECT_EQ(s.anisoLevel, 1);
        EXPECT_EQ(s.mipBias, 0.0f);
        EXPECT_EQ(s.hasMipmaps, 0);
        EXPECT_EQ(s.shadowSamplingMode, kShadowSamplingNone);
        float x = 0, y = 0;
        texture->GetTexelSize(x, y);
        EXPECT_FLOAT_EQ(x, 1.0f / 6.0f);
        EXPECT_FLOAT_EQ(y, 1.0f / 3.0f);
        // The copy for scripts carries the image.
        Image copy(6, 3, kTexFormatRGBA32);
        // The target is RGBA32 in both rounds. The ARGB32 image has its alpha in byte 0, so
        // finding 255 in byte 3 shows that the copy reorders the channels.
        EXPECT_TRUE(texture->CopyMipToImage(copy, 0, false, 0));
        EXPECT_EQ(static_cast<const uint8_t*>(copy.data)[3], 255);
        Destroy(texture);
    }
}

TEST_F(BaseVideoTextureTest, ANonPowerOfTwoSizeOnADeviceWithoutSupportWarnsAndStillMakesTheTexture)
{
    struct Row
    {
        int32_t npotSupport, width, height;
        bool warns;
    };
    // The warning needs both conditions: support level 0 and a side that is not a power of two.
    // 256 x 128 stays silent at level 0, and levels 1 and 2 accept 320 x 240 and 321 x 241.
    const Row rows[] = {{0, 320, 240, true}, {0, 256, 128, false}, {1, 320, 240, false}, {2, 321, 241, false}};
    for (const Row& row : rows)
    {
        GetGpuCapabilities().npotSupport = row.npotSupport;
        CountingVideoTexture* texture = MakeVideoTexture();
        m_Device.uploads.clear();
        // A new capture for each row, so the warning from the first row cannot be found again in
        // the later ones.
        LogCapture capture;
        texture->InitVideoMemory(row.width, row.height);
        EXPECT_EQ(capture.Contains(kNonPowerOfTwoWarning), row.warns) << row.npotSupport << " " << row.width;
        EXPECT_NE(texture->GetImageBuffer(), nullptr);
        // The warning does not stop the work: image and device texture are made and the movie can
        // play.
        EXPECT_EQ(m_Device.uploads.size(), 1u);
        texture->Play();
        EXPECT_TRUE(texture->IsPlaying());
        Destroy(texture);
    }
}

TEST_F(BaseVideoTextureTest, ASizeThatOverflowsGivesTheErrorAndNeitherImageNorDeviceTextureNorSampler)
{
    struct Row
    {
        int32_t width, height;
        const char* message;
    };
    // The sizes fail at successive steps of (height + 1) * width * 4. The first cannot add 1 to
    // the largest int32_t. The second gives 70001 * 70000 = 4900070000, above the 32-bit limit of
    // 4294967296. The third gives 40001 * 40000 = 1600040000, which fits, but times 4 it is
    // 6400160000.
    const Row rows[] = {
        {4, std::numeric_limits<int32_t>::max(), "integer overflow in addition"},
        {70000, 70000, "integer overflow in multiplication"},
        // (height + 1) x width fits 32 bits, its byte size does not.
        {40000, 40000, "integer overflow in multiplication"},
    };
    for (const Row& row : rows)
    {
        CountingVideoTexture* texture = MakeVideoTexture();
        m_Device.uploads.clear();
        m_Device.samplers.clear();
        LogCapture capture;
        texture->InitVideoMemory(row.width, row.height);
        EXPECT_TRUE(capture.Contains(row.message)) << row.width << " x " << row.height;
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
        EXPECT_TRUE(m_Device.uploads.empty());
        EXPECT_TRUE(m_Device.samplers.empty());
        Destroy(texture);
    }
}

TEST_F(BaseVideoTextureTest, UploadsTheWholeImageAndSaysSoForTheFrame)
{
    CountingVideoTexture* texture = MakeVideoTexture();
    // Without an image: "updated" exactly when the texture keeps no image.
    texture->UploadTextureData();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    // A texture that is not readable has no bytes to send, yet the call marks the frame as updated
    // and the device sees no partial upload.
    texture->SetReadable(false);
    texture->UploadTextureData();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    EXPECT_TRUE(m_Device.subUploads.empty());
    // A non-readable texture keeps no image.
    texture->InitVideoMemory(4, 2);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);

    texture->SetReadable(true);
    texture->InitVideoMemory(4, 2);
    // Element 5 of a picture 4 wide is column 1 of image row 1. Elements are 32 bits, so it is
    // read back below at byte 5 * 4 = 20.
    texture->GetImageBuffer()[5] = 0x11223344;
    // InitVideoMemory has set the updated flag. The walk clears it, so that the check after the
    // upload proves the upload sets it.
    UpdateAllVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    texture->UploadTextureData();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    // Creating the texture is recorded under uploads, so the one entry here comes from
    // UploadTextureData.
    ASSERT_EQ(m_Device.subUploads.size(), 1u);
    const RecordedSubUpload& upload = m_Device.subUploads[0];
    EXPECT_EQ(upload.texture, texture->GetOwnTextureID());
    EXPECT_EQ(upload.mip, 0);
    EXPECT_EQ(upload.x, 0);
    EXPECT_EQ(upload.y, 0);
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.height, 2);
    ASSERT_EQ(upload.bytes.size(), 4u * 2u * 4u);
    uint32_t fifth = 0;
    std::memcpy(&fifth, upload.bytes.data() + 20, 4);
    EXPECT_EQ(fifth, 0x11223344u);
}

TEST_F(BaseVideoTextureTest, TheListHoldsEachLiveTextureOnceAndLosesItAtDestruction)
{
    CountingVideoTexture* first = MakeVideoTexture();
    // The texture is already listed at this point; applying the loaded state once more must not
    // add a second entry.
    first->ApplyLoadedState(4);
    ASSERT_EQ(GetVideoTextureCount(), 1);
    EXPECT_EQ(GetVideoTexture(0), first);
    CountingVideoTexture* second = MakeVideoTexture();
    ASSERT_EQ(GetVideoTextureCount(), 2);
    EXPECT_EQ(GetVideoTexture(1), second);
    first->InitVideoMemory(8, 8);
    // Read before the destruction, after which the object can no longer be asked.
    const TextureID id = first->GetOwnTextureID();
    m_Device.deleted.clear();
    Destroy(first);
    ASSERT_EQ(GetVideoTextureCount(), 1);
    EXPECT_EQ(GetVideoTexture(0), second);
    // Exactly one deletion: none would leave the device texture behind, two would delete an ID
    // that may already belong to another texture.
    EXPECT_EQ(std::count(m_Device.deleted.begin(), m_Device.deleted.end(), id), 1);
}

TEST_F(BaseVideoTextureTest, TheWalkersReachEveryTextureInListOrder)
{
    CountingVideoTexture* playing = MakeVideoTexture();
    CountingVideoTexture* idle = MakeVideoTexture();
    playing->InitVideoMemory(4, 4);
    idle->InitVideoMemory(4, 4);
    playing->Play();
    ASSERT_TRUE(idle->DidUpdateThisFrame());

    // The walk clears the updated flag on both textures but calls Update only on the one that
    // plays.
    UpdateAllVideoTextures();
    EXPECT_EQ(playing->updates, 1);
    EXPECT_EQ(idle->updates, 0);
    EXPECT_FALSE(idle->DidUpdateThisFrame());

    // One call of the first walker and two of the second give different counts, so walkers calling
    // each other's hook would be noticed.
    CallFirstHookOnAllVideoTextures();
    CallSecondHookOnAllVideoTextures();
    CallSecondHookOnAllVideoTextures();
    for (CountingVideoTexture* texture : {playing, idle})
    {
        EXPECT_EQ(texture->firstHooks, 1);
        EXPECT_EQ(texture->secondHooks, 2);
    }

    PauseAllVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_EQ(playing->pauses, 1);
    // Pausing does not ask whether a texture plays: the idle one gets the call too.
    EXPECT_EQ(idle->pauses, 1);
    // Nothing plays any more, so the update count of the first texture stays at 1.
    UpdateAllVideoTextures();
    EXPECT_EQ(playing->updates, 1);

    playing->Play();
    // Each texture, playing or not, is stopped once, has its device texture released with force
    // false and is uploaded again. The single entry in releases checks both the count and the
    // argument.
    StopAndReloadAllVideoTextures();
    for (CountingVideoTexture* texture : {playing, idle})
    {
        EXPECT_FALSE(texture->IsPlaying());
        EXPECT_EQ(texture->stops, 1);
        EXPECT_EQ(texture->releases, std::vector<bool>{false});
        EXPECT_EQ(texture->reuploads, 1);
    }
}

// 53 columns reach every stage of a row: 32 at a time, 16 at a time, table pairs and a lone
// column; each vector width the converter may be limited to.
TEST_F(BaseVideoTextureTest, A420FrameLandsBottomUpInEitherByteOrderLeavingTheFourthByte)
{
    const VideoConverterVectorsGuard restore;
    // With 256 bits, 53 columns split into 32 + 16, two table pairs and one lone column. Side 4 is
    // below both vector steps and goes through the table pairs alone.
    for (const int32_t side : {4, 53})
    {
        const TestPlanes planes(side, 4);
        // 0 switches the vectors off, so the table path converts the whole row.
        for (const int32_t bits : {256, 128, 0})
        {
            SetVideoConverterVectorBits(bits);
            for (const int32_t format : {kTexFormatARGB32, kTexFormatRGBA32})
            {
                CountingVideoTexture* texture = MakeVideoTexture();
                texture->bufferFormat = format;
                texture->InitVideoMemory(side, 4);
                // A marker in the byte the converter must not touch.
                const int32_t untouched = format == kTexFormatRGBA32 ? 3 : 0;
                // Written after InitVideoMemory, which fills the image itself. 77 is neither 0 nor
                // 255, so a converter that cleared the alpha byte or made it opaque would be
                // caught.
                for (int32_t i = 0; i < side * 4; ++i)
                    reinterpret_cast<uint8_t*>(texture->GetImageBuffer())[i * 4 + untouched] = 77;
                const VideoYUV420Frame frame = planes.Frame(side, 4, 0, 0);
                texture->UploadYUV420(frame);
                const int32_t first = format == kTexFormatRGBA32 ? 0 : 1;
                for (int32_t row = 0; row < 4; ++row)
                {
                    for (int32_t x = 0; x < side; ++x)
                    {
                        uint8_t rgb[3];
                        planes.Expected(frame, x, row, rgb);
                        const uint8_t* pixel = PixelBytes(*texture, x, 3 - row);
                        const auto at = testing::Message() << bits << " bits, format " << format << ", " << x << "," << row;
                        ASSERT_EQ(pixel[first], rgb[0]) << at;
                        ASSERT_EQ(pixel[first + 1], rgb[1]) << at;
                        ASSERT_EQ(pixel[first + 2], rgb[2]) << at;
                        ASSERT_EQ(pixel[untouched], 77) << at;
                    }
                }
                Destroy(texture);
            }
        }
    }
}

// Each vector path against the tables for every (Y, U, V) (a stride of V and its edges in the
// instrumented builds, where the whole cube would be slow): one frame per V, 512 columns whose
// chroma column is U, and 64 chroma rows whose 2 x 2 blocks hold the 256 luma values.
TEST_F(BaseVideoTextureTest, EveryVectorPathGivesTheTablesBytesForEveryColour)
{
    const VideoConverterVectorsGuard restore;
    constexpr int32_t kWidth = 512, kHeight = 128;
    std::vector<uint8_t> y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size());
    // Each 2 x 2 block holds four consecutive lumas: rows 0 and 1 give 0, 1 and 2, 3, and the last
    // pair of rows ends at 63 * 4 + 2 + 1 = 255. As a block shares one chroma sample, every luma
    // meets every U.
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t x = 0; x < kWidth; ++x)
            y[size_t(row) * kWidth + size_t(x)] = uint8_t((row / 2) * 4 + (row % 2) * 2 + x % 2);
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = uint8_t(i % (kWidth / 2));
    // The frame keeps pointers into y, u and v. The loop over V refills v in place, which leaves
    // its storage, and so the pointer, unchanged.
    VideoYUV420Frame frame;
    frame.y = y.data();
    frame.u = u.data();
    frame.v = v.data();
    frame.width = frame.frameWidth = kWidth;
    frame.height = frame.frameHeight = kHeight;
    frame.yStride = kWidth;
    frame.chromaStride = kWidth / 2;
    std::vector<int32_t> vValues;
    if (!kInstrumentedBuild)
    {
        for (int32_t value = 0; value < 256; ++value)
            vValues.push_back(value);
    }
    else
    {
        // Steps of 11 give 24 values from 0 to 253. The six edges add the ends of the range and
        // the neighbourhood of neutral chroma 128, for 30 frames instead of 256.
        for (int32_t value = 0; value < 256; value += 11)
            vValues.push_back(value);
        for (const int32_t edge : {1, 127, 128, 129, 254, 255})
            vValues.push_back(edge);
    }
    std::vector<uint8_t> expected(256 * 256 * 3);
    // Width 0 is left out because it is the table path, and the tables supply the expected bytes.
    for (const int32_t bits : {256, 128})
    {
        SetVideoConverterVectorBits(bits);
        for (const int32_t format : {kTexFormatARGB32, kTexFormatRGBA32})
        {
            CountingVideoTexture* texture = MakeVideoTexture();
            texture->bufferFormat = format;
            texture->InitVideoMemory(kWidth, kHeight);
            const int32_t first = format == kTexFormatRGBA32 ? 0 : 1;
            const int32_t untouched = format == kTexFormatRGBA32 ? 3 : 0;
            auto* image = reinterpret_cast<uint8_t*>(texture->GetImageBuffer());
            // Set once for all values of V, so the fourth byte has to survive every frame uploaded
            // into this image.
            for (int32_t i = 0; i < kWidth * kHeight; ++i)
                image[i * 4 + untouched] = 77;
            for (const int32_t vValue : vValues)
            {
                std::fill(v.begin(), v.end(), uint8_t(vValue));
                // The reference for one V, indexed by luma * 256 + U. Building it once per frame
                // spares a conversion for each pixel compared.
                for (int32_t luma = 0; luma < 256; ++luma)
                    for (int32_t chroma = 0; chroma < 256; ++chroma)
                        ConvertVideoYUVPixel(uint8_t(luma), uint8_t(chroma), uint8_t(vValue), &expected[size_t(luma * 256 + chroma) * 3]);
                texture->UploadYUV420(frame);
                for (int32_t row = 0; row < kHeight; ++row)
                {
                    for (int32_t x = 0; x < kWidth; ++x)
                    {
                        const uint8_t luma = y[size_t(row) * kWidth + size_t(x)];
                        const uint8_t chroma = uint8_t(x / 2);
                        const uint8_t* want = &expected[size_t(luma * 256 + chroma) * 3];
                        const uint8_t* pixel = PixelBytes(*texture, x, kHeight - 1 - row);
                        // A plain comparison instead of an EXPECT per byte: a full run looks at
                        // 65536 pixels for 256 values of V in four combinations, about 67 million.
                        // The first mismatch ends the test with its colour.
                        if (std::memcmp(pixel + first, want, 3) != 0 || pixel[untouched] != 77)
                        {
                            FAIL() << bits << " bits, format " << format << ": Y " << int(luma) << " U " << int(chroma) << " V "
                                   << vValue << " gives " << int(pixel[first]) << " " << int(pixel[first + 1]) << " "
                                   << int(pixel[first + 2]) << " (fourth byte " << int(pixel[untouched]) << "), the tables "
                                   << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
                        }
                    }
                }
            }
            Destroy(texture);
        }
    }
}

// Odd sizes and picture offsets, and pictures that reach past the decoded frame: every pixel the
// converter writes lies in the image (the address sanitizer sees the rest) and holds its own colour.
TEST_F(BaseVideoTextureTest, OddSizesAndOffsetsAreConvertedInsideTheImageAndTheFrame)
{
    struct Row
    {
        int32_t frameWidth, frameHeight;
        int32_t width, height, offsetX, offsetY;
        int32_t convertedWidth, convertedHeight;
    };
    // The converted size is what remains of the frame behind the offset, at most the picture: 322
    // - 5 = 317 columns and 242 - 3 = 239 rows. In the second row 7 + 321 = 328 still fits into
    // 336, so nothing is cut.
    const Row rows[] = {
        {321, 241, 321, 241, 0, 0, 321, 241},
        {336, 256, 321, 241, 7, 9, 321, 241},
        {3, 3, 3, 3, 0, 0, 3, 3},
        {1, 1, 1, 1, 0, 0, 1, 1},
        // Offset plus size past the decoded frame: clamped to it.
        {322, 242, 321, 241, 5, 3, 317, 239},
        {16, 16, 321, 241, 0, 0, 16, 16},
    };
    for (const Row& row : rows)
    {
        const TestPlanes planes(row.frameWidth, row.frameHeight);
        CountingVideoTexture* texture = MakeVideoTexture();
        texture->bufferFormat = kTexFormatRGBA32;
        texture->InitVideoMemory(row.width, row.height);
        const VideoYUV420Frame frame = planes.Frame(row.width, row.height, row.offsetX, row.offsetY);
        texture->UploadYUV420(frame);
        int32_t wrong = 0;
        for (int32_t y = 0; y < row.height; ++y)
        {
            for (int32_t x = 0; x < row.width; ++x)
            {
                // The flip uses the picture's height even when fewer rows are converted. With 239
                // of 241 rows, image rows 0 and 1 at the bottom keep their black.
                const uint8_t* pixel = PixelBytes(*texture, x, row.height - 1 - y);
                // Pixels outside the converted part must still hold the black of InitVideoMemory.
                // The comparison covers the three colour bytes and leaves out alpha.
                uint8_t rgb[3] = {0, 0, 0};
                if (x < row.convertedWidth && y < row.convertedHeight)
                    planes.Expected(frame, x, y, rgb);
                // Counted instead of checked one by one, so a broken 321 x 241 picture gives one
                // message and not up to 77361.
                wrong += std::memcmp(pixel, rgb, 3) != 0;
            }
        }
        EXPECT_EQ(wrong, 0) << row.width << " x " << row.height << " at " << row.offsetX << "," << row.offsetY;
        Destroy(texture);
    }
}

TEST_F(BaseVideoTextureTest, A420FrameWithoutImageOrChromaOrWithOffsetsOutsideTheFrameWritesNothing)
{
    const TestPlanes planes(8, 8);
    CountingVideoTexture* texture = MakeVideoTexture();
    texture->UploadYUV420(planes.Frame(8, 8, 0, 0)); // no image yet: nothing to write to
    texture->bufferFormat = kTexFormatRGBA32;
    texture->InitVideoMemory(8, 8);
    // Five valid frames, each then spoiled in a single field, so no other fault can be the reason
    // for its refusal. An offset of 8 in a frame 8 wide is the first that leaves no column. All
    // five go to the same image, and the loop at the end checks it once.
    std::vector<VideoYUV420Frame> frames(5, planes.Frame(8, 8, 0, 0));
    frames[0].u = nullptr;
    frames[1].offsetX = 8;
    frames[2].offsetY = -2;
    frames[3].frameWidth = 0;
    frames[4].chromaStep = 0;
    for (const VideoYUV420Frame& frame : frames)
        texture->UploadYUV420(frame);
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(texture->GetImageBuffer()[i], 0xFF000000u) << i; // still opaque black (bytes 0, 0, 0, 255)
}

TEST_F(BaseVideoTextureTest, AYUYVFrameGivesTwoOpaquePixelsPerGroupBottomUp)
{
    CountingVideoTexture* texture = MakeVideoTexture();
    // A group is four bytes, Y0 U Y1 V, for two neighbouring pixels that share U and V.
    const std::vector<uint8_t> source = {
        235, 128, 16, 128, /**/ 81, 90, 145, 240, // row 0: white, black, then a red pair
        16, 255, 41, 110, /**/ 170, 166, 210, 16, // row 1
    };
    texture->UploadYUYV(source.data()); // no image: nothing happens
    texture->InitVideoMemory(4, 2);
    texture->UploadYUYV(source.data());
    for (int32_t row = 0; row < 2; ++row)
    {
        for (int32_t x = 0; x < 4; ++x)
        {
            const uint8_t* group = &source[size_t(row) * 8 + size_t(x / 2) * 4];
            uint8_t rgb[3];
            // x % 2 picks byte 0 or byte 2 of the group as luma: pixel 3 of row 0 uses group 1
            // with luma 145.
            ConvertVideoYUVPixel(group[(x % 2) * 2], group[1], group[3], rgb);
            const uint8_t* pixel = PixelBytes(*texture, x, 1 - row);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], rgb[0]) << x << "," << row;
            EXPECT_EQ(pixel[2], rgb[1]) << x << "," << row;
            EXPECT_EQ(pixel[3], rgb[2]) << x << "," << row;
        }
    }
    // A fixed number beside the comparisons: the source's first luma, 235, lands in the image's
    // top row as 254.
    EXPECT_EQ(PixelBytes(*texture, 0, 1)[1], 254);

    // A stride wider than the picture skips the rest of each source row.
    CountingVideoTexture* narrow = MakeVideoTexture();
    narrow->InitVideoMemory(2, 2);
    // The stride counts pixels of two bytes, so 4 puts source row 1 at byte 8, just as in the
    // picture 4 wide. That row is image row 0 in both textures, and its first two pixels, 8 bytes,
    // must agree.
    narrow->UploadYUYV(source.data(), 4);
    EXPECT_EQ(std::memcmp(PixelBytes(*narrow, 0, 0), PixelBytes(*texture, 0, 0), 8), 0);

    // Below two pixels wide there is no group to convert.
    CountingVideoTexture* single = MakeVideoTexture();
    single->InitVideoMemory(1, 2);
    single->UploadYUYV(source.data());
    // Read as a little-endian word this is the byte order 255, 0, 0, 0, the opaque black of ARGB32
    // left by InitVideoMemory.
    EXPECT_EQ(single->GetImageBuffer()[0], 0x000000FFu);
    EXPECT_EQ(single->GetImageBuffer()[1], 0x000000FFu);
}

TEST_F(BaseVideoTextureTest, ABoundedYUYVFrameIsConvertedOnlyWhenItHoldsEveryRow)
{
    struct Case
    {
        int32_t width, height;
        size_t bytesPerLine, sourceBytes;
        bool converted;
    };
    // A frame needs (height - 1) * bytesPerLine + (width / 2) * 4 bytes: 8 + 8 = 16 for the first
    // case, 9 + 8 = 17 for the third and 6 + 4 = 10 for the fourth. With SIZE_MAX / 2 unchecked
    // arithmetic would wrap around to 6 and wrongly accept 64 bytes.
    const Case cases[] = {
        {4, 2, 8, 16, true},
        {4, 2, 8, 15, false},              // one byte short of the last group
        {4, 2, 9, 17, true},               // an odd row length: row 1 starts at byte 9
        {3, 2, 6, 10, true},               // odd width: the last row ends with its only group
        {3, 2, 6, 9, false},
        {4, 3, 8, 0, false},
        {4, 3, SIZE_MAX / 2, 64, false},   // a row length whose product would wrap
        {1, 2, 2, 2, true},                // no group to read: only the rows must start inside
    };
    for (const Case& c : cases)
    {
        CountingVideoTexture* texture = MakeVideoTexture();
        texture->InitVideoMemory(c.width, c.height);
        // Exactly the bytes claimed, so that the sanitizer sees a read past them.
        std::vector<uint8_t> source(c.sourceBytes);
        // The pattern restarts with each row, so rows of 9 bytes also begin with a luma. Each
        // group reads 235, 128, 235, 128, which is white.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i % c.bytesPerLine) % 2 == 0 ? 235 : 128);
        EXPECT_EQ(texture->UploadYUYV(source.data(), source.size(), c.bytesPerLine), c.converted)
            << c.width << "x" << c.height << " " << c.bytesPerLine << " " << c.sourceBytes;
        const uint8_t* bottomLeft = PixelBytes(*texture, 0, 0);
        // The bottom row comes from the last source row, the one a short buffer cuts off. Byte 1
        // is red in ARGB32: 254 once converted, 0 while still black. Width 1 is accepted but has
        // no group, so it stays black as well.
        const int expected = c.converted && c.width >= 2 ? 254 : 0;
        EXPECT_EQ(bottomLeft[1], expected) << c.width << "x" << c.height << " " << c.sourceBytes;
    }

    // Row 1 is read from the driver's row length, not from the width.
    CountingVideoTexture* padded = MakeVideoTexture();
    padded->InitVideoMemory(2, 2);
    // Row 0 is a black group in bytes 0 to 3, 99 is padding, and row 1 is a white group in bytes 5
    // to 8. Stepping by the width would start row 1 at byte 4 and take the 99 as luma.
    const std::vector<uint8_t> source = {16, 128, 16, 128, 99, 235, 128, 235, 128};
    ASSERT_TRUE(padded->UploadYUYV(source.data(), source.size(), 5));
    EXPECT_EQ(PixelBytes(*padded, 0, 1)[1], 0) << "source row 0 is the image's top";
    EXPECT_EQ(PixelBytes(*padded, 1, 0)[1], 254) << "source row 1 starts at byte 5";
}

TEST_F(BaseVideoTextureTest, ANewSizeOverAnExistingImageFreesTheOldBlock)
{
    CountingVideoTexture* texture = MakeVideoTexture();
    texture->InitVideoMemory(64, 64);
    ASSERT_NE(texture->GetImageBuffer(), nullptr);
    // No release is called in between, so InitVideoMemory itself has to let go of the 64 x 64
    // image. The checks see the new image and width; a block left behind would show under a leak
    // checker.
    texture->InitVideoMemory(32, 16);
    ASSERT_NE(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(texture->GetWidth(), 32);
    Destroy(texture);
}
