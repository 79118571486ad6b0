// The wrapper's texture objects on real contexts: storage levels never below one block, storage
// that exists already, mutable allocation face by face, deletion through the unit cache, image
// copies layer by layer, and the texture-target probe.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"

using namespace GLTextureTestSupport;

namespace
{
// Binds straight through the GL entry point, past the texture names the wrapper keeps per unit,
// and leaves 0 bound on the active unit. Tests therefore call ResetState before they go back to
// wrapper calls such as DeleteTexture. The start value of -1 shows up in a comparison if GL writes
// no answer.
GLint QueryTextureParameter(GLApiWrapper& api, uint32_t target, uint32_t texture, GLenum parameter)
{
    GLint value = -1;
    api.glBindTexture(target, texture);
    api.glGetTexParameteriv(target, parameter, &value);
    api.glBindTexture(target, 0);
    return value;
}

// glTexImage2D as the wrapper calls it: the target and internal format of each call, in order.
struct TexImage2DCall
{
    GLenum target;
    GLint internalFormat;
};
// Globals, because a GL entry point is a plain function pointer that carries no user data. The
// list outlives the recorder, so tests read it after the recorder's scope has closed.
std::vector<TexImage2DCall> gTexImage2DCalls;
decltype(GLApiWrapper::glTexImage2D) gTexImage2D = nullptr;

// Notes the call and then forwards it unchanged to the saved entry point, so the texture is really
// allocated and can be read back. The signature and APIENTRY have to match the pointer it
// replaces.
void APIENTRY RecordTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
    GLenum format, GLenum type, const void* pixels)
{
    gTexImage2DCalls.push_back({target, internalFormat});
    gTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// Swaps the wrapper's glTexImage2D pointer for its lifetime and starts with an empty list. Only
// one may be alive at a time: a nested one would save RecordTexImage2D as the original, and the
// forwarding call would then call itself without end.
struct ScopedTexImage2DRecorder
{
    explicit ScopedTexImage2DRecorder(GLApiWrapper& api) : m_Api(api)
    {
        gTexImage2DCalls.clear();
        gTexImage2D = api.glTexImage2D;
        api.glTexImage2D = &RecordTexImage2D;
    }
    ~ScopedTexImage2DRecorder() { m_Api.glTexImage2D = gTexImage2D; }
    GLApiWrapper& m_Api;
};

class GLTextureObjectsTest : public GLRegistryContextTest
{
};

TEST_F(GLTextureObjectsTest, StorageNeverMakesLevelsSmallerThanOneBlock)
{
    struct StorageCase
    {
        const char* name;
        GraphicsFormat format;
        int32_t size;
        int32_t mipCount;
        int32_t levels;
        GLint minFilter;
    };
    // DXT1 blocks are 4x4 texels. For size 1024, level 8 is 1024 >> 8 = 4 wide and is the last to
    // fill a block, so levels 0 to 8 give 9 of the 11 requested. For size 4, level 1 would be 2x2,
    // which leaves one level. That case still expects a mipmap filter: the filter follows the
    // requested count, not the number of levels made.
    const StorageCase cases[] = {
        {"one level of RGBA8", kFormatR8G8B8A8_UNorm, 8, 1, 1, GL_NEAREST},
        {"a full RGBA8 chain", kFormatR8G8B8A8_UNorm, 8, 4, 4, GL_NEAREST_MIPMAP_NEAREST},
        {"a full DXT1 chain stops at 4x4", kFormatRGBA_DXT1_UNorm, 1024, 11, 9, GL_NEAREST_MIPMAP_NEAREST},
        {"two DXT1 levels of which one is below a block", kFormatRGBA_DXT1_UNorm, 4, 2, 1, GL_NEAREST_MIPMAP_NEAREST},
        {"a mip count of 0 still makes one level", kFormatR8G8B8A8_UNorm, 8, 0, 1, GL_NEAREST},
    };
    for (const StorageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t texture = m_Api.GenTexture();
        EXPECT_EQ(c.levels, m_Api.TextureStorage(texture, GL_TEXTURE_2D, c.format, c.mipCount, 1, c.size, c.size, 1));
        // GL_TEXTURE_MAX_LEVEL is the index of the last level, not a count: 9 levels give 8.
        EXPECT_EQ(c.levels - 1, QueryTextureParameter(m_Api, GL_TEXTURE_2D, texture, GL_TEXTURE_MAX_LEVEL));
        EXPECT_EQ(c.minFilter, QueryTextureParameter(m_Api, GL_TEXTURE_2D, texture, GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(GL_TRUE, QueryTextureParameter(m_Api, GL_TEXTURE_2D, texture, GL_TEXTURE_IMMUTABLE_FORMAT));
        // DeleteTexture overwrites its argument, so the constant name is copied into a variable
        // first.
        uint32_t name = texture;
        m_Api.glBindTexture(GL_TEXTURE_2D, 0);
        m_Api.ResetState();
        m_Api.DeleteTexture(name);
    }
}

TEST_F(GLTextureObjectsTest, StorageThatIsImmutableAlreadyIsKeptAndItsLevelCountAnswered)
{
    uint32_t texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 3, 1, 8, 8, 1);
    // The counters are installed after CreateTexture so that the calls made by the creation itself
    // are not counted.
    GLCallCounter<&GLApiWrapper::glTexStorage2D> storage(m_Api);
    GLCallCounter<&GLApiWrapper::glTexParameteri> parameters(m_Api);
    // The texture has three levels and two are asked for. The answer is 2, but no storage call and
    // no parameter call may reach GL.
    EXPECT_EQ(2, m_Api.TextureStorage(texture, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 2, 1, 8, 8, 1));
    EXPECT_EQ(0, storage.Count());
    EXPECT_EQ(0, parameters.Count());
    // This 2 is an index: the last of the three levels from creation. Had the second call
    // rewritten the parameter for two levels, it would read 1.
    EXPECT_EQ(2, QueryTextureParameter(m_Api, GL_TEXTURE_2D, texture, GL_TEXTURE_MAX_LEVEL));
    m_Api.ResetState();
    m_Api.DeleteTexture(texture);
}

TEST_F(GLTextureObjectsTest, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveUnit)
{
    uint32_t texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
    const uint32_t other = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
    // The doomed texture sits on units 0 and 3, another one on unit 4, and the active unit is 5,
    // where neither was bound. Deletion thus has to deal with units other than the active one,
    // leave unit 4 alone and end on unit 5.
    m_Api.BindTextureAtUnit(0, texture, GL_TEXTURE_2D);
    m_Api.BindTextureAtUnit(3, texture, GL_TEXTURE_2D);
    m_Api.BindTextureAtUnit(4, other, GL_TEXTURE_2D);
    m_Api.SetActiveTextureUnit(5);
    // DeleteTexture sets the variable to kGLInvalidName, so the name is kept for the IsTexture
    // check.
    const uint32_t deletedName = texture;
    m_Api.DeleteTexture(texture);
    EXPECT_EQ(kGLInvalidName, texture);
    EXPECT_FALSE(IsTexture(deletedName));
    // Asks GL itself rather than the wrapper's record. It moves the active unit without telling
    // the wrapper, so the checks of the active unit below must run before its first call.
    auto boundOn = [this](uint32_t unit) {
        m_Api.glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = -1;
        m_Api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return uint32_t(name);
    };
    GLint active = 0;
    m_Api.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(GLint(GL_TEXTURE0 + 5), active);
    EXPECT_EQ(5u, m_Api.m_ActiveTextureUnit);
    // GL drops a deleted texture from the units of the current context by itself, so these two
    // checks are the ones that catch a stale record. GL may hand the same name out again, and a
    // stale entry could then make an unbound texture look bound.
    EXPECT_EQ(0u, m_Api.m_TextureNames[0]);
    EXPECT_EQ(0u, m_Api.m_TextureNames[3]);
    EXPECT_EQ(0u, boundOn(0));
    EXPECT_EQ(0u, boundOn(3));
    EXPECT_EQ(other, boundOn(4));

    // Neither the invalid name nor 0 may lead to a glDeleteTextures call.
    GLCallCounter<&GLApiWrapper::glDeleteTextures> deletes(m_Api);
    m_Api.DeleteTexture(texture); // kGLInvalidName now
    uint32_t none = 0;
    m_Api.DeleteTexture(none);
    EXPECT_EQ(0, deletes.Count());
    m_Api.ResetState();
    uint32_t otherName = other;
    m_Api.DeleteTexture(otherName);
}

TEST_F(GLTextureObjectsTest, CopyingTwoArraysCopiesEachLayerLevelByLevel)
{
    // The data holds one mip chain after another, layer by layer. A packed RGBA8 chain of 8x8, 4x4
    // and 2x2 takes 256 + 64 + 16 = 336 bytes; that is the stride between layers, and the divisor
    // 4 is the layer count.
    std::vector<uint8_t> data;
    for (int32_t layer = 0; layer < 4; ++layer)
        AppendChain(data, 8, 8, 1, layer, 3);
    const size_t stride = data.size() / 4;
    TextureGLES source;
    source.glName = m_Api.GenTexture();
    source.target = GL_TEXTURE_2D_ARRAY;
    m_Api.UploadTexture(source, kFormatR8G8B8A8_UNorm, data.data(), stride, 8, 8, 4, 3);
    uint32_t destination = m_Api.CreateTexture(GL_TEXTURE_2D_ARRAY, kFormatR8G8B8A8_UNorm, 3, 1, 8, 8, 4);
    GLCallCounter<&GLApiWrapper::glCopyImageSubData> copies(m_Api);
    m_Api.CopyTextureImage({source.glName, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0}, {destination, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0}, 4, 3, 8, 8, 1);
    // 4 layers times 3 levels, one copy call for each pair.
    EXPECT_EQ(12, copies.Count());
    // The argument orders differ: Pattern takes the layer before the level, ReadTexels the level
    // before the layer. This line checks layer 3 at level 2, the last image copied, and the next
    // one layer 1 at level 0.
    EXPECT_TRUE(SameTexels(Pattern(2, 2, 1, 3, 2), ReadTexels(m_Api, destination, GL_TEXTURE_2D_ARRAY, 2, 3, 2, 2), 2));
    EXPECT_TRUE(SameTexels(Pattern(8, 8, 1, 1, 0), ReadTexels(m_Api, destination, GL_TEXTURE_2D_ARRAY, 0, 1, 8, 8), 8));
    m_Api.ResetState();
    m_Api.DeleteTexture(source.glName);
    m_Api.DeleteTexture(destination);
}

TEST_F(GLTextureObjectsTest, TheTargetProbeInstallsOneResolverPerDimension)
{
    uint32_t cube = m_Api.CreateTexture(GL_TEXTURE_CUBE_MAP, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP), m_Api.ResolveTextureTarget(4, cube));
    // The resolver table starts at dimension 2, so a cube, dimension 4, uses slot 2.
    EXPECT_NE(nullptr, m_Api.m_TextureTargetResolvers[4 - 2]);

    // With a second candidate target for 2D textures the probe tries the resolvers on test
    // textures of each candidate and keeps the first that tells them apart.
    ASSERT_TRUE(m_Api.m_FormatTable->RegisterTextureTarget(2, GL_TEXTURE_RECTANGLE, GL_SAMPLER_2D_RECT));
    uint32_t rectangle = m_Api.CreateTexture(GL_TEXTURE_RECTANGLE, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
    uint32_t plain = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
    // Taken after the last CreateTexture and before the resolves, so that the later comparison
    // shows whether resolving left a different texture recorded on the active unit.
    const uint32_t activeName = m_Api.m_TextureNames[m_Api.m_ActiveTextureUnit];
    EXPECT_EQ(uint32_t(GL_TEXTURE_RECTANGLE), m_Api.ResolveTextureTarget(2, rectangle));
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D), m_Api.ResolveTextureTarget(2, plain));
    EXPECT_EQ(activeName, m_Api.m_TextureNames[m_Api.m_ActiveTextureUnit]);
    m_Api.ResetState();
    for (uint32_t* name : {&cube, &rectangle, &plain})
        m_Api.DeleteTexture(*name);
}

// A core 3.2 context without extensions has no texture storage: textures are allocated mutably.
class GLMutableTextureTest : public GLRegistryContextTest
{
protected:
    int32_t GetContextLevel() const override { return kGLContextLevelCore32; }
    void SetUp() override
    {
        // The switch has to be in place before the base SetUp runs, which is why it is held by a
        // pointer filled here and not built with the fixture.
        m_CommandLine = std::make_unique<ScopedTestCommandLine>(std::vector<std::string> {"-force-clamped"});
        GLRegistryContextTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the base tears down while the command line is still in force.
        GLRegistryContextTest::TearDown();
        m_CommandLine.reset();
    }
    std::unique_ptr<ScopedTestCommandLine> m_CommandLine;
};

TEST_F(GLMutableTextureTest, AMutableCubeIsAllocatedFaceByFaceThenMipmapped)
{
    // Guards the premise of the test: with texture storage the allocation would not go through the
    // recorded glTexImage2D calls.
    ASSERT_FALSE(GetGpuCapabilities().gles.hasTextureStorage);
    GLCallCounter<&GLApiWrapper::glGenerateMipmap> mipmaps(m_Api);
    uint32_t cube = 0;
    {
        ScopedTexImage2DRecorder recorder(m_Api);
        cube = m_Api.CreateTexture(GL_TEXTURE_CUBE_MAP, kFormatR8G8B8A8_UNorm, 3, 1, 4, 4, 1);
    }
    std::vector<GLenum> targets;
    for (const TexImage2DCall& call : gTexImage2DCalls)
        targets.push_back(call.target);
    // Three levels are requested, yet only six calls are expected, one per face in the order of
    // GL's face enums. The levels below the base come from the single glGenerateMipmap call.
    EXPECT_EQ((std::vector<GLenum> {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                  GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}),
        targets);
    EXPECT_EQ(1, mipmaps.Count());
    m_Api.ResetState();
    m_Api.DeleteTexture(cube);
}

TEST_F(GLMutableTextureTest, AMutableUploadOfEveryLevelReadsBack)
{
    // A 2D array gets its storage first even without immutable storage; its layers are sub-images.
    for (const uint32_t target : {uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_2D_ARRAY)})
    {
        SCOPED_TRACE(target);
        const int32_t layers = target == GL_TEXTURE_2D ? 1 : 2;
        std::vector<uint8_t> data;
        // Each layer is a full chain of 8x4, 4x2, 2x1 and 1x1, or 43 texels and 172 bytes in
        // packed RGBA8.
        for (int32_t layer = 0; layer < layers; ++layer)
            AppendChain(data, 8, 4, 1, layer, 4);
        TextureGLES texture;
        texture.glName = m_Api.GenTexture();
        texture.target = target;
        // The stride is passed per layer, while the returned size covers the whole upload: for the
        // array, 172 and 344 bytes.
        EXPECT_EQ(data.size(), m_Api.UploadTexture(texture, kFormatR8G8B8A8_UNorm, data.data(), data.size() / size_t(layers), 8, 4, layers, 4));
        EXPECT_EQ(4u, texture.mipCount);
        for (int32_t layer = 0; layer < layers; ++layer)
            for (int32_t level = 0; level < 4; ++level)
            {
                // The sides reach 1 at different levels. At level 3 the height would be 4 >> 3 =
                // 0, so it is held at 1.
                const int32_t w = std::max(1, 8 >> level), h = std::max(1, 4 >> level);
                EXPECT_TRUE(SameTexels(Pattern(w, h, 1, layer, level), ReadTexels(m_Api, texture.glName, target, level, layer, w, h), w))
                    << "layer " << layer << " level " << level;
            }
        m_Api.ResetState();
        m_Api.DeleteTexture(texture.glName);
    }
}

// OpenGL ES 2.0 takes the pixel format as the internal format of mutable images.
class GLES2TextureTest : public GLMutableTextureTest
{
protected:
    // Only the context level changes; the command line switch and its order come from the base
    // fixture.
    int32_t GetContextLevel() const override { return kGLContextLevelES20; }
};

TEST_F(GLES2TextureTest, AnRGBA8UploadPassesGLRGBAAsTheInternalFormat)
{
    const std::vector<uint8_t> data = Pattern(4, 4, 1, 0, 0);
    TextureGLES texture;
    texture.glName = m_Api.GenTexture();
    {
        ScopedTexImage2DRecorder recorder(m_Api);
        // The target is not set on the record, so the upload uses its default, and the readback
        // below expects that to be GL_TEXTURE_2D. With one layer the stride of 0 is never needed
        // to find a next one.
        m_Api.UploadTexture(texture, kFormatR8G8B8A8_UNorm, data.data(), 0, 4, 4, 1, 1);
    }
    // An assertion that stops the test, because the next line indexes the first entry.
    ASSERT_EQ(1u, gTexImage2DCalls.size());
    EXPECT_EQ(GLint(GL_RGBA), gTexImage2DCalls[0].internalFormat);
    EXPECT_TRUE(SameTexels(data, ReadTexels(m_Api, texture.glName, GL_TEXTURE_2D, 0, 0, 4, 4), 4));
    m_Api.ResetState();
    m_Api.DeleteTexture(texture.glName);
}
} // namespace
