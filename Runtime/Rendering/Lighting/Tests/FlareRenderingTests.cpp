// Flare rendering for the current camera on the recording device: fade values from the screen and
// ray tests (rays through the box ray caster, layers and all), the fade speeds, the directional
// ray, flares behind the camera, and one draw per run of flares sharing a texture, each draw
// with the quads of its flares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Services/Tests/FakeRayCaster.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/Tests/CurrentCameraDrawTest.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
/// The recording device that also keeps each draw's ranges and the flare texture bound for it.
class FlareDrawRecordingDevice final : public TracingGfxDevice
{
public:
    // One entry per drawn range. The view matrix is kept as it was at the moment of the draw,
    // since RenderFlares puts the former one back before a test can look.
    struct Draw
    {
        int32_t vertexCount;
        int32_t firstVertex;
        int32_t indexCount;
        Matrix4x4f view;
    };
    FlareDrawRecordingDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        TracingGfxDevice::CreateDynamicVBO();
        // The geometry is built in ordinary memory and drawn through this device, so its draws
        // arrive in DrawBuffers below.
        return new SystemMemoryTransientGeometryBuffer(*this);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        // Ranges are counted, not calls, so runs that are handed over together still show up as
        // separate draws. Adding base and first vertex gives the position in the buffer whichever
        // of the two carries the offset.
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({ranges[i].m_VertexCount, ranges[i].m_BaseVertex + ranges[i].m_FirstVertex,
                ranges[i].m_IndexCount, GetViewMatrix()});
    }
    std::vector<Draw> draws;
};

class FlareRenderingTest : public CurrentCameraDrawTest
{
protected:
    void SetUp() override
    {
        CurrentCameraDrawTest::SetUp();
        FlareManager::Destroy();
        Shader* shader = OnePassShader();
        ASSERT_NE(shader, nullptr);
        // The shader is in place before the Get() below makes the manager, because the manager's
        // material depends on it.
        SetBuiltinShader(kBuiltinShaderLensFlare, shader);
        FlareManager::Get().AddCamera(m_Camera);
        m_WasPlaying = IsWorldPlaying();
        // Outside play mode one render steps a fade by the whole fade speed, so most tests here
        // can expect exact values without setting up a clock.
        SetWorldPlaying(false);
        m_Rays.Install();
    }
    void TearDown() override
    {
        m_Rays.Uninstall();
        SetWorldPlaying(m_WasPlaying);
        // The material is not freed along with the manager, so it is fetched and destroyed while
        // the manager can still be asked for it.
        if (Material* material = FlareManager::Get().GetMaterial())
            DestroyObjectInstance(material);
        FlareManager::Destroy();
        CurrentCameraDrawTest::TearDown();
    }
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<FlareDrawRecordingDevice>(); }
    // The cast holds because MakeDevice above is what supplies the device.
    FlareDrawRecordingDevice& Device() { return static_cast<FlareDrawRecordingDevice&>(*m_Device); }

    // With a single pass, a run of flares gives a single draw, so the tests can read the number of
    // runs from the number of draws. If no fixture shader fits, the null result stops SetUp at its
    // assertion.
    Shader* OnePassShader()
    {
        for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
        {
            Shader& shader = LoadShader(pathID);
            const ParsedShader* parsed = shader.GetParsedForm();
            if (parsed != nullptr && parsed->GetSubShaderCount() > 0 && parsed->GetActiveSubShader().GetPassCount() == 1)
                return &shader;
        }
        return nullptr;
    }
    int32_t MakeTexture()
    {
        Object* texture = CreateObjectOfType(Texture2D::GetClassTypeRecord());
        m_Made.push_back(texture);
        return texture->GetInstanceID();
    }
    /// A flare of `elements` default elements on `texture`.
    int32_t MakeFlare(int32_t texture, int32_t elements = 1)
    {
        Flare* flare = static_cast<Flare*>(CreateObjectOfType(Flare::GetClassTypeRecord()));
        m_Made.push_back(flare);
        flare->Reset();
        // Copies the one element that Reset leaves. Each element becomes a quad, so a flare of n
        // elements adds 4n vertices and 6n indices.
        std::vector<FlareElement> list(size_t(elements), flare->GetElements()[0]);
        flare->SetElements(list.data(), elements);
        flare->SetTexture(texture);
        return flare->GetInstanceID();
    }
    /// A used slot at `position` with the flare, fade speed and ignored layers given.
    int32_t AddSlot(int32_t flareID, const Vector3f& position, float fadeSpeed = 3.0f, uint32_t ignoreLayers = 6,
        bool directional = false)
    {
        FlareManager& manager = FlareManager::Get();
        const int32_t handle = manager.AddFlare();
        const Flare* flare = static_cast<const Flare*>(FindRegisteredObject(flareID));
        manager.UpdateFlare(handle, flare, nullptr, directional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, fadeSpeed, 1,
            ignoreLayers);
        // Written after UpdateFlare, so that the update can't replace it. For a directional flare
        // this field holds the light's forward direction instead of a place.
        manager.GetFlares()[size_t(handle)].position = position;
        return handle;
    }
    /// A new manager with the camera registered; the old one's material goes with it.
    void ResetFlareManager()
    {
        if (Material* material = FlareManager::Get().GetMaterial())
            DestroyObjectInstance(material);
        FlareManager::Destroy();
        FlareManager::Get().AddCamera(m_Camera);
    }
    // The camera must have a table, as it does after SetUp and after ResetFlareManager.
    float Fade(int32_t handle) { return (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(handle)]; }
    void Render()
    {
        // Only the latest render is kept, so a test that renders twice checks the second one
        // alone.
        Device().draws.clear();
        FlareManager::Get().RenderFlares(m_Camera->GetWorldToCameraMatrix());
    }
    void AddWall(float z, int32_t layer)
    {
        // The wall is one unit thick around z and wide enough to cross the rays to all flares
        // placed behind it. AddWall(5, 3) fills z from 4.5 to 5.5 on layer 3.
        const float min[3] = {-100.0f, -100.0f, z - 0.5f};
        const float max[3] = {100.0f, 100.0f, z + 0.5f};
        m_Rays.AddBox(min, max, layer);
    }

    FakeRayCaster m_Rays;
    bool m_WasPlaying = true;
};
} // namespace

TEST_F(FlareRenderingTest, NotPlayingAFadeSpeedOf3FadesAVisibleFlareFullyInWithinOneRender)
{
    const int32_t slot = AddSlot(MakeFlare(MakeTexture()), Vector3f(0.0f, 0.0f, 10.0f));
    Matrix4x4f view = Matrix4x4f::identity;
    // An offset that sets this matrix apart from the identity used for drawing, so the checks can
    // tell a restored matrix from one left behind.
    view.Get(0, 3) = 7.0f;
    m_Device->SetViewMatrix(view);
    Render();
    // The slot starts at 0, one step adds 3, and the result is capped at 1.
    EXPECT_EQ(Fade(slot), 1.0f);
    EXPECT_TRUE(CompareApproximately(m_Device->GetViewMatrix(), view, 0.0f)) << "the view matrix is restored";
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].vertexCount, 4);
    EXPECT_EQ(Device().draws[0].indexCount, 6);
    EXPECT_TRUE(CompareApproximately(Device().draws[0].view, Matrix4x4f::identity, 0.0f)) << "camera-space quads";
}

TEST_F(FlareRenderingTest, AnIgnoredLayerDoesNotHideAFlareAndAnyOtherFadesItOutAtHalfSpeed)
{
    const int32_t flare = MakeFlare(MakeTexture());
    // Both slots face the same wall on layer 3. This one ignores layer 3; the next ignores layer 4
    // and is therefore hidden.
    const int32_t ignoredBehind = AddSlot(flare, Vector3f(-1.0f, 0.0f, 10.0f), 0.5f, 1u << 3);
    const int32_t hiddenBehind = AddSlot(flare, Vector3f(1.0f, 0.0f, 10.0f), 0.5f, 1u << 4);
    (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(ignoredBehind)] = 0.0f;
    (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(hiddenBehind)] = 1.0f;
    AddWall(5.0f, 3);
    Render();
    // One step at speed 0.5 gives 0 + 0.5 = 0.5 for the visible flare and 1 - 0.5 / 2 = 0.75 for
    // the hidden one.
    EXPECT_EQ(Fade(ignoredBehind), 0.5f) << "fades in at its speed";
    EXPECT_EQ(Fade(hiddenBehind), 0.75f) << "fades out at half its speed";
    EXPECT_GT(m_Rays.GetRaycastCount3D(), 0);
    EXPECT_EQ(m_Rays.GetRaycastCountWithAutoSyncOn(), 0) << "auto-sync is off while the rays are cast";
    EXPECT_TRUE(m_Rays.GetAutoSyncTransforms()) << "and restored afterwards";
    EXPECT_EQ(m_Rays.GetAutoSyncCallCount3D(), 1);
    EXPECT_EQ(m_Rays.GetLastTriggerMode(), 0);
}

TEST_F(FlareRenderingTest, WithoutPhysicsNothingHidesAFlare)
{
    // The wall added below goes into a ray caster that is no longer installed, so no ray can find
    // it. TearDown uninstalls a second time.
    m_Rays.Uninstall();
    const int32_t slot = AddSlot(MakeFlare(MakeTexture()), Vector3f(0.0f, 0.0f, 10.0f));
    AddWall(5.0f, 0);
    Render();
    EXPECT_EQ(Fade(slot), 1.0f);
}

TEST_F(FlareRenderingTest, ScreenTestRefusesTheViewportEdgeTheFarPlaneAndPointsBehindTheCamera)
{
    const int32_t flare = MakeFlare(MakeTexture());
    const int32_t centre = AddSlot(flare, Vector3f(0.0f, 0.0f, 10.0f));
    // Just past the left edge (the edge itself is within float rounding of the conversion).
    const Vector3f edgeCandidate = m_Camera->ViewportToWorldPoint(Vector3f(-0.001f, 0.5f, 10.0f));
    const int32_t edge = AddSlot(flare, edgeCandidate);
    const int32_t beyondFar = AddSlot(flare, Vector3f(0.0f, 0.0f, m_Camera->GetFar() + 10.0f));
    const int32_t behind = AddSlot(flare, Vector3f(0.0f, 0.0f, -10.0f));
    // New slots start at 0, where a refused flare could not be seen to fade. Starting from 1 makes
    // the step down visible.
    for (int32_t slot : {edge, beyondFar, behind})
        (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(slot)] = 1.0f;
    // Confirms that the converted point really lies left of the viewport, or the check on this
    // slot would prove nothing.
    ASSERT_LT(m_Camera->WorldToViewportPoint(edgeCandidate).x, 0.0f);
    Render();
    EXPECT_EQ(Fade(centre), 1.0f);
    EXPECT_LT(Fade(edge), 1.0f) << "off the viewport";
    EXPECT_LT(Fade(beyondFar), 1.0f);
    EXPECT_LT(Fade(behind), 1.0f) << "a light behind the camera never flares";
    (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(behind)] = 0.0f;
    // Rendered again from 0: a refused flare neither starts to fade in nor drops below 0.
    Render();
    EXPECT_EQ(Fade(behind), 0.0f);
}

TEST_F(FlareRenderingTest, ADirectionalRayIs10000LongWhateverTheFarPlane)
{
    // This camera looks down +Z: forward -Z puts the flare infinitely far away down +Z, in front.
    const int32_t slot = AddSlot(MakeFlare(MakeTexture()), Vector3f(0.0f, 0.0f, -1.0f), 3.0f, 0, true);
    Render();
    EXPECT_EQ(m_Rays.GetLastRayLength3D(), 10000.0f);
    EXPECT_EQ(Fade(slot), 1.0f);
    // The box spans 4999.5 to 5000.5, inside the 10000 units of the ray, and no layer is ignored.
    // The fade goes from 1 down by 3 / 2 and stops at 0.
    AddWall(5000.0f, 0);
    Render();
    EXPECT_EQ(Fade(slot), 0.0f) << "hidden by a wall far beyond the far plane";
    // Forward +Z puts it behind the camera.
    m_Rays.Clear();
    // With the wall cleared, only the direction can keep the flare dark. A visible flare would be
    // back at 1 after this render.
    FlareManager::Get().GetFlares()[size_t(slot)].position = Vector3f(0.0f, 0.0f, 1.0f);
    Render();
    EXPECT_EQ(Fade(slot), 0.0f);
}

TEST_F(FlareRenderingTest, RunsOfFlaresSharingATextureDrawOnce)
{
    struct Row
    {
        const char* what;
        // Which texture each of the three slots uses, as an index into the two flares made below.
        int textures[3];
        size_t draws;
    };
    // Only neighbouring slots are joined. In the first row the flares in slots 0 and 2 stay apart
    // although they share a texture, because slot 1 lies between them.
    const Row rows[] = {
        {"slots 0 and 2 share, slot 1 differs", {0, 1, 0}, 3},
        {"slots 0 and 1 share", {0, 0, 1}, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Drops the slots of the previous row, which would otherwise be drawn too.
        ResetFlareManager();
        const int32_t textures[2] = {MakeTexture(), MakeTexture()};
        // The flare on texture 0 has one element and the one on texture 1 has two, so texture
        // index + 1 is the number of quads. The total at the end of the loop relies on this.
        const int32_t flares[2] = {MakeFlare(textures[0], 1), MakeFlare(textures[1], 2)};
        for (int i = 0; i < 3; ++i)
            AddSlot(flares[row.textures[i]], Vector3f(float(i) - 1.0f, 0.0f, 10.0f));
        Render();
        ASSERT_EQ(Device().draws.size(), row.draws);
        // Each draw must begin where the one before it ended. The first row has 4, 8 and 4
        // vertices starting at 0, 4 and 12; the second has 8 and 8 starting at 0 and 8. Both add
        // up to 16.
        int32_t first = 0;
        for (size_t d = 0; d < Device().draws.size(); ++d)
        {
            EXPECT_EQ(Device().draws[d].firstVertex, first) << d;
            first += Device().draws[d].vertexCount;
            EXPECT_EQ(Device().draws[d].indexCount, Device().draws[d].vertexCount / 4 * 6);
        }
        EXPECT_EQ(first, 4 * (row.textures[0] + 1 + row.textures[1] + 1 + row.textures[2] + 1));
    }
}

TEST_F(FlareRenderingTest, FlaresWithoutTextureOrFadedOutAreNotDrawnAndNoMaterialDrawsNothing)
{
    const int32_t noTexture = AddSlot(MakeFlare(0), Vector3f(0.0f, 0.0f, 10.0f));
    // An id that belongs to no object, as opposed to the 0 above, which names no texture at all.
    const int32_t unresolved = AddSlot(MakeFlare(987654321), Vector3f(0.0f, 0.0f, 10.0f));
    const int32_t none = AddSlot(0, Vector3f(0.0f, 0.0f, 10.0f));
    Render();
    EXPECT_TRUE(Device().draws.empty());
    // Fading looks only at whether the flare can be seen, so these slots reach 1 even though there
    // is nothing to draw for them.
    for (int32_t slot : {noTexture, unresolved, none})
        EXPECT_EQ(Fade(slot), 1.0f) << "still fades";

    const int32_t drawn = AddSlot(MakeFlare(MakeTexture()), Vector3f(0.0f, 0.0f, -10.0f));
    Render();
    EXPECT_TRUE(Device().draws.empty()) << "a flare faded to 0 gets no geometry";
    (void)drawn;

    // Clearing the shader id is not enough while the present manager has its material. The new
    // manager made next has to do without one.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID = 0;
    ResetFlareManager();
    const int32_t slot = AddSlot(MakeFlare(MakeTexture()), Vector3f(0.0f, 0.0f, 10.0f));
    Render();
    EXPECT_TRUE(Device().draws.empty());
    EXPECT_EQ(Fade(slot), 0.0f) << "without a material no fade value changes";
}

TEST_F(FlareRenderingTest, TwentyFiveFlaresInBatchesOfTenAllFadeInAndDrawAsOneRun)
{
    const int32_t flare = MakeFlare(MakeTexture());
    // The manager is new, so the handles run from 0 to 24 and i can stand for them in the checks.
    // The depths run from 10 to 34.
    for (int i = 0; i < 25; ++i)
        AddSlot(flare, Vector3f(0.0f, 0.0f, 10.0f + float(i)));
    Render();
    // 25 leaves a last batch of five, so slots 20 to 24 show that a part-filled batch is handled
    // as well.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Fade(i), 1.0f) << i;
    ASSERT_EQ(Device().draws.size(), 1u);
    // 25 flares of one element with 4 vertices each.
    EXPECT_EQ(Device().draws[0].vertexCount, 100);
}

TEST_F(FlareRenderingTest, WhenNo3DColliderIsHitThe2DCollidersAreAskedWithTheSameMask)
{
    const int32_t flare = MakeFlare(MakeTexture());
    // This slot ignores no layer and the next one ignores layer 5, where the 2D box is. One box
    // thus shows both that the 2D scene is asked and that the mask reaches it.
    const int32_t hidden = AddSlot(flare, Vector3f(0.0f, 0.0f, 10.0f), 3.0f, 0);
    const int32_t ignored = AddSlot(flare, Vector3f(0.5f, 0.0f, 10.0f), 3.0f, 1u << 5);
    const float min[3] = {-100.0f, -100.0f, 4.5f};
    const float max[3] = {100.0f, 100.0f, 5.5f};
    m_Rays.AddBox2D(min, max, 5);
    // Both settings are switched on beforehand, so the checks can see that they were off during
    // the rays and on again afterwards.
    m_Rays.SetAutoSyncSettings(true, true);
    Render();
    EXPECT_EQ(Fade(hidden), 0.0f);
    EXPECT_EQ(Fade(ignored), 1.0f);
    EXPECT_EQ(m_Rays.GetRaycastCount2D(), 2) << "each 3D miss asks the 2D scene";
    EXPECT_EQ(m_Rays.GetAutoSyncCallCount2D(), 1);
    EXPECT_EQ(m_Rays.GetRaycastCountWithAutoSyncOn(), 0);
    EXPECT_TRUE(m_Rays.GetAutoSyncTransforms2D()) << "restored";
}

TEST_F(FlareRenderingTest, WhilePlayingTheFadesStepByTheFramesDeltaTime)
{
    const int32_t flare = MakeFlare(MakeTexture());
    const int32_t visible = AddSlot(flare, Vector3f(-1.0f, 0.0f, 10.0f), 2.0f, 0);
    const int32_t hidden = AddSlot(flare, Vector3f(1.0f, 0.0f, 10.0f), 2.0f, 0);
    (*FlareManager::Get().GetFadeValues(m_Camera))[size_t(hidden)] = 1.0f;
    // A box in front of the second flare only.
    const float min[3] = {0.25f, -1.0f, 4.5f};
    const float max[3] = {1.5f, 1.0f, 5.5f};
    m_Rays.AddBox(min, max, 0);

    // Playing without a time manager: no time passes, so no fade moves.
    GameManager* previousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    // The former manager is kept in previousTime and its place is emptied. The zero step then
    // shows that play mode doesn't fall back to the full step used outside it.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr));
    SetWorldPlaying(true);
    Render();
    EXPECT_EQ(Fade(visible), 0.0f);
    EXPECT_EQ(Fade(hidden), 1.0f);

    auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, time));
    // Moves the clock on once. The delta stays at 0.125 for both renders below, because no further
    // frame time is set.
    time->SetFrameTime(time->GetCurTime() + 0.125);
    ASSERT_FLOAT_EQ(time->GetDeltaTime(), 0.125f);
    // Steps add up over frames: the visible flare goes to 0.25 and 0.5, the hidden one to 0.875
    // and 0.75.
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Render();
        // Speed 2 over 0.125 s: in by 0.25 a frame, out at half that.
        EXPECT_FLOAT_EQ(Fade(visible), 0.25f * float(frame));
        EXPECT_FLOAT_EQ(Fade(hidden), 1.0f - 0.125f * float(frame));
    }
    SetWorldPlaying(false);
    // The former manager goes back into the table before this one is destroyed, so the table
    // doesn't point at a destroyed object.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, previousTime);
    DestroyObjectInstance(time);
}
