// The record operations on render surfaces, on the GL device of a real context: window surfaces,
// GL textures made known by a texture id, records filled from descriptions and the sRGB decode
// given to a surface's storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/Tests/GLRenderTargetTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Surfaces the record operations made, torn down as the device would: GL objects and texture
// records by the last owner, then the record itself.
class RenderSurfaceRecordsTest : public GLRenderTargetTest
{
protected:
    // Surfaces the operations allocate come from the calling thread's device.
    void SetUp() override
    {
        // The base set-up runs first because the next line reads m_Device, which belongs to the
        // base fixture.
        GLRenderTargetTest::SetUp();
        SetThreadGfxDevice(m_Device);
    }
    void TearDown() override
    {
        SetThreadGfxDevice(nullptr);
        // GoogleTest runs TearDown even when SetUp skipped or failed fatally, so the device may be
        // null here and then there is nothing to hand back.
        if (m_Device != nullptr)
        {
            // The plain window is bound before any surface goes, because a test may leave its own
            // surfaces as the current targets, as the window surface test does with its colour and
            // depth pair.
            m_Device->SetRenderTargets(WindowTargets());
            for (RenderSurfaceGLES* surface : m_Records)
            {
                // DestroySurfaceGLES reads the record through a reference, so it has to come
                // before the record is given back to the device.
                DestroySurfaceGLES(GL(), *surface);
                m_Device->DeallocRenderSurface(surface);
            }
        }
        GLRenderTargetTest::TearDown();
    }
    // Hands its argument straight back, so a creating call can be wrapped in place and checked for
    // null afterwards. Each surface must be kept once only: TearDown destroys every entry, and a
    // second entry would destroy the same record twice.
    RenderSurfaceGLES* Keep(RenderSurfaceGLES* surface)
    {
        if (surface != nullptr)
            m_Records.push_back(surface);
        return surface;
    }
    static RenderSurfaceDescGLES Desc(int32_t width, int32_t height, int32_t samples = 1, bool backBuffer = false)
    {
        RenderSurfaceDescGLES desc;
        desc.width = width;
        desc.height = height;
        desc.samples = samples;
        desc.isBackBuffer = backBuffer;
        return desc;
    }
    // glGenTextures only reserves a name; no storage exists behind it. The caller deletes the name
    // or leaves it to a surface's texture record.
    GLuint NewGLTexture()
    {
        GLuint name = 0;
        GL().glGenTextures(1, &name);
        return name;
    }

    // Surfaces owned by the running test. GoogleTest builds a new fixture object for each test, so
    // the list starts empty every time.
    std::vector<RenderSurfaceGLES*> m_Records;
};

// A plain TEST without the fixture: the record lives on the stack and no device or GL context is
// set up for it.
TEST(RenderSurfaceRecords, AWindowSurfaceHasNoStorageAndItsOwnCount)
{
    RenderSurfaceGLES surface = {};
    // These three values are stale on purpose. The initialisation has to replace them: texture id
    // 3 becomes 0, the mipmap flag gives way to the no-storage flag, and the load action returns
    // to 0.
    surface.m_TextureID = 3;
    surface.m_Flags = kSurfaceMipmapped;
    surface.m_LoadAction = kSurfaceLoadDontCare;
    RenderSurfaceDescGLES desc;
    desc.width = 32;
    desc.height = 16;
    desc.samples = 4;
    desc.isBackBuffer = true;
    InitBackBufferSurface(surface, true, desc);
    EXPECT_TRUE(IsSurfaceWithoutStorage(&surface));
    EXPECT_EQ(surface.m_TextureID, 0u);
    EXPECT_EQ(surface.m_Width, 32);
    EXPECT_EQ(surface.m_Height, 16);
    EXPECT_EQ(surface.m_Samples, 1); // a window surface is not multisampled by its record
    EXPECT_EQ(surface.m_LoadAction, 0);
    // Compared for equality and not by mask, so a leftover mipmap flag would fail here.
    EXPECT_EQ(surface.m_Flags, uint32_t(kSurfaceNoStorage));
    EXPECT_TRUE(surface.m_BackBuffer);
    EXPECT_TRUE(surface.m_ColorSurface);
    ASSERT_NE(surface.refCount, nullptr);
    EXPECT_EQ(*surface.refCount, 1u);
    // A record that has a count keeps it.
    uint32_t* count = surface.refCount;
    InitBackBufferSurface(surface, false, desc);
    EXPECT_EQ(surface.refCount, count);
    EXPECT_FALSE(surface.m_ColorSurface);
    // The stack record never goes through Keep, so its count is freed by hand, once, after both
    // calls have shared it.
    FreeMemory(surface.refCount, kMemGfxDevice);
}

TEST_F(RenderSurfaceRecordsTest, AWindowSurfaceAllocatedOnTheDeviceIsADepthOrColourWithoutStorage)
{
    RenderSurfaceGLES* color = Keep(AllocBackBufferSurface(true, Desc(64, 32, 1, true)));
    RenderSurfaceGLES* depth = Keep(AllocBackBufferSurface(false, Desc(64, 32, 1, true)));
    // The description decides m_BackBuffer, not the function called: this surface comes from the
    // same call as the depth one but is described as off the window.
    RenderSurfaceGLES* offWindow = Keep(AllocBackBufferSurface(false, Desc(64, 32)));
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(IsSurfaceWithoutStorage(color) && IsSurfaceWithoutStorage(depth));
    EXPECT_TRUE(color->m_ColorSurface && color->m_BackBuffer);
    EXPECT_FALSE(depth->m_ColorSurface);
    EXPECT_TRUE(depth->m_BackBuffer);
    EXPECT_FALSE(offWindow->m_BackBuffer);
    EXPECT_EQ(depth->m_Width, 64);
    // Window surfaces stand for the context's own: a target set of them is the plain window.
    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

TEST_F(RenderSurfaceRecordsTest, RegisteringAGLTextureNamesItByTheSurfacesOrANewTextureId)
{
    // Nothing to name and no name: no id, no record.
    EXPECT_EQ(RegisterSurfaceTexture(nullptr, 0), 0u);
    // A zeroed surface has texture id 0, so it offers no id to register under, just like passing
    // no surface.
    RenderSurfaceGLES noID = {};
    EXPECT_EQ(RegisterSurfaceTexture(&noID, 0), 0u);

    // A GL name without a surface gets a new id and a 1 x 1 RGBA8 2D record.
    const GLuint loose = NewGLTexture();
    const uint32_t looseID = RegisterSurfaceTexture(nullptr, loose);
    ASSERT_NE(looseID, 0u);
    const TextureGLES* looseRecord = FindTextureGLES(looseID);
    ASSERT_NE(looseRecord, nullptr);
    EXPECT_EQ(looseRecord->glName, loose);
    EXPECT_EQ(looseRecord->target, uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(looseRecord->format, kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(looseRecord->width, 1u);
    EXPECT_EQ(looseRecord->height, 1u);
    EXPECT_EQ(looseRecord->lastWriteSerial, 0u);
    // The same GL name now stands under two ids. That is why the clean-up below deletes the name
    // once but erases two records.
    const uint32_t againID = RegisterSurfaceTexture(nullptr, loose);
    EXPECT_NE(againID, looseID) << "each registration without a surface is a new id";

    // With a surface: its id, format and size; a record the id already has takes the new name.
    RenderSurfaceGLES* surface = Keep(CreateSurfaceFromDescription(GL(), nullptr, 1, 2, m_Device->CreateTextureID(), 0,
        kFormatR16G16B16A16_SFloat, 0, Desc(12, 6)));
    ASSERT_NE(surface, nullptr);
    const TextureGLES* own = FindTextureGLES(surface->m_TextureID);
    ASSERT_NE(own, nullptr);
    // Read before the registration below overwrites glName in the record; afterwards nothing else
    // would remember this name and it could not be deleted.
    const GLuint created = own->glName;
    const GLuint replacement = NewGLTexture();
    EXPECT_EQ(RegisterSurfaceTexture(surface, replacement), surface->m_TextureID);
    // The same pointer must come back: the record is updated in place, so pointers to it held
    // elsewhere stay good.
    EXPECT_EQ(FindTextureGLES(surface->m_TextureID), own);
    EXPECT_EQ(own->glName, replacement);
    EXPECT_EQ(own->format, kFormatR16G16B16A16_SFloat);
    EXPECT_EQ(own->width, 12u);
    EXPECT_EQ(own->height, 6u);
    EXPECT_EQ(own->mipCount, 1u);

    // Only names that no kept surface refers to are deleted here. The replacement now sits in the
    // surface's own record and is left to TearDown.
    GL().glDeleteTextures(1, &created);
    GL().glDeleteTextures(1, &loose);
    EraseTextureGLES(looseID);
    EraseTextureGLES(againID);
}

TEST_F(RenderSurfaceRecordsTest, ADescriptionFillsTheSurfaceAndItsTextureRecord)
{
    // Raised to at least 1 because std::clamp below is undefined when its upper bound is less than
    // its lower one.
    const int32_t maxSamples = std::max(GetGpuCapabilities().gles.maxSamples, 1);
    struct DescriptionCase
    {
        const char* name;
        bool withTexture;
        bool withRenderbuffer;
        int32_t samples;
        // A texture record is expected only for a texture id without a renderbuffer; once a
        // renderbuffer is given, the id is stored in the surface but gets no record.
        bool recordExpected;
    };
    const DescriptionCase cases[] = {
        {"texture", true, false, 1, true},
        {"texture with too many samples", true, false, 1000, true},
        {"renderbuffer under a texture id", true, true, 0, false},
        {"renderbuffer", false, true, 1, false},
    };
    for (const DescriptionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t textureID = c.withTexture ? m_Device->CreateTextureID() : 0;
        const uint32_t renderbuffer = c.withRenderbuffer ? 77 : 0;
        RenderSurfaceGLES* surface = Keep(CreateSurfaceFromDescription(GL(), nullptr, 1, 2, textureID, renderbuffer,
            kFormatR8G8B8A8_SRGB, kSurfaceSRGB, Desc(20, 10, c.samples)));
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->m_ColorSurface);
        EXPECT_EQ(surface->m_TextureID, textureID);
        EXPECT_EQ(surface->m_Width, 20);
        EXPECT_EQ(surface->m_Height, 10);
        // With a limit of 8, for example, 1000 samples become 8, 0 becomes 1 and 1 stays 1.
        EXPECT_EQ(surface->m_Samples, std::clamp(c.samples, 1, maxSamples));
        EXPECT_EQ(surface->m_Flags, uint32_t(kSurfaceSRGB));
        EXPECT_EQ(surface->format, uint32_t(kFormatR8G8B8A8_SRGB));
        ASSERT_NE(surface->refCount, nullptr);
        EXPECT_EQ(*surface->refCount, 1u);
        const TextureGLES* record = FindTextureGLES(textureID);
        // An assertion, because the checks below depend on it. In the plain renderbuffer case the
        // id is 0, and looking that up must find nothing.
        ASSERT_EQ(record != nullptr, c.recordExpected);
        if (record != nullptr)
        {
            EXPECT_NE(record->glName, 0u);
            EXPECT_EQ(record->format, kFormatR8G8B8A8_SRGB);
            EXPECT_EQ(record->width, 20u);
            EXPECT_EQ(record->height, 10u);
        }
        // The renderbuffer is the caller's: the record must not delete a name it was only told.
        surface->renderbuffer = 0;
    }
}

TEST_F(RenderSurfaceRecordsTest, AGivenSurfaceIsRefilledAndItsExistingRecordDescribed)
{
    RenderSurfaceGLES* surface = Keep(CreateSurfaceFromDescription(GL(), nullptr, 0, 2, m_Device->CreateTextureID(), 0,
        kFormatR8G8B8A8_UNorm, 0, Desc(8, 8)));
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->m_ColorSurface);
    TextureGLES* record = FindTextureGLES(surface->m_TextureID);
    ASSERT_NE(record, nullptr);
    // Stale values for the refill to clear: 4 mips and depth 3 must both read 1 once the surface
    // is described again.
    record->mipCount = 4;
    record->depth = 3;
    uint32_t* count = surface->refCount;
    // The result is not kept again, since it is the surface already in the list. Its reference
    // count must survive too, being neither replaced nor raised.
    EXPECT_EQ(CreateSurfaceFromDescription(GL(), surface, 0, 2, surface->m_TextureID, 0, kFormatR32G32B32A32_SFloat, 0,
                  Desc(16, 4, 1, true)),
        surface);
    EXPECT_EQ(surface->refCount, count);
    EXPECT_TRUE(surface->m_BackBuffer);
    EXPECT_EQ(FindTextureGLES(surface->m_TextureID), record);
    EXPECT_EQ(record->format, kFormatR32G32B32A32_SFloat);
    EXPECT_EQ(record->width, 16u);
    EXPECT_EQ(record->height, 4u);
    EXPECT_EQ(record->mipCount, 1u);
    EXPECT_EQ(record->depth, 1u);
}

TEST_F(RenderSurfaceRecordsTest, NoStorageAndMemorylessFlagsShapeTheDescribedSurface)
{
    // Flag 0x40 makes a window surface whatever else is given.
    RenderSurfaceGLES* window = Keep(CreateSurfaceFromDescription(GL(), nullptr, 1, 3, m_Device->CreateTextureID(), 0,
        kFormatR8G8B8A8_UNorm, kSurfaceNoStorage, Desc(30, 20, 1, true)));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsSurfaceWithoutStorage(window));
    EXPECT_EQ(window->m_TextureID, 0u);
    // Dimension 3 and a fresh texture id were passed in; a window surface drops both and is always
    // recorded as dimension 2 with id 0.
    EXPECT_EQ(window->m_Dimension, 2);
    EXPECT_EQ(window->m_Width, 30);
    EXPECT_TRUE(window->m_BackBuffer);

    // Flag 0x2000: contents not kept only where the device has memoryless surfaces.
    GpuCapabilities& caps = GetGpuCapabilities();
    // The capabilities are reached by reference and shared beyond this test, so the real value is
    // saved here and put back after the loop.
    const bool memoryless = caps.supportsMemorylessRenderBuffers;
    for (const bool allowed : {false, true})
    {
        SCOPED_TRACE(allowed);
        caps.supportsMemorylessRenderBuffers = allowed;
        RenderSurfaceGLES* surface = Keep(CreateSurfaceFromDescription(GL(), nullptr, 1, 2, 0, 0, kFormatR8G8B8A8_UNorm,
            kRenderSurfaceMemoryless, Desc(4, 4)));
        ASSERT_NE(surface, nullptr);
        // The flag alone changes nothing: with the capability off both actions stay 0, with it on
        // both become "don't care".
        EXPECT_EQ(surface->m_LoadAction, allowed ? kSurfaceLoadDontCare : 0);
        EXPECT_EQ(surface->m_StoreAction, allowed ? kSurfaceStoreDontCare : 0);
    }
    caps.supportsMemorylessRenderBuffers = memoryless;
}

TEST_F(RenderSurfaceRecordsTest, AGLInternalFormatIsDescribedByItsGraphicsFormat)
{
    struct GLFormatCase
    {
        uint32_t internalFormat;
        GraphicsFormat expected;
    };
    const GLFormatCase cases[] = {
        {GL_COMPRESSED_RGBA8_ETC2_EAC, GraphicsFormat(122)},
        {GL_RGBA8, kFormatR8G8B8A8_UNorm},
        {0x1234, kFormatR8G8B8A8_UNorm}, // not a GL format: the default
    };
    for (const GLFormatCase& c : cases)
    {
        SCOPED_TRACE(c.internalFormat);
        RenderSurfaceGLES* surface = Keep(CreateSurfaceFromGLFormat(GL(), nullptr, 1, 2, m_Device->CreateTextureID(), 0,
            c.internalFormat, 0, Desc(4, 4)));
        ASSERT_NE(surface, nullptr);
        // The surface holds its format as a plain integer and the texture record as a
        // GraphicsFormat, hence the cast here and none below. Both must name the same format.
        EXPECT_EQ(surface->format, uint32_t(c.expected));
        const TextureGLES* record = FindTextureGLES(surface->m_TextureID);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->format, c.expected);
    }
}

TEST_F(RenderSurfaceRecordsTest, PreparingARecordMakesNoStorage)
{
    RenderSurfaceGLES* surface = AsSurfaceGLES(m_Device->AllocRenderSurface(true));
    // Kept at once, so that TearDown releases the surface even if a later assertion ends the test.
    Keep(surface);
    surface->m_TextureID = m_Device->CreateTextureID();
    surface->m_Width = surface->m_Height = 8;
    surface->m_Dimension = 2;
    // Zero samples on purpose: preparing the record has to raise the count to 1.
    surface->m_Samples = 0;
    surface->format = kFormatR16G16B16A16_SFloat;
    TextureGLES* record = PrepareSurfaceRecord(GL(), *surface);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, FindTextureGLES(surface->m_TextureID));
    EXPECT_EQ(record->format, kFormatR16G16B16A16_SFloat);
    EXPECT_EQ(surface->m_Samples, 1);
    ASSERT_NE(surface->refCount, nullptr);
    EXPECT_EQ(*surface->refCount, 1u);
    ASSERT_NE(record->glName, 0u);
    // The surface is 8 wide, yet the record still says 1: a GL name exists by now, but the
    // surface's size reaches the record only with storage.
    EXPECT_EQ(record->width, 1u) << "storage came with the record";
    EXPECT_EQ(record->mipCount, 1u);
    // The record of a surface without a texture id is only looked up.
    RenderSurfaceGLES bare = {};
    // A renderbuffer name does not stand in for a texture id, so the lookup still gives null. This
    // record is on the stack and never kept, so the made-up name is not passed on for deletion.
    bare.renderbuffer = 5;
    EXPECT_EQ(GetSurfaceTextureRecord(GL(), bare), nullptr);
}

TEST_F(RenderSurfaceRecordsTest, ASurfacesStorageSamplesWithTheSRGBDecodeItIsGiven)
{
    // Without the extension the decode parameter is not a valid enum to query, so the test has
    // nothing to read back.
    if (!GetGpuCapabilities().gles.hasSRGBDecode)
        GTEST_SKIP() << "no sRGB decode control on this context";
    struct DecodeCase
    {
        int32_t code;
        GLint expected;
    };
    // Code 0 makes sampling return the stored sRGB values unconverted; code 1 has them converted
    // to linear.
    const DecodeCase cases[] = {{0, GL_SKIP_DECODE_EXT}, {1, GL_DECODE_EXT}};
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        RenderSurfaceGLES* surface = Keep(CreateSurfaceFromDescription(GL(), nullptr, 1, 2, m_Device->CreateTextureID(), 0,
            kFormatR8G8B8A8_SRGB, kSurfaceSRGB, Desc(4, 4)));
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(CreateSurfaceStorageWithSampling(GL(), *surface, c.code));
        const TextureGLES* record = FindTextureGLES(surface->m_TextureID);
        ASSERT_NE(record, nullptr);
        // Zero is not a valid value for the decode, wrap or filter setting, so a query that wrote
        // nothing fails the checks below.
        GLint decode = 0, wrapR = 0, minFilter = 0;
        // Queried by texture name, which leaves the context's texture bindings as they were.
        GL().glGetTextureParameteriv(record->glName, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
        GL().glGetTextureParameteriv(record->glName, GL_TEXTURE_WRAP_R, &wrapR);
        GL().glGetTextureParameteriv(record->glName, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(decode, c.expected);
        // GL's own defaults for a new 2D texture are GL_REPEAT and GL_NEAREST_MIPMAP_LINEAR, so
        // this check and the next pass only if creating the storage set both parameters.
        EXPECT_EQ(wrapR, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(minFilter, GL_LINEAR);
    }
}

} // namespace
