// A camera's road from culling to its image on the recording device: the built-in shader values
// its setup writes, the render state snapshot, stand-alone renders driven from inside the
// camera's own script notifications (a compiled script whose "OnPreCull", "OnPreRender" and
// "OnPostRender" call native functions the tests register, and one whose "OnRenderObject" does),
// cameras destroyed at each step that runs callbacks or scripts, the replacement-shader render without pre- and
// post-render messages, the camera events in render order (with the command buffers attached to
// them), the buffer warnings and the stereo depth texture size.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraRenderer.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestReceiver.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Lighting/Tests/FakeGIRuntime.h"

namespace
{
/// What the registered native calls do when the probe script hands over to them.
std::function<void()> s_CameraRenderPreCullAction;
// These actions outlive the test that sets them, while the lambdas stored here capture that test's
// locals by reference. A test therefore clears an action before those locals go out of scope, or
// leaves it to TearDown when nothing renders in between.
std::function<void()> s_CameraRenderPreRenderAction;
std::function<void()> s_CameraRenderPostRenderAction;

// The three functions from here on are what the probe script's calls reach. They take no argument,
// so an action cannot tell which camera sent the message: with two probed cameras rendering, both
// run the same action.
void CameraRenderTestPreCull()
{
    // An empty action is the normal state, since a test sets just the ones it needs. The check
    // matters because calling an empty std::function throws std::bad_function_call, here from
    // inside a script call.
    if (s_CameraRenderPreCullAction)
        s_CameraRenderPreCullAction();
}

void CameraRenderTestPreRender()
{
    if (s_CameraRenderPreRenderAction)
        s_CameraRenderPreRenderAction();
}

void CameraRenderTestPostRender()
{
    if (s_CameraRenderPostRenderAction)
        s_CameraRenderPostRenderAction();
}

// Set apart from the three above because another script, "CameraRenderObjectProbe", reaches it.
// That script sits on an object of its own, so it still hears the message when the rendering
// camera is the one being destroyed.
std::function<void()> s_CameraRenderObjectAction;

void CameraRenderTestRenderObject()
{
    if (s_CameraRenderObjectAction)
        s_CameraRenderObjectAction();
}

std::function<void()> s_CameraRenderImageEffectAction;

// Has the signature of ScriptImageEffect's callback and is handed over as a plain function
// pointer, so it can carry no state. The three objects are ignored; the action knows its camera
// from its own capture.
void CameraRenderTestImageEffect(Object*, Object*, Object*)
{
    if (s_CameraRenderImageEffectAction)
        s_CameraRenderImageEffectAction();
}

/// The body the camera bindings register as "QueltEngine.Camera::Render".
void RenderCameraAsScriptsDo(Camera& camera)
{
    // A null shader and an empty tag ask for an ordinary render, without shader replacement. Tests
    // call this rather than Camera::Render when they need the stand-alone path, which sets the
    // state that IsInStandaloneRender reports.
    camera.StandaloneRender(0, nullptr, core::string(), GetStandardCameraRenderer());
}

// Reads back what the last setup wrote into the device's built-in parameters. Nothing resets those
// values between calls, so the setup under test has to run just before the read.
Vector4f BuiltinVector(const char* name)
{
    // Stays -1 when the name is unknown. The expectation on the lookup records the failure with
    // the name but does not stop the function, so the read after it still happens.
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
    return GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(index);
}

void ExpectVectorNear(const Vector4f& actual, const Vector4f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Picks the log messages that were raised for one object and in any of the given modes. The mode
// is a bit mask, so kLogModeWarning | kLogModeError collects both kinds, and the result keeps the
// order of logging. Entries about other objects are left out, which lets a test compare the whole
// list exactly.
std::vector<std::string> MessagesOfMode(const LogCapture& capture, uint32_t mode, int32_t instanceID)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : capture.Entries())
        if ((entry.mode & mode) != 0 && entry.instanceID == instanceID)
            messages.push_back(entry.message);
    return messages;
}

// Adds to the camera stack fixture a running script scene with one camera whose script reports its
// messages. Tests read the messages through TakeBehaviourLog, which returns the text gathered so
// far and empties it, so each call covers what happened since the one before.
class CameraRenderTest : public CameraStackTest
{
protected:
    // The order counts: the base fixture comes first, then the script scene, and the internal
    // calls are registered before the probe script is added, so that its native methods are bound
    // by the time a message can reach it.
    void SetUp() override
    {
        CameraStackTest::SetUp();
        // The cameras here render through the full camera path, not the recording seam.
        SetCameraRenderSeam(nullptr);
        ASSERT_TRUE(m_Scene.Start());
        InstallScriptMessageHandlers();
        Camera::InitializeClass();
        // The cast to const void* drops the function's type, so the compiler cannot check it
        // against the script's declaration. A change to one of these signatures has to be made in
        // the script's declaration as well.
        RegisterInternalCall("QueltTests.CameraRenderCalls::PreCull", reinterpret_cast<const void*>(&CameraRenderTestPreCull));
        RegisterInternalCall(
            "QueltTests.CameraRenderCalls::PreRender", reinterpret_cast<const void*>(&CameraRenderTestPreRender));
        RegisterInternalCall(
            "QueltTests.CameraRenderCalls::PostRender", reinterpret_cast<const void*>(&CameraRenderTestPostRender));
        RegisterInternalCall(
            "QueltTests.CameraRenderCalls::RenderObject", reinterpret_cast<const void*>(&CameraRenderTestRenderObject));
        m_GameObject = &m_Scene.MakeGameObject("Render camera");
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        ASSERT_NE(m_Camera, nullptr);
        // An object from CreateObjectOfType gets its default values from Reset, so this comes
        // before the setters: called after them, it would undo them.
        m_Camera->Reset();
        m_Camera->SetHDR(false);
        m_Camera->SetAllowMSAA(false);
        m_GameObject->AppendComponent(*m_Camera);
        m_Probe = &m_Scene.AddScript(*m_GameObject, "CameraRenderProbe");
        // Throws away whatever was logged while the objects were put together, so a test's first
        // TakeBehaviourLog holds just the messages of its own renders.
        TakeBehaviourLog();
    }

    void TearDown() override
    {
        // The actions are emptied before the camera class and the base fixture are torn down. The
        // test body has returned by now, so an action called during teardown would reach
        // references to locals that no longer exist.
        s_CameraRenderPreCullAction = nullptr;
        s_CameraRenderPreRenderAction = nullptr;
        s_CameraRenderPostRenderAction = nullptr;
        s_CameraRenderObjectAction = nullptr;
        s_CameraRenderImageEffectAction = nullptr;
        Camera::CleanupClass();
        CameraStackTest::TearDown();
    }

    /// A second camera with the probe script, on a GameObject of its own.
    Camera* MakeProbedCamera(const char* name)
    {
        // Unlike the fixture's own camera, this one keeps the HDR and MSAA settings that Reset
        // gives it. A caller that needs them off has to switch them off itself.
        GameObject& gameObject = m_Scene.MakeGameObject(name);
        Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        // Returns null rather than asserting, because the ASSERT macros need a function that
        // returns void. Callers check the result with ASSERT_NE.
        if (camera == nullptr)
            return nullptr;
        camera->Reset();
        gameObject.AppendComponent(*camera);
        m_Scene.AddScript(gameObject, "CameraRenderProbe");
        return camera;
    }

    /// Renders `camera` as a script's stand-alone render does, or as one camera of the frame.
    void RenderStandaloneOrInTheFrame(Camera& camera, bool standalone)
    {
        if (standalone)
        {
            RenderCameraAsScriptsDo(camera);
            return;
        }
        // The camera is not removed from the manager afterwards. The tests that destroy it could
        // not do so here, because the reference may name a dead object once RenderCameras has
        // returned.
        Manager().AddCamera(&camera);
        Manager().RenderCameras(0);
    }

    BehaviourTestScene m_Scene;
    GameObject* m_GameObject = nullptr;
    Camera* m_Camera = nullptr;
    MonoBehaviour* m_Probe = nullptr;
};
} // namespace

// Sets a camera up for rendering without drawing anything and compares one built-in vector for
// each row. An aspect of 0 in a row means that no aspect is set and the 800 x 600 target decides
// it.
TEST_F(CameraStackTest, SetupWritesTheCameraDepthScreenAndOrthographicValues)
{
    RenderTexture* target = MakeRenderTexture(Desc(800, 600));
    struct Case
    {
        const char* name;
        bool orthographic;
        float nearPlane;
        float farPlane;
        float aspect;
        const char* builtin;
        Vector4f expected;
        float tolerance;
        bool reversedDepth = false;
    };
    // The depth rows come from far / near = 1000 / 0.3 = 3333.333. The normal range gives (1 -
    // 3333.333, 3333.333) followed by both divided by 1000; the reversed one gives (3332.333, 1)
    // followed by 3.332333 and 0.001. Size 5 at aspect 2 gives a half width of 10. The screen row
    // ends in 1 + 1/800 and 1 + 1/600, and the projection row in 1/200 = 0.005.
    const Case cases[] = {
        {"perspective depth", false, 0.3f, 1000.0f, 0.0f, "_ZBufferParams",
            Vector4f(1.0f - 3333.333f, 3333.333f, (1.0f - 3333.333f) / 1000.0f, 3.333333f), 0.02f},
        {"perspective depth, reversed depth range", false, 0.3f, 1000.0f, 0.0f, "_ZBufferParams",
            Vector4f(3333.333f - 1.0f, 1.0f, (3333.333f - 1.0f) / 1000.0f, 0.001f), 0.02f, true},
        {"orthographic size 5 aspect 2", true, 0.3f, 1000.0f, 2.0f, "quelt_OrthoParams", Vector4f(10.0f, 5.0f, 0.0f, 1.0f),
            1e-5f},
        {"perspective is not orthographic", false, 0.3f, 1000.0f, 2.0f, "quelt_OrthoParams",
            Vector4f(10.0f, 5.0f, 0.0f, 0.0f), 1e-5f},
        {"800 x 600 pixels", false, 0.3f, 1000.0f, 0.0f, "_ScreenParams",
            Vector4f(800.0f, 600.0f, 1.00125f, 1.0016667f), 1e-5f},
        {"projection values", false, 0.5f, 200.0f, 0.0f, "_ProjectionParams", Vector4f(1.0f, 0.5f, 200.0f, 0.005f), 1e-5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera(0.0f);
        camera.SetTargetTexture(target);
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(5.0f);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        if (c.aspect > 0.0f)
            camera.SetAspect(c.aspect);
        GpuCapabilities& caps = GetGpuCapabilities();
        // The capability is global to the process, so it is changed for the one setup call and put
        // back before the expectation, which keeps the next row and later tests on the device's
        // own setting.
        const bool reversedBefore = caps.usesReversedZBuffer;
        caps.usesReversedZBuffer = c.reversedDepth;
        camera.SetupViewProjectionForRendering(GetGlobalShaderState(), 0);
        caps.usesReversedZBuffer = reversedBefore;
        ExpectVectorNear(BuiltinVector(c.builtin), c.expected, c.tolerance);
        // Detaches the shared target so that the camera of a finished row no longer refers to it
        // when the next row's camera takes it.
        camera.SetTargetTexture(nullptr);
    }
}

// Gives each saved state a recognisable value, saves, overwrites all of them, restores, and checks
// that the first values are back. Without the overwriting step a restore that did nothing would
// pass as well.
TEST_F(CameraStackTest, ARenderStateSnapshotBringsBackTheCameraScissorSRGBAndDepthTexture)
{
    Camera& camera = AddCamera(0.0f);
    RenderTexture* depth = MakeRenderTexture(Desc(32, 32));
    ASSERT_TRUE(RenderTexture::EnsureCreated(depth));
    ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    const int32_t depthName = PropertyNameToId("_CameraDepthTexture");
    sheet.SetTextureProperty(depthName, depth->GetTextureID(), 2);
    Manager().SetCurrentCameraOnly(&camera);
    m_Device->SetScissorRect(RectInt(1, 2, 30, 40));
    m_Device->SetSRGBWrite(true);

    RenderStateSnapshot snapshot;
    SaveRenderState(snapshot, sheet);
    EXPECT_EQ(snapshot.cameraID, camera.GetInstanceID());
    EXPECT_EQ(snapshot.scissorEnabled, 1);
    EXPECT_EQ(snapshot.depthTexture.textureID, depth->GetTextureID());

    // Each of these four lines changes one thing the snapshot holds: the current camera, the
    // scissor, the sRGB write flag and the global depth texture. A state added to the snapshot
    // needs a line here too, or its restore goes unchecked.
    Manager().SetCurrentCameraOnly(nullptr);
    m_Device->DisableScissor();
    m_Device->SetSRGBWrite(false);
    sheet.SetTextureProperty(depthName, 0, 2);
    RestoreRenderState(snapshot, sheet);
    EXPECT_EQ(Manager().GetCurrentCameraID(), camera.GetInstanceID());
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect(), RectInt(1, 2, 30, 40));
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_EQ(sheet.GetTextureEntryAt(sheet.FindTextureEntry(depthName)).textureID, depth->GetTextureID());
    // The restore has just switched scissoring and sRGB writes on again, so both are turned off
    // for whatever uses the device next.
    m_Device->DisableScissor();
    m_Device->SetSRGBWrite(false);
}

// A script component's construction runs the engine classes' type initialisers, which call the
// core bindings: a runner without them logs the initialiser's exception and gets a half-made script.
TEST_F(CameraRenderTest, AScriptOnACameraIsMadeWithoutAManagedException)
{
    // The capture starts after the fixture's own script was made, so it covers the second camera
    // alone. A failed type initialiser does not make the creation return null, which is why the
    // log is searched for the word "Exception".
    LogCapture capture;
    ASSERT_NE(MakeProbedCamera("Second camera"), nullptr);
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_EQ(entry.message.find("Exception"), std::string::npos) << entry.message;
}

// A stand-alone render does not ask whether the camera is enabled. Both state flags must be down
// again afterwards; one left set would make a later render of the same camera look like a nested
// one.
TEST_F(CameraRenderTest, AStandaloneRenderOfADisabledCameraRendersIt)
{
    m_Camera->SetEnabled(false);
    RenderCameraAsScriptsDo(*m_Camera);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    EXPECT_FALSE(m_Camera->IsRendering());
    EXPECT_FALSE(m_Camera->IsInStandaloneRender());
}

// Starts a second render of the same camera from inside its first. From OnPreRender the inner
// render still culls, hence the second "OnPreCull" in the log, and is turned away before its own
// OnPreRender. From OnPreCull it is turned away before it sends anything. In both cases the outer
// render goes on to OnPostRender.
TEST_F(CameraRenderTest, RenderingTheCameraFromItsOwnNotificationsIsRefused)
{
    struct Case
    {
        const char* name;
        bool fromPreCull;
        uint32_t mode;
        const char* message;
        const char* log;
    };
    const Case cases[] = {
        {"from OnPreRender", false, kLogModeWarning,
            "Attempting to render from a camera that is currently rendering. Create a copy of the camera "
            "(Camera.CopyFrom) if you wish to do this.",
            "OnPreCull OnPreRender OnPreCull OnPostRender"},
        {"from OnPreCull", true, kLogModeError, "Recursive culling with the same camera is not possible.",
            "OnPreCull OnPreRender OnPostRender"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The inner render is a stand-alone one: the outer must not be one too, or it would
        // return at once. The render manager's frame render is the outer render here.
        Manager().AddCamera(m_Camera);
        // Limits the nesting to one level: the action asks for an inner render on its first call
        // and does nothing on later ones, so an inner render that did send the message again could
        // not recurse without end.
        int32_t calls = 0;
        std::function<void()> action = [&]() {
            if (calls++ == 0)
                RenderCameraAsScriptsDo(*m_Camera);
        };
        (c.fromPreCull ? s_CameraRenderPreCullAction : s_CameraRenderPreRenderAction) = action;
        LogCapture capture;
        Manager().RenderCameras(0);
        EXPECT_EQ(MessagesOfMode(capture, c.mode, m_Camera->GetInstanceID()), std::vector<std::string>{c.message});
        EXPECT_EQ(TakeBehaviourLog(), c.log);
        // Checks that the refused inner render did not leave the camera marked as busy, which
        // would make the next row fail for the wrong reason.
        EXPECT_FALSE(m_Camera->IsRendering());
        EXPECT_FALSE(m_Camera->IsCulling());
        // Cleared inside the loop because the stored copy refers to the row's own counter, which
        // dies with the row. The camera also leaves the manager here, since the next row adds it
        // again.
        s_CameraRenderPreCullAction = nullptr;
        s_CameraRenderPreRenderAction = nullptr;
        Manager().RemoveCamera(m_Camera);
    }
}

// The camera is checked again after OnPreRender, since a script may have changed it. A viewport of
// width 0 leaves nothing to draw into, so the render ends with a warning and without OnPostRender,
// and the second half shows that no state is left behind to block the next render.
TEST_F(CameraRenderTest, AViewportEmptiedInOnPreRenderSkipsThatRenderOnly)
{
    // Kept so that the second half can put the same rectangle back: the action changes the camera
    // itself, not a copy for one render.
    const Rectf whole = m_Camera->GetNormalizedViewportRect();
    s_CameraRenderPreRenderAction = [&]() { m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f)); };
    {
        LogCapture capture;
        RenderCameraAsScriptsDo(*m_Camera);
        EXPECT_EQ(MessagesOfMode(capture, kLogModeWarning, m_Camera->GetInstanceID()),
            std::vector<std::string>{"After executing OnPreRender callback Camera is no longer valid to render."});
    }
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender");
    EXPECT_FALSE(m_Camera->IsRendering());

    // The next frame, with the viewport back, renders as usual.
    s_CameraRenderPreRenderAction = nullptr;
    m_Camera->SetNormalizedViewportRect(whole);
    LogCapture capture;
    RenderCameraAsScriptsDo(*m_Camera);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    EXPECT_TRUE(MessagesOfMode(capture, kLogModeWarning | kLogModeError, m_Camera->GetInstanceID()).empty());
}

TEST_F(CameraRenderTest, AReplacementShaderRenderSendsNoPreOrPostRenderAndDrawsNoHalosOrFlares)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    ASSERT_NE(shader, nullptr);
    Adopt(shader);
    // Halos and flares sit between camera events 23 and 24: a replacement render reaches neither.
    static int32_t s_HaloEvents = 0;
    // Reset by hand because a static keeps its value when the test is run again in the same
    // process. It is static in the first place because the callback takes a lambda without
    // captures, which can still name a static.
    s_HaloEvents = 0;
    for (int32_t event : {23, 24})
        m_Camera->AddRenderEventCallback([](Camera&, void*) { ++s_HaloEvents; }, nullptr, event);
    // The two renders differ in the shader argument alone. With a replacement shader the log stops
    // at "OnPreCull" and the counter stays 0; the plain render that follows raises events 23 and
    // 24 once each and brings it to 2, which shows that the callbacks were attached correctly.
    m_Camera->Render(0, shader, core::string("RenderType"));
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull");
    EXPECT_EQ(s_HaloEvents, 0);
    m_Camera->Render(0, nullptr, core::string());
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    EXPECT_EQ(s_HaloEvents, 2);
}

// Two renders must add up to exactly two debug view calls: none would mean that the runtime is not
// asked, and more would mean that it is asked more than once in a render.
TEST_F(CameraRenderTest, EachRenderLetsTheGIRuntimeDrawItsDebugViewOnceAfterTheImage)
{
    FakeGIRuntime gi;
    gi.Install();
    m_Camera->Render(0, nullptr, core::string());
    m_Camera->Render(0, nullptr, core::string());
    EXPECT_EQ(std::count(gi.GetCalls().begin(), gi.GetCalls().end(), "DrawDebugVisualisation"), 2);
    TakeBehaviourLog();
}

// Registers one recorder for each event number, not just for the expected ones, so an event raised
// by mistake shows up in the list as well. The event number travels in the callback's user data
// pointer and is cast back when it is recorded.
TEST_F(CameraRenderTest, TheCameraEventsRunInRenderOrderAndTheDepthTextureGoesBack)
{
    std::vector<int32_t> events;
    static std::vector<int32_t>* s_Events = nullptr;
    s_Events = &events;
    for (int32_t event = 0; event < Camera::kRenderEventCount; ++event)
        m_Camera->AddRenderEventCallback(
            [](Camera&, void* userData) { s_Events->push_back(int32_t(reinterpret_cast<intptr_t>(userData))); },
            reinterpret_cast<void*>(intptr_t(event)), event);
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
    // OnPreRender comes before event 0, thus before the depth texture is drawn, so the camera has
    // none to show at that point.
    RenderTexture* depthDuringRender = nullptr;
    s_CameraRenderPreRenderAction = [&]() { depthDuringRender = m_Camera->GetDepthTexture(); };
    RenderCameraAsScriptsDo(*m_Camera);
    // Depth texture (0, 1), forward opaque (10, 11), opaque effects (12, 13), forward transparent
    // (16, 17), halos and flares (23, 24), final effects (18, 19), the end of the camera (20).
    EXPECT_EQ(events, (std::vector<int32_t>{0, 1, 10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20}));
    EXPECT_EQ(depthDuringRender, nullptr);
    // Given back at the end of the render.
    EXPECT_EQ(m_Camera->GetDepthTexture(), nullptr);
    // A count of 0 covers more than the depth texture: any temporary the render took from the pool
    // and kept would show up here.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    // The static points at a local vector, so it is cleared before that vector goes out of scope.
    s_Events = nullptr;
    TakeBehaviourLog();
}

// Looks at the render loop's data from OnPostRender, where it must still exist, and again after
// the render, where it must be gone. The live byte counts of two memory labels are compared with
// their values from before the first render, so a leak in any of the four renders is noticed.
TEST_F(CameraRenderTest, EachRenderHoldsItsLoopDataUntilItEndsAndLeavesNoFrameOrShadowMemory)
{
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t shadowBytes = GetMemoryLabelLiveBytes(kMemShadow);
    bool hadData = false;
    // These three are kept for comparing addresses. What seenNodes pointed at belongs to the
    // render and is gone when the checks run, so it must not be dereferenced there.
    const Camera* seenCamera = nullptr;
    const CameraShadowCache* seenCache = nullptr;
    const RenderNodeQueue* seenNodes = nullptr;
    s_CameraRenderPostRenderAction = [&]() {
        const RenderLoopData* data = m_Camera->GetRenderLoop().GetRenderLoopData();
        hadData = data != nullptr;
        if (data != nullptr)
        {
            seenCamera = data->m_Camera;
            seenCache = data->m_ShadowCache;
            seenNodes = data->m_RenderNodes;
        }
    };
    for (int32_t render = 0; render < 4; ++render)
    {
        // Renders 0 and 2 are stand-alone, 1 and 3 go through the manager. Alternating them lets
        // each kind run after the other and shows up data that one would leave for the next.
        const bool standalone = render % 2 == 0;
        SCOPED_TRACE(standalone ? "stand-alone" : "in the frame");
        // Reset for each render, so that a true value from the render before cannot hide one in
        // which OnPostRender saw no data.
        hadData = false;
        RenderStandaloneOrInTheFrame(*m_Camera, standalone);
        EXPECT_TRUE(hadData);
        EXPECT_EQ(seenCamera, m_Camera);
        EXPECT_EQ(seenCache, &m_Camera->GetShadowCache());
        EXPECT_NE(seenNodes, nullptr);
        EXPECT_FALSE(m_Camera->GetRenderLoop().HasRenderLoopData());
        EXPECT_TRUE(m_Camera->GetShadowCache().IsEmpty());
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "per-frame memory left by the render";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShadow), shadowBytes) << "shadow memory left by the render";
    }
    TakeBehaviourLog();
}

// Attaches to each camera event both a command buffer and a callback and records who ran. The
// buffer of an event has to come first: for event 10 the list holds 10 and then 110.
TEST_F(CameraRenderTest, AttachedCommandBuffersRunAtTheirEventsBeforeTheCallbacksAndTheirTemporariesGoBackAtTheEnd)
{
    static std::vector<int32_t>* s_Heard = nullptr;
    std::vector<int32_t> heard;
    s_Heard = &heard;
    // Each event's buffer reports the event; its native callback reports the event plus 100.
    std::vector<RenderingCommandBuffer*> buffers;
    for (int32_t event = 0; event < RenderEventCommandBuffers::kCameraEventCount; ++event)
    {
        // The test owns the reference that Create returns, and the camera takes another when the
        // buffer is attached. That is why the count is 1 after RemoveAllCommandBuffers, and why
        // the loop at the end still has to release each buffer.
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->IssuePluginEventInternal([](int32_t id) { s_Heard->push_back(id); }, event);
        ASSERT_TRUE(m_Camera->AddCommandBuffer(event, buffer));
        // Buffers are stored in event order starting at 0, so the index is the event number and
        // buffers[10] is the one that runs before the opaque objects.
        buffers.push_back(buffer);
        m_Camera->AddRenderEventCallback(
            [](Camera&, void* userData) { s_Heard->push_back(100 + int32_t(reinterpret_cast<intptr_t>(userData))); },
            reinterpret_cast<void*>(intptr_t(event)), event);
    }
    // A temporary the opaque events' buffer takes and never releases lives until the camera ends.
    buffers[10]->GetTemporaryRTByArgs(PropertyNameToId("_CameraRenderKeptTemp"), 16, 16, 0, 0, 0, 0, 1, false, 0);
    // Measured in OnPostRender, when the camera has not yet given anything back. At least two are
    // expected, the kept temporary and the depth texture; the comparison is not exact because the
    // render may hold others.
    size_t usedDuringRender = 0;
    s_CameraRenderPostRenderAction = [&]() { usedDuringRender = GetTempRenderTexturePool()->GetUsedCount(); };
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
    RenderCameraAsScriptsDo(*m_Camera);

    std::vector<int32_t> expected;
    for (int32_t event : {0, 1, 10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20})
    {
        expected.push_back(event);
        expected.push_back(100 + event);
    }
    EXPECT_EQ(heard, expected);
    EXPECT_GE(usedDuringRender, 2u) << "the kept temporary and the depth texture, until the camera ends";
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    // The buffer's own list of temporaries must be empty too. An entry left there would name a
    // texture that has already gone back to the pool.
    EXPECT_EQ(buffers[10]->GetOwnTempRTs().size(), 0u);
    m_Camera->RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
    {
        EXPECT_EQ(buffer->GetRefCount(), 1);
        buffer->Release();
    }
    s_Heard = nullptr;
    TakeBehaviourLog();
}

// The skybox draws behind the opaque objects, after them: its events follow the opaque events.
TEST_F(CameraRenderTest, TheSkyboxEventsFollowTheOpaqueObjectsOnlyWhenTheCameraClearsWithASkyboxMaterial)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    ASSERT_NE(shader, nullptr);
    Adopt(shader);
    Material* skybox = Material::CreateMaterial(shader, 0);
    ASSERT_NE(skybox, nullptr);
    Adopt(skybox);
    // The skybox material is read from the global render settings, so the test installs settings
    // of its own in the manager table. The entry found there is kept in previous and put back at
    // the end, before the adopted settings are cleaned up.
    auto* settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    Adopt(settings);
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    static std::vector<int32_t>* s_Heard = nullptr;
    std::vector<int32_t> heard;
    s_Heard = &heard;
    // Event 10 acts as a control. It must be heard in each row, which shows that the camera
    // rendered and that missing events 14 and 15 are down to the skybox.
    for (int32_t event : {10, 14, 15})
        m_Camera->AddRenderEventCallback(
            [](Camera&, void* userData) { s_Heard->push_back(int32_t(reinterpret_cast<intptr_t>(userData))); },
            reinterpret_cast<void*>(intptr_t(event)), event);
    struct Case
    {
        const char* what;
        bool skyboxMaterial;
        uint32_t clearFlags;
        std::vector<int32_t> events;
    };
    // Both conditions are needed: the clear flags must ask for a skybox and the settings must hold
    // a material. Each of the last two rows removes one of them, and the solid colour row keeps
    // the material set to show that the flags alone can turn the skybox off.
    const Case cases[] = {
        {"a skybox clear with a material", true, Camera::kClearSkybox, {10, 14, 15}},
        {"a skybox clear without one", false, Camera::kClearSkybox, {10}},
        {"a solid colour clear", true, 2, {10}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        heard.clear();
        settings->SetSkybox(row.skyboxMaterial ? skybox : nullptr);
        m_Camera->SetClearFlags(row.clearFlags);
        RenderCameraAsScriptsDo(*m_Camera);
        EXPECT_EQ(heard, row.events);
    }
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, previous);
    s_Heard = nullptr;
    TakeBehaviourLog();
}

// Renders the same camera with three values of the shader reference in the graphics settings.
// Without a shader that resolves, the pass is skipped and event 3 is not raised; with one, the
// callback must see a named texture of the camera's pixel size that is also bound as a global
// shader property.
TEST_F(CameraRenderTest, ADepthNormalsCameraGetsItsTextureOnlyWhileTheGraphicsSettingsNameAShader)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    ASSERT_NE(shader, nullptr);
    Adopt(shader);
    // These settings are not handed to Adopt, so the test destroys them itself. It does that after
    // the previous manager is back in the table, so that the table is not left pointing at a
    // destroyed object.
    auto* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings));

    // What the camera holds once its depth-normals texture is drawn (camera event 3).
    struct SeenDepthNormals
    {
        int32_t count = 0;
        std::string name;
        int32_t width = 0;
        int32_t height = 0;
        bool global = false;
    };
    // Points at the current row's local record. The callback is registered once for all rows, so
    // the pointer is moved to a fresh record before each render, and cleared before the table
    // entry is put back.
    static SeenDepthNormals* s_Seen = nullptr;
    m_Camera->AddRenderEventCallback(
        [](Camera& camera, void*) {
            ++s_Seen->count;
            // The texture is looked at here because the camera gives it back when the render ends.
            // Its values are copied out, since the pointer itself would be of no use to the checks
            // that follow.
            if (RenderTexture* texture = camera.GetDepthNormalsTexture())
            {
                s_Seen->name = texture->GetName();
                s_Seen->width = texture->GetWidth();
                s_Seen->height = texture->GetHeight();
                const ShaderTextureValue* global = GetGlobalShaderState().GetGlobalSheet().FindTexture(
                    PropertyNameToId("_CameraDepthNormalsTexture"));
                s_Seen->global = global != nullptr && global->textureID == texture->GetTextureID();
            }
        },
        nullptr, 3);
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureDepthNormals);

    struct DepthNormalsCase
    {
        const char* label;
        int32_t shaderID;
        bool drawn;
    };
    const DepthNormalsCase cases[] = {
        {"no shader named", 0, false},
        {"a reference that no longer resolves", 987654321, false},
        {"the shader named", shader->GetInstanceID(), true},
    };
    // The texture is expected to match the camera's pixel rectangle, so the rectangle is read from
    // the camera rather than written as fixed numbers.
    const RectInt pixels = m_Camera->GetPixelRectInt();
    for (const DepthNormalsCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The reference is stored as an instance ID and is resolved when the camera renders. An ID
        // of 0 stands for no shader, and an ID that belongs to no object has to be treated in the
        // same way.
        settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader.m_InstanceID = c.shaderID;
        SeenDepthNormals seen;
        s_Seen = &seen;
        RenderCameraAsScriptsDo(*m_Camera);
        EXPECT_EQ(seen.count, c.drawn ? 1 : 0);
        if (c.drawn)
        {
            EXPECT_EQ(seen.name, "Camera DepthNormalsTexture");
            EXPECT_EQ(seen.width, pixels.width);
            EXPECT_EQ(seen.height, pixels.height);
            EXPECT_TRUE(seen.global);
        }
        // Given back at the end of the render either way.
        EXPECT_EQ(m_Camera->GetDepthNormalsTexture(), nullptr);
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    }
    s_Seen = nullptr;
    TakeBehaviourLog();
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, previous);
    DestroyObjectInstance(settings);
}

// The camera asks for no depth texture of its own here, so one is drawn just because screen-space
// shadows need it. Each row after the first takes away a single condition and keeps the others, so
// a failure points at the condition that is no longer checked.
TEST_F(CameraRenderTest, AForwardCameraDrawsTheDepthTextureForScreenSpaceShadowsOnlyOnATierWithCascades)
{
    Shader* collector = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    ASSERT_NE(collector, nullptr);
    Adopt(collector);
    auto* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings));
    GpuCapabilities& caps = GetGpuCapabilities();
    // A full copy, because several fields are changed. It is assigned back as a whole at the end,
    // which keeps working when further capabilities are overridden here.
    const GpuCapabilities savedCaps = caps;
    caps.hasShadowMaps = caps.hasNativeDepthTexture = caps.supportsRenderTextureFormat[kRTFormatShadowMap] = true;
    // A build that keeps shadows.
    auto* build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    ASSERT_NE(build, nullptr);
    build->SetContents(BuildSettings::Contents());
    // A reference to the table's own slot, not a copy of the pointer: assigning to it installs the
    // build settings, and assigning previousBuild to it later takes them out again. The object
    // must leave the slot before it is destroyed.
    GameManager*& buildSlot = GetGlobalManagerTable().instances[kGlobalManagerBuildSettings];
    GameManager* const previousBuild = buildSlot;
    buildSlot = build;
    static int32_t s_DepthTextures = 0;
    // Event 1 is raised after the depth texture has been drawn, so counting it counts the passes.
    // The texture itself cannot be checked after the render, as it has been given back by then.
    m_Camera->AddRenderEventCallback([](Camera&, void*) { ++s_DepthTextures; }, nullptr, 1);

    struct Case
    {
        const char* label;
        bool cascades;
        bool collectorNamed;
        int32_t qualityShadows;
        bool drawn;
    };
    const Case cases[] = {
        {"cascaded shadow maps, a collector and shadows", true, true, 2, true},
        {"a tier without cascaded shadow maps", false, true, 2, false},
        {"no collector named", true, false, 2, false},
        {"shadows off in the quality level", true, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Sets the flag on each tier, so the result does not depend on which tier the running
        // device is given.
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            settings->GetTierSettings(tier).useCascadedShadowMaps = c.cascades;
        settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID =
            c.collectorNamed ? collector->GetInstanceID() : 0;
        m_Quality->SetShadows(c.qualityShadows);
        m_Quality->SetShadowDistance(40.0f);
        // Reset for each row, so that the count covers one render and can be compared with 1 or 0.
        s_DepthTextures = 0;
        RenderCameraAsScriptsDo(*m_Camera);
        EXPECT_EQ(s_DepthTextures, c.drawn ? 1 : 0);
        EXPECT_EQ(m_Camera->GetDepthTexture(), nullptr);
    }
    TakeBehaviourLog();
    caps = savedCaps;
    buildSlot = previousBuild;
    DestroyObjectInstance(build);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, previous);
    DestroyObjectInstance(settings);
}

// The two MSAA warnings are independent of each other. Quality anti-aliasing of 0 brings the first
// and path 2 or 3 the second, so 0 with path 3 gives both, in that order. A camera that does not
// allow MSAA gets neither, whatever the other settings are.
TEST_F(CameraStackTest, BufferWarningsFollowQualityMSAAAndThePath)
{
    const char* kQualityWarning =
        "MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA "
        "buffers. If you want MSAA enable it in the quality settings.";
    const char* kDeferredWarning =
        "Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA buffers. Disable "
        "Deferred if you want to use MSAA.";
    struct Case
    {
        int32_t antiAliasing;
        bool allowMSAA;
        int32_t path;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, true, 3, {kQualityWarning, kDeferredWarning}},
        {0, true, 1, {kQualityWarning}},
        {4, true, 2, {kDeferredWarning}},
        {0, false, 3, {}},
        {4, true, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        SetAntiAliasing(c.antiAliasing);
        Camera& camera = MakeCamera(0.0f);
        camera.SetAllowMSAA(c.allowMSAA);
        camera.SetRenderingPath(c.path);
        dynamic_array<core::string> warnings;
        camera.GetCameraBufferWarnings(warnings);
        // The camera may also report on HDR, which this test is not about. Those messages are
        // filtered out by their text, so the remaining list can be compared as a whole, order
        // included.
        std::vector<std::string> msaa;
        for (const core::string& warning : warnings)
            if (std::string(warning.c_str()).find("HDR") == std::string::npos)
                msaa.emplace_back(warning.c_str());
        EXPECT_EQ(msaa, c.expected);
    }
}

// The depth texture follows the eye texture, scaled by the viewport: 1400 x 0.5 = 700 wide and
// 1600 x 1.0 = 1600 high. It keeps the descriptor's volume depth of 2, one slice for each eye.
TEST_F(CameraStackTest, AStereoCameraSizesItsDepthTextureFromTheEyeTextureAndViewport)
{
    FakeVRDevice device;
    device.eyeTextureDescriptor.width = 1400;
    device.eyeTextureDescriptor.height = 1600;
    device.eyeTextureDescriptor.dimension = 5;
    device.eyeTextureDescriptor.volumeDepth = 2;
    device.Install();
    Camera& camera = MakeCamera(0.0f);
    camera.SetStereoTargetEye(3);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    ASSERT_TRUE(camera.GetStereoEnabled());
    CullResults results;
    // Culling has to come first, because the depth pass takes both the cull results and the shared
    // scene data built from them. The steps are called one by one here, without a full render, so
    // that the texture can be looked at before the cleanup.
    camera.CullWithReplacement(nullptr, core::string(), results);
    ASSERT_EQ(results.m_Culled, 1);
    camera.RenderDepthTexture(results, results.GetOrCreateSharedSceneData(), GetGlobalShaderState(), 0);
    RenderTexture* depth = camera.GetDepthTexture();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetWidth(), 700);
    EXPECT_EQ(depth->GetHeight(), 1600);
    EXPECT_EQ(depth->GetDescriptor().volumeDepth, 2);
    // Cleanup is what returns the depth texture, so its size has to be checked before this call.
    // Afterwards the camera holds no pointer to it.
    camera.CleanupAfterRendering(&results);
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    // The fake device is a local object, so it is uninstalled before it goes out of scope.
    device.Uninstall();
}

// Draws queued for one camera are dropped once that camera has rendered, while draws queued for
// camera 0, which means every camera, stay for the others. The test checks this first for mesh
// draws and then for the script's instanced draws.
TEST_F(CameraRenderTest, ACamerasOwnDrawsGoWithItsRenderAndDrawsForAllCamerasStayForTheFrame)
{
    GameObject& otherObject = m_Scene.MakeGameObject("Other camera");
    Camera* other = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    ASSERT_NE(other, nullptr);
    other->Reset();
    otherObject.AppendComponent(*other);
    // Places the second camera after the first in render order. It has no probe script, so the
    // OnPreRender action below runs for the first camera alone.
    other->SetDepth(1.0f);
    Manager().AddCamera(m_Camera);
    Manager().AddCamera(other);

    Matrix4x4f ahead = Matrix4x4f::identity;
    ahead.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    const int32_t ownID = m_Camera->GetInstanceID();
    const int32_t everyCamera = 0;
    // Null meshes: each still waits in its list, and none makes a render node.
    ASSERT_NE(CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &ownID), nullptr);
    ASSERT_NE(CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &everyCamera), nullptr);
    IntermediateRenderers* own = GetIntermediateRendererCameraMap().Find(ownID);
    ASSERT_NE(own, nullptr);

    // The camera's own draw is culled into its view and makes no node.
    {
        // The results live in a block of their own, so they are gone before the real render
        // starts. Culling alone does not use the draws up: both are still queued afterwards.
        CullResults results;
        m_Camera->Cull(results);
        ASSERT_EQ(results.m_Culled, 1);
        EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListCameraIntermediate].m_Size, 1);
        EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListIntermediate].m_Size, 1);
        EXPECT_EQ(results.GetOrCreateSharedSceneData().m_RenderNodeQueue.GetNodeCount(), 0u);
    }
    // The script's instanced draws follow the same rule: one for this camera, one for every camera.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    ASSERT_NE(mesh, nullptr);
    // Starts the instanced part from an empty list, so that the counts of 2 during the render and
    // 1 after it are made up of the two draws created next.
    ClearFrameIntermediateRenderers();
    for (const int32_t cameraID : {ownID, everyCamera})
        ASSERT_TRUE(InstancedMeshIntermediateRenderer::Create(*mesh, 0, 0, 0, false, 0, -1, cameraID, &ahead, 1, nullptr));
    size_t ownDuringRender = 0;
    size_t instancedDuringRender = 0;
    s_CameraRenderPreRenderAction = [&]() {
        ownDuringRender = own->GetCount();
        instancedDuringRender = GetFrameIntermediateRenderers().size();
    };
    Manager().RenderCameras(0);
    EXPECT_EQ(ownDuringRender, 1u);
    // The list that own points to is emptied but still exists after the render, so the pointer
    // taken before it can be used here.
    EXPECT_EQ(own->GetCount(), 0u);
    EXPECT_EQ(GetRendererRegistry().GetIntermediateRenderers().GetCount(), 1u);
    EXPECT_EQ(instancedDuringRender, 2u);
    ASSERT_EQ(GetFrameIntermediateRenderers().size(), 1u);
    // Says which of the two was kept. The count alone would also be right if the draw for every
    // camera had been dropped and the camera's own one kept.
    EXPECT_EQ(GetFrameIntermediateRenderers()[0]->GetCameraInstanceID(), everyCamera);
    ClearFrameIntermediateRenderers();
    DestroyObjectInstance(mesh);
    GetRendererRegistry().ClearIntermediateRenderers();
    Manager().RemoveCamera(other);
    Manager().RemoveCamera(m_Camera);
    TakeBehaviourLog();
}

// The script's instanced and indirect draws of the frame join the render nodes of each camera that
// sees them: meant for every camera or for this one, on a layer it draws, inside its view; each
// node carries the draw's material.
TEST_F(CameraRenderTest, TheFramesInstancedAndIndirectDrawsJoinTheNodesOfTheCamerasThatSeeThem)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    ASSERT_NE(mesh, nullptr);
    // A triangle one unit wide, with corners from -0.5 to 0.5 in x. Together with instance
    // positions at x = -1 and x = 1 the draw covers -1.5 to 1.5, which is where the half extent of
    // 1.5 in the indirect draw's box comes from.
    const Vector3f corners[3] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f)};
    mesh->SetVertices(corners, 3);
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    ASSERT_NE(material, nullptr);
    material->Reset();
    const int32_t ownID = m_Camera->GetInstanceID();
    struct Case
    {
        const char* name;
        int32_t camera;  // 0 every camera, 1 this one, 2 another
        int32_t layer;
        float z;  // the instances' distance ahead of the camera
        uint32_t expectedNodes;
        bool indirect = false;
    };
    const Case cases[] = {
        {"every camera", 0, 0, 5.0f, 1},
        {"this camera", 1, 0, 5.0f, 1},
        {"another camera", 2, 0, 5.0f, 0},
        {"a layer the camera does not draw", 0, 3, 5.0f, 0},
        {"behind the camera", 0, 0, -5.0f, 0},
        {"an indirect draw", 0, 0, 5.0f, 1, true},
        {"an indirect draw behind the camera", 0, 0, -5.0f, 0, true},
    };
    // Any non-zero handle: culling and flattening never reach the buffer.
    constexpr ComputeBufferID kArguments = 7;
    // Clears bit 3 and leaves the other layers on. The row that draws on layer 3 is then rejected
    // by the mask alone, as it lies ahead of the camera and is meant for every camera.
    m_Camera->SetCullingMask(~(1u << 3));
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // Drops the draw of the row before. It would otherwise still be in the frame's list, and
        // the node count would no longer say anything about this row's draw.
        ClearFrameIntermediateRenderers();
        Matrix4x4f matrices[2];
        matrices[0].SetTranslate(Vector3f(-1.0f, 0.0f, testCase.z));
        matrices[1].SetTranslate(Vector3f(1.0f, 0.0f, testCase.z));
        // Turns the row's code into an ID: 0 stays 0 for every camera, 1 becomes this camera's own
        // ID, and 2 becomes that ID plus 2, so that it differs from the camera being culled.
        const int32_t cameraID = testCase.camera == 0 ? 0 : testCase.camera == 1 ? ownID : ownID + 2;
        if (testCase.indirect)
            ASSERT_TRUE(IndirectMeshIntermediateRenderer::Create(*mesh, 0, material->GetInstanceID(),
                AABB(Vector3f(0.0f, 0.0f, testCase.z), Vector3f(1.5f, 0.5f, 0.5f)), nullptr, 0, false, testCase.layer, -1,
                cameraID, kArguments, 0));
        else
            ASSERT_TRUE(InstancedMeshIntermediateRenderer::Create(*mesh, 0, material->GetInstanceID(), 0, false,
                testCase.layer, -1, cameraID, matrices, 2, nullptr));
        CullResults results;
        m_Camera->Cull(results);
        const RenderNodeQueue& queue = results.GetOrCreateSharedSceneData().m_RenderNodeQueue;
        // Two instances count as one node, since the draw joins the queue as a whole. The check is
        // an assertion because node 0 is read next, and an empty queue has none.
        ASSERT_EQ(queue.GetNodeCount(), testCase.expectedNodes);
        if (testCase.expectedNodes == 0)
            continue;
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.m_RendererWord, testCase.indirect ? kRenderNodeKindIndirectIntermediate : kRenderNodeKindInstancedIntermediate);
        ASSERT_EQ(node.m_MaterialCount, 1);
        // The node holds the material's shared state rather than the material, so that is the
        // pointer to compare.
        EXPECT_EQ(node.m_Materials[0].m_SharedState, material->GetSharedState());
    }
    // The queued draws were made from the mesh and name the material, so the list is emptied
    // before both are destroyed.
    ClearFrameIntermediateRenderers();
    DestroyObjectInstance(material);
    DestroyObjectInstance(mesh);
}

// The same action is met by both kinds of render. The frame render looks at the camera again after
// OnPreCull and drops it once it is inactive. The stand-alone render ignores the active state, so
// it goes on to the end although the action has switched the object off again.
TEST_F(CameraRenderTest, ACameraItsOnPreCullDeactivatesRendersStandaloneButNotInTheFrame)
{
    Manager().AddCamera(m_Camera);
    s_CameraRenderPreCullAction = [&]() { m_GameObject->SetActive(false); };
    Manager().RenderCameras(0);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull");

    // A stand-alone render renders a camera that is not active: culled, drawn and told so.
    m_GameObject->Activate();
    TakeBehaviourLog();
    RenderCameraAsScriptsDo(*m_Camera);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    EXPECT_FALSE(m_Camera->IsCulling());
    s_CameraRenderPreCullAction = nullptr;
    // The second render has left the object inactive once more. The action is cleared first, then
    // the object is activated so that it ends the test as it began.
    m_GameObject->Activate();
    TakeBehaviourLog();
}

// When a camera draws into an intermediate, what its final target already shows is copied there
// first. There is nothing to copy when both are the same texture. With kClearNothing the grab is
// followed by one clear, while with kClearDepthOnly it issues none itself.
TEST_F(CameraStackTest, GrabbingTheTargetCopiesWhatTheFinalTargetShowsIntoTheCurrentOne)
{
    constexpr int32_t kSlotGrabIntoRenderTexture = 170;
    constexpr int32_t kSlotClear = 8;
    RenderTexture* finalTarget = MakeRenderTexture(Desc(64, 32));
    RenderTexture* intermediate = MakeRenderTexture(Desc(64, 32));
    ASSERT_TRUE(RenderTexture::EnsureCreated(finalTarget));
    ASSERT_TRUE(RenderTexture::EnsureCreated(intermediate));
    struct Case
    {
        const char* name;
        bool currentIsFinal;
        uint32_t clearFlags;
        int32_t grabs;
        int32_t clears;
    };
    const Case cases[] = {
        {"into the intermediate", false, Camera::kClearDepthOnly, 1, 0},
        {"into the intermediate, depth cleared after", false, Camera::kClearNothing, 1, 1},
        {"the final target is the current one", true, Camera::kClearNothing, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera(0.0f);
        camera.SetTargetTexture(finalTarget);
        camera.SetCurrentTargetTexture(c.currentIsFinal ? finalTarget : intermediate);
        camera.SetClearFlags(c.clearFlags);
        // Gives the check at the end a known value: the grab changes the active target while it
        // works, and must return to this one.
        RenderTexture::SetActive(nullptr);
        GfxCallTrace& trace = m_Device->GetTrace();
        // Emptied after the camera has been set up, so the counts cover the calls of the grab
        // alone.
        trace.Clear();
        camera.GrabTargetIntoIntermediate();
        EXPECT_EQ(trace.CountCalls(kSlotGrabIntoRenderTexture), c.grabs);
        EXPECT_EQ(trace.CountCalls(kSlotClear), c.clears);
        // The target active before comes back.
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        // Both pointers are taken off the camera, because the two textures are used again by the
        // next row's camera.
        camera.SetCurrentTargetTexture(nullptr);
        camera.SetTargetTexture(nullptr);
    }
}

TEST_F(CameraStackTest, AGrabWhoseTemporaryTheDeviceRefusesGivesItBackAndGrabsNothing)
{
    constexpr int32_t kSlotGrabIntoRenderTextureRefused = 170;
    // A multisampled final target asks for a temporary of its own size: one wider than the device
    // takes, and not a power of two, cannot be created.
    RenderTextureDescriptor wide = Desc(100003, 30);
    wide.antiAliasing = 2;
    // Unlike the intermediate, this texture is not created on the device, as its width of 100003
    // would be refused. The camera needs no more than its description to work out which temporary
    // to ask for.
    RenderTexture* finalTarget = MakeRenderTexture(wide);
    RenderTexture* intermediate = MakeRenderTexture(Desc(64, 32));
    ASSERT_TRUE(RenderTexture::EnsureCreated(intermediate));
    Camera& camera = MakeCamera(0.0f);
    camera.SetTargetTexture(finalTarget);
    camera.SetCurrentTargetTexture(intermediate);
    camera.SetClearFlags(Camera::kClearDepthOnly);
    RenderTexture::SetActive(nullptr);
    m_Device->GetTrace().Clear();
    LogCapture capture;
    camera.GrabTargetIntoIntermediate();
    // No grab may reach the device once the temporary has failed, and the pool must count none in
    // use: the refused temporary was already handed out, so the failing path has to return it as
    // well.
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotGrabIntoRenderTextureRefused), 0);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    camera.SetCurrentTargetTexture(nullptr);
    camera.SetTargetTexture(nullptr);
}

// Velocity is the change of position since the last update times the inverse frame time. A move of
// (1, 0, -3) in 0.5 seconds therefore gives (2, 0, -6).
TEST_F(CameraRenderTest, TheFrameRenderUpdatesTheVelocityOfTheCameraItRenders)
{
    GameManager* savedTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    TimeManager* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    ASSERT_NE(time, nullptr);
    time->Reset();
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
    // Two frame times are set because the delta is the difference between them: 0.5 - 0.0 = 0.5,
    // whose inverse is 2. The assertion that follows makes sure of this before any velocity is
    // judged.
    time->SetFrameTime(0.0);
    time->SetFrameTime(0.5);
    ASSERT_FLOAT_EQ(time->GetInverseDeltaTime(), 2.0f);

    Manager().AddCamera(m_Camera);
    // Records the position before the move as the starting point. The update made by RenderCameras
    // is then the second one, and it measures exactly the move that follows here.
    m_Camera->UpdateVelocity();
    m_GameObject->GetTransform()->SetPosition(m_Camera->GetPosition() + Vector3f(1.0f, 0.0f, -3.0f));
    Manager().RenderCameras(0);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    const Vector3f velocity = m_Camera->GetVelocity();
    EXPECT_FLOAT_EQ(velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(velocity.z, -6.0f);

    Manager().RemoveCamera(m_Camera);
    // The saved manager goes back into the table before the test's own one is destroyed, so the
    // table does not point at a dead object in between.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, savedTime);
    DestroyObjectInstance(time);
}

// The camera disappears in the middle of its own render, during the culling message. The render
// has to notice this without reading the object: no later message is sent, nothing is logged, and
// its ID no longer finds an object.
TEST_F(CameraRenderTest, ACameraItsOnPreCullDestroysIsNotRenderedAndNotTouchedAgain)
{
    // The probe's notification hands over to one action: only the camera under test may hear it.
    m_Camera->SetEnabled(false);
    const bool standaloneCases[] = {false, true};
    for (bool standalone : standaloneCases)
    {
        SCOPED_TRACE(standalone ? "stand-alone render" : "frame render");
        Camera* camera = MakeProbedCamera("Destroyed camera");
        ASSERT_NE(camera, nullptr);
        TakeBehaviourLog();
        // Read while the camera is alive. After the render the pointer dangles, so the ID is the
        // one thing left to ask the registry about.
        const int32_t id = camera->GetInstanceID();
        s_CameraRenderPreCullAction = [&]() { DestroyObject(camera); };
        LogCapture capture;
        RenderStandaloneOrInTheFrame(*camera, standalone);
        // The action refers to this pass's camera pointer, so it must not survive into the next
        // pass, where a new camera is built.
        s_CameraRenderPreCullAction = nullptr;
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(TakeBehaviourLog(), "OnPreCull");
        EXPECT_TRUE(capture.Entries().empty());
    }
}

// Here the camera goes at the last message, when the drawing is done but the depth texture has not
// been given back. The texture belongs to the pool rather than to the camera, so it must be
// returned even though its holder is gone.
TEST_F(CameraRenderTest, ACameraItsOnPostRenderDestroysStopsThereAndGivesItsDepthTextureBack)
{
    m_Camera->SetEnabled(false);
    const bool standaloneCases[] = {false, true};
    for (bool standalone : standaloneCases)
    {
        SCOPED_TRACE(standalone ? "stand-alone render" : "frame render");
        Camera* camera = MakeProbedCamera("Camera destroyed after its render");
        ASSERT_NE(camera, nullptr);
        // The depth texture is still the camera's when "OnPostRender" runs.
        camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
        TakeBehaviourLog();
        const int32_t id = camera->GetInstanceID();
        s_CameraRenderPostRenderAction = [&]() { DestroyObject(camera); };
        LogCapture capture;
        RenderStandaloneOrInTheFrame(*camera, standalone);
        s_CameraRenderPostRenderAction = nullptr;
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
        EXPECT_TRUE(capture.Entries().empty());
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    }
    // The render state and the device frame the renders opened were put back: the next camera
    // renders as usual.
    m_Camera->SetEnabled(true);
    RenderCameraAsScriptsDo(*m_Camera);
    // Shows that the renders that were cut short did not leave global state open: the fixture's
    // camera, which had been kept out by disabling it, still goes through all three messages.
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
}

TEST_F(CameraRenderTest, ACameraAnImageEffectDestroysInTheFrameStopsThere)
{
    m_Camera->SetEnabled(false);
    struct Case
    {
        const char* what;
        bool opaque;
        const char* heard;
    };
    // The log shows where each kind of effect runs. Opaque effects come before OnPostRender, so
    // destroying the camera there cuts that message off. Final effects come after it, so the
    // message has already been sent.
    const Case cases[] = {
        {"after opaque geometry", true, "OnPreCull OnPreRender"},
        {"at the end", false, "OnPreCull OnPreRender OnPostRender"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        Camera* camera = MakeProbedCamera("Camera destroyed by its effect");
        ASSERT_NE(camera, nullptr);
        camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
        // The effect is registered straight on the camera as a native callback, with no script
        // component behind it. It gets the camera as user data, although the test's action uses
        // its own capture to find the camera.
        ScriptImageEffect effect;
        effect.userData = camera;
        effect.callback = &CameraRenderTestImageEffect;
        effect.opaque = row.opaque ? 1 : 0;
        camera->AddImageFilter(effect);
        TakeBehaviourLog();
        const int32_t id = camera->GetInstanceID();
        // Proves that the effect was reached. Without it a camera lost earlier, for another
        // reason, could satisfy the remaining checks.
        bool effectRan = false;
        s_CameraRenderImageEffectAction = [&]() {
            effectRan = true;
            DestroyObject(camera);
        };
        Manager().AddCamera(camera);
        Manager().RenderCameras(0);
        s_CameraRenderImageEffectAction = nullptr;
        EXPECT_TRUE(effectRan);
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(TakeBehaviourLog(), row.heard);
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    }
}

// Destroys the camera at each point of its render where foreign code runs, once in the frame and
// once stand-alone. After each one the render must raise no further event, call no further
// callback of the same event, send no further message and return the depth texture.
TEST_F(CameraRenderTest, ACameraDestroyedAtAStepThatRunsCallbacksOrScriptsStopsThere)
{
    m_Camera->SetEnabled(false);
    // Every event a camera render raises, in render order (the depth-normals texture needs a
    // shader the graphics settings name, and is left out).
    const std::vector<int32_t> kRenderEventOrder = {0, 1, 10, 11, 12, 13, 16, 17, 23, 24, 18, 19, 20};
    // What the callbacks saw: each event raised, and whether the callback after the destroying
    // one in the same event was reached.
    struct Heard
    {
        std::vector<int32_t> events;
        bool followerRan = false;
        Camera* doomed = nullptr;
    };
    static Heard* s_Heard = nullptr;
    constexpr int32_t kOnRenderObject = -1;
    // A native hook of the camera's script events: unlike the scripts, it may destroy the camera
    // while "OnPreRender" runs.
    constexpr int32_t kPreRenderHook = -2;
    // Takes no capture, so it finds the camera through the static record. The hook is called for
    // the script events of any camera, hence the test for both the event and the doomed camera
    // before it destroys anything.
    const CameraScriptEventHook destroyBeforeItRenders = [](Camera& camera, CameraScriptEvent event) {
        if (event == kCameraScriptEventPreRender && &camera == s_Heard->doomed)
            DestroyObject(&camera);
    };
    struct Case
    {
        const char* what;
        int32_t event;
        const char* messages;
    };
    // The messages change between event 17 and event 23, because OnPostRender is sent there. Rows
    // up to 17 stop before it; the rows from 23 on, OnRenderObject among them, come after it.
    const Case cases[] = {
        {"in a pre-render hook", kPreRenderHook, "OnPreCull OnPreRender"},
        {"before the depth texture", 0, "OnPreCull OnPreRender"},
        {"after the depth texture", 1, "OnPreCull OnPreRender"},
        {"before the forward opaque objects", 10, "OnPreCull OnPreRender"},
        {"after the forward opaque objects", 11, "OnPreCull OnPreRender"},
        {"before the opaque image effects", 12, "OnPreCull OnPreRender"},
        {"after the opaque image effects", 13, "OnPreCull OnPreRender"},
        {"before the forward transparent objects", 16, "OnPreCull OnPreRender"},
        {"after the forward transparent objects", 17, "OnPreCull OnPreRender"},
        {"before halos and flares", 23, "OnPreCull OnPreRender OnPostRender"},
        {"after halos and flares", 24, "OnPreCull OnPreRender OnPostRender"},
        {"in OnRenderObject", kOnRenderObject, "OnPreCull OnPreRender OnPostRender"},
        {"before the final image effects", 18, "OnPreCull OnPreRender OnPostRender"},
        {"after the final image effects", 19, "OnPreCull OnPreRender OnPostRender"},
        {"after everything", 20, "OnPreCull OnPreRender OnPostRender"},
    };
    GameObject& listener = m_Scene.MakeGameObject("OnRenderObject listener");
    m_Scene.AddScript(listener, "CameraRenderObjectProbe");
    for (const Case& row : cases)
    {
        for (bool standalone : {false, true})
        {
            SCOPED_TRACE(std::string(row.what) + (standalone ? ", stand-alone render" : ", frame render"));
            Camera* camera = MakeProbedCamera("Camera destroyed at a step");
            ASSERT_NE(camera, nullptr);
            camera->SetDepthTextureMode(Camera::kDepthTextureDepth);
            Heard heard;
            heard.doomed = camera;
            s_Heard = &heard;
            // The recorders go in first, ahead of the destroying callback. Callbacks of one event
            // run in the order they were added, so the event at which the camera dies is still
            // recorded.
            for (int32_t event : kRenderEventOrder)
                camera->AddRenderEventCallback(
                    [](Camera&, void* userData) { s_Heard->events.push_back(int32_t(reinterpret_cast<intptr_t>(userData))); },
                    reinterpret_cast<void*>(intptr_t(event)), event);
            if (row.event == kPreRenderHook)
                AddCameraScriptEventHook(destroyBeforeItRenders);
            else if (row.event != kOnRenderObject)
            {
                // The second callback is added behind the one that destroys the camera. If it
                // runs, the walk has gone on through a list that belonged to the destroyed camera.
                camera->AddRenderEventCallback([](Camera&, void*) { DestroyObject(s_Heard->doomed); }, nullptr, row.event);
                camera->AddRenderEventCallback([](Camera&, void*) { s_Heard->followerRan = true; }, nullptr, row.event);
            }
            else
            {
                // Empties itself after the first call, so a later OnRenderObject cannot destroy
                // the camera a second time. The reset has to stay the last statement, because it
                // destroys the running closure together with its reference to heard.
                s_CameraRenderObjectAction = [&heard]() {
                    DestroyObject(heard.doomed);
                    s_CameraRenderObjectAction = nullptr;
                };
            }
            TakeBehaviourLog();
            const int32_t id = camera->GetInstanceID();
            // The fixture loads no blit shader: the final effects' copy reports that it cannot blit.
            LogCapture capture;
            RenderStandaloneOrInTheFrame(*camera, standalone);
            s_CameraRenderObjectAction = nullptr;
            // Runs for each row, also for those that did not add the hook, so that a hook from one
            // row cannot reach the camera of the next. It comes before s_Heard is cleared, because
            // the hook reads that pointer.
            RemoveCameraScriptEventHook(destroyBeforeItRenders);
            s_Heard = nullptr;

            EXPECT_EQ(FindRegisteredObject(id), nullptr);
            // OnRenderObject has no event number. It is sent between events 24 and 18, so 24 is
            // the last one heard when the camera is destroyed there.
            const int32_t lastEvent = row.event != kOnRenderObject ? row.event : 24;
            // The end of the expected range, one past the destroying event so that the event
            // itself is included: for event 12 the list is 0, 1, 10, 11, 12. The pre-render hook
            // runs before event 0, so its range is empty.
            const auto last = row.event == kPreRenderHook
                ? kRenderEventOrder.begin()
                : std::find(kRenderEventOrder.begin(), kRenderEventOrder.end(), lastEvent) + 1;
            EXPECT_EQ(heard.events, std::vector<int32_t>(kRenderEventOrder.begin(), last));
            EXPECT_FALSE(heard.followerRan) << "the walk of the destroyed camera's callbacks goes no further";
            EXPECT_EQ(TakeBehaviourLog(), row.messages);
            EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u) << "the depth texture went back";
        }
    }
    // The render state and the device frame the renders opened were put back: the next camera
    // renders as usual.
    m_Camera->SetEnabled(true);
    RenderCameraAsScriptsDo(*m_Camera);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
}

TEST_F(CameraRenderTest, ACameraBackUnderTheIDOfADestroyedOneInheritsNoneOfItsDraws)
{
    // A scene loaded again brings its cameras back under their stored instance IDs.
    constexpr int32_t kReloadedCameraID = 424242;
    IntermediateRendererCameraMap& lists = GetIntermediateRendererCameraMap();
    // Taken as a baseline because other cameras may have lists already. The map must return to
    // this size, not to zero.
    const size_t listsBefore = lists.GetListCount();
    // Passes a fixed instance ID instead of letting one be assigned, which is how two cameras in
    // turn can have the same one. The first has to be destroyed before the second is made. No
    // probe script is attached, since the test culls directly and needs no messages.
    const auto makeCamera = [this]() {
        GameObject& gameObject = m_Scene.MakeGameObject("Reloaded camera");
        auto* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord(),
            Camera::GetClassTypeRecord(), kReloadedCameraID, kMemBaseObject, kCreateObjectDefault));
        if (camera != nullptr)
        {
            camera->Reset();
            gameObject.AppendComponent(*camera);
        }
        return camera;
    };
    Camera* first = makeCamera();
    ASSERT_NE(first, nullptr);
    Matrix4x4f ahead = Matrix4x4f::identity;
    ahead.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    const int32_t id = kReloadedCameraID;
    ASSERT_NE(CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &id), nullptr);
    ASSERT_NE(lists.Find(id), nullptr);
    // Destroying the camera must remove its list from the map. The list is found by ID alone, so
    // one that stayed behind would be taken over by the next camera with that ID.
    DestroyObject(first);
    ASSERT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_EQ(lists.Find(id), nullptr);
    EXPECT_EQ(lists.GetListCount(), listsBefore) << "the map does not keep entries of destroyed cameras";

    Camera* second = makeCamera();
    ASSERT_NE(second, nullptr);
    CullResults results;
    second->Cull(results);
    ASSERT_EQ(results.m_Culled, 1);
    // The queued draw lies 5 units ahead, where a camera at the default position sees it. A count
    // of 0 therefore means that the draw is gone, not that it was culled away.
    EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListCameraIntermediate].m_Size, 0);
    TakeBehaviourLog();
}

// Records which callback list was called and for which camera, in one shared vector, so the order
// between the two lists is checked as well: the stand-alone call comes before the render call of
// the same render.
TEST_F(CameraRenderTest, TheGlobalCameraListsHearWhichCameraRendersStandaloneOrRenders)
{
    static std::vector<std::pair<char, Camera*>> s_Heard;
    // Static so that lambdas without captures can reach it. It is emptied at the start because it
    // would keep its entries if the test ran twice in one process.
    s_Heard.clear();
    // Kept in a named variable because Unregister needs the same function that was registered; a
    // second lambda with the same body would be a different one.
    auto heardStandalone = [](Camera& camera) { s_Heard.emplace_back('s', &camera); };
    auto heardRender = [](Camera& camera) { s_Heard.emplace_back('r', &camera); };
    CallbackRegistry& registry = GetCallbackRegistry();
    ASSERT_TRUE(registry.cameraPreRender.Register(heardStandalone));
    ASSERT_TRUE(registry.cameraRender.Register(heardRender));
    RenderCameraAsScriptsDo(*m_Camera);
    Manager().AddCamera(m_Camera);
    Manager().RenderCameras(0);
    Manager().RemoveCamera(m_Camera);
    registry.cameraPreRender.Unregister(heardStandalone);
    registry.cameraRender.Unregister(heardRender);
    // A stand-alone render hears both lists; the frame render only the one before each render.
    const std::vector<std::pair<char, Camera*>> expected{{'s', m_Camera}, {'r', m_Camera}, {'r', m_Camera}};
    EXPECT_EQ(s_Heard, expected);
    TakeBehaviourLog();
}

TEST_F(CameraRenderTest, DrawsQueuedFromOnPreRenderLeaveTheCulledDrawsReadable)
{
    // Culled draws for this camera and for every camera; "OnPreRender" queues enough more of
    // each kind to move both lists' arrays before the render reads the culled entries.
    Matrix4x4f ahead = Matrix4x4f::identity;
    ahead.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    const int32_t ownID = m_Camera->GetInstanceID();
    const int32_t everyCamera = 0;
    ASSERT_NE(CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &ownID), nullptr);
    ASSERT_NE(CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &everyCamera), nullptr);
    const IntermediateRenderers& shared = GetRendererRegistry().GetIntermediateRenderers();
    // Kept for its address alone. The array it names is expected to be replaced during the render,
    // so it must not be read through afterwards.
    const CullingNode* sharedBefore = shared.GetNodes().data();
    s_CameraRenderPreRenderAction = [&]() {
        for (int i = 0; i < 256; ++i)
        {
            CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &ownID);
            CreateMeshIntermediateRenderer(ahead, nullptr, 0, 0, 0, false, 0, ~0ull, &everyCamera);
        }
    };
    RenderCameraAsScriptsDo(*m_Camera);
    // Makes sure that the test did what it set out to do. Had 256 more entries fitted into the old
    // array, nothing would have moved, and a render holding stale pointers would have passed
    // unnoticed.
    EXPECT_NE(shared.GetNodes().data(), sharedBefore);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender");
    EXPECT_FALSE(m_Camera->IsRendering());
    // The draws made for every camera are still queued after the render, so they are cleared here
    // to keep them out of later tests.
    GetRendererRegistry().ClearIntermediateRenderers();
}

// The target dies after the render has started but before drawing begins. The camera must drop
// both its target and its current target, log the message once, and draw into the window instead
// of the surface that was destroyed.
TEST_F(CameraRenderTest, ATargetTextureItsOnPreCullDestroysLeavesTheCameraDrawingIntoTheBackBuffer)
{
    struct Case
    {
        const char* name;
        bool standalone;
        bool temporary;
    };
    const Case cases[] = {
        {"frame render, own texture", false, false},
        {"stand-alone render, own texture", true, false},
        {"frame render, temporary texture", false, true},
        {"stand-alone render, temporary texture", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* target = nullptr;
        if (c.temporary)
            target = GetTempRenderTexturePool()->GetTempBuffer(Desc(64, 64));
        else
            target = MakeRenderTexture(Desc(64, 64));
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->Create());
        m_Camera->SetTargetTexture(target);
        ASSERT_EQ(m_Camera->GetTargetTexture(), target);
        // Kept as an address to compare with the recorded setups. The surface goes away with the
        // texture, so it is not dereferenced after the render.
        RenderSurface* const destroyedColor = target->GetColorSurface();
        // The texture is destroyed at most once. The exchange sets target to null before the
        // destruction starts, so a further OnPreCull, or one sent while it is under way, finds
        // nothing to do.
        s_CameraRenderPreCullAction = [&]() {
            if (target != nullptr)
                DestroyObject(std::exchange(target, nullptr));
        };
        TakeBehaviourLog();
        // Emptied so that the recorded setups belong to this row's render. Creating the texture
        // above may have used the device as well.
        m_Device->m_Setups.clear();
        LogCapture capture;
        if (c.standalone)
            RenderCameraAsScriptsDo(*m_Camera);
        else
        {
            // A camera with a target texture renders with the off-screen cameras.
            Manager().AddCamera(m_Camera);
            Manager().RenderOffscreenCameras();
            Manager().RenderCameras(0);
        }
        s_CameraRenderPreCullAction = nullptr;
        Manager().RemoveCamera(m_Camera);

        EXPECT_EQ(m_Camera->GetTargetTexture(), nullptr);
        EXPECT_EQ(m_Camera->GetCurrentTargetTexture(), nullptr);
        EXPECT_EQ(capture.CountContaining("Releasing render texture that is set as Camera.targetTexture!"), 1u);
        ASSERT_FALSE(m_Device->m_Setups.empty()) << "the camera still renders";
        for (const RenderTargetSetup& setup : m_Device->m_Setups)
            EXPECT_NE(setup.color[0], destroyedColor);
        // Checked on the last setup, since that is where the camera's image ends up. The loop
        // before it rules out the destroyed surface for each setup on the way.
        EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor());
        // Trims the pool after a row that destroyed one of its textures from outside, so the next
        // temporary row does not start from what this one left there.
        if (c.temporary)
            GetTempRenderTexturePool()->ReleaseUnused(0);
    }
}

// Two cameras with targets of their own form two stacks, and scripts run for the first destroy the
// target of the second. The second stack must notice this when its turn comes, rather than rely on
// what was noted when the stacks were cut.
TEST_F(CameraRenderTest, ATargetTextureAnEarlierStacksScriptsDestroyLeavesTheLaterStackOnTheBackBuffer)
{
    // The stacks are cut before the first camera renders: the later stack took its key then.
    struct Case
    {
        const char* name;
        bool fromCullingGroup;
    };
    const Case cases[] = {{"from OnPreCull", false}, {"from a culling group's event", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* firstTarget = MakeRenderTexture(Desc(64, 64));
        RenderTexture* laterTarget = MakeRenderTexture(Desc(32, 32));
        ASSERT_TRUE(firstTarget->Create());
        ASSERT_TRUE(laterTarget->Create());
        m_Camera->SetDepth(0.0f);
        m_Camera->SetTargetTexture(firstTarget);
        Camera* later = MakeProbedCamera("Later camera");
        ASSERT_NE(later, nullptr);
        later->SetHDR(false);
        later->SetAllowMSAA(false);
        // Depths of 0 and 1 fix the order, so the camera whose scripts do the destroying renders
        // before the one that loses its target.
        later->SetDepth(1.0f);
        later->SetTargetTexture(laterTarget);
        Manager().AddCamera(m_Camera);
        Manager().AddCamera(later);
        RenderSurface* const destroyedColor = laterTarget->GetColorSurface();
        // Shared by both rows. It may be called several times, because the later camera has the
        // same probe script and sends OnPreCull too; the null check and the exchange limit the
        // destruction to the first call.
        const std::function<void()> destroyLaterTarget = [&]() {
            if (laterTarget != nullptr)
                DestroyObject(std::exchange(laterTarget, nullptr));
        };
        // The first camera's culling reports its group's sphere ahead of it.
        CullingGroupFirstCallAction groupEvents;
        CullingGroup* group = nullptr;
        // The sphere lies 5 units ahead of the first camera, so culling finds it visible and the
        // group raises its event. The vector is declared outside the branch and stays alive until
        // the group has been disposed.
        std::vector<Sphere> spheres = {Sphere(Vector3f(0.0f, 0.0f, 5.0f), 0.5f)};
        if (c.fromCullingGroup)
        {
            groupEvents.action = destroyLaterTarget;
            group = CullingGroup::Init(nullptr);
            groupEvents.ListenTo(*group);
            group->SetEnabled(true);
            // Ties the group to the first camera, so that its event is raised by that camera's
            // culling, before the later stack renders.
            group->SetTargetCamera(m_Camera->GetInstanceID());
            group->SetBoundingSpheres(spheres.data(), 1, nullptr);
        }
        else
            s_CameraRenderPreCullAction = destroyLaterTarget;
        TakeBehaviourLog();
        m_Device->m_Setups.clear();
        LogCapture capture;
        Manager().RenderOffscreenCameras();
        s_CameraRenderPreCullAction = nullptr;
        if (group != nullptr)
            CullingGroup::Dispose(group);

        EXPECT_EQ(laterTarget, nullptr) << "the first camera's scripts destroyed it";
        // Two complete sequences: neither the first camera, whose scripts did the destroying, nor
        // the later one, which lost its target, skips any step.
        EXPECT_EQ(TakeBehaviourLog(), "OnPreCull OnPreRender OnPostRender OnPreCull OnPreRender OnPostRender");
        EXPECT_EQ(later->GetTargetTexture(), nullptr);
        EXPECT_EQ(capture.CountContaining("Releasing render texture that is set as Camera.targetTexture!"), 1u);
        bool drewIntoFirst = false;
        for (const RenderTargetSetup& setup : m_Device->m_Setups)
        {
            EXPECT_NE(setup.color[0], destroyedColor);
            // The first camera's own target was not touched, so at least one setup must still use
            // it. Without this check, sending both cameras to the window would pass.
            drewIntoFirst = drewIntoFirst || setup.color[0] == firstTarget->GetColorSurface();
        }
        EXPECT_TRUE(drewIntoFirst);
        ASSERT_FALSE(m_Device->m_Setups.empty());
        EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor()) << "the later camera drew into the back buffer";
        Manager().RemoveCamera(m_Camera);
        Manager().RemoveCamera(later);
        m_Camera->SetTargetTexture(nullptr);
        // The later camera is not destroyed at the end of a row, so it is disabled to keep it out
        // of the next one, which makes a new camera in its place.
        later->SetEnabled(false);
    }
}
