// Where a camera draws: a target texture (created on the way, its surfaces stored) and the render
// manager list it moves the camera to, explicit target buffers and their three refusals, a target
// changed by the camera that is rendering right now, the release of a targeted render texture,
// and the replacement shader. Cameras live on active GameObjects, so they are registered with
// the render manager as in a scene.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

namespace
{
// The tests compare these strings for equality with a whole log entry, so a change to one
// character of a message in the camera code must be repeated here.
constexpr const char* kCameraTargetsSizeMessage = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
constexpr const char* kCameraTargetsMixedColorMessage =
    "You're trying to mix color buffers from RenderTexture and from screen.";
constexpr const char* kCameraTargetsMixedDepthMessage =
    "You're trying to mix color and depth buffers from RenderTexture and from screen.";
constexpr const char* kCameraTargetsReleasedMessage = "Releasing render texture that is set as Camera.targetTexture!";
constexpr const char* kCameraTargetsStaleBufferMessage =
    "Camera.SetTargetBuffers called with a RenderBuffer of a released or destroyed RenderTexture.";

// Cameras here are real components on active GameObjects, so SetTargetTexture and SetTargetBuffers
// can move them between the render manager's on-screen and off-screen lists. Tests create them
// through MakeSceneCamera, which records each owner for TearDown.
class CameraTargetsTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last. Camera's class-wide setup sits
        // inside it, and TearDown undoes the two in reverse.
        CameraStackTest::SetUp();
        Camera::InitializeClass();
    }
    void TearDown() override
    {
        // The cameras must go while the Camera class is still initialised and the base fixture
        // still stands, so this loop precedes both cleanups.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        m_GameObjects.clear();
        Camera::CleanupClass();
        CameraStackTest::TearDown();
    }
    /// A reset camera on an active GameObject: registered with the render manager.
    Camera& MakeSceneCamera(float depth)
    {
        // The component list is given by name and the camera is then looked up by its type record.
        // The GameObject is recorded at once, so it is destroyed even when a later expectation
        // fails.
        GameObject& gameObject = CreateGameObject("Target camera", {"Transform", "Camera"});
        m_GameObjects.push_back(&gameObject);
        Camera& camera = *static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
        camera.Reset();
        // These settings follow Reset so that it cannot overwrite them. Depth matters most to the
        // tests, because cameras of equal depth expose a re-sort through their order.
        camera.SetHDR(false);
        camera.SetAllowMSAA(false);
        camera.SetDepth(depth);
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot be used
        // in a function that returns one. The same holds for MakeCreatedTexture.
        EXPECT_TRUE(camera.IsAddedToManager());
        return camera;
    }
    RenderTexture* MakeCreatedTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = MakeRenderTexture(Desc(width, height));
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    // Counts only errors whose text and instance ID both match, so the same message logged for
    // another camera, or as another log type, does not satisfy a test.
    static size_t CountFor(const LogCapture& capture, const char* message, int32_t instanceID)
    {
        size_t count = 0;
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message == message && entry.instanceID == instanceID && entry.type == kLogTypeError)
                ++count;
        return count;
    }

    // Pointers to GameObjects that TearDown destroys. A test that destroyed one itself would have
    // to remove it from here, or it would be destroyed twice.
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

TEST_F(CameraTargetsTest, ATargetTextureIsCreatedItsSurfacesStoredAndTheImplicitAspectFollowsIt)
{
    Camera& camera = MakeSceneCamera(0.0f);
    RenderTexture* texture = MakeRenderTexture(Desc(64, 32));
    // MakeRenderTexture leaves the texture without surfaces, so the creation seen after the next
    // call can only come from SetTargetTexture.
    ASSERT_FALSE(texture->IsCreated());
    camera.SetTargetTexture(texture);
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(camera.GetTargetTextureID(), texture->GetInstanceID());
    EXPECT_EQ(camera.GetCurrentTargetTexture(), texture);
    EXPECT_EQ(camera.GetTargetColorBufferCount(), 1);
    EXPECT_EQ(camera.GetTargetColorBuffer(0), texture->GetColorSurface());
    EXPECT_EQ(camera.GetTargetDepthBuffer(), texture->GetDepthSurface());
    EXPECT_EQ(camera.GetTargetBufferTexture(0), texture);
    EXPECT_FALSE(camera.GetKeepExplicitTargetBuffers());
    // No aspect was set, so it comes from the target: 64 / 32 = 2.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);

    // An explicit aspect stays.
    camera.SetTargetTexture(nullptr);
    // 0.25 differs from the texture's own 2.0, so the check after rebinding can tell a kept aspect
    // from a recomputed one.
    camera.SetAspect(0.25f);
    camera.SetTargetTexture(texture);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 0.25f);
    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(camera.GetTargetColorBuffer(0), nullptr) << "the screen's surfaces";
    EXPECT_EQ(camera.GetTargetBufferTexture(0), nullptr);
}

TEST_F(CameraTargetsTest, ATargetMovesTheCameraOffScreenNoneMovesItBackAndTheSameTargetDoesNotResort)
{
    // Two cameras of one depth in each list: a re-sort would move the first behind the second.
    RenderTexture* texture = MakeCreatedTexture(64, 64);
    RenderTexture* other = MakeCreatedTexture(64, 64);
    // With equal depths the list order shows which camera was filed last. Taking the first one out
    // and filing it again would turn {first, second} into {second, first}.
    Camera& first = MakeSceneCamera(0.0f);
    Camera& second = MakeSceneCamera(0.0f);
    ASSERT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&first, &second}));

    first.SetTargetTexture(nullptr);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&first, &second})) << "none while on screen changes nothing";

    first.SetTargetTexture(texture);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&second}));
    EXPECT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&first}));
    // The second camera joins behind the first, which gives the off-screen list a known order for
    // the repeat call below.
    second.SetTargetTexture(other);
    ASSERT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&first, &second}));

    // Setting a target the camera already has must not touch the list. Filing it again would leave
    // {second, first}.
    first.SetTargetTexture(texture);
    EXPECT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&first, &second})) << "the same texture again";

    first.SetTargetTexture(nullptr);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&first}));
    EXPECT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&second}));
    second.SetTargetTexture(nullptr);

    // A camera that is not registered only stores its target.
    Camera& loose = MakeCamera(0.0f);
    // The target is stored even though the camera is in no list, and storing it must not add the
    // camera to the off-screen one.
    loose.SetTargetTexture(texture);
    EXPECT_EQ(loose.GetTargetTexture(), texture);
    EXPECT_EQ(std::count(Manager().GetOffScreenCameras().begin(), Manager().GetOffScreenCameras().end(),
                  loose.GetInstanceID()),
        0);
    loose.SetTargetTexture(nullptr);
}

TEST_F(CameraTargetsTest, ExplicitBuffersAreStoredOrRefusedWithTheirMessageKeepingThePreviousTarget)
{
    RenderTexture* a = MakeCreatedTexture(64, 64);
    RenderTexture* b = MakeCreatedTexture(64, 64);
    RenderTexture* small = MakeCreatedTexture(32, 32);
    // The screen is described by instance ID 0 and a null surface. A texture's buffer carries the
    // texture's ID together with one of its surfaces.
    const RenderBuffer screen{0, nullptr};
    const auto color = [](RenderTexture* texture) {
        return RenderBuffer{texture->GetInstanceID(), texture->GetColorSurface()};
    };
    const auto depth = [](RenderTexture* texture) {
        return RenderBuffer{texture->GetInstanceID(), texture->GetDepthSurface()};
    };
    // One call to SetTargetBuffers and its outcome. A null message means the buffers are accepted;
    // otherwise it is the one error expected and the old target must survive.
    struct Case
    {
        const char* name;
        std::vector<RenderBuffer> colors;
        RenderBuffer depth;
        const char* message;
    };
    // Each refused row breaks one rule. For example, a's 64x64 colour with small's 32x32 depth
    // gives the size message, while a's colour with the screen's depth gives the mixed depth
    // message.
    const Case cases[] = {
        {"two colour buffers and a depth buffer of one size", {color(a), color(b)}, depth(a), nullptr},
        {"the screen's buffers", {screen}, screen, nullptr},
        {"a colour buffer of another size", {color(a), color(small)}, depth(a), kCameraTargetsSizeMessage},
        {"a depth buffer of another size", {color(a)}, depth(small), kCameraTargetsSizeMessage},
        {"a texture's buffer beside the screen's", {color(a), screen}, depth(a), kCameraTargetsMixedColorMessage},
        {"the screen's colour with a texture's depth", {screen}, depth(a), kCameraTargetsMixedDepthMessage},
        {"a texture's colour with the screen's depth", {color(a)}, screen, kCameraTargetsMixedDepthMessage},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Each row gets its own camera, so the outcome of one row cannot leak into the next.
        Camera& camera = MakeSceneCamera(0.0f);
        // A known earlier target makes both outcomes visible: after a refusal the ID is still that
        // of small, after acceptance it is 0.
        camera.SetTargetTexture(small);
        LogCapture capture;
        camera.SetTargetBuffers(int32_t(row.colors.size()), row.colors.data(), row.depth);
        if (row.message != nullptr)
        {
            EXPECT_EQ(CountFor(capture, row.message, camera.GetInstanceID()), 1u);
            EXPECT_EQ(camera.GetTargetTextureID(), small->GetInstanceID());
            EXPECT_EQ(camera.GetTargetColorBuffer(0), small->GetColorSurface());
            EXPECT_EQ(camera.GetTargetColorBufferCount(), 1);
            EXPECT_FALSE(camera.GetKeepExplicitTargetBuffers());
        }
        else
        {
            EXPECT_TRUE(capture.Entries().empty());
            EXPECT_EQ(camera.GetTargetTextureID(), 0);
            EXPECT_TRUE(camera.GetKeepExplicitTargetBuffers());
            // This is an ASSERT because the loop below indexes by the row's size, and a wrong
            // count would make its comparisons meaningless.
            ASSERT_EQ(camera.GetTargetColorBufferCount(), int32_t(row.colors.size()));
            for (size_t i = 0; i < row.colors.size(); ++i)
            {
                EXPECT_EQ(camera.GetTargetColorBuffer(int32_t(i)), row.colors[i].surface);
                // The screen's buffer has no texture, so the null result is turned into 0 and
                // compares equal to the ID in the row.
                EXPECT_EQ(InstanceIDOrZero(camera.GetTargetBufferTexture(int32_t(i))), row.colors[i].instanceID);
            }
            // Asking one past the last buffer gives null. With two colour buffers that is index 2.
            EXPECT_EQ(camera.GetTargetColorBuffer(int32_t(row.colors.size())), nullptr);
            EXPECT_EQ(camera.GetTargetDepthBuffer(), row.depth.surface);
            // Filed again by its new target, which is no target texture.
            EXPECT_EQ(std::count(Manager().GetOffScreenCameras().begin(), Manager().GetOffScreenCameras().end(),
                          camera.GetInstanceID()),
                0);
        }
        camera.SetTargetTexture(nullptr);
    }
}

// A buffer kept past its texture's Release or destruction points at freed surfaces: it is refused
// before any is read (their sizes included), and the camera keeps its target.
TEST_F(CameraTargetsTest, BuffersOfAReleasedOrDestroyedTextureAreRefusedBeforeTheirSurfacesAreRead)
{
    // The live texture has the same 32x32 size as the one that goes away, so a refusal cannot be
    // put down to a size mismatch.
    RenderTexture* live = MakeCreatedTexture(32, 32);
    const RenderBuffer liveColor{live->GetInstanceID(), live->GetColorSurface()};
    const RenderBuffer liveDepth{live->GetInstanceID(), live->GetDepthSurface()};
    // The two passes differ in what the instance ID still says. After Release the texture object
    // exists but its surfaces do not; after destruction the ID names nothing. A check of the ID
    // alone would miss the first case.
    for (bool destroy : {false, true})
    {
        RenderTexture* gone = MakeCreatedTexture(32, 32);
        // The buffers are copied before the surfaces go, so they keep the old pointers. They may
        // be passed on, but this test must not read through them.
        const RenderBuffer staleColor{gone->GetInstanceID(), gone->GetColorSurface()};
        const RenderBuffer staleDepth{gone->GetInstanceID(), gone->GetDepthSurface()};
        if (destroy)
            DestroyObjectInstance(gone);
        else
            RenderTexture::Release(gone);
        // Likely to reuse the freed memory for live surfaces of another texture.
        MakeCreatedTexture(32, 32);
        // The stale buffer appears in each position, including behind a valid first colour, so a
        // check that stopped at the first entry would fail here.
        const struct
        {
            const char* name;
            std::vector<RenderBuffer> colors;
            RenderBuffer depth;
        } cases[] = {
            {"a stale colour", {staleColor}, liveDepth},
            {"a stale second colour", {liveColor, staleColor}, liveDepth},
            {"a stale depth", {liveColor}, staleDepth},
        };
        for (const auto& row : cases)
        {
            SCOPED_TRACE(std::string(row.name) + (destroy ? ", destroyed" : ", released"));
            Camera& camera = MakeSceneCamera(0.0f);
            camera.SetTargetTexture(live);
            LogCapture capture;
            camera.SetTargetBuffers(int32_t(row.colors.size()), row.colors.data(), row.depth);
            EXPECT_EQ(CountFor(capture, kCameraTargetsStaleBufferMessage, camera.GetInstanceID()), 1u);
            // The stale message must be the only entry. A size or mixing error beside it would
            // mean that later checks still ran on the refused buffers.
            EXPECT_EQ(capture.Entries().size(), 1u);
            EXPECT_EQ(camera.GetTargetTextureID(), live->GetInstanceID());
            EXPECT_EQ(camera.GetTargetColorBuffer(0), live->GetColorSurface());
            EXPECT_FALSE(camera.GetKeepExplicitTargetBuffers());
            camera.SetTargetTexture(nullptr);
        }
    }
    // A released texture created again hands out new buffers that are accepted.
    RenderTexture::Release(live);
    // The texture keeps its identity while its surfaces are made anew, so the buffers have to be
    // read from it again after this call.
    ASSERT_TRUE(live->Create());
    Camera& camera = MakeSceneCamera(0.0f);
    const RenderBuffer colors[] = {{live->GetInstanceID(), live->GetColorSurface()}};
    camera.SetTargetBuffers(1, colors, RenderBuffer{live->GetInstanceID(), live->GetDepthSurface()});
    EXPECT_EQ(camera.GetTargetColorBuffer(0), live->GetColorSurface());
    EXPECT_TRUE(camera.GetKeepExplicitTargetBuffers());
    camera.SetTargetTexture(nullptr);
}

TEST_F(CameraTargetsTest, TheSameExplicitBuffersAgainChangeNothing)
{
    RenderTexture* a = MakeCreatedTexture(64, 64);
    Camera& first = MakeSceneCamera(0.0f);
    Camera& second = MakeSceneCamera(0.0f);
    const RenderBuffer colors[] = {{a->GetInstanceID(), a->GetColorSurface()}};
    const RenderBuffer depth{a->GetInstanceID(), a->GetDepthSurface()};
    first.SetTargetBuffers(1, colors, depth);
    // The buffers' camera is filed behind its equal: a second identical call must not re-sort it.
    Manager().RemoveCamera(&second);
    // Adding the second camera again puts it last, giving {first, second}. If the identical call
    // below filed the first camera again, the order would become {second, first}.
    Manager().AddCamera(&second);
    const std::vector<int32_t> before = IDs(Manager().GetOnScreenCameras());
    first.SetTargetBuffers(1, colors, depth);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), before);
    // Another depth surface is a change.
    RenderTexture* b = MakeCreatedTexture(64, 64);
    // The depth comes from another texture than the colour, which is allowed because both are
    // 64x64. Only the depth surface differs from the stored set, and that is enough to count as a
    // change.
    first.SetTargetBuffers(1, colors, RenderBuffer{b->GetInstanceID(), b->GetDepthSurface()});
    EXPECT_EQ(first.GetTargetDepthBuffer(), b->GetDepthSurface());
    EXPECT_NE(IDs(Manager().GetOnScreenCameras()), before);
    first.SetTargetTexture(nullptr);
}

TEST_F(CameraTargetsTest, ATargetChangedFromTheCamerasOwnPreRenderHookRetargetsTheStackAndLeavesTheLists)
{
    // This test observes real device bindings and a render event, so it runs with no render seam
    // installed.
    SetCameraRenderSeam(nullptr);
    RenderTexture* original = MakeCreatedTexture(64, 64);
    RenderTexture* replacement = MakeCreatedTexture(64, 64);
    RenderTexture* neighbourTarget = MakeCreatedTexture(64, 64);
    Camera& camera = MakeSceneCamera(0.0f);
    // The neighbour has the same depth, so filing the camera again during the render would show as
    // {neighbour, camera}.
    Camera& neighbour = MakeSceneCamera(0.0f);
    camera.SetTargetTexture(original);
    neighbour.SetTargetTexture(neighbourTarget);
    ASSERT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&camera, &neighbour}));

    // Function-local statics can be used by the hook without a capture. They are assigned
    // separately because a static's initialiser runs only once, and a repeated run of the test
    // would otherwise keep pointers from the previous one.
    static Camera* s_CameraTargetsRetargeted = nullptr;
    static RenderTexture* s_CameraTargetsReplacement = nullptr;
    s_CameraTargetsRetargeted = &camera;
    s_CameraTargetsReplacement = replacement;
    // The hook runs for every camera and event, so it filters on both. Without the camera check
    // the neighbour would be retargeted as well.
    const CameraScriptEventHook retarget = [](Camera& rendering, CameraScriptEvent event) {
        if (event == kCameraScriptEventPreRender && &rendering == s_CameraTargetsRetargeted)
            rendering.SetTargetTexture(s_CameraTargetsReplacement);
    };
    RenderTexture* stackTargetAtTheEnd = nullptr;
    // The callback reads the target from the current stack state while the camera is still
    // rendering, and writes it through the user data pointer into the local variable, which
    // therefore has to outlive the render.
    camera.AddRenderEventCallback(
        [](Camera&, void* userData) {
            *static_cast<RenderTexture**>(userData) = GetRenderManager()->GetCurrentStackState()->GetKey().targetTexture;
        },
        &stackTargetAtTheEnd, 20);
    AddCameraScriptEventHook(retarget);
    // Bindings made before the render are dropped, so a match in the loop below comes from this
    // render.
    m_Device->m_Setups.clear();
    Manager().RenderOffscreenCameras();
    // The hook is registered globally, not on the camera, so it is removed before the test ends
    // and its camera goes away.
    RemoveCameraScriptEventHook(retarget);
    s_CameraTargetsRetargeted = nullptr;

    EXPECT_EQ(stackTargetAtTheEnd, replacement);
    bool drewIntoReplacement = false;
    // One binding of the replacement's colour surface is enough. Others may appear too, such as
    // the neighbour's own target.
    for (const RenderTargetSetup& setup : m_Device->m_Setups)
        drewIntoReplacement = drewIntoReplacement || setup.color[0] == replacement->GetColorSurface();
    EXPECT_TRUE(drewIntoReplacement);
    EXPECT_EQ(camera.GetTargetTexture(), replacement);
    EXPECT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&camera, &neighbour})) << "not re-sorted";
    camera.SetTargetTexture(nullptr);
    neighbour.SetTargetTexture(nullptr);
}

TEST_F(CameraTargetsTest, AReleasedTargetReportsForAnEnabledCameraClearsADisabledOneSilentlyAndMovesThemOnScreen)
{
    RenderTexture* texture = MakeCreatedTexture(64, 64);
    Camera& enabled = MakeSceneCamera(0.0f);
    Camera& disabled = MakeSceneCamera(1.0f);
    enabled.SetTargetTexture(texture);
    disabled.SetTargetTexture(texture);
    // Disabling takes the camera out of the render manager's lists but leaves its target set, so
    // the texture still has two holders when it is destroyed.
    disabled.SetEnabled(false);
    ASSERT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&enabled}));

    LogCapture capture;
    DestroyObjectInstance(texture);
    EXPECT_EQ(CountFor(capture, kCameraTargetsReleasedMessage, enabled.GetInstanceID()), 1u);
    EXPECT_EQ(CountFor(capture, kCameraTargetsReleasedMessage, disabled.GetInstanceID()), 0u);
    for (Camera* camera : {&enabled, &disabled})
    {
        EXPECT_EQ(camera->GetTargetTextureID(), 0);
        EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
        EXPECT_EQ(camera->GetTargetBufferTexture(0), nullptr);
    }
    EXPECT_TRUE(Manager().GetOffScreenCameras().empty());
    // Only the enabled camera comes back on screen. The disabled one loses its target too, but it
    // is not registered and must not be added by the clearing.
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&enabled}));
}

TEST_F(CameraTargetsTest, TheReplacementShaderIsKeptByInstanceIDWithACopyOfItsTag)
{
    Camera& camera = MakeSceneCamera(0.0f);
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    Adopt(shader);
    {
        // The tag is changed and then goes out of scope before the getter is read, so a camera
        // that kept a reference or pointer to it would fail the check.
        core::string tag("RenderType");
        camera.SetReplacementShader(shader, tag);
        tag = "changed";
    }
    EXPECT_EQ(camera.GetReplacementShader(), shader);
    EXPECT_EQ(std::string(camera.GetReplacementTag().c_str()), "RenderType");
    // A null shader clears only the shader; the tag passed with it is still stored.
    // ResetReplacementShader below clears both.
    camera.SetReplacementShader(nullptr, core::string("Other"));
    EXPECT_EQ(camera.GetReplacementShader(), nullptr);
    EXPECT_EQ(std::string(camera.GetReplacementTag().c_str()), "Other");
    camera.SetReplacementShader(shader, core::string("RenderType"));
    camera.ResetReplacementShader();
    EXPECT_EQ(camera.GetReplacementShader(), nullptr);
    EXPECT_TRUE(camera.GetReplacementTag().empty());
}
