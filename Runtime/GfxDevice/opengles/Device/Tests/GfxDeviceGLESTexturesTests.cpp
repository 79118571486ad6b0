// The GL device's texture slots on a real context: what the device uploads is read back with the
// test's own GL calls, copies are checked against their messages, and bad upload input is refused.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/Textures/GfxPluginTextureUpdate.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestPrograms.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

using namespace GLTextureTestSupport;

namespace
{
// A GL device on the fixture's master context, with the texture-id map it keeps its records in.
template <int32_t ContextLevel, int32_t Renderer, bool ForceClamped = false>
class GLTextureDeviceTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return ContextLevel; }
    bool InitializesWrapper() const override { return false; }

public:
    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        CreateTextureIdMap();
        m_CommandLine = std::make_unique<ScopedTestCommandLine>(ForceClamped ? std::vector<std::string> {"-force-clamped"} : std::vector<std::string> {});
        ParseGfxDeviceOptions();
        m_Device = CreateGfxDeviceGLES(Renderer);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The textures the test made go as their owners' would.
            for (TextureID id = kFirstId; id <= m_NextId; ++id)
                m_Device->DeleteTexture(id);
            EXPECT_EQ(GLenum(GL_NO_ERROR), Api().glGetError());
            delete m_Device;
        }
        DestroyTextureIdMap();
        m_CommandLine.reset();
        ParseGfxDeviceOptions();
        GLContextTest::TearDown();
    }

    GLApiWrapper& Api() { return m_Device->GetApi(); }
    TextureGLES& Record(TextureID id)
    {
        TextureGLES* record = FindTextureGLES(id);
        EXPECT_NE(nullptr, record);
        static TextureGLES none;
        return record != nullptr ? *record : none;
    }
    GLint SwizzleOf(const TextureGLES& record, GLenum component)
    {
        GLint value = -1;
        Api().glBindTexture(record.target, record.glName);
        Api().glGetTexParameteriv(record.target, component, &value);
        m_Device->InvalidateState();
        return value;
    }
    /// Read-back binds behind the wrapper's cache; the device forgets its state after it.
    std::vector<uint8_t> Read(TextureID id, int32_t level, int32_t layer, int32_t width, int32_t height)
    {
        const TextureGLES& record = Record(id);
        std::vector<uint8_t> texels = ReadTexels(Api(), record.glName, record.target, level, layer, width, height);
        m_Device->InvalidateState();
        return texels;
    }

    std::unique_ptr<ScopedTestCommandLine> m_CommandLine;
    GfxDeviceGLES* m_Device = nullptr;
    static constexpr TextureID kFirstId = 100;
    TextureID m_NextId = kFirstId;
};

using GLCoreTextureDeviceTest = GLTextureDeviceTest<kGLContextLevelCore45, 17>;
using GLESTextureDeviceTest = GLTextureDeviceTest<kGLContextLevelES31AEP, 11>;
using GLESClampedTextureDeviceTest = GLTextureDeviceTest<kGLContextLevelES31AEP, 11, true>;

// [SECTION] Uploads of every dimension

struct UploadCase
{
    const char* name;
    int32_t dimension;
    int32_t width;
    int32_t height;
    /// 3D depth, array layers; 6 for cube faces.
    int32_t depth;
    int32_t mipCount;
};

constexpr UploadCase kUploadCases[] = {
    {"2D with a full chain of a non-square size", 2, 16, 8, 1, 5},
    {"cube with faces +X, -X, +Y, -Y, +Z, -Z", 4, 8, 8, 6, 4},
    {"3D read slice by slice", 3, 8, 4, 4, 3},
    {"2D array of three layers", 5, 8, 8, 3, 4},
};

// Uploads the case's texels through the device's slot and reads every level of every image back.
template <typename Test>
void CheckUploadReadsBack(Test& test, GfxDeviceGLES& device, const UploadCase& c)
{
    SCOPED_TRACE(c.name);
    const TextureID id = test.m_NextId++;
    std::vector<uint8_t> data;
    const bool layered = c.dimension == 4 || c.dimension == 5;
    const int32_t images = layered ? c.depth : 1;
    const int32_t imageDepth = layered ? 1 : c.depth;
    for (int32_t image = 0; image < images; ++image)
        AppendChain(data, c.width, c.height, imageDepth, image, c.mipCount);
    const size_t stride = data.size() / size_t(images);
    switch (c.dimension)
    {
        case 2: device.UploadTexture2D(id, 2, data.data(), data.size(), c.width, c.height, kFormatR8G8B8A8_UNorm, c.mipCount, 0, 0); break;
        case 3: device.UploadTexture3D(id, data.data(), data.size(), c.width, c.height, c.depth, kFormatR8G8B8A8_UNorm, c.mipCount, 0); break;
        case 4: device.UploadTextureCube(id, data.data(), data.size(), stride, c.width, kFormatR8G8B8A8_UNorm, c.mipCount, 0); break;
        case 5: device.UploadTexture2DArray(id, data.data(), stride, c.width, c.height, c.depth, kFormatR8G8B8A8_UNorm, c.mipCount, 0); break;
    }
    const TextureGLES& record = test.Record(id);
    EXPECT_EQ(GetGLTextureTargetOfDimension(c.dimension), record.target);
    EXPECT_EQ(uint32_t(c.depth), record.depth);
    EXPECT_EQ(uint32_t(c.mipCount), record.mipCount);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, record.format);
    for (int32_t image = 0; image < images; ++image)
        for (int32_t level = 0; level < c.mipCount; ++level)
        {
            const int32_t w = std::max(1, c.width >> level);
            const int32_t h = std::max(1, c.height >> level);
            const int32_t slices = layered ? 1 : std::max(1, c.depth >> level);
            const std::vector<uint8_t> expected = Pattern(w, h, slices, image, level);
            for (int32_t slice = 0; slice < slices; ++slice)
            {
                const std::vector<uint8_t> texels = test.Read(id, level, layered ? image : slice, w, h);
                const std::vector<uint8_t> want(expected.begin() + ptrdiff_t(slice) * w * h * 4, expected.begin() + ptrdiff_t(slice + 1) * w * h * 4);
                EXPECT_TRUE(SameTexels(want, texels, w)) << "image " << image << " level " << level << " slice " << slice;
            }
        }
}

TEST_F(GLCoreTextureDeviceTest, UploadsOfEveryDimensionReadBackAsTheirSource)
{
    for (const UploadCase& c : kUploadCases)
        CheckUploadReadsBack(*this, *m_Device, c);
}

TEST_F(GLESTextureDeviceTest, UploadsOfEveryDimensionReadBackAsTheirSource)
{
    for (const UploadCase& c : kUploadCases)
        CheckUploadReadsBack(*this, *m_Device, c);
}

TEST_F(GLCoreTextureDeviceTest, ASubRegionUploadReplacesOnlyItsRectangle)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> base = Pattern(8, 8, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, base.data(), base.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const std::vector<uint8_t> patch(3 * 2 * 4, 0xEE);
    m_Device->UploadTextureSubData2D(id, patch.data(), patch.size(), 0, 4, 5, 3, 2, kFormatR8G8B8A8_UNorm);
    std::vector<uint8_t> expected = base;
    for (int32_t y = 5; y < 7; ++y)
        for (int32_t x = 4; x < 7; ++x)
            for (int32_t k = 0; k < 4; ++k)
                expected[size_t(y * 8 + x) * 4 + size_t(k)] = 0xEE;
    EXPECT_TRUE(SameTexels(expected, Read(id, 0, 0, 8, 8), 8));
}

// A texture uploaded again with another size, level count or format (an asset reloaded, a texture
// resized) gets the new texels: storage made for the first upload cannot hold them.
TEST_F(GLCoreTextureDeviceTest, AnUploadOfAnotherShapeReplacesTheTexturesStorage)
{
    struct Shape
    {
        int32_t width;
        int32_t height;
        int32_t mipCount;
        GraphicsFormat format;
    };
    const Shape shapes[] = {
        {4, 4, 1, kFormatR8G8B8A8_UNorm},
        {8, 4, 1, kFormatR8G8B8A8_UNorm},
        {8, 4, 3, kFormatR8G8B8A8_UNorm},
        {8, 4, 3, kFormatR8G8B8A8_SRGB},
        {8, 4, 3, kFormatR8G8B8A8_SRGB},
    };
    const TextureID id = m_NextId++;
    int32_t round = 0;
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(round);
        std::vector<uint8_t> data;
        AppendChain(data, shape.width, shape.height, 1, round, shape.mipCount);
        m_Device->UploadTexture2D(id, 2, data.data(), data.size(), shape.width, shape.height, shape.format, shape.mipCount, 0, 0);
        EXPECT_EQ(uint32_t(shape.width), Record(id).width);
        EXPECT_EQ(uint32_t(shape.mipCount), Record(id).mipCount);
        for (int32_t level = 0; level < shape.mipCount; ++level)
        {
            const int32_t w = std::max(1, shape.width >> level), h = std::max(1, shape.height >> level);
            EXPECT_TRUE(SameTexels(Pattern(w, h, 1, round, level), Read(id, level, 0, w, h), w)) << "level " << level;
        }
        ++round;
    }
}

// A GL texture keeps the target it was made for: an upload of another target to its id would bind
// it there, which GL refuses while the caches record the bind.
TEST_F(GLCoreTextureDeviceTest, AnUploadForAnotherTargetIsRefusedAndLeavesTheTexture)
{
    const TextureID id = m_NextId++;
    std::vector<uint8_t> faces;
    for (int32_t face = 0; face < 6; ++face)
        AppendChain(faces, 4, 4, 1, face, 1);
    m_Device->UploadTextureCube(id, faces.data(), faces.size(), faces.size() / 6, 4, kFormatR8G8B8A8_UNorm, 1, 0);
    const std::vector<uint8_t> flat = Pattern(4, 4, 1, 9, 0);
    LogCapture log;
    m_Device->UploadTexture2D(id, 2, flat.data(), flat.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTextureSubData2D(id, flat.data(), flat.size(), 0, 0, 0, 2, 2, kFormatR8G8B8A8_UNorm);
    m_Device->UploadTexture3D(id, flat.data(), flat.size(), 4, 2, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    for (const char* slot : {"UploadTexture2D", "UploadTextureSubData2D", "UploadTexture3D"})
        EXPECT_EQ(1u, log.CountContaining(std::string(slot) + ": the texture's GL target is " + std::to_string(GL_TEXTURE_CUBE_MAP)));
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), Record(id).target);
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_TRUE(SameTexels(Pattern(4, 4, 1, face, 0), Read(id, 0, face, 4, 4), 4)) << "face " << face;
}

// [SECTION] DXT1: native where the device samples it, decompressed with one warning where not

TEST_F(GLCoreTextureDeviceTest, ADXT1TextureIsUploadedCompressedAndSamplesAsItsBlocksDecode)
{
    const std::vector<uint8_t> blocks = MakeDXT1Image();
    const TextureID id = m_NextId++;
    LogCapture log;
    m_Device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 8, 8, kFormatRGBA_DXT1_UNorm, 1, 0, 0);
    EXPECT_EQ(kFormatRGBA_DXT1_UNorm, Record(id).format);
    EXPECT_EQ(0u, log.CountContaining("decompressed"));
    EXPECT_TRUE(SameTexels(DecodeDXT1(blocks.data(), 8, 8), GetTexImageRGBA(Api(), Record(id).glName, 8, 8), 8));
    // The format's own component sources: DXT1 has no alpha, which reads as one.
    EXPECT_EQ(GL_ONE, SwizzleOf(Record(id), GL_TEXTURE_SWIZZLE_A));
    EXPECT_EQ(GL_RED, SwizzleOf(Record(id), GL_TEXTURE_SWIZZLE_R));
}

TEST_F(GLESClampedTextureDeviceTest, ADXT1TextureFallsBackToRGBA8WithOneWarning)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.forceClamped);
    // Three levels: 8x8, one block, and a 2x2 level inside one block, each decoded into the one buffer.
    std::vector<uint8_t> blocks = MakeDXT1Image();
    AppendDXT1Block(blocks, 0xFFFF, 0, 0x000000E4);
    AppendDXT1Block(blocks, 0xFFFF, 0, 0x00000003);
    const TextureID id = m_NextId++;
    LogCapture log;
    m_Device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 8, 8, kFormatRGBA_DXT1_UNorm, 3, 0, 0);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, Record(id).format);
    EXPECT_EQ(3u, Record(id).mipCount);
    // A fallback format keeps GL's component sources.
    ASSERT_TRUE(GetGpuCapabilities().gles.hasTextureSwizzle);
    EXPECT_EQ(GL_ALPHA, SwizzleOf(Record(id), GL_TEXTURE_SWIZZLE_A));
    EXPECT_EQ(1u, log.CountContaining("DXT1 texture format (graphics format 94) is not supported on this device; the texture is decompressed"));
    EXPECT_TRUE(SameTexels(DecodeDXT1(blocks.data(), 8, 8), Read(id, 0, 0, 8, 8), 8));
    EXPECT_TRUE(SameTexels(DecodeDXT1(blocks.data() + 32, 4, 4), Read(id, 1, 0, 4, 4), 4));
    // A 2x2 level keeps the top-left texels of its block: index 3 (a third of the way from white
    // to black), then index 0 (white).
    const std::vector<uint8_t> level2 = {85, 85, 85, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_TRUE(SameTexels(level2, Read(id, 2, 0, 2, 2), 2));
}

// A fallback the converters cannot reach is reported once for the texture, not once for every
// level of every face, and the texture holds zeros rather than anything uninitialised.
TEST_F(GLESClampedTextureDeviceTest, AFormatTheConvertersCannotReachIsReportedOncePerTexture)
{
    const TextureID id = m_NextId++;
    // BC7: 16-byte blocks; a cube of three levels (8x8, 4x4, 2x2) is 4 + 1 + 1 blocks a face.
    const size_t faceSize = (4 + 1 + 1) * 16;
    const std::vector<uint8_t> faces(6 * faceSize, 0x5A);
    LogCapture log;
    m_Device->UploadTextureCube(id, faces.data(), faces.size(), faceSize, 8, kFormatRGBA_BC7_UNorm, 3, 0);
    ASSERT_NE(kFormatRGBA_BC7_UNorm, Record(id).format) << "the clamped device samples BC7 itself";
    EXPECT_EQ(1u, log.CountContaining("ConvertImageFormat: no conversion from graphics format 106"));
    EXPECT_TRUE(SameTexels(std::vector<uint8_t>(8 * 8 * 4, 0), Read(id, 0, 5, 8, 8), 8));
    EXPECT_TRUE(SameTexels(std::vector<uint8_t>(2 * 2 * 4, 0), Read(id, 2, 3, 2, 2), 2));
}

// [SECTION] Graphics.CopyTexture

TEST_F(GLCoreTextureDeviceTest, CopyTextureCopiesEveryLevelBetweenTexturesOfOneFormatGroup)
{
    const TextureID source = m_NextId++, destination = m_NextId++;
    std::vector<uint8_t> data;
    AppendChain(data, 8, 8, 1, 0, 2);
    m_Device->UploadTexture2D(source, 2, data.data(), data.size(), 8, 8, kFormatR8G8B8A8_UNorm, 2, 0, 0);
    // The same block size in another format of the group.
    const std::vector<uint8_t> zeros(data.size(), 0);
    m_Device->UploadTexture2D(destination, 2, zeros.data(), zeros.size(), 8, 8, kFormatR8G8B8A8_SRGB, 2, 0, 0);
    m_Device->CopyTexture(source, destination);
    EXPECT_TRUE(SameTexels(Pattern(8, 8, 1, 0, 0), Read(destination, 0, 0, 8, 8), 8));
    EXPECT_TRUE(SameTexels(Pattern(4, 4, 1, 0, 1), Read(destination, 1, 0, 4, 4), 4));
}

TEST_F(GLCoreTextureDeviceTest, CopyTextureBetweenFormatGroupsReportsBothInternalFormatsAndCopiesNothing)
{
    const TextureID source = m_NextId++, destination = m_NextId++;
    const std::vector<uint8_t> rgba8 = Pattern(4, 4, 1, 0, 0);
    const std::vector<uint8_t> rgba16f(4 * 4 * 8, 0);
    m_Device->UploadTexture2D(source, 2, rgba8.data(), rgba8.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(destination, 2, rgba16f.data(), rgba16f.size(), 4, 4, kFormatR16G16B16A16_SFloat, 1, 0, 0);
    GLCallCounter<&GLApiWrapper::glCopyImageSubData> copies(Api());
    LogCapture log;
    m_Device->CopyTexture(source, destination);
    m_Device->CopyTexture(source, 0, 0, 1, destination, 0, 0, 1);
    m_Device->CopyTexture(source, 0, 0, 1, 0, 0, 2, 2, destination, 0, 0, 1, 1, 1);
    const std::string message = "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                                std::to_string(GL_RGBA8) + ", blockSize=4 ; dst=" + std::to_string(GL_RGBA16F) + ", blockSize=8)";
    EXPECT_EQ(3u, log.CountContaining(message));
    EXPECT_EQ(0, copies.Count());
}

TEST_F(GLCoreTextureDeviceTest, CopyTextureNamesTheSideThatHasNoGLTexture)
{
    const TextureID texture = m_NextId++, uncreated = m_NextId++, nameless = m_NextId++;
    const std::vector<uint8_t> rgba8 = Pattern(4, 4, 1, 0, 0);
    m_Device->UploadTexture2D(texture, 2, rgba8.data(), rgba8.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->RegisterNativeTexture(nameless, 0, 2); // a record without a GL texture
    GLCallCounter<&GLApiWrapper::glCopyImageSubData> copies(Api());
    LogCapture log;
    m_Device->CopyTexture(texture, uncreated);
    m_Device->CopyTexture(texture, nameless);
    m_Device->CopyTexture(uncreated, texture);
    EXPECT_EQ(2u, log.CountContaining("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_EQ(1u, log.CountContaining("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_EQ(0, copies.Count());
}

// [SECTION] Bad upload input

TEST_F(GLCoreTextureDeviceTest, UploadsOfUnknownFormatsOrTooLittleDataAreRefusedWithAMessage)
{
    const std::vector<uint8_t> data(64 * 4, 1);
    struct BadUpload
    {
        const char* name;
        int32_t format;
        size_t dataSize;
        int32_t mipCount;
        const char* message;
    };
    const BadUpload cases[] = {
        {"a format past the table", 146, data.size(), 1, "UploadTexture2D: graphics format 146 is not a texture format"},
        {"a negative format", -3, data.size(), 1, "UploadTexture2D: graphics format -3 is not a texture format"},
        {"format none", 0, data.size(), 1, "UploadTexture2D: graphics format 0 is not a texture format"},
        {"data shorter than level 0", kFormatR8G8B8A8_UNorm, data.size() - 1, 1, "is smaller than its 1 images"},
        {"data shorter than the chain", kFormatR8G8B8A8_UNorm, data.size(), 2, "is smaller than its 1 images"},
        {"more levels than the size has", kFormatR8G8B8A8_UNorm, data.size(), 5, "cannot be uploaded"},
    };
    for (const BadUpload& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID id = m_NextId++;
        LogCapture log;
        m_Device->UploadTexture2D(id, 2, data.data(), c.dataSize, 8, 8, c.format, c.mipCount, 0, 0);
        EXPECT_EQ(1u, log.CountContaining(c.message));
        EXPECT_EQ(nullptr, FindTextureGLES(id));
    }
    // A region outside the texture's level, and a level the texture does not have.
    const TextureID small = m_NextId++;
    m_Device->UploadTexture2D(small, 2, data.data(), 4 * 4 * 4, 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    for (const int32_t mip : {0, 1})
    {
        LogCapture log;
        m_Device->UploadTextureSubData2D(small, data.data(), data.size(), mip, 2, 2, 3, 1, kFormatR8G8B8A8_UNorm);
        EXPECT_EQ(1u, log.CountContaining("UploadTextureSubData2D: a 3x1 region at (2, 2) of mip " + std::to_string(mip) +
                                          " is outside the 4x4 texture of 1 mip levels"));
    }
    // A native texture of a dimension without a GL target is not registered.
    {
        LogCapture log;
        m_Device->RegisterNativeTexture(m_NextId, 1, 9);
        EXPECT_EQ(nullptr, FindTextureGLES(m_NextId));
        EXPECT_TRUE(log.Contains("texture dimension 9"));
    }
    // A cube whose faces are closer than one face's chain.
    LogCapture log;
    m_Device->UploadTextureCube(m_NextId, data.data(), data.size(), 8, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(1u, log.CountContaining("UploadTextureCube: the texture data"));
    EXPECT_EQ(nullptr, FindTextureGLES(m_NextId));
}

// Sizes whose byte counts pass what a size_t holds must not wrap into small counts that the data
// seems to cover: each is refused before GL or a read past the data sees it.
TEST_F(GLCoreTextureDeviceTest, UploadsWhoseByteCountsOverflowAreRefused)
{
    const std::vector<uint8_t> data(64 * 4, 1);
    LogCapture log;
    // 2^30 x 2^30 texels of 16 bytes: 2^64 bytes, 0 when wrapped.
    const TextureID huge = m_NextId++;
    m_Device->UploadTexture2D(huge, 2, data.data(), data.size(), 1 << 30, 1 << 30, kFormatR32G32B32A32_SFloat, 1, 0, 0);
    EXPECT_EQ(1u, log.CountContaining("UploadTexture2D: the texture data"));
    EXPECT_EQ(nullptr, FindTextureGLES(huge));
    // Faces this far apart put the sixth one 2^64 + 4 bytes after the first, 4 when wrapped.
    const TextureID cube = m_NextId++;
    const size_t faceStride = (SIZE_MAX / 5) + 1;
    m_Device->UploadTextureCube(cube, data.data(), data.size(), faceStride, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(1u, log.CountContaining("UploadTextureCube: the texture data"));
    EXPECT_EQ(nullptr, FindTextureGLES(cube));
    // Layers whose total passes a size_t.
    const TextureID array = m_NextId++;
    m_Device->UploadTexture2DArray(array, data.data(), SIZE_MAX / 2, 2, 2, 3, kFormatR8G8B8A8_UNorm, 1, 0);
    EXPECT_EQ(1u, log.CountContaining("UploadTexture2DArray: the texture data"));
    EXPECT_EQ(nullptr, FindTextureGLES(array));
    // A region whose right edge passes the int range.
    const TextureID small = m_NextId++;
    m_Device->UploadTexture2D(small, 2, data.data(), 4 * 4 * 4, 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTextureSubData2D(small, data.data(), data.size(), 0, INT32_MAX - 1, 0, 3, 1, kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(1u, log.CountContaining("UploadTextureSubData2D: a 3x1 region at (2147483646, 0) of mip 0 is outside the 4x4 texture"));
}

// 24-bit depth texels are 3 bytes in the engine's format but GL takes them as 32-bit integers: the
// data the slot checked holds 3 bytes a texel, so GL must not be handed it.
TEST_F(GLCoreTextureDeviceTest, AFormatWhoseGLTexelsAreLargerThanItsOwnIsNotUploaded)
{
    ASSERT_EQ(uint32_t(GL_UNSIGNED_INT), Api().m_FormatTable->GetFormat(kFormatD24_UNorm).type);
    const std::vector<uint8_t> depth(4 * 4 * 3, 0x7F);
    const TextureID id = m_NextId++;
    GLCallCounter<&GLApiWrapper::glTexSubImage2D> uploads(Api());
    GLCallCounter<&GLApiWrapper::glTexImage2D> images(Api());
    LogCapture log;
    m_Device->UploadTexture2D(id, 2, depth.data(), depth.size(), 4, 4, kFormatD24_UNorm, 1, 0, 0);
    // The refused upload left the record at its 1x1 default: a region inside it reaches the upload.
    m_Device->UploadTextureSubData2D(id, depth.data(), depth.size(), 0, 0, 0, 1, 1, kFormatD24_UNorm);
    EXPECT_EQ(1u, log.CountContaining("UploadTexture: GL reads 4 bytes a texel of graphics format 88, which has 3; nothing is uploaded"));
    EXPECT_EQ(1u, log.CountContaining("UploadTextureRegion2D: GL reads 4 bytes a texel of graphics format 88, which has 3"));
    EXPECT_EQ(0, uploads.Count() + images.Count());
}

// [SECTION] Binding, parameters, deletion, native textures, plug-in updates

TEST_F(GLCoreTextureDeviceTest, SetTexturesBindsTheRecordsTexturesAndTextureZeroForAnIdWithoutOne)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> data = Pattern(2, 2, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const GfxTextureBinding bound[2] = {{2, -1, id}, {4, -1, 9999}};
    m_Device->SetTextures(0, 2, bound);
    // The query selects units behind the device's record, which is reset after it.
    auto boundOn = [this](uint32_t unit) {
        Api().glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = -1;
        Api().glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        m_Device->InvalidateState();
        return uint32_t(name);
    };
    EXPECT_EQ(Record(id).glName, boundOn(2));
    EXPECT_EQ(0u, boundOn(4));
    // A unit that held a texture is unbound by an id without a record.
    const GfxTextureBinding moved[1] = {{4, -1, id}};
    m_Device->SetTextures(0, 1, moved);
    const GfxTextureBinding missing[1] = {{4, -1, 9999}};
    m_Device->SetTextures(0, 1, missing);
    EXPECT_EQ(0u, boundOn(4));
}

TEST_F(GLCoreTextureDeviceTest, DeletingATextureBoundOnUnitThreeLetsTheNextBindThereReachGL)
{
    const TextureID first = m_NextId++, second = m_NextId++;
    const std::vector<uint8_t> data = Pattern(2, 2, 1, 0, 0);
    m_Device->UploadTexture2D(first, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(second, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const GfxTextureBinding onThree[1] = {{3, -1, first}};
    m_Device->SetTextures(0, 1, onThree);
    const uint32_t firstName = Record(first).glName;
    m_Device->DeleteTexture(first);
    EXPECT_EQ(nullptr, FindTextureGLES(first));
    EXPECT_EQ(kGLInvalidName, m_Device->GetState().m_TextureUnits[3].name);
    EXPECT_FALSE(IsTexture(firstName));
    GLCallCounter<&GLApiWrapper::glBindTexture> binds(Api());
    const GfxTextureBinding secondOnThree[1] = {{3, -1, second}};
    m_Device->SetTextures(0, 1, secondOnThree);
    EXPECT_EQ(1, binds.Count());
    m_Device->DeleteTexture(first); // deleting again does nothing
}

TEST_F(GLCoreTextureDeviceTest, TrilinearFilteringOnATextureWithoutMipmapsMinifiesLinearly)
{
    struct FilterCase
    {
        int32_t filter;
        uint8_t hasMipmaps;
        GLint minFilter;
        GLint magFilter;
    };
    const FilterCase cases[] = {
        {kTexFilterNearest, 0, GL_NEAREST, GL_NEAREST},
        {kTexFilterBilinear, 0, GL_LINEAR, GL_LINEAR},
        {kTexFilterTrilinear, 0, GL_LINEAR, GL_LINEAR},
        {kTexFilterNearest, 1, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {kTexFilterBilinear, 1, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {kTexFilterTrilinear, 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    const TextureID id = m_NextId++;
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.filter * 10 + c.hasMipmaps);
        GfxTextureSamplerSettings settings;
        settings.filterMode = c.filter;
        settings.hasMipmaps = c.hasMipmaps;
        m_Device->SetTextureParams(id, 2, settings);
        Api().glBindTexture(GL_TEXTURE_2D, Record(id).glName);
        GLint minFilter = 0, magFilter = 0;
        Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        Api().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(c.minFilter, minFilter);
        EXPECT_EQ(c.magFilter, magFilter);
        m_Device->InvalidateState();
    }
}

TEST_F(GLCoreTextureDeviceTest, ANativeTextureIsFoundByItsIdAndOutlivesItsUnregistration)
{
    GLuint native = 0;
    Api().glGenTextures(1, &native);
    Api().glBindTexture(GL_TEXTURE_CUBE_MAP, native);
    Api().glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    const TextureID id = m_NextId++;
    m_Device->RegisterNativeTexture(id, intptr_t(native), 4);
    EXPECT_EQ(intptr_t(native), m_Device->GetNativeTexturePointer(id));
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), Record(id).target);
    m_Device->UnregisterNativeTexture(id);
    EXPECT_EQ(nullptr, FindTextureGLES(id));
    EXPECT_EQ(0, m_Device->GetNativeTexturePointer(id));
    EXPECT_TRUE(IsTexture(native));
    Api().glDeleteTextures(1, &native);
}

TEST_F(GLCoreTextureDeviceTest, ANativeTextureRegisteredOverTheDevicesOwnDeletesItButNotAnEarlierNativeOne)
{
    const auto makeNative = [this]() {
        GLuint name = 0;
        Api().glGenTextures(1, &name);
        Api().glBindTexture(GL_TEXTURE_2D, name);
        Api().glBindTexture(GL_TEXTURE_2D, 0);
        m_Device->InvalidateState();
        return name;
    };
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> data = Pattern(2, 2, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const GfxTextureBinding onTwo[1] = {{2, -1, id}};
    m_Device->SetTextures(0, 1, onTwo);
    const uint32_t deviceMade = Record(id).glName;

    // The device's texture has no owner once the plug-in's takes the id.
    const GLuint first = makeNative();
    m_Device->RegisterNativeTexture(id, intptr_t(first), 2);
    EXPECT_EQ(intptr_t(first), m_Device->GetNativeTexturePointer(id));
    EXPECT_FALSE(IsTexture(deviceMade));
    EXPECT_EQ(kGLInvalidName, m_Device->GetState().m_TextureUnits[2].name);

    // A plug-in's texture stays its plug-in's when another registration replaces it.
    const GLuint second = makeNative();
    m_Device->RegisterNativeTexture(id, intptr_t(second), 2);
    EXPECT_EQ(intptr_t(second), m_Device->GetNativeTexturePointer(id));
    EXPECT_TRUE(IsTexture(first));
    m_Device->RegisterNativeTexture(id, intptr_t(second), 2); // the same name again keeps it
    EXPECT_TRUE(IsTexture(second));

    m_Device->UnregisterNativeTexture(id);
    EXPECT_TRUE(IsTexture(second));
    Api().glDeleteTextures(1, &first);
    Api().glDeleteTextures(1, &second);
}

TEST_F(GLCoreTextureDeviceTest, AnUploadOfAnotherShapeOverANativeTextureLeavesThePluginsTexture)
{
    GLuint native = 0;
    Api().glGenTextures(1, &native);
    Api().glBindTexture(GL_TEXTURE_2D, native);
    Api().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    Api().glBindTexture(GL_TEXTURE_2D, 0);
    m_Device->InvalidateState();
    const TextureID id = m_NextId++;
    m_Device->RegisterNativeTexture(id, intptr_t(native), 2);
    const std::vector<uint8_t> data = Pattern(8, 8, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 8, 8, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    EXPECT_TRUE(IsTexture(native));
    EXPECT_NE(native, Record(id).glName);
    EXPECT_EQ(data, Read(id, 0, 0, 8, 8));
    Api().glDeleteTextures(1, &native);
}

TEST_F(GLCoreTextureDeviceTest, DestroyingARenderTextureDeletesItsLinearViewAndForgetsItsUnits)
{
    const TextureID id = m_NextId++;
    RenderSurface* color = m_Device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, color);
    const uint32_t name = Record(id).glName;
    GLuint view = 0;
    Api().glGenTextures(1, &view);
    Api().glBindTexture(GL_TEXTURE_2D, view);
    Api().glBindTexture(GL_TEXTURE_2D, 0);
    m_Device->InvalidateState();
    Record(id).linearView = view;
    const GfxTextureBinding onThree[1] = {{3, -1, id}};
    m_Device->SetTextures(0, 1, onThree);

    m_Device->DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, FindTextureGLES(id));
    EXPECT_FALSE(IsTexture(name));
    EXPECT_FALSE(IsTexture(view));
    EXPECT_EQ(kGLInvalidName, m_Device->GetState().m_TextureUnits[3].name);
}

// [SECTION] Texture units and sampler objects

TEST_F(GLCoreTextureDeviceTest, TextureUnitsReachGLOnlyWithWhatChanged)
{
    ASSERT_NE(0u, GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit);
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> data = Pattern(2, 2, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const uint32_t name = Record(id).glName;
    DeviceStateGLES& state = *GetDeviceStateGLES();
    m_Device->InvalidateState();
    GLCallCounter<&GLApiWrapper::glBindTexture> binds(Api());
    GLCallCounter<&GLApiWrapper::glBindSampler> samplers(Api());

    // A unit above the count always binds and raises the count; the same bind again does nothing.
    state.BindTexture(name, GL_TEXTURE_2D, 6, -1);
    EXPECT_EQ(7, state.m_TextureUnitCount);
    state.BindTexture(name, GL_TEXTURE_2D, 6, -1);
    EXPECT_EQ(1, binds.Count());
    // Only the sampler state changes: the sampler is bound, the texture is not.
    state.BindTexture(name, GL_TEXTURE_2D, 6, 0x15);
    EXPECT_EQ(1, binds.Count());
    EXPECT_EQ(1, samplers.Count());
    const uint32_t sampler = state.m_SamplerObjects[0x15];
    EXPECT_NE(0u, sampler);
    EXPECT_EQ(sampler, Api().m_Samplers[6]);
    // A state past the 512 sampler objects binds no sampler object.
    state.BindTexture(name, GL_TEXTURE_2D, 6, 600);
    EXPECT_EQ(0u, Api().m_Samplers[6]);
    // After the state is invalidated the same bind reaches GL again.
    m_Device->InvalidateState();
    binds.Reset();
    state.BindTexture(name, GL_TEXTURE_2D, 6, -1);
    EXPECT_EQ(1, binds.Count());
    EXPECT_EQ(sampler, state.m_SamplerObjects[0x15]); // sampler objects live on
    m_Device->InvalidateState();
}

// A render texture's storage is made on unit 0 through the wrapper, behind the device's record of
// its units: the texture slots that follow must still bind what they name where they name it.
TEST_F(GLCoreTextureDeviceTest, TextureBindsAfterARenderTextureIsMadeReachTheirUnits)
{
    const TextureID first = m_NextId++, second = m_NextId++;
    const std::vector<uint8_t> data = Pattern(2, 2, 1, 0, 0);
    m_Device->UploadTexture2D(first, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Device->UploadTexture2D(second, 2, data.data(), data.size(), 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    auto boundOn = [this](uint32_t unit) {
        Api().glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = -1;
        Api().glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return uint32_t(name);
    };
    struct BindCase
    {
        const char* name;
        GfxTextureBinding after;
        int32_t checkedUnit;
    };
    const BindCase cases[] = {
        // Unit 3 stayed active in the device's record while the wrapper moved to unit 0.
        {"a bind on the unit the device left active", {3, -1, first}, 3},
        // Unit 0 held `first` in the device's record while GL got the render texture there.
        {"a bind of what the device recorded on unit 0", {0, -1, first}, 0},
    };
    for (const BindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->InvalidateState();
        const GfxTextureBinding before[2] = {{0, -1, first}, {3, -1, second}};
        m_Device->SetTextures(0, 2, before);
        RenderSurface* color = m_Device->CreateRenderColorSurface(m_NextId++, 4, 4, 1, 1, 2, 0, 0);
        ASSERT_NE(nullptr, color);
        m_Device->SetTextures(0, 1, &c.after);
        EXPECT_EQ(Record(first).glName, boundOn(uint32_t(c.checkedUnit)));
        m_Device->InvalidateState();
        m_Device->DestroyRenderSurface(color);
    }
}

TEST_F(GLCoreTextureDeviceTest, BindingAProgramReachesGLOnceAndMakesTheMatricesDue)
{
    uint32_t program = MakeTestProgram(Api());
    DeviceStateGLES& state = *GetDeviceStateGLES();
    GLCallCounter<&GLApiWrapper::glUseProgram> uses(Api());
    GLCallCounter<&GLApiWrapper::glPatchParameteri> patches(Api());
    state.m_MatricesDirty = false;
    state.BindProgram(program, false, 0, 0x3);
    state.BindProgram(program, false, 0, 0x3);
    EXPECT_EQ(1, uses.Count());
    EXPECT_EQ(0, patches.Count());
    EXPECT_TRUE(state.m_MatricesDirty);
    EXPECT_EQ(0x3u, Api().m_ClipDistances);
    // A tessellating program sets its patch size once.
    state.BindProgram(program, true, 3, 0);
    state.BindProgram(program, true, 3, 0);
    EXPECT_EQ(1, patches.Count());
    EXPECT_EQ(0u, Api().m_ClipDistances);
    state.BindProgram(0, false, 0, 0);
    Api().DeleteProgram(program);
}

struct PluginUpdateLog
{
    std::vector<int32_t> events;
    GfxPluginTextureUpdate seen {};
    std::vector<uint8_t>* texels = nullptr;
};
PluginUpdateLog gPluginUpdate;

void RecordPluginUpdate(int32_t eventId, void* data)
{
    GfxPluginTextureUpdate& update = *static_cast<GfxPluginTextureUpdate*>(data);
    gPluginUpdate.events.push_back(eventId);
    gPluginUpdate.seen = update;
    if (eventId == kGfxPluginTextureUpdateBegin && gPluginUpdate.texels != nullptr)
        update.data = gPluginUpdate.texels->data();
}

TEST_F(GLCoreTextureDeviceTest, APluginTextureUpdateUploadsWhatThePluginLeftBetweenItsTwoEvents)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> original = Pattern(4, 2, 1, 0, 0);
    m_Device->UploadTexture2D(id, 2, original.data(), original.size(), 4, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);

    // No data on the begin event: the end event still comes, and nothing is uploaded.
    gPluginUpdate = PluginUpdateLog {};
    GfxPluginTextureUpdate update {};
    update.texture = id;
    {
        GLCallCounter<&GLApiWrapper::glTexSubImage2D> uploads(Api());
        m_Device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, &update);
        EXPECT_EQ(0, uploads.Count());
    }
    EXPECT_EQ((std::vector<int32_t> {kGfxPluginTextureUpdateBegin, kGfxPluginTextureUpdateEnd}), gPluginUpdate.events);
    EXPECT_EQ(4u, gPluginUpdate.seen.width);
    EXPECT_EQ(2u, gPluginUpdate.seen.height);
    EXPECT_EQ(int32_t(kFormatR8G8B8A8_UNorm), gPluginUpdate.seen.format);
    EXPECT_EQ(4u, gPluginUpdate.seen.bytesPerPixel);
    EXPECT_TRUE(SameTexels(original, Read(id, 0, 0, 4, 2), 4));

    std::vector<uint8_t> replacement = Pattern(4, 2, 1, 3, 3);
    gPluginUpdate = PluginUpdateLog {};
    gPluginUpdate.texels = &replacement;
    m_Device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, &update);
    EXPECT_EQ(2u, gPluginUpdate.events.size());
    EXPECT_TRUE(SameTexels(replacement, Read(id, 0, 0, 4, 2), 4));

    // A block-compressed texture takes the plug-in's blocks: rows of blocks, not of texels.
    const TextureID compressed = m_NextId++;
    std::vector<uint8_t> blocks = MakeDXT1Image();
    const std::vector<uint8_t> zeros(blocks.size(), 0);
    m_Device->UploadTexture2D(compressed, 2, zeros.data(), zeros.size(), 8, 8, kFormatRGBA_DXT1_UNorm, 1, 0, 0);
    gPluginUpdate = PluginUpdateLog {};
    gPluginUpdate.texels = &blocks;
    update.texture = compressed;
    m_Device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, &update);
    EXPECT_EQ(8u, gPluginUpdate.seen.bytesPerPixel);
    EXPECT_TRUE(SameTexels(DecodeDXT1(blocks.data(), 8, 8), GetTexImageRGBA(Api(), Record(compressed).glName, 8, 8), 8));
    m_Device->InvalidateState();

    // A texture the device has no record of gets no events.
    gPluginUpdate = PluginUpdateLog {};
    update.texture = 9999;
    m_Device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, &update);
    EXPECT_TRUE(gPluginUpdate.events.empty());
}
} // namespace

// [SECTION] GL state a plug-in leaves behind

namespace
{
// What a native plug-in leaves bound between its two brackets: a pixel buffer for each direction
// and a texture on every unit, none of them through the device.
template <typename Test>
void CheckInvalidateStateUnbindsWhatAPluginLeft(Test& test, GfxDeviceGLES& device)
{
    GLApiWrapper& api = device.GetApi();
    const GLint units = std::min<GLint>(GetGpuCapabilities().maxTextureUnits, kGLTextureUnitCount);
    std::vector<GLuint> textures(size_t(units), 0);
    api.glGenTextures(units, textures.data());
    for (GLint unit = 0; unit < units; ++unit)
    {
        api.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        api.glBindTexture(GL_TEXTURE_2D, textures[size_t(unit)]);
    }
    api.glActiveTexture(GL_TEXTURE0 + GLenum(units / 2));
    GLuint buffers[2] = {};
    api.glGenBuffers(2, buffers);
    api.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[0]);
    api.glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    api.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[1]);
    api.glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);

    device.InvalidateState();

    GLint binding = -1;
    api.glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &binding);
    EXPECT_EQ(0, binding) << "an upload would read from the plug-in's buffer";
    api.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &binding);
    EXPECT_EQ(0, binding) << "a read-back would write into the plug-in's buffer";
    for (GLint unit = 0; unit < units; ++unit)
    {
        api.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        EXPECT_EQ(0, binding) << "unit " << unit << " still holds the plug-in's texture";
    }
    api.glActiveTexture(GL_TEXTURE0);

    // An upload after the reset takes its texels from client memory.
    const TextureID id = test.m_NextId++;
    const std::vector<uint8_t> texels = Pattern(4, 4, 1, 0, 0);
    device.UploadTexture2D(id, 2, texels.data(), texels.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    EXPECT_TRUE(SameTexels(texels, test.Read(id, 0, 0, 4, 4), 4));

    api.glDeleteBuffers(2, buffers);
    api.glDeleteTextures(units, textures.data());
    device.InvalidateState();
}

TEST_F(GLCoreTextureDeviceTest, InvalidateStateUnbindsThePixelBuffersAndTexturesAPluginLeft)
{
    CheckInvalidateStateUnbindsWhatAPluginLeft(*this, *m_Device);
}

TEST_F(GLESTextureDeviceTest, InvalidateStateUnbindsThePixelBuffersAndTexturesAPluginLeft)
{
    CheckInvalidateStateUnbindsWhatAPluginLeft(*this, *m_Device);
}
} // namespace
