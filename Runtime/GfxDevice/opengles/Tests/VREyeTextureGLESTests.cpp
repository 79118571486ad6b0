// Render surfaces flagged as XR eye textures: without an XR device they are ordinary render
// textures; an XR device (a test double here) may take the texture over and release it itself.
#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLTestFixture.h"

namespace
{
constexpr uint32_t kEyeTextureFlag = 0x400;
// The two sizes differ on purpose: the width of level 0 then tells whose storage a texture has, 32
// for the surface's and 16 for the XR device's.
constexpr int32_t kEyeSurfaceSize = 32;
constexpr int32_t kDeviceEyeTextureSize = 16;

// An XR device that makes its own eye texture, smaller than the surface, and frees it itself.
class EyeTextureDevice final : public VRDeviceInterface
{
public:
    explicit EyeTextureDevice(GLApiWrapper& api) : m_Api(api) {}
    bool IsModulePresent() const override { return true; }
    // glName goes both ways: it arrives with the surface's texture name and leaves with this
    // device's own. The arguments are kept so that the test can compare them afterwards.
    bool ProvideEyeTexture(uint32_t& glName, void* surface, int32_t reserved, void* textureRecord) override
    {
        ++m_Provided;
        // Has to be read before glName is overwritten below, or the replaced name would be lost.
        m_OfferedName = glName;
        m_OfferedSurface = surface;
        m_OfferedRecord = textureRecord;
        m_Reserved = reserved;
        m_Api.glGenTextures(1, &m_Texture);
        m_Api.glBindTexture(GL_TEXTURE_2D, m_Texture);
        // glTexStorage2D makes the storage immutable, so the size cannot be changed by a later
        // allocation on the same name.
        m_Api.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kDeviceEyeTextureSize, kDeviceEyeTextureSize);
        glName = m_Texture;
        return true;
    }
    // Only records the call and deletes nothing: the texture lives on until the test deletes it.
    bool ReleaseEyeTexture(int32_t, void* surface) override
    {
        ++m_Released;
        m_ReleasedSurface = surface;
        return true;
    }

    GLApiWrapper& m_Api;
    int32_t m_Provided = 0;
    int32_t m_Released = 0;
    // Starts at -1 so that the 0 expected later can only have come from the call.
    int32_t m_Reserved = -1;
    uint32_t m_OfferedName = 0;
    uint32_t m_Texture = 0;
    void* m_OfferedSurface = nullptr;
    void* m_OfferedRecord = nullptr;
    void* m_ReleasedSurface = nullptr;
};

class VREyeTextureGLESTest : public GLContextTest
{
protected:
    // The tests work with the wrapper inside the device they create, not with the fixture's own.
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the device would be created without a working context.
        if (HasFatalFailure())
            return;
        // The map exists before the device and is destroyed after it, so textures can be looked up
        // for the device's whole life.
        CreateTextureIdMap();
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }

    void TearDown() override
    {
        // The XR double is a local of the test body and has already been destroyed here, so its
        // registration is dropped before the device is deleted. If SetUp stopped early, m_Device
        // is null and the delete does nothing.
        SetVRDeviceInterface(nullptr);
        delete m_Device;
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }

    // The test's own GL calls, which the wrapper's table does not hold.
    int32_t LevelWidth(uint32_t name)
    {
        using GetTexLevelParameteriv = void(APIENTRYP)(GLenum, GLint, GLenum, GLint*);
        auto getLevelParameter = reinterpret_cast<GetTexLevelParameteriv>(m_Display.GetGLProcAddress("glGetTexLevelParameteriv"));
        GLApiWrapper& api = m_Device->GetApi();
        GLint width = 0;
        api.glBindTexture(GL_TEXTURE_2D, name);
        getLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        api.glBindTexture(GL_TEXTURE_2D, 0);
        // The binds above bypass the wrapper's cache, so the cache is reset before the device
        // draws on it again.
        api.ResetState();
        return width;
    }
    GLboolean IsTexture(uint32_t name)
    {
        using IsTextureFunction = GLboolean(APIENTRYP)(GLuint);
        return reinterpret_cast<IsTextureFunction>(m_Display.GetGLProcAddress("glIsTexture"))(name);
    }

    GfxDeviceGLES* m_Device = nullptr;
};
} // namespace

TEST_F(VREyeTextureGLESTest, WithoutAnXRDeviceAnEyeTextureIsAnOrdinaryRenderTexture)
{
    ASSERT_FALSE(GetVRDeviceInterface().IsModulePresent());
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* surface =
        m_Device->CreateRenderColorSurface(texture, kEyeSurfaceSize, kEyeSurfaceSize, 1, 1, 2, 0, kEyeTextureFlag);
    ASSERT_NE(nullptr, surface);
    const TextureGLES* record = FindTextureGLES(texture);
    ASSERT_NE(nullptr, record);
    // Copied now because the record does not outlive the surface, while the name is needed after
    // the destruction.
    const uint32_t name = record->glName;
    EXPECT_EQ(kEyeSurfaceSize, LevelWidth(name));
    m_Device->DestroyRenderSurface(surface);
    EXPECT_EQ(GL_FALSE, IsTexture(name)) << "the device deleted its texture";
}

TEST_F(VREyeTextureGLESTest, AnXRDeviceTakesTheEyeTextureOverAndReleasesItItself)
{
    GLApiWrapper& api = m_Device->GetApi();
    EyeTextureDevice xr(api);
    // Registered before the surface is created, since the texture is offered during creation.
    SetVRDeviceInterface(&xr);
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* surface =
        m_Device->CreateRenderColorSurface(texture, kEyeSurfaceSize, kEyeSurfaceSize, 1, 1, 2, 0, kEyeTextureFlag);
    ASSERT_NE(nullptr, surface);
    // Exactly one offer; the checks below read what that call stored.
    ASSERT_EQ(1, xr.m_Provided);
    const TextureGLES* record = FindTextureGLES(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, xr.m_OfferedRecord);
    EXPECT_EQ(0, xr.m_Reserved);
    EXPECT_NE(nullptr, xr.m_OfferedSurface);
    EXPECT_EQ(xr.m_Texture, record->glName) << "the device's texture replaces the surface's";
    EXPECT_EQ(GL_FALSE, IsTexture(xr.m_OfferedName)) << "the replaced name is deleted";
    EXPECT_EQ(kDeviceEyeTextureSize, LevelWidth(xr.m_Texture)) << "the XR device's storage is kept";

    // A surface without the flag is never offered.
    const TextureID plainTexture = m_Device->CreateTextureID();
    RenderSurface* plain = m_Device->CreateRenderColorSurface(plainTexture, kEyeSurfaceSize, kEyeSurfaceSize, 1, 1, 2, 0, 0);
    // Still the one offer from the first surface. Likewise, destroying the plain surface must not
    // reach the XR device's release.
    EXPECT_EQ(1, xr.m_Provided);
    m_Device->DestroyRenderSurface(plain);
    EXPECT_EQ(0, xr.m_Released);

    m_Device->DestroyRenderSurface(surface);
    EXPECT_EQ(1, xr.m_Released);
    // Release must name the same surface that was offered, so that an XR device can match the two
    // calls.
    EXPECT_EQ(xr.m_OfferedSurface, xr.m_ReleasedSurface);
    EXPECT_EQ(nullptr, FindTextureGLES(texture));
    EXPECT_EQ(GL_TRUE, IsTexture(xr.m_Texture)) << "the XR device's texture is its own to delete";
    // Destroying the surface left this texture alone and the double never deletes it, so the test
    // does.
    api.glDeleteTextures(1, &xr.m_Texture);
}
