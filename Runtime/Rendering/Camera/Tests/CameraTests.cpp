// The camera component: its reset values, the repairs and validity of loaded settings (NaN and
// infinite values among them), the depth-texture mode rule, the process-wide camera list, the
// native render-event callbacks, the pre-cull notification and the XR device's camera list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"

namespace
{
// NaN compares false with every number, so a check written as "too small" lets it pass, while one
// written as "not large enough" catches it. The tables below feed it through each plane and size
// to pin down which way the camera decides.
constexpr float kCameraTestNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kCameraTestInfinity = std::numeric_limits<float>::infinity();

// Compares the whole message text, so other messages caught by the same capture do not disturb the
// count.
int CountCameraTestEntries(const LogCapture& capture, const char* message)
{
    int count = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.message == message ? 1 : 0;
    return count;
}
} // namespace

TEST_F(CameraTest, AResetCameraHasTheResetValuesAndKeepsWhatResetDoesNotTouch)
{
    // MakeCamera has already reset the camera once. The three values set here differ from the
    // fresh ones, so the second Reset would show if it put any of them back.
    Camera* camera = MakeCamera();
    camera->SetCullingMask(0x10);
    camera->SetDepthTextureMode(1);
    camera->SetStereoSeparation(0.5f);
    camera->Reset();

    EXPECT_EQ(camera->GetClearFlags(), 1u);
    const ColorRGBAf background = camera->GetBackgroundColor();
    // The colour is stored as fractions of 255, for example 49 / 255 = 0.192, which a float cannot
    // hold exactly; hence the tolerant comparison, while the alpha of 0 is compared exactly.
    EXPECT_FLOAT_EQ(background.r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.b, 121.0f / 255.0f);
    EXPECT_EQ(background.a, 0.0f);
    const Rectf rect = camera->GetNormalizedViewportRect();
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.y, 0.0f);
    EXPECT_EQ(rect.width, 1.0f);
    EXPECT_EQ(rect.height, 1.0f);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
    EXPECT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_EQ(camera->GetFov(), 60.0f);
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetDepth(), 0.0f);
    // This is the lowest path that CheckConsistency lets stand, so a reset camera passes the
    // repair with its path unchanged.
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->GetStereoTargetEye(), 3);
    EXPECT_TRUE(camera->GetHDR());
    EXPECT_TRUE(camera->GetAllowMSAA());
    EXPECT_FALSE(camera->GetForceIntoRT());
    EXPECT_TRUE(camera->GetUseOcclusionCulling());
    EXPECT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_EQ(camera->GetTargetDisplay(), 0);
    EXPECT_EQ(camera->GetScene(), nullptr);
    EXPECT_TRUE(camera->GetEnabled());
    EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);

    // Reset leaves these alone.
    EXPECT_EQ(camera->GetCullingMask(), 0x10u);
    EXPECT_EQ(camera->GetDepthTextureMode(), 1);
    EXPECT_EQ(camera->GetStereoSeparation(), 0.5f);
    // Unlike the three values above, the convergence was not changed by this test, so this line
    // checks the fresh value and not that a changed one survives.
    EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
}

TEST_F(CameraTest, AFreshCameraSeesEveryLayerWithTheDefaultStereoSettings)
{
    Camera* camera = MakeCamera();
    // Reset leaves the mask and the two stereo settings alone, as the test above shows, so these
    // values come from the camera's construction and not from the Reset in MakeCamera.
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
    EXPECT_EQ(camera->GetCameraType(), 1);
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    for (int32_t layer = 0; layer < Camera::kLayerCount; ++layer)
        EXPECT_EQ(camera->GetLayerCullDistances()[layer], 0.0f);
}

TEST_F(CameraTest, CheckConsistencyRepairsThePathAndThePlanesThatWouldMakeTheProjectionDegenerate)
{
    struct Case
    {
        const char* what;
        bool orthographic;
        float nearPlane;
        float farPlane;
        int32_t path;
        float expectedNear;
        float expectedFar;
        int32_t expectedPath;
    };
    // The near plane is settled first, the far plane from the result. A perspective near below
    // 0.01 becomes 0.01, and a far plane closer than near + 0.01 becomes that sum: planes 0 and 0
    // give 0.01 and 0.02. Orthographic keeps its near, so -5 and -6 give -5 and -4.99. A NaN
    // counts as too small in both steps. An infinite near passes, and infinity + 0.01 drags the
    // far plane to infinity. The path is clamped to -1..3.
    const Case cases[] = {
        {"perspective, both planes 0", false, 0.0f, 0.0f, -1, 0.01f, 0.02f, -1},
        {"perspective, sound planes", false, 0.3f, 1000.0f, 2, 0.3f, 1000.0f, 2},
        {"orthographic keeps a negative near", true, -5.0f, -6.0f, 1, -5.0f, -4.99f, 1},
        {"orthographic, sound planes", true, -5.0f, 20.0f, 3, -5.0f, 20.0f, 3},
        {"path below -1", false, 1.0f, 2.0f, -7, 1.0f, 2.0f, -1},
        {"path above 3", false, 1.0f, 2.0f, 9, 1.0f, 2.0f, 3},
        {"NaN near, perspective", false, kCameraTestNaN, 100.0f, 0, 0.01f, 100.0f, 0},
        {"NaN far", false, 0.3f, kCameraTestNaN, 0, 0.3f, 0.31f, 0},
        {"negative infinite near, perspective", false, -kCameraTestInfinity, 10.0f, 0, 0.01f, 10.0f, 0},
        {"infinite near, perspective", false, kCameraTestInfinity, 10.0f, 0, kCameraTestInfinity,
            kCameraTestInfinity, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Camera* camera = MakeCamera();
        // The projection and planes are written straight into the fields, as loading would leave
        // them, so that CheckConsistency is what changes them.
        CameraComponentTestAccess::SetProjection(*camera, c.orthographic, 60.0f, 5.0f);
        CameraComponentTestAccess::SetClipPlanes(*camera, c.nearPlane, c.farPlane);
        camera->SetRenderingPath(c.path);
        camera->CheckConsistency();
        // The repaired far plane is a float sum, and 0.3f + 0.01f need not be the same float as
        // 0.31f, so the planes are compared with a tolerance. Two equal infinities pass this
        // comparison as well.
        EXPECT_FLOAT_EQ(camera->GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.expectedFar);
        EXPECT_EQ(camera->GetRenderingPath(), c.expectedPath);
    }
}

TEST_F(CameraTest, OnlyACameraWithASoundViewportAndProjectionIsValidToRender)
{
    struct Case
    {
        const char* what;
        Rectf rect;
        bool orthographic;
        float nearPlane;
        float farPlane;
        float fieldOfView;
        float orthographicSize;
        bool valid;
    };
    // Rows about the projection use the full viewport, so a refusal there can only come from the
    // projection values.
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // A viewport must be larger than 0.00001 on both sides and overlap the unit square by more
    // than an edge: x -0.5 with width 1 ends at 0.5 and is valid, while y -1 with height 1 ends at
    // 0 and is not. The near plane must lie before the far plane, and above 0 for perspective. The
    // sign of the field of view does not matter, as -60 is valid and 0 is not. NaN is refused in
    // every field tried here, but an infinite width passes.
    const Case cases[] = {
        {"default perspective", full, false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"default orthographic", full, true, -5.0f, 10.0f, 60.0f, 5.0f, true},
        {"partly outside on the left", Rectf(-0.5f, 0.0f, 1.0f, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, true},
        {"width at the limit", Rectf(0.0f, 0.0f, 0.00001f, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"zero height", Rectf(0.0f, 0.0f, 1.0f, 0.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"starts at the right edge", Rectf(1.0f, 0.0f, 1.0f, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"ends at the bottom edge", Rectf(0.0f, -1.0f, 1.0f, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"near equal to far", full, false, 10.0f, 10.0f, 60.0f, 5.0f, false},
        {"perspective near 0", full, false, 0.0f, 10.0f, 60.0f, 5.0f, false},
        {"zero field of view", full, false, 0.3f, 10.0f, 0.0f, 5.0f, false},
        {"negative field of view", full, false, 0.3f, 10.0f, -60.0f, 5.0f, true},
        {"zero orthographic size", full, true, 0.3f, 10.0f, 60.0f, 0.0f, false},
        {"NaN rect x", Rectf(kCameraTestNaN, 0.0f, 1.0f, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"NaN rect width", Rectf(0.0f, 0.0f, kCameraTestNaN, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, false},
        {"infinite rect width", Rectf(0.0f, 0.0f, kCameraTestInfinity, 1.0f), false, 0.3f, 10.0f, 60.0f, 5.0f, true},
        {"NaN near", full, false, kCameraTestNaN, 10.0f, 60.0f, 5.0f, false},
        {"NaN far", full, false, 0.3f, kCameraTestNaN, 60.0f, 5.0f, false},
        {"NaN field of view", full, false, 0.3f, 10.0f, kCameraTestNaN, 5.0f, false},
        {"NaN orthographic size", full, true, 0.3f, 10.0f, 60.0f, kCameraTestNaN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Camera* camera = MakeCamera();
        CameraComponentTestAccess::SetViewportRect(*camera, c.rect);
        CameraComponentTestAccess::SetProjection(*camera, c.orthographic, c.fieldOfView, c.orthographicSize);
        // CheckConsistency is deliberately not called here: it would turn a near plane of 0 into
        // 0.01, and the row could no longer show that the validity check refuses it.
        CameraComponentTestAccess::SetClipPlanes(*camera, c.nearPlane, c.farPlane);
        EXPECT_EQ(camera->IsValidToRender(), c.valid);
    }
}

TEST_F(CameraTest, ALoadedCameraWithNaNSettingsIsRepairedWhereItCanBeAndOtherwiseNotRendered)
{
    Camera* camera = MakeCamera();
    // Both planes are NaN, so the repair builds the far plane on the already repaired near plane:
    // 0.01, then 0.01 + 0.01 = 0.02. Taking the far plane from the loaded near would give NaN
    // again.
    CameraComponentTestAccess::SetClipPlanes(*camera, kCameraTestNaN, kCameraTestNaN);
    CameraComponentTestAccess::SetProjection(*camera, false, kCameraTestNaN, kCameraTestNaN);
    camera->CheckConsistency();
    // The planes are repaired, the field of view is not: the camera stays out of rendering.
    EXPECT_EQ(camera->GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 0.02f);
    // The camera is perspective, so the NaN field of view is enough to refuse it, however sound
    // the planes are by now.
    EXPECT_FALSE(camera->IsValidToRender());
}

TEST_F(CameraTest, MotionVectorsWithoutTheDepthTextureGainItWithOneWarningPerCall)
{
    Camera* camera = MakeCamera();
    // Entries are matched on the full text, so this must equal the logged message letter for
    // letter, its spelling included.
    const char* warning = "Motion vectors require depth texture. Adding this flag to depthTexureMode";
    {
        LogCapture capture;
        // The mode is a set of bits: 4 stands for motion vectors and 1 for the depth texture.
        // Asking for 4 without 1 stores 4 | 1 = 5.
        camera->SetDepthTextureMode(4);
        EXPECT_EQ(camera->GetDepthTextureMode(), 5);
        // An assertion that ends the test, because the loop below checks matching entries only and
        // would pass without a word if there were none.
        ASSERT_EQ(CountCameraTestEntries(capture, warning), 1);
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            if (entry.message == warning)
            {
                EXPECT_EQ(entry.type, kLogTypeWarning);
                EXPECT_EQ(entry.instanceID, camera->GetInstanceID());
            }
        }
        // The stored mode already holds the depth bit from the first call, yet the warning comes
        // again: it depends on the requested value, 6, which lacks that bit. The stored result is
        // 6 | 1 = 7.
        camera->SetDepthTextureMode(6);
        EXPECT_EQ(camera->GetDepthTextureMode(), 7);
        EXPECT_EQ(CountCameraTestEntries(capture, warning), 2);
    }
    // Mode 5 brings both bits itself and the others have no motion vectors, so they are stored as
    // given. Here the log must be empty altogether, not just free of this warning.
    for (int32_t mode : {5, 0, 1, 2, 3})
    {
        LogCapture capture;
        camera->SetDepthTextureMode(mode);
        EXPECT_EQ(camera->GetDepthTextureMode(), mode);
        EXPECT_TRUE(capture.Entries().empty()) << "mode " << mode;
    }
}

TEST_F(CameraTest, DestroyingACameraTakesItOutOfAllCamerasAndKeepsEveryOtherOne)
{
    // The list is shared by the whole process and may already hold cameras, so sizes and positions
    // are counted from this start.
    const size_t before = GetAllCameras().size();
    Camera* first = MakeCamera();
    Camera* second = MakeCamera();
    Camera* third = MakeCamera();
    ASSERT_EQ(GetAllCameras().size(), before + 3);
    EXPECT_EQ(GetAllCameras()[before], first);

    // The camera is destroyed by hand although the fixture noted it. TearDown skips it, because
    // its instance ID no longer leads to the noted pointer.
    DestroyObjectInstance(first);
    const dynamic_array<Camera*>& cameras = GetAllCameras();
    ASSERT_EQ(cameras.size(), before + 2);
    // The last camera moved into the freed slot.
    EXPECT_EQ(cameras[before], third);
    EXPECT_EQ(cameras[before + 1], second);

    // The list is now third, second. Removing the last entry has nothing to move, so third keeps
    // its slot.
    DestroyObjectInstance(second);
    ASSERT_EQ(GetAllCameras().size(), before + 1);
    EXPECT_EQ(GetAllCameras()[before], third);
}

namespace
{
struct CameraEventRecord
{
    Camera* camera;
    void* userData;
};
// The callbacks are plain functions that get no test object, so they leave their records here.
// Each test has to clear the list before it counts.
std::vector<CameraEventRecord> s_CameraEventRecords;

void RecordCameraEventA(Camera& camera, void* userData)
{
    s_CameraEventRecords.push_back({&camera, userData});
}
// Records the user data plus 1000, so a record tells which callback ran: data 1 appears as 1 from
// the other callback and as 1001 from this one.
void RecordCameraEventB(Camera& camera, void* userData)
{
    s_CameraEventRecords.push_back({&camera, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(userData) + 1000)});
}
// The callbacks treat the pointer as a bare number and do not dereference it, so any small value
// will do.
void* CameraEventUserData(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}
} // namespace

TEST_F(CameraTest, RenderEventCallbacksAreKeptOncePerCallbackDataAndEventAndRunInOrderForTheirEvent)
{
    Camera* camera = MakeCamera();
    s_CameraEventRecords.clear();
    // A null callback is dropped on adding, so the walk has no empty entries to deal with.
    camera->AddRenderEventCallback(nullptr, CameraEventUserData(1), 3);
    EXPECT_TRUE(camera->GetRenderEventCallbacks().empty());

    // An entry is identified by callback, data and event together. Of these five calls the second
    // repeats the first, and the other three differ from it in exactly one value, so four entries
    // remain.
    camera->AddRenderEventCallback(&RecordCameraEventA, CameraEventUserData(1), 3);
    camera->AddRenderEventCallback(&RecordCameraEventA, CameraEventUserData(1), 3); // the same: ignored
    camera->AddRenderEventCallback(&RecordCameraEventB, CameraEventUserData(1), 3);
    camera->AddRenderEventCallback(&RecordCameraEventA, CameraEventUserData(2), 3);
    camera->AddRenderEventCallback(&RecordCameraEventA, CameraEventUserData(1), 7);
    EXPECT_EQ(camera->GetRenderEventCallbacks().size(), 4u);

    EXPECT_TRUE(camera->InvokeRenderEventCallbacks(3));
    // The order is that of adding: A with 1, B with 1 (recorded as 1001), A with 2. The entry for
    // event 7 stays silent. The size is asserted because the lines below index into the list.
    ASSERT_EQ(s_CameraEventRecords.size(), 3u);
    EXPECT_EQ(s_CameraEventRecords[0].userData, CameraEventUserData(1));
    EXPECT_EQ(s_CameraEventRecords[1].userData, CameraEventUserData(1001));
    EXPECT_EQ(s_CameraEventRecords[2].userData, CameraEventUserData(2));
    EXPECT_EQ(s_CameraEventRecords[0].camera, camera);

    // Removal needs all three values to match and keeps the order of the rest.
    camera->RemoveRenderEventCallback(&RecordCameraEventA, CameraEventUserData(1), 4);
    camera->RemoveRenderEventCallback(&RecordCameraEventB, CameraEventUserData(2), 3);
    EXPECT_EQ(camera->GetRenderEventCallbacks().size(), 4u);
    camera->RemoveRenderEventCallback(&RecordCameraEventA, CameraEventUserData(1), 3);
    s_CameraEventRecords.clear();
    EXPECT_TRUE(camera->InvokeRenderEventCallbacks(3));
    ASSERT_EQ(s_CameraEventRecords.size(), 2u);
    EXPECT_EQ(s_CameraEventRecords[0].userData, CameraEventUserData(1001));
    EXPECT_EQ(s_CameraEventRecords[1].userData, CameraEventUserData(2));

    s_CameraEventRecords.clear();
    // The entry for event 7 has the same callback and data as the one just removed for event 3,
    // and must have outlived it.
    EXPECT_TRUE(camera->InvokeRenderEventCallbacks(7));
    EXPECT_EQ(s_CameraEventRecords.size(), 1u);
    // An event without callbacks still returns true. The records were not cleared in between, so
    // the unchanged size of 1 shows that nothing ran.
    EXPECT_TRUE(camera->InvokeRenderEventCallbacks(24));
    EXPECT_EQ(s_CameraEventRecords.size(), 1u);
    // The records hold pointers to a camera that TearDown is about to destroy.
    s_CameraEventRecords.clear();
}

namespace
{
/// What one callback does to its camera's list the first time it runs during a walk.
enum class CameraEventListChange
{
    kRemoveItself,
    kRemoveTheNext,
    kRemoveAnEarlierOne,
    kRemoveOneOfAnotherEvent,
    kAddOne,
    // The entry leaves its place and comes back at the end of the list, where the running walk
    // must not meet it a second time.
    kRemoveAndAddItselfAgain,
    kRemoveItselfAndWalkAgain,
};
constexpr int32_t kListChangeEvent = 3;
constexpr int32_t kListChangeOtherEvent = 7;
constexpr uintptr_t kListChangeActor = 2;
// The test sets these three before each row: which change to make, whether it has been made, and
// the data values visited so far, in order.
CameraEventListChange s_CameraEventListChange = CameraEventListChange::kRemoveItself;
bool s_CameraEventListChanged = false;
std::vector<uintptr_t> s_CameraEventListVisits;

void ChangeCameraEventListOnce(Camera& camera, void* userData)
{
    const uintptr_t data = reinterpret_cast<uintptr_t>(userData);
    // Recorded before anything else, so a callback that removes itself still counts as visited.
    s_CameraEventListVisits.push_back(data);
    if (data != kListChangeActor || s_CameraEventListChanged)
        return;
    // Set before the change, so that a call from the nested walk or from the second walk of the
    // same row merely records its visit.
    s_CameraEventListChanged = true;
    // All entries share this one function, so the data value and the event pick the entry to
    // remove.
    const auto remove = [&camera](uintptr_t value, int32_t event) {
        camera.RemoveRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(value), event);
    };
    switch (s_CameraEventListChange)
    {
    case CameraEventListChange::kRemoveItself: remove(2, kListChangeEvent); break;
    case CameraEventListChange::kRemoveTheNext: remove(3, kListChangeEvent); break;
    case CameraEventListChange::kRemoveAnEarlierOne: remove(1, kListChangeEvent); break;
    // Callback 9 was added for the other event, and removal matches the event too, so the other
    // event must be named here.
    case CameraEventListChange::kRemoveOneOfAnotherEvent: remove(9, kListChangeOtherEvent); break;
    case CameraEventListChange::kAddOne:
        camera.AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(4), kListChangeEvent);
        break;
    case CameraEventListChange::kRemoveAndAddItselfAgain:
        remove(2, kListChangeEvent);
        camera.AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(2), kListChangeEvent);
        break;
    case CameraEventListChange::kRemoveItselfAndWalkAgain:
        remove(2, kListChangeEvent);
        // Starts a second walk while the first is still inside this callback. The list then holds
        // 1, 9 and 3, so the inner walk visits 1 and 3 before the outer one goes on.
        EXPECT_TRUE(camera.InvokeRenderEventCallbacks(kListChangeEvent));
        break;
    }
}
} // namespace

TEST_F(CameraTest, ARenderEventWalkVisitsTheCallbacksPresentAtItsStartThatAreStillThereAndNoneAdded)
{
    // The first list of values is what the walk visits while the change happens, the second what a
    // further walk finds afterwards.
    struct Case
    {
        const char* what;
        CameraEventListChange change;
        std::vector<uintptr_t> duringTheChange;
        std::vector<uintptr_t> afterIt;
    };
    // Callbacks 1, 2 and 3 hear the event, 9 (between 1 and 2) another one; 2 changes the list.
    const Case cases[] = {
        {"removes itself", CameraEventListChange::kRemoveItself, {1, 2, 3}, {1, 3}},
        {"removes the next", CameraEventListChange::kRemoveTheNext, {1, 2}, {1, 2}},
        {"removes an earlier one", CameraEventListChange::kRemoveAnEarlierOne, {1, 2, 3}, {2, 3}},
        {"removes one of another event", CameraEventListChange::kRemoveOneOfAnotherEvent, {1, 2, 3}, {1, 2, 3}},
        {"adds one", CameraEventListChange::kAddOne, {1, 2, 3}, {1, 2, 3, 4}},
        {"removes and adds itself again", CameraEventListChange::kRemoveAndAddItselfAgain, {1, 2, 3}, {1, 3, 2}},
        // The inner walk's removal moves the outer walk's place too.
        {"removes itself and walks again", CameraEventListChange::kRemoveItselfAndWalkAgain, {1, 2, 1, 3, 3}, {1, 3}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        // A new camera for each row, since the previous row has left its own list changed.
        Camera* camera = MakeCamera();
        camera->AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(1), kListChangeEvent);
        camera->AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(9), kListChangeOtherEvent);
        camera->AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(2), kListChangeEvent);
        camera->AddRenderEventCallback(&ChangeCameraEventListOnce, CameraEventUserData(3), kListChangeEvent);
        s_CameraEventListChange = row.change;
        s_CameraEventListChanged = false;
        s_CameraEventListVisits.clear();
        EXPECT_TRUE(camera->InvokeRenderEventCallbacks(kListChangeEvent));
        EXPECT_EQ(s_CameraEventListVisits, row.duringTheChange);
        s_CameraEventListVisits.clear();
        // The change is already done, so this walk shows the list that the first one left behind.
        EXPECT_TRUE(camera->InvokeRenderEventCallbacks(kListChangeEvent));
        EXPECT_EQ(s_CameraEventListVisits, row.afterIt);
    }
    s_CameraEventListVisits.clear();
}

namespace
{
std::vector<CameraScriptEvent> s_CameraScriptEvents;
// Set by the test before its hook runs, as the hook receives just the rendered camera and the
// event.
Object* s_CameraMadeCurrentByScript = nullptr;

void RecordCameraScriptEvent(Camera&, CameraScriptEvent event)
{
    s_CameraScriptEvents.push_back(event);
}
/// What a script does that renders another camera from OnPreCull: it changes the current camera.
void ChangeCurrentCameraFromScript(Camera&, CameraScriptEvent event)
{
    if (event == kCameraScriptEventPreCull)
    {
        // Changes both the current camera and the stack state, because SendPreCull has to restore
        // the two together.
        GetRenderManager()->SetCurrentCamera(s_CameraMadeCurrentByScript, nullptr);
        GetRenderManager()->SetCurrentStackState(nullptr);
    }
}

/// What a script does that destroys its own camera from OnPreCull.
void DestroyCameraFromScript(Camera& camera, CameraScriptEvent event)
{
    if (event == kCameraScriptEventPreCull)
        DestroyObject(&camera);
}

// Ties the hook to a scope, so it is removed even when a failed assertion leaves the test early. A
// hook left behind would run in later tests too.
struct CameraScriptHookScope
{
    explicit CameraScriptHookScope(CameraScriptEventHook hook) : m_Hook(hook) { AddCameraScriptEventHook(hook); }
    ~CameraScriptHookScope() { RemoveCameraScriptEventHook(m_Hook); }
    CameraScriptEventHook m_Hook;
};
} // namespace

TEST_F(CameraTest, PreCullRaisesTheScriptEventAndRefusesAnInactiveCameraUnlessTheFlagAllowsIt)
{
    CameraScriptHookScope hook(&RecordCameraScriptEvent);
    s_CameraScriptEvents.clear();
    Camera* active = MakeCameraObject(true);
    Camera* inactive = MakeCameraObject(false);
    // This camera is enabled but sits on no GameObject, so it cannot be active and is refused like
    // the inactive one.
    Camera* loose = MakeCamera();
    Camera* disabled = MakeCameraObject(true);
    disabled->SetEnabled(false);

    EXPECT_TRUE(active->SendPreCull(0));
    EXPECT_FALSE(inactive->SendPreCull(0));
    EXPECT_FALSE(loose->SendPreCull(0));
    EXPECT_FALSE(disabled->SendPreCull(0));
    EXPECT_TRUE(inactive->SendPreCull(Camera::kRenderFlagAllowDisabled));
    EXPECT_TRUE(disabled->SendPreCull(Camera::kRenderFlagAllowDisabled));
    // The event is raised before the check, for every call.
    EXPECT_EQ(s_CameraScriptEvents.size(), 6u);
    for (CameraScriptEvent event : s_CameraScriptEvents)
        EXPECT_EQ(event, kCameraScriptEventPreCull);

    s_CameraScriptEvents.clear();
    // The flag suppresses the event altogether; the same call without it, two lines on, raises it.
    active->SendPostRender(Camera::kRenderFlagNoPostRenderMessage);
    EXPECT_TRUE(s_CameraScriptEvents.empty());
    active->SendPostRender(0);
    EXPECT_TRUE(active->SendPreRender());
    EXPECT_EQ(s_CameraScriptEvents, (std::vector<CameraScriptEvent> {kCameraScriptEventPostRender, kCameraScriptEventPreRender}));
    s_CameraScriptEvents.clear();
}

TEST_F(CameraTest, PreCullPutsBackTheCurrentCameraThatAScriptChanged)
{
    Camera* rendered = MakeCameraObject(true);
    Camera* other = MakeCameraObject(true);
    s_CameraMadeCurrentByScript = other;
    CameraScriptHookScope hook(&ChangeCurrentCameraFromScript);
    RenderManager& manager = *GetRenderManager();
    manager.SetCurrentCamera(rendered, nullptr);
    // Only compared by address.
    CameraStackRenderState* stackState = reinterpret_cast<CameraStackRenderState*>(uintptr_t(64));
    // Not null, so it differs from the null state the script sets, and a missing restore would
    // show.
    manager.SetCurrentStackState(stackState);

    // The script leaves the other camera and a null state behind; when the call returns, the
    // rendered camera and the state from before must be current again.
    EXPECT_TRUE(rendered->SendPreCull(0));
    EXPECT_EQ(manager.GetCurrentCameraID(), rendered->GetInstanceID());
    EXPECT_EQ(manager.GetCurrentStackState(), stackState);

    // A refused camera returns before putting anything back.
    rendered->SetEnabled(false);
    // Made current once more so that the outcome is clear: the hook still runs for a disabled
    // camera, and finding the other camera's ID afterwards proves that nothing was put back.
    manager.SetCurrentCamera(rendered, nullptr);
    EXPECT_FALSE(rendered->SendPreCull(0));
    EXPECT_EQ(manager.GetCurrentCameraID(), other->GetInstanceID());
    EXPECT_EQ(manager.GetCurrentStackState(), nullptr);
    // TearDown destroys the other camera, and the pointer would outlive it.
    s_CameraMadeCurrentByScript = nullptr;
}

TEST_F(CameraTest, ACameraThatAScriptDestroysFromPreCullIsNotCulled)
{
    Camera* camera = MakeCameraObject(true);
    // Taken beforehand, because the camera cannot be asked for it once the script has destroyed
    // it.
    const int32_t id = camera->GetInstanceID();
    CameraScriptHookScope hook(&DestroyCameraFromScript);
    // Even with the flag that allows rendering a disabled camera: the camera is gone.
    EXPECT_FALSE(camera->SendPreCull(Camera::kRenderFlagAllowDisabled));
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

TEST_F(CameraTest, ApplyingLoadedStateReSortsARegisteredCameraUnlessTheModeKeepsTheOrder)
{
    Camera* first = MakeCameraObject(true);
    Camera* second = MakeCameraObject(true);
    const auto order = [] {
        std::vector<int32_t> ids;
        for (int32_t id : GetRenderManager()->GetOnScreenCameras())
            ids.push_back(id);
        return ids;
    };
    // Both depths are 0, and cameras of equal depth stay in the order in which they were
    // activated.
    ASSERT_EQ(order(), (std::vector<int32_t> {first->GetInstanceID(), second->GetInstanceID()}));
    // Loading writes the depth without the setter's re-sort.
    CameraComponentTestAccess::SetRawDepth(*first, 2.0f);
    // Mode 1 leaves the list alone: the first camera stays in front although its depth of 2 now
    // belongs behind the other's 0.
    first->ApplyLoadedState(1);
    EXPECT_EQ(order(), (std::vector<int32_t> {first->GetInstanceID(), second->GetInstanceID()}));
    // Mode 0 sorts the camera in again by its new depth, lower depths first, so it moves behind
    // the second one.
    first->ApplyLoadedState(0);
    EXPECT_EQ(order(), (std::vector<int32_t> {second->GetInstanceID(), first->GetInstanceID()}));
}

TEST_F(CameraTest, SettingTheDepthOfAnActiveCameraReordersItAmongTheCamerasAndALooseOneJustStoresIt)
{
    Camera* first = MakeCameraObject(true);
    Camera* second = MakeCameraObject(true);
    // Depth 1 against 0 keeps the second camera behind. Raising the first to 4 below is what swaps
    // them.
    second->SetDepth(1.0f);
    Camera* loose = MakeCamera();
    const auto order = [] {
        std::vector<int32_t> ids;
        for (int32_t id : GetRenderManager()->GetOnScreenCameras())
            ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int32_t> {first->GetInstanceID(), second->GetInstanceID()}));
    first->SetDepth(4.0f);
    EXPECT_EQ(order(), (std::vector<int32_t> {second->GetInstanceID(), first->GetInstanceID()}));
    // A depth of -2 would put this camera at the front if it were registered. The count of 2 shows
    // that setting a depth does not register it.
    loose->SetDepth(-2.0f);
    EXPECT_EQ(loose->GetDepth(), -2.0f);
    EXPECT_EQ(order().size(), 2u);
}

namespace
{
/// An installed XR device that records which cameras join and leave its stereo rendering.
class CameraEyeRecordingDevice : public VRDeviceInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool IsActive() const override { return m_Active; }
    // Notes the instance ID instead of the camera itself, so calls can be compared by value.
    void AddCamera(Object& camera) override { m_Calls.push_back({true, camera.GetInstanceID()}); }
    void RemoveCamera(Object& camera) override { m_Calls.push_back({false, camera.GetInstanceID()}); }

    struct Call
    {
        bool added;
        int32_t cameraID;
        // Needed to compare whole lists of calls with EXPECT_EQ.
        bool operator==(const Call& other) const { return added == other.added && cameraID == other.cameraID; }
    };
    std::vector<Call> m_Calls;
    bool m_Active = false;
};
} // namespace

TEST_F(CameraTest, ChangingTheTargetEyesTellsAnInstalledDeviceToAddOrRemoveTheCamera)
{
    Camera* camera = MakeCamera();
    camera->SetStereoTargetEye(1); // no device installed: only stored
    EXPECT_EQ(camera->GetStereoTargetEye(), 1);

    CameraEyeRecordingDevice device;
    // The device is a local object, so it has to be taken out again before the test ends.
    SetVRDeviceInterface(&device);
    const int32_t id = camera->GetInstanceID();
    // Starting from 1, the calls give: 1 nothing, 0 remove, 0 nothing, 2 add, 3 add again. A
    // change between two values other than 0 adds the camera once more without removing it first.
    // The device reports itself inactive all along, so these calls do not depend on its being
    // active.
    camera->SetStereoTargetEye(1); // unchanged
    camera->SetStereoTargetEye(0);
    camera->SetStereoTargetEye(0);
    camera->SetStereoTargetEye(2);
    camera->SetStereoTargetEye(3);
    SetVRDeviceInterface(nullptr);
    using Call = CameraEyeRecordingDevice::Call;
    EXPECT_EQ(device.m_Calls, (std::vector<Call> {{false, id}, {true, id}, {true, id}}));
    EXPECT_EQ(camera->GetStereoTargetEye(), 3);
}

TEST_F(CameraTest, ALoadedStereoCameraJoinsTheXRDevicesCameras)
{
    // Made before the device is installed, so activating the camera cannot add a call to the
    // record.
    Camera* camera = MakeCameraObject(true);
    CameraEyeRecordingDevice device;
    SetVRDeviceInterface(&device);
    // An inactive device gives no stereo output: nothing to join.
    camera->ApplyLoadedState(1);
    device.m_Active = true;
    // Reset left the target eyes at 3, so the camera takes part in stereo, and with the device now
    // active it joins. The single recorded call must come from here, as the earlier one met an
    // inactive device.
    camera->ApplyLoadedState(1);
    SetVRDeviceInterface(nullptr);
    using Call = CameraEyeRecordingDevice::Call;
    EXPECT_EQ(device.m_Calls, (std::vector<Call> {{true, camera->GetInstanceID()}}));
}
