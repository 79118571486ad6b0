// Grab-pass textures on the recording device: the direct route (nothing without a rendering
// camera, an unnamed grab replacing its texture through the pool, a named grab copied once), the
// render-loop route through the grab map (entries per name, lazy copies, the texture published to
// the global and the target sheets), the grab pass application choosing between them, and the
// release of every texture to the pool.
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Shaders/GrabPassMap.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
// Checks when a grab really copies the screen and which texture it copies into, by logging each
// grab the device receives. The fixture swaps in the logging device, and most tests then make a
// rendering camera and apply grabs either directly or through a prepared map. The grab textures,
// the temporary texture pool and the global property sheet are shared by both routes, so the
// fixture resets the grab textures before a test and releases them after it. Tests compare the
// logged color surface with that of the current unnamed or named texture.
struct GrabPassCopy
{
    RenderSurface* color;
    int32_t x, y, width, height;
};

class GrabRecordingGfxDevice : public TargetKeepingGfxDevice
{
public:
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width,
        int32_t height) override
    {
        // The base device still does its own handling; the log is an addition to it. The depth
        // surface is passed on but not logged.
        TargetKeepingGfxDevice::GrabIntoRenderTexture(color, depth, x, y, width, height);
        copies.push_back({color, x, y, width, height});
    }
    // Copies in call order, so that tests can tell by index which grab came first. The surfaces
    // are borrowed pointers.
    std::vector<GrabPassCopy> copies;
};

/// A grab pass of a test, released with it.
struct GrabTestPass
{
    // A name ID of -1 makes the grab unnamed; other IDs come from PropertyNameToId.
    explicit GrabTestPass(int32_t nameID = -1) : pass(new ShaderPass(kShaderPassGrab)) { pass->SetGrabTextureName(nameID); }
    ~GrabTestPass() { pass->Release(); }
    ShaderPass* pass;
};

class GrabPassTextures : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The fixture's device, replaced by one that keeps its grabs.
        TargetKeepingGfxDevice* made = m_Device;
        // One device under two pointers: m_Device is the one the base fixture knows, m_Grabs gives
        // the tests access to the log. It is not deleted in this class.
        m_Grabs = new GrabRecordingGfxDevice();
        m_Device = m_Grabs;
        SetGfxDevice(m_Device);
        // The old device goes only after the new one is installed, so that the current device is
        // not a deleted one in between.
        delete made;
        // Set after the swap, so that the capabilities apply to the new device and not to the one
        // just deleted.
        UsePreset(GpuCapabilitiesPreset::kLlvmpipeLike);
        ResetGrabPassTextures();
    }
    void TearDown() override
    {
        // Done first, while the render manager scope and the base fixture's device and pool still
        // exist for the textures to go back to.
        ReleaseGrabPassTextures();
        // Tests that made no camera have no scope to end.
        if (m_Scope != nullptr)
        {
            // The current camera is cleared before the scope ends, so that the render manager does
            // not keep pointing at a camera of an ended scope.
            GetRenderManager()->SetCurrentCameraOnly(nullptr);
            m_Scope->End();
            delete m_Scope;
        }
        RenderTextureTest::TearDown();
    }
    /// A rendering camera covering the lower-left quarter of the 1920 x 1080 screen.
    Camera* MakeRenderingCamera()
    {
        // Call this at most once per test: m_Scope holds a single scope, and a second call would
        // lose the first without ending it.
        m_Scope = new RenderManagerTestScope();
        Camera* camera = MakeCurrentCamera(*m_Scope, Rectf(0.0f, 0.0f, 0.25f, 0.25f));
        camera->SetIsRendering(true);
        return camera;
    }
    static TextureID SheetTextureOf(const ShaderParameterSheet& sheet, int32_t nameID)
    {
        // An absent property gives 0, so that a missing texture shows up as a failed comparison
        // instead of a null dereference.
        const ShaderTextureValue* value = sheet.FindTexture(nameID);
        return value != nullptr ? value->textureID : 0;
    }

    GrabRecordingGfxDevice* m_Grabs = nullptr;
    RenderManagerTestScope* m_Scope = nullptr;
};
} // namespace

TEST_F(GrabPassTextures, WithoutARenderingCameraADirectGrabDoesNothing)
{
    ShaderParameterSheet target(kMemTempAlloc);
    // Both kinds of grab are tried, because each keeps its texture in a different place: one
    // unnamed slot, and entries by name.
    ApplyGrabPass(-1, target);
    ApplyGrabPass(PropertyNameToId("_GrabTestNoCamera"), target);
    EXPECT_TRUE(m_Grabs->copies.empty());
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(GetUnnamedGrabPassTexture(), nullptr);
    EXPECT_EQ(GetNamedGrabPassTextureCount(), 0u);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(GrabPassTextures, TwoUnnamedGrabsReturnTheFirstTextureBeforeTakingTheSecondAndEachCopies)
{
    MakeRenderingCamera();
    ShaderParameterSheet target(kMemTempAlloc);
    ApplyGrabPass(-1, target);
    RenderTexture* first = GetUnnamedGrabPassTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "GrabPass Temp");
    // The grab takes the camera's pixel size, not the screen's: 1920 * 0.25 = 480 and 1080 * 0.25
    // = 270.
    EXPECT_EQ(first->GetWidth(), 480);
    EXPECT_EQ(first->GetHeight(), 270);
    EXPECT_EQ(SheetTextureOf(target, GetGrabTexturePropertyID()), first->GetTextureID());

    ApplyGrabPass(-1, target);
    // The pool had the first back before the second request, so it hands the same texture out.
    EXPECT_EQ(GetUnnamedGrabPassTexture(), first);
    // Requesting the second texture before returning the first would have made the pool create
    // two. The reuse concerns the texture only: the screen is copied anew, hence the two logged
    // copies.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u);
    EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 1);
    ASSERT_EQ(m_Grabs->copies.size(), 2u);
    EXPECT_EQ(m_Grabs->copies[1].color, first->GetColorSurface());
    EXPECT_EQ(m_Grabs->copies[1].width, 480);
    EXPECT_EQ(first->GetSettings().m_FilterMode, 1);
}

TEST_F(GrabPassTextures, TwoGrabsIntoOneNameCopyOnceAndShareTheTexture)
{
    Camera* camera = MakeRenderingCamera();
    const int32_t name = PropertyNameToId("_GrabTestShared");
    ShaderParameterSheet target(kMemTempAlloc);
    ApplyGrabPass(name, target);
    // The second grab finds the entry made by the first and skips the copy, so both users of the
    // name see the screen as it was at the first grab.
    ApplyGrabPass(name, target);
    EXPECT_EQ(m_Grabs->copies.size(), 1u);
    EXPECT_EQ(GetNamedGrabPassTextureCount(), 1u);
    const NamedGrabPassTexture* entry = FindNamedGrabPassTexture(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SheetTextureOf(target, name), entry->texture->GetTextureID());

    // Starts false, so that the true checked below can come only from the call.
    bool reused = false;
    EXPECT_EQ(camera->GetGrabPassTexture(name, false, true, reused), entry->texture);
    EXPECT_TRUE(reused);
    EXPECT_EQ(m_Grabs->copies.size(), 1u);

    // Released at the end of the run: the next grab copies again.
    ReleaseGrabPassTextures();
    EXPECT_EQ(GetNamedGrabPassTextureCount(), 0u);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    // With the entry gone the name counts as new, so the log goes from one copy to two.
    ApplyGrabPass(name, target);
    EXPECT_EQ(m_Grabs->copies.size(), 2u);
}

TEST_F(GrabPassTextures, AGrabRegionAtNegativeXCopiesTheShrunkenWidthFromZero)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 32));
    // The region spans x from -10 to 54. Cutting off the part left of 0 leaves 64 - 10 = 54
    // columns starting at 0, while y and height stay as given.
    texture->GrabIntoTexture(-10, 4, 64, 20);
    ASSERT_EQ(m_Grabs->copies.size(), 1u);
    EXPECT_EQ(m_Grabs->copies[0].x, 0);
    EXPECT_EQ(m_Grabs->copies[0].width, 54);
    EXPECT_EQ(m_Grabs->copies[0].y, 4);
    EXPECT_EQ(m_Grabs->copies[0].height, 20);
}

TEST_F(GrabPassTextures, TheMapPreparesOneEntryPerNameAndCopiesUnnamedAlwaysAndNamedOnce)
{
    Camera* camera = MakeRenderingCamera();
    const int32_t name = PropertyNameToId("_GrabTestMapNamed");
    GrabTestPass unnamedPass;
    GrabTestPass namedPass(name);
    ShaderPass& unnamed = *unnamedPass.pass;
    ShaderPass& named = *namedPass.pass;
    GrabPassMap map;
    map.Init(kMemTempAlloc);
    ASSERT_TRUE(map.Prepare(unnamed, *camera));
    ASSERT_TRUE(map.Prepare(named, *camera));
    // Preparing a name again succeeds but adds nothing: one unnamed and one named entry make the 2
    // below.
    ASSERT_TRUE(map.Prepare(named, *camera));
    EXPECT_EQ(map.GetEntryCount(), 2u);
    EXPECT_TRUE(m_Grabs->copies.empty()) << "preparing copies nothing";

    // Published to the global properties at once.
    const ShaderParameterSheet& global = GetGlobalShaderState().GetGlobalSheet();
    const GrabPassEntry* namedEntry = map.Find(name);
    ASSERT_NE(namedEntry, nullptr);
    EXPECT_EQ(namedEntry->width, 480);
    // No copied flag yet: the texture is reserved and published, but its contents arrive with the
    // first application.
    EXPECT_EQ(namedEntry->flags, 0);
    EXPECT_EQ(SheetTextureOf(global, name), FindNamedGrabPassTexture(name)->texture->GetTextureID());
    EXPECT_EQ(SheetTextureOf(global, GetGrabTexturePropertyID()), GetUnnamedGrabPassTexture()->GetTextureID());

    ShaderParameterSheet target(kMemTempAlloc);
    // The first round copies unnamed, then named; the second copies only unnamed, as the named
    // entry is marked copied by then. The log therefore reads unnamed, named, unnamed.
    for (int application = 0; application < 2; ++application)
    {
        ApplyGrabPassFromMap(-1, target, map);
        ApplyGrabPassFromMap(name, target, map);
    }
    ASSERT_EQ(m_Grabs->copies.size(), 3u) << "unnamed twice, named once";
    EXPECT_EQ(m_Grabs->copies[0].color, GetUnnamedGrabPassTexture()->GetColorSurface());
    EXPECT_EQ(m_Grabs->copies[1].color, FindNamedGrabPassTexture(name)->texture->GetColorSurface());
    EXPECT_EQ(SheetTextureOf(target, name), FindNamedGrabPassTexture(name)->texture->GetTextureID());
    EXPECT_EQ(SheetTextureOf(target, GetGrabTexturePropertyID()), GetUnnamedGrabPassTexture()->GetTextureID());

    // A name without an entry does nothing.
    ApplyGrabPassFromMap(PropertyNameToId("_GrabTestMapAbsent"), target, map);
    EXPECT_EQ(m_Grabs->copies.size(), 3u);
    map.Release();
    EXPECT_EQ(map.GetEntryCount(), 0u);
}

TEST_F(GrabPassTextures, AMapEntryReusingADirectNamedTextureIsNotCopiedAgain)
{
    Camera* camera = MakeRenderingCamera();
    const int32_t name = PropertyNameToId("_GrabTestMapReused");
    ShaderParameterSheet target(kMemTempAlloc);
    ApplyGrabPass(name, target);
    ASSERT_EQ(m_Grabs->copies.size(), 1u);
    GrabTestPass namedPass(name);
    ShaderPass& named = *namedPass.pass;
    GrabPassMap map;
    map.Init(kMemTempAlloc);
    ASSERT_TRUE(map.Prepare(named, *camera));
    // The direct grab already filled this texture, so its entry starts out marked as copied and
    // the application below only has to set the property.
    EXPECT_EQ(map.Find(name)->flags, kGrabPassEntryCopied);
    ApplyGrabPassFromMap(name, target, map);
    EXPECT_EQ(m_Grabs->copies.size(), 1u);
}

TEST_F(GrabPassTextures, TheGrabPassApplicationTakesTheMapWhenGivenAndTheDirectRouteOtherwise)
{
    Camera* camera = MakeRenderingCamera();
    GrabTestPass grabPass;
    ShaderPass& pass = *grabPass.pass;
    GlobalShaderState& context = GetGlobalShaderState();
    // Filled with a non-null marker that is never dereferenced, so that the null check after the
    // call proves ApplyPass cleared every stage.
    ShaderProgram* programs[kShaderStateStageCount];
    for (ShaderProgram*& program : programs)
        program = reinterpret_cast<ShaderProgram*>(uintptr_t(1));
    // The fifth argument is the grab map; null selects the direct route. A grab pass has no
    // programs to bind, which the returned mask reports.
    EXPECT_EQ(pass.ApplyPass(0, nullptr, context, nullptr, nullptr, programs, nullptr), kShaderStateNoProgramMask);
    for (ShaderProgram* program : programs)
        EXPECT_EQ(program, nullptr);
    ASSERT_EQ(m_Grabs->copies.size(), 1u) << "direct route";
    EXPECT_EQ(SheetTextureOf(context.GetGlobalSheet(), GetGrabTexturePropertyID()), GetUnnamedGrabPassTexture()->GetTextureID());

    GrabPassMap map;
    map.Init(kMemTempAlloc);
    ASSERT_TRUE(map.Prepare(pass, *camera));
    // Read after Prepare, which may itself put another texture in the unnamed slot; from here on
    // the application must leave it alone.
    RenderTexture* prepared = GetUnnamedGrabPassTexture();
    // The programs array may be null as well, in which case there is nothing to clear.
    pass.ApplyPass(0, nullptr, context, nullptr, &map, nullptr, nullptr);
    ASSERT_EQ(m_Grabs->copies.size(), 2u);
    EXPECT_EQ(m_Grabs->copies[1].color, prepared->GetColorSurface());
    EXPECT_EQ(GetUnnamedGrabPassTexture(), prepared) << "the map copies into its entry, taking no new texture";
}
