/*
 * Runs RenderToCubemap against a device that records its calls, and checks which faces are drawn,
 * what is read back, and that the camera ends as it began. A render callback copies the camera's
 * settings into the fixture's list each time a face starts, reaching that list through a file-wide
 * pointer that SetUp sets and TearDown clears. Back-face mode calls are read from the device
 * trace, and borrowed settings are compared by a snapshot taken before and after the call. The
 * list and the trace both accumulate, so a test that calls more than once clears them in between
 * where it counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderToCubemap.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestReceiver.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kRenderToCubemapSlotSetUserBackfaceMode = 24;

// What the camera looked like each time it began a face's render.
struct RenderToCubemapSeenFace
{
    Matrix4x4f view;
    // The plain defaults differ from what the face tests expect (an explicit view, 90 degrees,
    // aspect 1), so a field left unfilled would fail.
    bool implicitView = true;
    float fieldOfView = 0.0f;
    float fieldOfViewBeforeXR = -1.0f;
    float aspect = 0.0f;
    int32_t renderingPath = -1;
    RenderTexture* target = nullptr;
};
// The callback is registered as a bare function with no data argument, so this pointer is how it
// finds the running test's list.
std::vector<RenderToCubemapSeenFace>* s_RenderToCubemapSeen = nullptr;

void RenderToCubemapHeardRender(Camera& camera)
{
    // Null outside a fixture's life; a render heard then is ignored.
    if (s_RenderToCubemapSeen == nullptr)
        return;
    RenderToCubemapSeenFace seen;
    seen.implicitView = camera.IsWorldToCameraMatrixImplicit();
    seen.view = camera.GetWorldToCameraMatrix();
    seen.fieldOfView = camera.GetFieldOfView();
    seen.fieldOfViewBeforeXR = camera.GetFieldOfViewBeforeXR();
    seen.aspect = camera.GetAspect();
    seen.renderingPath = camera.GetRenderingPath();
    seen.target = camera.GetCurrentTargetTexture();
    s_RenderToCubemapSeen->push_back(seen);
}

// The camera settings the call borrows.
struct RenderToCubemapCameraState
{
    float fieldOfView;
    float fieldOfViewBeforeXR;
    float aspect;
    // Kept beside the value, because an aspect with the right number but left explicit is still a
    // changed camera. The view matrix has its own flag for the same reason.
    bool implicitAspect;
    int32_t renderingPath;
    bool implicitView;
    Matrix4x4f view;
    int32_t targetTextureID;

    // The braces fill the fields in declaration order, so this list and the fields above must
    // change together.
    static RenderToCubemapCameraState Of(Camera& camera)
    {
        return {camera.GetFieldOfView(), camera.GetFieldOfViewBeforeXR(), camera.GetAspect(), camera.GetImplicitAspect(), camera.GetRenderingPath(),
            camera.IsWorldToCameraMatrixImplicit(), camera.GetWorldToCameraMatrix(), camera.GetTargetTextureID()};
    }
    // Uses EXPECT throughout, so one run reports every setting that differs. Floats are compared
    // exactly, since borrowed values should come back unchanged.
    void ExpectEqual(const RenderToCubemapCameraState& other) const
    {
        EXPECT_EQ(fieldOfView, other.fieldOfView);
        EXPECT_EQ(fieldOfViewBeforeXR, other.fieldOfViewBeforeXR);
        EXPECT_EQ(aspect, other.aspect);
        EXPECT_EQ(implicitAspect, other.implicitAspect);
        EXPECT_EQ(renderingPath, other.renderingPath);
        EXPECT_EQ(implicitView, other.implicitView);
        EXPECT_EQ(targetTextureID, other.targetTextureID);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(view.m_Data[i], other.view.m_Data[i]) << i;
    }
};

class RenderToCubemapTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        // By default no seam is installed; the scriptable pipeline test installs one around its
        // single call.
        SetCameraRenderSeam(nullptr);
        // Set before the callback is registered, so the first render heard already has a list to
        // go to.
        s_RenderToCubemapSeen = &m_Seen;
        ASSERT_TRUE(GetCallbackRegistry().cameraRender.Register(&RenderToCubemapHeardRender));
        m_Camera = &MakeCamera(0.0f);
    }
    void TearDown() override
    {
        // Unregister first, then drop the pointer: the list is a member of this fixture and must
        // not be reached once the fixture is gone.
        GetCallbackRegistry().cameraRender.Unregister(&RenderToCubemapHeardRender);
        s_RenderToCubemapSeen = nullptr;
        CameraStackTest::TearDown();
    }

    // Makes a six-face cubemap, owned by the fixture through Adopt. All faces start as zero bytes,
    // which is how the read-back test tells an untouched face from a written one. m_ImageSize is
    // the distance from one face's bytes to the next.
    Cubemap& MakeCubemap(int32_t size, int32_t format, bool readable)
    {
        auto* cubemap = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
        Adopt(cubemap);
        EXPECT_TRUE(cubemap->CreatePixelStorage(size, size, format, 0, 6, -1, 0));
        SharedPixelData& data = *cubemap->GetPixelData();
        std::fill(data.GetBytes(), data.GetBytes() + data.m_ImageSize * 6, uint8_t(0));
        cubemap->SetIsReadable(readable);
        return *cubemap;
    }
    // Counts calls since the trace was last cleared, whichever value they passed.
    int32_t BackfaceModeCalls() const { return m_Device->GetTrace().CountCalls(kRenderToCubemapSlotSetUserBackfaceMode); }

    Camera* m_Camera = nullptr;
    std::vector<RenderToCubemapSeenFace> m_Seen;
};

TEST_F(RenderToCubemapTest, RefusedTargetsReportWhyAndLeaveTheCameraAsItWas)
{
    // Each target breaks one requirement: a cubemap that is not readable, a compressed format, a
    // render texture that is not a cube, and a texture that is neither kind.
    Cubemap& hidden = MakeCubemap(16, kTexFormatRGBA32, false);
    Cubemap& compressed = MakeCubemap(16, kTexFormatDXT1, true);
    RenderTextureDescriptor flatDesc = Desc(16, 16);
    RenderTexture* flat = MakeRenderTexture(flatDesc);
    auto* plain = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    Adopt(plain);
    ASSERT_TRUE(plain->CreatePixelStorage(16, 16, kTexFormatRGBA32, 0, 1, -1, 0));
    struct Case
    {
        Texture* target;
        const char* message;
        // Whether the log entry carries the camera's instance ID. The unreadable cubemap is the
        // one case reported with ID 0.
        bool cameraContext;
    };
    // Messages are compared for equality, so these strings must match the logged text to the
    // character, spacing included.
    const Case cases[] = {
        {&hidden, "Unable to render to cubemap, make sure it's marked as'Readable'", false},
        {&compressed, "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", true},
        {flat, "Render texture must be a cubemap", true},
        {plain, "A valid Cubemap texture or render texture must be provided", true},
    };
    const RenderToCubemapCameraState before = RenderToCubemapCameraState::Of(*m_Camera);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Emptied for each case so that the zero back-face calls below speak for this refusal
        // alone.
        m_Device->GetTrace().Clear();
        LogCapture capture;
        EXPECT_FALSE(RenderToCubemap(*m_Camera, *c.target, 63));
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // An ASSERT, because the checks after it index the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, c.message);
        EXPECT_NE(entries[0].mode & kLogModeError, 0u);
        EXPECT_EQ(entries[0].instanceID, c.cameraContext ? m_Camera->GetInstanceID() : 0);
        // Refused before anything was drawn or borrowed.
        EXPECT_EQ(BackfaceModeCalls(), 0);
        EXPECT_TRUE(m_Seen.empty());
        RenderToCubemapCameraState::Of(*m_Camera).ExpectEqual(before);
    }

    // Without a temporary texture to render the faces into: refused after the checks, the camera
    // still untouched.
    {
        Cubemap& readable = MakeCubemap(16, kTexFormatRGBA32, true);
        // With no pool, the request for a temporary texture fails although the cubemap itself is
        // acceptable. The pool is created again straight after the call, because the rest of the
        // test and the teardown run with one.
        DestroyTempRenderTexturePool();
        LogCapture capture;
        EXPECT_FALSE(RenderToCubemap(*m_Camera, readable, 63));
        CreateTempRenderTexturePool();
        EXPECT_TRUE(capture.Contains("Error while rendering to cubemap - failed to get temporary render texture"));
        // The trace was last cleared in the loop's final case, so this zero covers everything
        // since then.
        EXPECT_EQ(BackfaceModeCalls(), 0);
        EXPECT_TRUE(m_Seen.empty());
        RenderToCubemapCameraState::Of(*m_Camera).ExpectEqual(before);
    }

    // A device that cannot render to cubemaps refuses without a message.
    GpuCapabilities caps = GetGpuCapabilities();
    // A copy of the current capabilities with this one flag turned off, so nothing else about the
    // device changes.
    caps.supportsRenderToCubemap = false;
    m_Device->SetCaps(caps);
    // Readable and RGBA32, the kind that other tests render to successfully, which leaves the
    // capability as the reason for refusal. It is made before the capture starts, so the log check
    // covers the call alone.
    Cubemap& readable = MakeCubemap(16, kTexFormatRGBA32, true);
    LogCapture capture;
    EXPECT_FALSE(RenderToCubemap(*m_Camera, readable, 63));
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(BackfaceModeCalls(), 0);
}

TEST_F(RenderToCubemapTest, TheCullingHookSeesEachFacesResultsBeforeTheFaceRenders)
{
    // The hook records how many faces had begun to render when it was called.
    struct HookRecord
    {
        std::vector<RenderToCubemapSeenFace>* seen;
        std::vector<size_t> rendersBefore;
    };
    // Points at the list the render callback fills, so the hook can tell how many faces have
    // started.
    HookRecord record{&m_Seen, {}};
    // The lambda captures nothing and gets its record through the data pointer passed along with
    // the hook.
    const CubemapCullingHook hook = [](CullResults&, void* data) {
        HookRecord& hookRecord = *static_cast<HookRecord*>(data);
        hookRecord.rendersBefore.push_back(hookRecord.seen->size());
    };
    Cubemap& cubemap = MakeCubemap(8, kTexFormatRGBA32, true);
    ASSERT_TRUE(RenderToCubemap(*m_Camera, cubemap, 0x2D, hook, &record));
    // 0x2D is 32 + 8 + 4 + 1, so four faces render. The hook finds 0 renders before the first and
    // 3 before the last; called after each render instead, it would record 1 to 4.
    EXPECT_EQ(record.rendersBefore, (std::vector<size_t>{0, 1, 2, 3}));
    // The three-argument form calls none.
    record.rendersBefore.clear();
    // Without this the four faces of the first call would still be listed and the size below would
    // be 8.
    m_Seen.clear();
    ASSERT_TRUE(RenderToCubemap(*m_Camera, cubemap, 0x2D));
    EXPECT_TRUE(record.rendersBefore.empty());
    EXPECT_EQ(m_Seen.size(), 4u);
}

TEST_F(RenderToCubemapTest, EachSelectedFaceRendersSquareThroughItsRotationAndIsReadBack)
{
    Cubemap& cubemap = MakeCubemap(8, kTexFormatRGBA32, true);
    ASSERT_TRUE(RenderToCubemap(*m_Camera, cubemap, 0x2D));  // faces 0, 2, 3 and 5
    const std::vector<int32_t> faces = {0, 2, 3, 5};
    // An ASSERT, since the loop indexes m_Seen by position. Faces are expected in ascending order,
    // so entry 1 is face 2.
    ASSERT_EQ(m_Seen.size(), faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
    {
        SCOPED_TRACE(faces[i]);
        Matrix4x4f rotation;
        // The expected view comes from the same function the renderer is expected to follow;
        // RotationsLookDownEachAxis checks that function's own values.
        GetRenderToCubemapFaceRotation(faces[i], rotation);
        EXPECT_FALSE(m_Seen[i].implicitView);
        for (int32_t k = 0; k < 16; ++k)
            EXPECT_EQ(m_Seen[i].view.m_Data[k], rotation.m_Data[k]) << k;
        // A 90 degree view at aspect 1 covers exactly one side of a cube, so six of them meet
        // without gaps or overlap.
        EXPECT_EQ(m_Seen[i].fieldOfView, 90.0f);
        EXPECT_EQ(m_Seen[i].aspect, 1.0f);
        ASSERT_NE(m_Seen[i].target, nullptr);
        // Faces are drawn into a texture of the cubemap's own edge length, 8, so pixels copy one
        // to one.
        EXPECT_EQ(m_Seen[i].target->GetWidth(), 8);
        EXPECT_EQ(m_Seen[i].target->GetHeight(), 8);
    }
    // The selected faces hold what the device read back; the others are as they were.
    const SharedPixelData& data = *cubemap.GetPixelData();
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint8_t* bytes = data.GetBytes() + face * data.m_ImageSize;
        // Face 3 gives 0x2D & 8 = 8, selected; face 1 gives 0x2D & 2 = 0, so its bytes must still
        // be zero.
        const bool selected = (0x2D & (1 << face)) != 0;
        EXPECT_EQ(bytes[0], selected ? 0x11 : 0x00) << face;
        // At four bytes a pixel this is the third byte of the face's last pixel. Together with
        // byte 0 it shows that the copy reached both ends of the face.
        EXPECT_EQ(bytes[data.m_ImageSize - 2], selected ? 0x33 : 0x00) << face;
    }
    EXPECT_EQ(cubemap.GetStoredColorSpace(), kTexColorSpaceSRGB);
    // The backface mode is on for the faces and off afterwards.
    const std::vector<std::string> backface = m_Device->GetTrace().ArgumentsOf(kRenderToCubemapSlotSetUserBackfaceMode);
    // Guards front() and back(), which are undefined on an empty vector.
    ASSERT_FALSE(backface.empty());
    EXPECT_EQ(backface.front(), "true");
    EXPECT_EQ(backface.back(), "false");
}

TEST_F(RenderToCubemapTest, TheCameraIsPutBackWhateverItsSettings)
{
    Cubemap& cubemap = MakeCubemap(8, kTexFormatRGBA32, true);
    RenderTexture* ownTarget = MakeRenderTexture(Desc(32, 16));
    Matrix4x4f explicitView;
    // A translation that none of the face rotations has, so a face view left on the camera would
    // show up in the comparison.
    explicitView.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    struct Case
    {
        const char* name;
        int32_t renderingPath;
        bool explicitView;
        bool explicitAspect;
        RenderTexture* target;
        int32_t facePath;  // the path each face renders with
    };
    // Paths 0 and 2 are switched to 1 while the faces render, whereas 1 and 3 are kept. The
    // snapshot then demands the original number back in every case.
    const Case cases[] = {
        {"forward, implicit", 1, false, false, nullptr, 1},
        {"explicit view matrix and aspect", 1, true, true, nullptr, 1},
        {"legacy deferred falls back to forward", 2, false, false, ownTarget, 1},
        {"vertex lit falls back to forward", 0, true, false, nullptr, 1},
        {"deferred shading stays", 3, false, true, ownTarget, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one camera, so each setting is either set or reset every time. Otherwise
        // the explicit view of the second case would carry over into the third.
        m_Camera->SetRenderingPath(c.renderingPath);
        if (c.explicitView)
            m_Camera->SetWorldToCameraMatrix(explicitView);
        else
            m_Camera->ResetWorldToCameraMatrix();
        if (c.explicitAspect)
            m_Camera->SetAspect(2.5f);
        else
            m_Camera->ResetAspect();
        // 40 here and 2.5 for the aspect differ from the 90 and 1 used for the faces, so a
        // borrowed value that was not returned cannot pass unnoticed.
        m_Camera->SetFieldOfView(40.0f);
        // The value an XR device keeps to put back when it stops must outlive the call.
        m_Camera->SetFieldOfViewBeforeXR(55.0f);
        m_Camera->SetTargetTexture(c.target);
        // Taken after the last setter, so it holds the state in which the call finds the camera.
        const RenderToCubemapCameraState before = RenderToCubemapCameraState::Of(*m_Camera);
        m_Seen.clear();
        ASSERT_TRUE(RenderToCubemap(*m_Camera, cubemap, 63));
        ASSERT_EQ(m_Seen.size(), 6u);
        for (const RenderToCubemapSeenFace& seen : m_Seen)
        {
            EXPECT_EQ(seen.renderingPath, c.facePath);
            // Reads 0 while a face renders although 55 was set above; the comparison after the
            // loop requires the 55 again.
            EXPECT_EQ(seen.fieldOfViewBeforeXR, 0.0f);
        }
        RenderToCubemapCameraState::Of(*m_Camera).ExpectEqual(before);
    }
}

TEST_F(RenderToCubemapTest, MaskZeroRendersNothingButStillAppliesTheCubemap)
{
    Cubemap& cubemap = MakeCubemap(8, kTexFormatRGBA32, true);
    // Starts as linear so that the sRGB check below proves the call changed it, even with no face
    // drawn.
    cubemap.SetStoredColorSpace(kTexColorSpaceLinear);
    // Path 2 is one that rendering faces would replace, so the final comparison also covers
    // putting the path back when the mask is empty.
    m_Camera->SetRenderingPath(2);
    m_Camera->ResetAspect();
    const RenderToCubemapCameraState before = RenderToCubemapCameraState::Of(*m_Camera);
    EXPECT_TRUE(RenderToCubemap(*m_Camera, cubemap, 0));
    EXPECT_TRUE(m_Seen.empty());
    EXPECT_EQ(cubemap.GetStoredColorSpace(), kTexColorSpaceSRGB);
    const std::vector<std::string> backface = m_Device->GetTrace().ArgumentsOf(kRenderToCubemapSlotSetUserBackfaceMode);
    ASSERT_FALSE(backface.empty());
    EXPECT_EQ(backface.back(), "false");
    RenderToCubemapCameraState::Of(*m_Camera).ExpectEqual(before);
}

TEST_F(RenderToCubemapTest, AnActiveScriptablePipelineRendersEachFace)
{
    Cubemap& cubemap = MakeCubemap(8, kTexFormatRGBA32, true);
    m_Seam.pipelineActive = true;
    SetCameraRenderSeam(&m_Seam);
    // 0x11 is 16 + 1: faces 0 and 4, so the second render recorded is face 4.
    EXPECT_TRUE(RenderToCubemap(*m_Camera, cubemap, 0x11));
    // Removed before the ASSERT, which could leave the test early with the seam still installed.
    SetCameraRenderSeam(nullptr);
    ASSERT_EQ(m_Seen.size(), 2u);
    Matrix4x4f rotation;
    GetRenderToCubemapFaceRotation(4, rotation);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(m_Seen[1].view.m_Data[k], rotation.m_Data[k]) << k;
}

// Needs no device or camera, hence no fixture.
TEST(RenderToCubemapFaces, RotationsLookDownEachAxis)
{
    // Each face's camera looks along +z in view space: the rotation's third row is the face axis.
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t face = 0; face < 6; ++face)
    {
        Matrix4x4f rotation;
        GetRenderToCubemapFaceRotation(face, rotation);
        // Turning a face's own axis must land it on -z. For face 0, (1, 0, 0) has to give z = -1,
        // and as a rotation keeps length, that leaves nothing for x or y.
        const Vector3f forward = rotation.MultiplyPoint3(axes[face]);
        EXPECT_EQ(forward.z, -1.0f) << face;
        EXPECT_EQ(rotation.Get(3, 3), 1.0f);
    }
}
} // namespace

// The object is destroyed from inside the call, during the first face's culling. Losing the camera
// stops the faces but still returns true; losing the target returns false; losing the camera's own
// target stops nothing, and all six faces render.
TEST_F(RenderToCubemapTest, AScriptDestroyingTheCameraOrTheTargetEndsTheFacesWithoutTouchingThem)
{
    enum class Victim
    {
        kCamera,
        kCubemap,
        kCubeRenderTexture,
        kCamerasOwnTarget,
    };
    struct Case
    {
        const char* name;
        Victim victim;
        bool cubeRenderTexture;
        // What RenderToCubemap is expected to return.
        bool answer;
        size_t facesRendered;  // the camera renders the face whose culling lost the target
    };
    const Case cases[] = {
        {"camera, cubemap target", Victim::kCamera, false, true, 0},
        {"camera, cube render texture target", Victim::kCamera, true, true, 0},
        {"the cubemap target", Victim::kCubemap, false, false, 1},
        {"the cube render texture target", Victim::kCubeRenderTexture, true, false, 1},
        // The camera's own target, put back at the end, is gone: the camera is left without one.
        {"the camera's own target", Victim::kCamerasOwnTarget, false, true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh camera for each case, because some cases destroy it.
        Camera& camera = MakeCamera(0.0f);
        const int32_t cameraID = camera.GetInstanceID();
        Texture* target = nullptr;
        if (c.cubeRenderTexture)
        {
            RenderTextureDescriptor desc = Desc(8, 8);
            // The cube dimension is what gets a render texture past the target check.
            desc.dimension = kRTDimensionCube;
            target = MakeRenderTexture(desc);
        }
        else
            target = &MakeCubemap(8, kTexFormatRGBA32, true);
        RenderTexture* ownTarget = MakeRenderTexture(Desc(16, 16));
        camera.SetTargetTexture(ownTarget);
        // Read now, since the object may be gone when the ID is compared. The victim's ID is taken
        // early for the same reason.
        const int32_t ownTargetID = ownTarget->GetInstanceID();

        Object* victim = c.victim == Victim::kCamera ? static_cast<Object*>(&camera)
            : c.victim == Victim::kCamerasOwnTarget  ? static_cast<Object*>(ownTarget)
                                                     : target;
        const int32_t victimID = victim->GetInstanceID();
        // A culling group of the camera whose events destroy the object at the first face.
        CullingGroupFirstCallAction destroyer{[victim] { DestroyObject(victim); }};
        CullingGroup* group = CullingGroup::Init(nullptr);
        destroyer.ListenTo(*group);
        group->SetEnabled(true);
        // Ties the group to this camera, so that culling it for a face is what raises the events.
        group->SetTargetCamera(cameraID);
        std::vector<Sphere> spheres = {Sphere(Vector3f(0.0f, 0.0f, 5.0f), 0.5f)};
        group->SetBoundingSpheres(spheres.data(), 1, nullptr);
        m_Seen.clear();
        m_Device->GetTrace().Clear();

        EXPECT_EQ(RenderToCubemap(camera, *target, 63), c.answer);
        // Disposed while the action listening to it is still in scope, before the next case builds
        // its own pair.
        CullingGroup::Dispose(group);
        // The first face's culling destroyed the object: no face after it was rendered.
        EXPECT_EQ(m_Seen.size(), c.facesRendered);
        // The action is called twice for each face culled: 2 for one face and 12 for six. With the
        // camera destroyed no face renders, yet the first culling has already made its 2 calls.
        EXPECT_EQ(destroyer.calls, int32_t(c.facesRendered > 0 ? 2 * c.facesRendered : 2));
        // Looked up by ID, as the pointer must not be followed any more. Null confirms that the
        // destruction really took place.
        EXPECT_EQ(FindRegisteredObject(victimID), nullptr);
        const std::vector<std::string> backface = m_Device->GetTrace().ArgumentsOf(kRenderToCubemapSlotSetUserBackfaceMode);
        ASSERT_FALSE(backface.empty());
        // The back-face mode has to be turned off even when the faces end early.
        EXPECT_EQ(backface.back(), "false");
        // The fixture's list must not keep a pointer to a destroyed camera. Only the address is
        // compared here; the camera is not read.
        if (c.victim == Victim::kCamera)
            m_Cameras.erase(std::find(m_Cameras.begin(), m_Cameras.end(), &camera));
        else
        {
            // The camera has its settings back, and its own target while that exists.
            EXPECT_EQ(camera.GetTargetTextureID(), c.victim == Victim::kCamerasOwnTarget ? 0 : ownTargetID);
            // Nothing in this test sets a field of view, so 60 is what the new camera began with,
            // in place of the 90 used for the faces.
            EXPECT_EQ(camera.GetFieldOfView(), 60.0f);
        }
    }
}
