// The command buffers of a camera's events: entries run in order of addition at their event, a
// buffer added twice runs twice and one removal drops both entries and both references, masks
// select entries, events outside 0 to 24 are refused, the lists hold their own references (the
// camera's destruction drops them), the copy-on-write split, and the clean-ups that give back the
// temporaries a buffer kept across events (the camera's own lists and those of its visible lights).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestAccess.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// The plug-in callback is a plain function with no user pointer, so what ran is reported through
// this file-level log. There is no lock: the tests read it straight after an execute call and
// count on the callback having run by then.
std::vector<int32_t> s_CameraEventBuffersHeard;

void CameraEventBuffersHear(int32_t eventID)
{
    s_CameraEventBuffersHeard.push_back(eventID);
}

/// A script-held buffer whose execution reports `id` to the test.
RenderingCommandBuffer* MakeCameraEventProbeBuffer(int32_t id)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // The event id doubles as the buffer's identity in the log. It is recorded once, so each
    // execution of the buffer appends exactly one entry. The caller owns the reference that Create
    // returned and has to release it.
    buffer->IssuePluginEventInternal(&CameraEventBuffersHear, id);
    return buffer;
}

// Copies the engine array into a standard vector, so that a whole mask list can be compared with a
// literal in one expectation.
std::vector<int32_t> CommandBufferEventsMasks(const dynamic_array<int32_t>& masks)
{
    return std::vector<int32_t>(masks.begin(), masks.end());
}

// Adds an empty log to the camera fixture. The log outlives each test, so it is cleared on both
// sides: a test that stops at a failed assertion can't leave entries for the next one.
class CommandBufferEventsTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        s_CameraEventBuffersHeard.clear();
    }
    void TearDown() override
    {
        s_CameraEventBuffersHeard.clear();
        CameraStackTest::TearDown();
    }
};
} // namespace

TEST_F(CommandBufferEventsTest, ABufferAddedTwiceRunsTwiceAndOneRemovalDropsBothEntriesAndReferences)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* twice = MakeCameraEventProbeBuffer(1);
    RenderingCommandBuffer* between = MakeCameraEventProbeBuffer(2);
    ASSERT_TRUE(camera.AddCommandBuffer(10, twice));
    ASSERT_TRUE(camera.AddCommandBuffer(10, between));
    ASSERT_TRUE(camera.AddCommandBuffer(10, twice));
    ASSERT_TRUE(camera.AddCommandBuffer(11, twice));
    EXPECT_EQ(camera.GetCommandBufferCount(), 4) << "duplicates count";
    // One reference from creation plus one per entry: two entries at event 10 and one at event 11
    // make 4.
    EXPECT_EQ(twice->GetRefCount(), 4);

    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(10, GetGlobalShaderState()));
    EXPECT_EQ(s_CameraEventBuffersHeard, (std::vector<int32_t>{1, 2, 1})) << "in order of addition";

    EXPECT_TRUE(camera.RemoveCommandBuffer(10, twice));
    // Both entries at event 10 went with one call, so 4 - 2 leaves the test's own reference and
    // the entry at event 11.
    EXPECT_EQ(twice->GetRefCount(), 2) << "one reference per removed entry";
    EXPECT_EQ(camera.GetCommandBufferCount(), 2);
    // Counts the entries left at event 10. The assertion stops the test before index 0 is read
    // from an empty list.
    ASSERT_EQ(camera.GetCommandBuffers().GetCommandBuffers(10)->size(), 1u);
    EXPECT_EQ((*camera.GetCommandBuffers().GetCommandBuffers(10))[0], between);
    EXPECT_EQ((*camera.GetCommandBuffers().GetCommandBuffers(11))[0], twice) << "other events keep their entries";

    // Emptied so that the next comparison sees only what runs after the removal.
    s_CameraEventBuffersHeard.clear();
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(10, GetGlobalShaderState()));
    // Event 12 is valid but has no entries. Executing it still returns true and adds nothing to
    // the log, so the 2 heard below comes from event 10 alone.
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(12, GetGlobalShaderState()));
    EXPECT_EQ(s_CameraEventBuffersHeard, std::vector<int32_t>{2});

    // Removing a buffer the event does not hold changes nothing.
    EXPECT_TRUE(camera.RemoveCommandBuffer(12, between));
    // Creation and the entry at event 10 make 2. The removal at event 12 returned true but must
    // not have touched the reference taken for another event.
    EXPECT_EQ(between->GetRefCount(), 2);
    camera.RemoveAllCommandBuffers();
    EXPECT_EQ(camera.GetCommandBufferCount(), 0);
    // Only the references from creation are left, and the two releases below give them up.
    EXPECT_EQ(twice->GetRefCount(), 1);
    EXPECT_EQ(between->GetRefCount(), 1);
    twice->Release();
    between->Release();
}

TEST_F(CommandBufferEventsTest, EventsOutsideZeroToTwentyFourAreRefusedAndChangeNothing)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* buffer = MakeCameraEventProbeBuffer(1);
    // Collects the log messages of the refused calls. They are compared as a whole list, so each
    // of the four calls must log exactly one message, in call order.
    LogCapture capture;
    EXPECT_FALSE(camera.AddCommandBuffer(25, buffer));
    EXPECT_FALSE(camera.AddCommandBuffer(-1, buffer));
    EXPECT_FALSE(camera.RemoveCommandBuffer(25, buffer));
    // 0x7FFFFFFF is 2147483647, the largest int32_t, which checks the upper bound far from the
    // edge as well as at 25.
    EXPECT_FALSE(camera.RemoveCommandBuffers(0x7FFFFFFF));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Invalid command buffer event 25 (the valid events are 0 to 24)",
                                      "Invalid command buffer event -1 (the valid events are 0 to 24)",
                                      "Invalid command buffer event 25 (the valid events are 0 to 24)",
                                      "Invalid command buffer event 2147483647 (the valid events are 0 to 24)"}));
    EXPECT_EQ(camera.GetCommandBufferCount(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // An event out of range gives a null list instead of an empty one, so a caller must check the
    // pointer before using it.
    EXPECT_EQ(camera.GetCommandBuffers().GetCommandBuffers(25), nullptr);
    EXPECT_EQ(camera.GetCommandBuffers().GetCommandBuffers(-1), nullptr);
    // Firing an unknown event runs nothing.
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(25, GetGlobalShaderState()));
    // Both ends of the range are events.
    EXPECT_TRUE(camera.AddCommandBuffer(0, buffer));
    EXPECT_TRUE(camera.AddCommandBuffer(24, buffer));
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(24, GetGlobalShaderState()));
    // The buffer is attached to events 0 and 24 but only 24 was executed, so it is heard once.
    EXPECT_EQ(s_CameraEventBuffersHeard, std::vector<int32_t>{1});
    EXPECT_TRUE(camera.RemoveCommandBuffers(0));
    EXPECT_TRUE(camera.RemoveCommandBuffers(24));
    // The two accepted adds raised the count from 1 to 3, and emptying each event gave one back.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

TEST_F(CommandBufferEventsTest, MasksSelectTheEntriesAnEventRuns)
{
    RenderEventCommandBuffers lists(kMemRenderer, RenderEventCommandBuffers::kCameraEventCount);
    RenderingCommandBuffer* first = MakeCameraEventProbeBuffer(1);
    RenderingCommandBuffer* second = MakeCameraEventProbeBuffer(2);
    // Masks are per entry, not per buffer: the first buffer is entered with 1 and again with 3, so
    // a given mask may run one of its entries and skip the other.
    ASSERT_TRUE(lists.AddCommandBuffer(3, first, 1));
    ASSERT_TRUE(lists.AddCommandBuffer(3, second, 2));
    ASSERT_TRUE(lists.AddCommandBuffer(3, first, 3));
    // A null buffer is refused without leaving an entry, which is why the count below stays at 3.
    EXPECT_FALSE(lists.AddCommandBuffer(3, nullptr, -1));
    EXPECT_EQ(lists.Count(), 3);
    struct Case
    {
        int32_t mask;
        std::vector<int32_t> heard;
    };
    // An entry runs when its mask shares a bit with the event's mask. For 2, the entry masks 1, 2
    // and 3 give 0, 2 and 2, so the second and third entries run and {2, 1} is heard. -1 has every
    // bit set and runs all three, while 4 and 0 share no bit with any entry.
    const Case cases[] = {
        {-1, {1, 2, 1}},
        {1, {1, 1}},
        {2, {2, 1}},
        {4, {}},
        {0, {}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.mask);
        s_CameraEventBuffersHeard.clear();
        RenderNodeQueue queue;
        lists.ExecuteForEvent(3, row.mask, GetGlobalShaderState(), queue);
        queue.Cleanup();
        EXPECT_EQ(s_CameraEventBuffersHeard, row.heard);
    }
    // A removal keeps the masks with their buffers.
    EXPECT_TRUE(lists.RemoveCommandBuffer(3, first));
    // The first and third entries go, and the one that stays must still carry 2. Were the masks
    // not compacted together with the buffers, the survivor would be paired with the 1 of the
    // removed first entry.
    EXPECT_EQ(CommandBufferEventsMasks(*lists.GetCommandBufferMasks(3)), std::vector<int32_t>{2});
    lists.CleanupAll();
    first->Release();
    second->Release();
}

TEST_F(CommandBufferEventsTest, TheListsHoldTheirOwnReferencesAndTheCamerasDestructionDropsThem)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* kept = MakeCameraEventProbeBuffer(1);
    RenderingCommandBuffer* givenAway = MakeCameraEventProbeBuffer(2);
    ASSERT_TRUE(camera.AddCommandBuffer(20, kept));
    ASSERT_TRUE(camera.AddCommandBuffer(20, givenAway));
    EXPECT_TRUE(GetCameraStackFlags(camera).hasCommandBuffers) << "a camera with buffers renders into a target of its own";
    // The script lets go of one buffer: the list's reference keeps it alive and running.
    givenAway->Release();
    // The second buffer is now held by its list entry alone, yet it must still run.
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(20, GetGlobalShaderState()));
    EXPECT_EQ(s_CameraEventBuffersHeard, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(kept->GetRefCount(), 2);

    // This drops the last reference to the second buffer, so its pointer must not be used from
    // here on. Only the first buffer, which the test still holds, can be checked.
    DestroyObjectInstance(&camera);
    // The camera is already destroyed, so its entry must not stay in the fixture's list.
    m_Cameras.clear();
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
}

TEST_F(CommandBufferEventsTest, CopyFromMovesTheHeldBuffersAndLeavesCopiesWithTheSource)
{
    RenderEventCommandBuffers source(kMemRenderer, RenderEventCommandBuffers::kLightEventCount);
    RenderEventCommandBuffers own(kMemRenderer, RenderEventCommandBuffers::kLightEventCount);
    RenderingCommandBuffer* held = MakeCameraEventProbeBuffer(1);
    ASSERT_TRUE(source.AddCommandBuffer(4, held, 1));
    ASSERT_TRUE(source.AddCommandBuffer(4, held, 2));
    // The third entry sits at another event, so the copy has to cover every event and not just
    // one.
    ASSERT_TRUE(source.AddCommandBuffer(0, held, -1));

    // The source is changed too: its entries are replaced by copies of the buffers, while the
    // original pointers end up in the destination.
    own.CopyFrom(source);
    EXPECT_EQ(own.Count(), 3);
    EXPECT_EQ(source.Count(), 3);
    // One from creation plus three moved entries is 4. Had the destination taken references of its
    // own while the source kept the originals, it would be 7.
    EXPECT_EQ(held->GetRefCount(), 4) << "the held references moved over, none added";
    EXPECT_EQ((*own.GetCommandBuffers(4))[0], held);
    EXPECT_EQ((*own.GetCommandBuffers(4))[1], held);
    EXPECT_EQ(CommandBufferEventsMasks(*own.GetCommandBufferMasks(4)), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(CommandBufferEventsMasks(*source.GetCommandBufferMasks(4)), (std::vector<int32_t>{1, 2}));
    const dynamic_array<RenderingCommandBuffer*>& copies = *source.GetCommandBuffers(4);
    EXPECT_NE(copies[0], held);
    // Both entries held the same buffer before, but each is copied separately, so the duplicates
    // no longer share an object.
    EXPECT_NE(copies[0], copies[1]) << "one copy per entry";
    EXPECT_EQ(copies[0]->GetRefCount(), 1);

    // Each side's buffers run for it alone.
    RenderNodeQueue queue;
    // Mask 2 matches the second entry only, since 1 & 2 is 0. The single 1 heard shows that the
    // copy carries the recorded plug-in event with its id.
    source.ExecuteForEvent(4, 2, GetGlobalShaderState(), queue);
    queue.Cleanup();
    EXPECT_EQ(s_CameraEventBuffersHeard, std::vector<int32_t>{1});
    source.RemoveAll();
    // Emptying the source releases its copies only. The original keeps its 4 references until the
    // other side is emptied, which takes off three.
    EXPECT_EQ(held->GetRefCount(), 4);
    own.RemoveAll();
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(CommandBufferEventsTest, TheCleanUpGivesBackTheTemporariesABufferKeptAcrossEvents)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("Kept temporaries");
    // The recording takes a temporary and never releases it, so each execution leaves one in use
    // for the clean-up to find.
    buffer->GetTemporaryRTByArgs(PropertyNameToId("_CommandBufferEventsTemp"), 32, 32, 0, 0, 0, 0, 1, false, 0);
    ASSERT_TRUE(camera.AddCommandBuffer(10, buffer));
    ASSERT_TRUE(camera.AddCommandBuffer(11, buffer));
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(10, GetGlobalShaderState()));
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(11, GetGlobalShaderState()));
    // The same buffer ran at two events and took a temporary each time, even under the same name,
    // so two are in use.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 2u) << "kept until the camera has finished";
    camera.GetCommandBuffers().CleanupAll();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    // The buffer's own record has to be emptied along with the pool, or it would go on listing
    // surfaces it no longer holds.
    EXPECT_EQ(buffer->GetOwnTempRTs().size(), 0u);
    camera.RemoveAllCommandBuffers();
    buffer->Release();
}

TEST_F(CommandBufferEventsTest, ACameraDestroyedDuringItsRenderGivesBackWhatItsBuffersKept)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->GetTemporaryRTByArgs(PropertyNameToId("_CommandBufferEventsDestroyedTemp"), 32, 32, 0, 0, 0, 0, 1, false, 0);
    ASSERT_TRUE(camera.AddCommandBuffer(10, buffer));
    // Makes the camera the current one, as it would be in the middle of its render, without
    // rendering anything.
    Manager().SetCurrentCameraOnly(&camera);
    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(10, GetGlobalShaderState()));
    ASSERT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u);
    // Its callbacks destroy it: the render stops, and no end of the render cleans up after it.
    DestroyObjectInstance(&camera);
    m_Cameras.clear();
    Manager().SetCurrentCameraOnly(nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 1) << "the script still holds the buffer";
    // No clean-up was called here, so the destruction itself must have given the temporary back.
    // The test's reference keeps the buffer alive, so this can't be a side effect of the buffer's
    // own end.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    EXPECT_EQ(buffer->GetOwnTempRTs().size(), 0u);
    buffer->Release();
}

TEST_F(CommandBufferEventsTest, AScriptablePipelineRenderCleansUpAfterItsLastEvent)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* buffer = MakeCameraEventProbeBuffer(20);
    // Recorded into the same buffer as the probe event, so the execution that is heard is also the
    // one that leaves a temporary behind.
    buffer->GetTemporaryRTByArgs(PropertyNameToId("_CommandBufferEventsPipelineTemp"), 32, 32, 0, 0, 0, 0, 1, false, 0);
    ASSERT_TRUE(camera.AddCommandBuffer(20, buffer));
    // Every frame's render would otherwise keep one more temporary and its material data.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        camera.RenderWithScriptablePipeline(GetGlobalShaderState(), 0);
        // The log is not cleared between frames: it holds 1 entry after the first and 2 after the
        // second, which means one run per render.
        EXPECT_EQ(s_CameraEventBuffersHeard.size(), size_t(frame + 1)) << "the buffer ran at the camera's last event";
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
        EXPECT_EQ(buffer->GetOwnTempRTs().size(), 0u);
    }
    camera.RemoveAllCommandBuffers();
    buffer->Release();
}

TEST_F(CommandBufferEventsTest, TheEndOfACameraCleansUpTheListsOfItsVisibleLightsAndItsOwn)
{
    Camera& camera = MakeCamera(0.0f);
    RenderingCommandBuffer* cameraBuffer = RenderingCommandBuffer::Create(kMemRenderer);
    cameraBuffer->GetTemporaryRTByArgs(PropertyNameToId("_CommandBufferEventsCameraTemp"), 32, 32, 0, 0, 0, 0, 1, false, 0);
    RenderingCommandBuffer* lightBuffer = RenderingCommandBuffer::Create(kMemRenderer);
    lightBuffer->GetTemporaryRTByArgs(PropertyNameToId("_CommandBufferEventsLightTemp"), 16, 16, 0, 0, 0, 0, 1, false, 0);
    ASSERT_TRUE(camera.AddCommandBuffer(10, cameraBuffer));
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    // Entered at the light's event 0 with mask -1, so the execution below selects it whatever bits
    // are asked for.
    ASSERT_TRUE(AddLightCommandBuffer(light, 0, lightBuffer, -1));

    EXPECT_TRUE(camera.ExecuteCommandBuffersForEvent(10, GetGlobalShaderState()));
    RenderNodeQueue queue;
    ExecuteLightEventCommandBuffers(*light, 0, -1, GetGlobalShaderState(), queue);
    queue.Cleanup();
    // One temporary from the camera's buffer and one from the light's, both still in use before
    // the clean-up.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 2u);
    {
        // The results live only in this scope. Their end drops the reference taken for the visible
        // light, so the light's release further down is the last one.
        CullResults results;
        VisibleLight visible;
        visible.m_LightData = light;
        light->AddReference(); // the culling results' own reference, dropped with them
        ASSERT_TRUE(results.m_VisibleLights.m_Lights.push_back(visible));
        // The clean-up reaches the light's buffers through the visible lights in these results,
        // and the camera's own through the camera, so both kinds must be in place for the checks
        // below.
        CameraTestAccess::CleanupAfterRendering(camera, &results);
    }
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    EXPECT_EQ(cameraBuffer->GetOwnTempRTs().size(), 0u);
    EXPECT_EQ(lightBuffer->GetOwnTempRTs().size(), 0u);

    camera.RemoveAllCommandBuffers();
    light->Release();
    EXPECT_EQ(lightBuffer->GetRefCount(), 1) << "the light's last release dropped its entry";
    cameraBuffer->Release();
    lightBuffer->Release();
}
