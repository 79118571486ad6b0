// The render-buffer target calls: each argument fault refuses with its message and binds nothing,
// only the first eight colour buffers count, the memoryless check refuses buffers whose contents
// are needed, and the simple calls consume the pending load and store actions.
#include <string>
#include <vector>

#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
// Global because the recording lambda captures nothing and so can't reach the fixture. SetUp
// clears it, and tests clear it again where they compare exact contents.
std::vector<std::string> g_RTCheckRaised;

// Swaps one entry of the script services for a recorder, so a refused call can be checked by its
// message. The device's m_Setups list shows whether a call bound anything, as each successful bind
// adds one setup.
class RenderTargetArgumentChecks : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The exceptions are recorded here instead of being raised into a managed runtime.
        m_PreviousServices = &GetScriptComponentServices();
        // A copy of the current services, so that everything except the argument exception behaves
        // as before.
        m_Services = *m_PreviousServices;
        m_Services.raiseArgumentException = [](const char* message) { g_RTCheckRaised.push_back(message); };
        SetScriptComponentServices(&m_Services);
        g_RTCheckRaised.clear();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the services go back first, then the active target
        // is cleared, and only then does the base fixture take down its objects.
        SetScriptComponentServices(m_PreviousServices);
        RenderTexture::SetActive(nullptr);
        RenderTextureTest::TearDown();
    }
    const ScriptComponentServices* m_PreviousServices = nullptr;
    ScriptComponentServices m_Services;
    /// The colour (or depth) buffer of a created 32 x 32 render texture.
    RenderBuffer TextureBuffer(bool depth = false)
    {
        RenderTexture* texture = MakeRenderTexture(Desc(32, 32));
        // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_TRUE(texture->Create());
        return RenderBuffer {texture->GetInstanceID(), depth ? texture->GetDepthSurface() : texture->GetColorSurface()};
    }
    // Instance ID 0 marks a buffer of the screen; buffers of a render texture carry that texture's
    // ID.
    RenderBuffer ScreenColor() { return RenderBuffer {0, m_Device->WindowColor()}; }
    RenderBuffer ScreenDepth() { return RenderBuffer {0, m_Device->WindowDepth()}; }
};
} // namespace

TEST_F(RenderTargetArgumentChecks, EachFaultyCombinationRaisesItsMessageAndBindsNothing)
{
    const RenderBuffer rtColor = TextureBuffer();
    const RenderBuffer rtColor2 = TextureBuffer();
    const RenderBuffer rtDepth = TextureBuffer(true);
    const RenderBuffer screenColor = ScreenColor();
    const RenderBuffer screenDepth = ScreenDepth();
    const RenderBuffer noSurface {0, nullptr};
    const RenderBuffer mixed[] = {rtColor, screenColor};
    const RenderBuffer secondMissing[] = {rtColor, noSurface};
    // The missing surface also has ID 0, like the screen, so this array mixes screen and texture
    // as well. The message expected for it shows that missing surfaces are reported before mixed
    // sources.
    const RenderBuffer firstMissing[] = {noSurface, rtColor2};
    struct Case
    {
        const char* name;
        int32_t count;
        const RenderBuffer* colors;
        const RenderBuffer* depth;
        const char* message;
    };
    // Each row has the message expected from the check. A count of 0 with a valid array and a null
    // array with a count of 1 share the same message.
    const Case cases[] = {
        {"no colour buffer", 0, &rtColor, &rtDepth,
            "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"null colour array", 1, nullptr, &rtDepth,
            "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no depth buffer", 1, &rtColor, nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"depth without surface", 1, &rtColor, &noSurface, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"a later colour without surface", 2, secondMissing, &rtDepth,
            "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"a first colour without surface, screen depth", 2, firstMissing, &screenDepth,
            "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"screen and texture colours", 2, mixed, &rtDepth,
            "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
            "RenderBuffers."},
        {"screen colour, texture depth", 1, &screenColor, &rtDepth,
            "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"texture colour, screen depth", 1, &rtColor, &screenDepth,
            "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Compared before and after each case, so setups made earlier don't matter.
        const size_t setupsBefore = m_Device->m_Setups.size();
        g_RTCheckRaised.clear();
        EXPECT_FALSE(CheckSetRenderTargetBuffers(c.count, c.colors, c.depth));
        // Compares the whole list, so a second message for the same fault would fail too.
        EXPECT_EQ(g_RTCheckRaised, (std::vector<std::string> {c.message}));
        // The binding call takes the depth buffer by reference, so the row with a null depth can
        // go only through the check.
        if (c.depth != nullptr)
            SetRenderTargetBuffersSimple(c.count, c.colors, *c.depth, 0, -1, 0);
        EXPECT_EQ(m_Device->m_Setups.size(), setupsBefore);
    }
    // Consistent combinations pass.
    g_RTCheckRaised.clear();
    // Colour and depth from the same source pass, whether both are the screen's or all belong to
    // render textures, even different ones.
    EXPECT_TRUE(CheckSetRenderTargetBuffers(1, &screenColor, &screenDepth));
    const RenderBuffer both[] = {rtColor, rtColor2};
    EXPECT_TRUE(CheckSetRenderTargetBuffers(2, both, &rtDepth));
    EXPECT_TRUE(g_RTCheckRaised.empty());
}

// The ninth entry is made faulty in two ways in turn, first as a screen buffer among texture
// buffers and then as a memoryless one. Both binds must go through.
TEST_F(RenderTargetArgumentChecks, NineColourBuffersCheckAndBindOnlyTheFirstEight)
{
    RenderBuffer colors[9];
    for (int i = 0; i < 8; ++i)
        colors[i] = TextureBuffer();
    // The ninth would be refused if it were looked at.
    colors[8] = ScreenColor();
    const RenderBuffer depth = TextureBuffer(true);
    SetRenderTargetBuffersSimple(9, colors, depth, 0, -1, 0);
    ASSERT_FALSE(m_Device->m_Setups.empty());
    const RenderTargetSetup& setup = m_Device->m_Setups.back();
    EXPECT_EQ(setup.colorCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(setup.color[i], colors[i].surface) << i;
    EXPECT_EQ(setup.depth, depth.surface);
    // The active texture is found through the first colour buffer's instance ID.
    EXPECT_EQ(RenderTexture::GetActive(0), FindRegisteredObject(colors[0].instanceID));

    // A memoryless ninth buffer takes no part in the memoryless check either.
    RenderBuffer memoryless = TextureBuffer();
    // The flag is set on the surface itself. With load and store actions of 0, such a buffer among
    // the first eight would be refused with a warning, as the next test shows.
    memoryless.surface->m_Flags |= kRenderSurfaceMemoryless;
    colors[8] = memoryless;
    const size_t before = m_Device->m_Setups.size();
    LogCapture capture;
    SetRenderTargetBuffersSimple(9, colors, depth, 0, -1, 0);
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_TRUE(g_RTCheckRaised.empty());
    EXPECT_EQ(m_Device->m_Setups.size(), before + 1);
}

// The simple call takes its actions from the surfaces and then resets them to 0. Actions 2 and 3
// let the memoryless buffer bind once; the same call again finds 0 and 0, which need the contents,
// and is refused.
TEST_F(RenderTargetArgumentChecks, PendingActionsAreConsumedSoAMemorylessBufferBindsOnceAndThenWarns)
{
    RenderBuffer color = TextureBuffer();
    const RenderBuffer depth = TextureBuffer(true);
    color.surface->m_Flags |= kRenderSurfaceMemoryless;
    color.surface->m_LoadAction = 2;
    color.surface->m_StoreAction = 3;
    // Values unlike the colour's, so a mix-up between colour and depth actions would show in the
    // setup.
    depth.surface->m_LoadAction = 1;
    depth.surface->m_StoreAction = 1;

    const size_t before = m_Device->m_Setups.size();
    SetRenderTargetBuffersSimple(1, &color, depth, 0, -1, 0);
    ASSERT_EQ(m_Device->m_Setups.size(), before + 1);
    const RenderTargetSetup& setup = m_Device->m_Setups.back();
    EXPECT_EQ(setup.colorLoadAction[0], 2);
    EXPECT_EQ(setup.colorStoreAction[0], 3);
    EXPECT_EQ(setup.depthLoadAction, 1);
    EXPECT_EQ(setup.depthStoreAction, 1);
    // This reset is what makes the identical call below fail.
    EXPECT_EQ(color.surface->m_LoadAction, 0);
    EXPECT_EQ(color.surface->m_StoreAction, 0);
    EXPECT_EQ(depth.surface->m_LoadAction, 0);

    {
        LogCapture capture;
        SetRenderTargetBuffersSimple(1, &color, depth, 0, -1, 0);
        EXPECT_EQ(capture.Messages(),
            (std::vector<std::string> {"Memoryless color RenderBuffer with index 0 can't be used with load/store action."}));
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
        EXPECT_EQ(m_Device->m_Setups.size(), before + 1) << "no target changed";
    }
    // The warning is not reported once only: it repeats.
    {
        // A new capture counts only this call's messages; the refused call left the actions at 0,
        // so the same warning comes back.
        LogCapture capture;
        SetRenderTargetBuffersSimple(1, &color, depth, 0, -1, 0);
        EXPECT_EQ(capture.Messages().size(), 1u);
    }
}

// Here the actions come as arguments: one load and one store value for each colour buffer, then a
// pair for the depth buffer.
TEST_F(RenderTargetArgumentChecks, TheFullSetupBindsWithItsOwnActionsAndChecksAMemorylessDepth)
{
    const RenderBuffer colors[] = {TextureBuffer(), TextureBuffer()};
    RenderBuffer depth = TextureBuffer(true);
    const uint32_t loads[] = {2, 1};
    const uint32_t stores[] = {3, 0};
    // Pending actions on the surfaces play no part in the full setup.
    colors[0].surface->m_LoadAction = 1;
    SetRenderTargetBuffersFullSetup(2, colors, depth, 0, -1, 0, loads, stores, 2, 3);
    ASSERT_FALSE(m_Device->m_Setups.empty());
    const RenderTargetSetup& setup = m_Device->m_Setups.back();
    EXPECT_EQ(setup.colorCount, 2);
    EXPECT_EQ(setup.colorLoadAction[0], 2);
    EXPECT_EQ(setup.colorLoadAction[1], 1);
    EXPECT_EQ(setup.colorStoreAction[1], 0);
    EXPECT_EQ(setup.depthLoadAction, 2);
    EXPECT_EQ(setup.depthStoreAction, 3);
    EXPECT_EQ(colors[0].surface->m_LoadAction, 1) << "left as it was";

    depth.surface->m_Flags |= kRenderSurfaceMemoryless;
    const size_t before = m_Device->m_Setups.size();
    LogCapture capture;
    // The load action stays 2 and only the store action drops from 3 to 0, so one action that
    // needs the contents is enough for a refusal.
    SetRenderTargetBuffersFullSetup(2, colors, depth, 0, -1, 0, loads, stores, 2, 0);
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string> {"Memoryless depth RenderBuffer can't be used with load/store action."}));
    EXPECT_EQ(m_Device->m_Setups.size(), before);
    // With store action 3 again the same memoryless depth buffer binds, so it is the actions that
    // decide and not the flag alone.
    SetRenderTargetBuffersFullSetup(2, colors, depth, 0, -1, 0, loads, stores, 2, 3);
    EXPECT_EQ(m_Device->m_Setups.size(), before + 1) << "actions that need nothing kept";
}
