// The trail renderer component on a settable clock: recording beyond the minimum distance, expiry
// strictly after the lifetime, the ring growing by one slot and staying oldest first, the script
// operations' messages, copy on write while a job holds the points, the autodestruct (a delayed
// destruction only once the trail had points, in play), moves reported through the trail's own
// transform-change system, the stored form, and one camera's batch on the null device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/TrailRendering.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Renderers/Tests/StoredLineLayouts.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Drives the trail component with a clock that the tests set by hand, so the age of a point is
// exact. The fixture swaps its own time manager into the global table, and a delayed-call manager
// for the tests that ask for one, and puts the earlier ones back at the end. Tests set the time,
// add or record points, run an expiry pass and look at the ring, the messages or the schedule. The
// batch tests add a null device and compare the job's bytes with a strip built directly.
class TrailRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        TrailRenderer::InitializeClass();
        FillGlobalManagerTableTypes();
        // Kept so that TearDown can restore it. The table does not keep the earlier manager once
        // the slot is overwritten.
        m_SavedTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        m_Time->Reset();
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
        // Each test starts at time 0, so a point added before the first call to At is stamped 0.
        m_Time->SetFrameTime(0.0);
        // The play state outlives a test, and the autodestruct tests change it.
        m_WasPlaying = IsWorldPlaying();
    }
    void TearDown() override
    {
        SetWorldPlaying(m_WasPlaying);
        // Null unless the test called UseDelayedCalls, in which case there is nothing to put back.
        if (m_DelayedCalls != nullptr)
        {
            // The test's objects go first: a pending destruction then names nothing and is dropped.
            DestroyObjectsMadeForTest(m_Objects);
            // The list now names destroyed objects. It is emptied so that the base TearDown does
            // not destroy them a second time.
            m_Objects.clear();
            // The slot is given back before the manager is destroyed, so the table does not name a
            // dead object. The time manager below is handled in the same order.
            SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_SavedDelayedCalls);
            DestroyObjectInstance(m_DelayedCalls);
        }
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_SavedTime);
        DestroyObjectInstance(m_Time);
        TrailRenderer::CleanupClass();
        RendererTest::TearDown();
    }

    // The object is not activated, so the points in these tests come from explicit calls and not
    // from moves of the transform.
    TrailRenderer& MakeTrail()
    {
        GameObject* gameObject = MakeNode("Trail");
        TrailRenderer* trail = Make<TrailRenderer>();
        trail->Reset();
        gameObject->AppendComponent(*trail);
        return *trail;
    }
    // Sets the absolute time in seconds; it does not advance the clock by that much.
    void At(double seconds) { m_Time->SetFrameTime(seconds); }
    // Called at the start of a test that looks at scheduled destructions. It sets m_DelayedCalls,
    // which tells TearDown to undo the swap.
    void UseDelayedCalls()
    {
        m_SavedDelayedCalls = GetGlobalManagerByIndex(kGlobalManagerDelayedCallManager);
        m_DelayedCalls = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_DelayedCalls));
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_SavedTime = nullptr;
    DelayedCallManager* m_DelayedCalls = nullptr;
    GameManager* m_SavedDelayedCalls = nullptr;
    bool m_WasPlaying = false;
};

// Lists the x values from the oldest point to the newest. The array has exactly the trail's size,
// so GetPositions logs no complaint about a short one.
std::vector<float> XsOf(const TrailRenderer& trail)
{
    std::vector<Vector3f> points(size_t(trail.GetPositionCount()));
    trail.GetPositions(points.data(), int32_t(points.size()));
    std::vector<float> xs;
    for (const Vector3f& p : points)
        xs.push_back(p.x);
    return xs;
}
} // namespace

TEST_F(TrailRendererTest, AResetTrailLivesFiveSecondsAndRecordsBeyondATenthOfAUnit)
{
    TrailRenderer& trail = MakeTrail();
    EXPECT_EQ(trail.GetTime(), 5.0f);
    EXPECT_EQ(trail.GetMinVertexDistance(), 0.1f);
    EXPECT_EQ(trail.GetPositionCount(), 0);
    EXPECT_EQ(trail.GetRendererType(), uint32_t(kRendererTypeTrail));
    EXPECT_EQ(trail.GetLightProbeUsage(), 0u);
    EXPECT_EQ(trail.GetReflectionProbeUsage(), 0u);

    trail.SetMinVertexDistance(1.0f);
    trail.AddPosition(Vector3f(0, 0, 0));
    trail.AddPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(trail.GetPositionCount(), 1) << "exactly the minimum distance adds nothing";
    // The distance is measured from the last recorded point, (0, 0, 0), and not from the refused
    // one: 1.001 is more than 1, while 0.001 would not be.
    trail.AddPosition(Vector3f(1.001f, 0, 0));
    EXPECT_EQ(trail.GetPositionCount(), 2);
}

// With the reset lifetime of 5 seconds, a point of time 10 is exactly 5 seconds old at 15 and
// stays. At 15.01 it is older than that and goes.
TEST_F(TrailRendererTest, APointLivesUntilItsLifetimeHasStrictlyPassed)
{
    TrailRenderer& trail = MakeTrail();
    At(10.0);
    trail.AddPosition(Vector3f(0, 0, 0));
    At(15.0);
    trail.RemoveExpiredPositions(false);
    EXPECT_EQ(trail.GetPositionCount(), 1);
    At(15.01);
    trail.RemoveExpiredPositions(false);
    EXPECT_EQ(trail.GetPositionCount(), 0);
}

// Traces the ring through its slots. Three points fill [0, 1, 2]; the expiry at time 2 frees slot
// 0, because the point of time 0 is 2 seconds old against a lifetime of 1.
TEST_F(TrailRendererTest, TheRingReusesFreedSlotsThenGrowsByOneAndStaysOldestFirst)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.0f);
    for (int i = 0; i < 3; ++i)
    {
        At(double(i));
        trail.AddPosition(Vector3f(float(i), 0, 0));
    }
    EXPECT_EQ(trail.GetPointsBlock()->slots.size(), 3u);
    At(2.0);
    trail.RemoveExpiredPositions(false);
    ASSERT_EQ(XsOf(trail), (std::vector<float>{1, 2})) << "the point of time 0 expired, the one of time 1 lives";
    trail.AddPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(trail.GetPointsBlock()->slots.size(), 3u) << "the fourth point takes the freed slot";
    // The ring has wrapped: the slots hold [3, 1, 2], the newest point sits in slot 0 and the
    // oldest in slot 1.
    EXPECT_EQ(trail.GetHead(), 0);
    // No slot is free now, so the ring grows from 3 to 4 and is put in order as [1, 2, 3, 4]. That
    // brings the tail back to 0 and the head to 3. Growing without reordering would put the new
    // slot after 2, away from the newest point.
    trail.AddPosition(Vector3f(4, 0, 0));
    EXPECT_EQ(trail.GetPointsBlock()->slots.size(), 4u);
    EXPECT_EQ(trail.GetTail(), 0);
    EXPECT_EQ(trail.GetHead(), 3);
    // Positions count from the oldest point whatever slot it occupies, so callers never see the
    // wrap.
    EXPECT_EQ(XsOf(trail), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(trail.GetPosition(0).x, 1.0f);
    EXPECT_EQ(trail.GetPosition(3).x, 4.0f);
}

TEST_F(TrailRendererTest, OutOfRangeReadsReportOnceEach)
{
    // The trail holds five points, x 0 to 4, so index 5 is the first one past the end. The cases
    // only read, so one trail serves them all.
    TrailRenderer& trail = MakeTrail();
    for (int i = 0; i < 5; ++i)
        trail.AddPosition(Vector3f(float(i), 0, 0));
    struct Case
    {
        const char* what;
        void (*call)(TrailRenderer&);
        const char* message;
    };
    const Case cases[] = {
        {"index -1", [](TrailRenderer& t) { EXPECT_EQ(t.GetPosition(-1).x, 0.0f); }, "TrailRenderer.GetPosition index out of bounds!"},
        {"index count", [](TrailRenderer& t) { EXPECT_EQ(t.GetPosition(5).x, 0.0f); }, "TrailRenderer.GetPosition index out of bounds!"},
        {"short array", [](TrailRenderer& t) {
             // The two oldest points fit and are written, and the return value is the number
             // written.
             Vector3f out[2];
             EXPECT_EQ(t.GetPositions(out, 2), 2);
             EXPECT_EQ(out[0].x, 0.0f);
             EXPECT_EQ(out[1].x, 1.0f);
         },
            "TrailRenderer.GetPositions array is too small!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        c.call(trail);
        EXPECT_EQ(capture.CountContaining(c.message), 1u);
        EXPECT_EQ(capture.Entries().size(), 1u);
    }
}

TEST_F(TrailRendererTest, ChangesWhileAJobHoldsThePointsGoToAPrivateCopy)
{
    TrailRenderer& trail = MakeTrail();
    trail.AddPosition(Vector3f(1, 0, 0));
    TrailPointsBlock* held = trail.GetPointsBlock();
    // Plays the part of a job that still reads the block, so Clear must leave its slot alone and
    // give the trail another block.
    held->Retain();
    trail.Clear();
    EXPECT_NE(trail.GetPointsBlock(), held);
    // Stops the test before slot 0 is read if the shared block was emptied after all.
    ASSERT_EQ(held->slots.size(), 1u);
    EXPECT_EQ(held->slots[0].position.x, 1.0f);
    EXPECT_EQ(trail.GetPositionCount(), 0);
    held->Release();
}

// A destruction needs autodestruct, play, a trail that once had points and has none left, and a
// pass called with true. The steps add these conditions one at a time.
TEST_F(TrailRendererTest, AutodestructWaitsForATrailThatHadPointsAndForPlay)
{
    UseDelayedCalls();
    SetWorldPlaying(true);
    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    trail.RemoveExpiredPositions(true);
    EXPECT_TRUE(m_DelayedCalls->GetSchedule().empty()) << "a trail that never had points stays";

    At(1.0);
    trail.AddPosition(Vector3f(0, 0, 0));
    trail.RemoveExpiredPositions(true);
    // The point is 0 seconds old here, so the trail is not empty and nothing is due.
    EXPECT_TRUE(m_DelayedCalls->GetSchedule().empty());
    At(7.0);
    // At 7 the point is 6 seconds old and this pass removes it, but with false it schedules
    // nothing.
    trail.RemoveExpiredPositions(false);
    EXPECT_TRUE(m_DelayedCalls->GetSchedule().empty()) << "recording passes never destroy";
    // Nothing expires in this pass, since the trail is already empty. The trail must therefore
    // remember that it had points, not just notice that it lost one now.
    trail.RemoveExpiredPositions(true);
    // The destruction is only scheduled, so the trail is still there when the test ends.
    EXPECT_EQ(m_DelayedCalls->GetSchedule().size(), 1u);
}

TEST_F(TrailRendererTest, AutodestructDoesNothingOutOfPlay)
{
    UseDelayedCalls();
    SetWorldPlaying(false);
    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    trail.AddPosition(Vector3f(0, 0, 0));
    trail.RemoveExpiredPositions(true);
    At(10.0);
    // The point is 10 seconds old and goes, so every condition for the destruction holds except
    // play. The empty trail below shows that expiry itself does not depend on play.
    trail.RemoveExpiredPositions(true);
    EXPECT_EQ(trail.GetPositionCount(), 0);
    EXPECT_TRUE(m_DelayedCalls->GetSchedule().empty());
}

TEST_F(TrailRendererTest, RecordedMovesKeepThePointBox)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.0f);
    // RecordPosition drops expired points and keeps the bounds along with adding the point.
    trail.RecordPosition(Vector3f(0, 0, 0));
    trail.RecordPosition(Vector3f(2, -1, 0));
    EXPECT_EQ(trail.GetBoundsMin().y, -1.0f);
    EXPECT_EQ(trail.GetBoundsMax().x, 2.0f);
    At(3.0);
    // Both expire; the box restarts at the new position.
    trail.RecordPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(trail.GetPositionCount(), 1);
    // A box that only grew would still have its minimum x at 0 from the first point.
    EXPECT_EQ(trail.GetBoundsMin().x, 5.0f);
    EXPECT_EQ(trail.GetBoundsMax().x, 5.0f);
}

TEST_F(TrailRendererTest, ATrailInTheSceneWatchesItsTransformForTheTrailSystem)
{
    // The index is passed to the dispatch queries below, so the test stops if the class has no
    // system.
    ASSERT_GE(TrailRenderer::GetTransformSystem(), 0);
    GameObject* gameObject = MakeNode("Moving");
    // Activated before the trail is added, so that the trail enters the scene, which is when it
    // starts watching the transform.
    gameObject->Activate();
    TrailRenderer* trail = Make<TrailRenderer>();
    trail->Reset();
    trail->PostReset();
    gameObject->AppendComponent(*trail);
    ASSERT_TRUE(trail->IsInScene());
    const TransformHandle handle = gameObject->GetTransform()->GetTransformAccess();
    EXPECT_TRUE(TransformChangeDispatch::IsSystemInterested(handle.hierarchy, handle.index, TrailRenderer::GetTransformSystem()));

    gameObject->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    // Hands over the moved transform directly, without going through the dispatch, so this step
    // tests just the path from a transform to its trail.
    CollectTrailPositions(&handle, 1);
    // The one point is the new position: entering the scene recorded nothing by itself.
    EXPECT_EQ(XsOf(*trail), (std::vector<float>{3}));

    trail->SetEnabled(false);
    // A disabled trail must give up its interest, or moves of the object would go on being
    // reported for it.
    EXPECT_FALSE(TransformChangeDispatch::IsSystemInterested(handle.hierarchy, handle.index, TrailRenderer::GetTransformSystem()));
}

TEST_F(TrailRendererTest, TheStoredFormRoundTripsByteForByte)
{
    TrailRenderer& stored = MakeTrail();
    // These values differ from the reset ones (5 and 0.1) and are exact in binary, so equality is
    // a fair check.
    stored.SetTime(2.5f);
    stored.SetMinVertexDistance(0.75f);
    stored.SetAutodestruct(true);
    MakeLineParametersUnique(stored.GetLineParametersSlot()).numCornerVertices = 4;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    TrailRenderer& read = MakeTrail();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetTime(), 2.5f);
    EXPECT_EQ(read.GetMinVertexDistance(), 0.75f);
    EXPECT_TRUE(read.GetAutodestruct());
    EXPECT_EQ(read.GetParameters().numCornerVertices, 4);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}

TEST_F(TrailRendererTest, Version1DataConvertsItsWidthsAndFiveColoursIntoTheSettings)
{
    // The conversion's own cases are LineParameters' tests; here the trail's read reaches it.
    StoredTrailRendererVersion1 old;
    old.time = 2.0f;
    old.startWidth = 2.0f;
    old.endWidth = 0.5f;
    // Each byte divided by 255 gives the expected key: 51 is 0.2, 102 is 0.4 and 153 is 0.6, with
    // alpha 102 giving 0.4 again.
    old.colors.colors[3].rgba = ColorRGBA32(51, 102, 153, 102).ToPacked();
    old.minVertexDistance = 0.25f;
    old.autodestruct = true;
    const StoredObject stored = StoreObject(old);
    TrailRenderer& read = MakeTrail();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "TrailRenderer").outOfRange);
    EXPECT_EQ(read.GetTime(), 2.0f);
    EXPECT_EQ(read.GetMinVertexDistance(), 0.25f);
    EXPECT_TRUE(read.GetAutodestruct());
    const LineParameters& p = read.GetParameters();
    // The larger width becomes the multiplier and the curve holds the ratios: 2 / 2 = 1 at the
    // start and 0.5 / 2 = 0.25 at the end.
    EXPECT_EQ(p.widthMultiplier, 2.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(p.widthCurve.GetKey(1).value, 0.25f);
    EXPECT_EQ(p.colorGradient.m_NumColorKeys, 5);
    EXPECT_EQ(p.colorGradient.m_NumAlphaKeys, 5);
    EXPECT_EQ(p.colorGradient.m_Keys[3], ColorRGBAf(0.2f, 0.4f, 0.6f, 0.4f));
    // Five colours are spread evenly from 0 to 1, so the one at index 3 sits at 3 / 4.
    EXPECT_EQ(p.colorGradient.m_ColorTimes[3], Gradient::QuantizeTime(0.75f));
}

namespace
{
/// One camera's trail batch on the null device.
class TrailBatchTest : public TrailRendererTest
{
protected:
    void SetUp() override
    {
        TrailRendererTest::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        AdvanceMainThreadFrame();
    }
    void TearDown() override
    {
        // The jobs must finish before the queue is cleaned up, the device is replaced and the
        // trails are destroyed, since they may still be using the trails' points.
        m_Device.SyncAllGeometryJobs();
        m_Queue.Cleanup();
        SetGfxDevice(m_PreviousDevice);
        TrailRendererTest::TearDown();
    }

    NullGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    RenderNodeQueue m_Queue;
};
} // namespace

// The points are added with x 1, 2, 3 and drawn in the reverse order, with the object's own
// position put in front of them.
TEST_F(TrailBatchTest, TheStripRunsFromTheObjectThroughTheNewestToTheOldestPoint)
{
    TrailRenderer& trail = MakeTrail();
    LineParameters& parameters = MakeLineParametersUnique(trail.GetLineParametersSlot());
    parameters.numCornerVertices = 2;
    parameters.numCapVertices = 1;
    for (int i = 1; i <= 3; ++i)
        trail.AddPosition(Vector3f(float(i), 0, -5));
    Matrix4x4f world = Matrix4x4f::identity;
    world.Set(2, 3, -5.0f);
    // The head of the strip comes from this matrix, (0, 0, -5). It is not one of the recorded
    // points.
    trail.SetTransformInfo(0, world, 0, AABB());
    TrailRenderer& empty = MakeTrail();

    // The empty trail comes first, so skipping it must not disturb the one behind it.
    RendererInterface* visible[2] = {&empty, &trail};
    PrepareTrailGeometryJobs(visible, 2, nullptr, Matrix4x4f::identity);
    m_Device.SyncAllGeometryJobs();
    EXPECT_EQ(empty.GetGeometry().m_Chunk.m_Id, -1) << "a trail without points is not scheduled";
    EXPECT_EQ(trail.GetPointsBlock()->m_RefCount.load(), 1) << "the job dropped its references";

    // 3 points and the head: 2 × 4 + 4 × 2 + 4 + 8 = 28 vertices.
    const std::vector<Vector3f> strip = {Vector3f(0, 0, -5), Vector3f(3, 0, -5), Vector3f(2, 0, -5), Vector3f(1, 0, -5)};
    ASSERT_EQ(ComputeLineVertexCount(4, false, trail.GetParameters()), 28);
    // 28 vertices of 24 bytes, 672 bytes in all.
    std::vector<uint8_t> expected(28 * 24);
    BuildLineGeometry(expected.data(), trail.GetParameters(), Matrix4x4f::identity, Matrix4x4f::identity, strip.data(), 4,
        false);
    const TransientGeometryChunk& chunk = trail.GetGeometry().m_Chunk;
    ASSERT_NE(chunk.m_Vertices, nullptr);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(chunk.m_Vertices) + trail.GetGeometry().m_VertexByteOffset, expected.data(),
                  expected.size()),
        0);

    std::vector<RenderBatchItem> items(2);
    items[0].m_Renderer = &empty;
    items[1].m_Renderer = &trail;
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(2));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = items.data();
    builder.m_ItemCount = 2;
    BuildTrailRenderNodesMainThread(builder);
    // Two nodes were reserved and one is filled. It is the first of them, although its trail is
    // the second item.
    ASSERT_EQ(builder.m_NodeCount, 1u);
    const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode);
    EXPECT_EQ(node.m_RendererWord, TrailRenderer::kBatchKey);
    const auto* record = static_cast<const LineGeometryRecord*>(node.m_CustomData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexCount, 28u);
}

// No expiry pass is called here. At time 2 the point is 2 seconds old against a lifetime of 1, so
// preparing the batch must remove it by itself and then find nothing to schedule.
TEST_F(TrailBatchTest, PreparationExpiresPointsFirst)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.0f);
    trail.AddPosition(Vector3f(1, 0, -5));
    At(2.0);
    RendererInterface* visible[1] = {&trail};
    PrepareTrailGeometryJobs(visible, 1, nullptr, Matrix4x4f::identity);
    EXPECT_EQ(trail.GetPositionCount(), 0);
    EXPECT_EQ(trail.GetGeometry().m_Chunk.m_Id, -1);
}

// Runs the whole path from a moved transform to the trail's points. Each frame moves the object by
// 0.2, more than the reset minimum distance of 0.1, so no move is dropped.
TEST_F(TrailRendererTest, ATrailFollowsAnObjectMovedAtTwoUnitsPerSecondKeepingOneSecondOfPoints)
{
    GameObject* gameObject = MakeNode("Mover");
    gameObject->Activate();
    TrailRenderer* trail = Make<TrailRenderer>();
    trail->Reset();
    trail->PostReset();
    trail->SetTime(1.0f);
    gameObject->AppendComponent(*trail);
    ASSERT_TRUE(trail->IsInScene());
    Transform& transform = *gameObject->GetTransform();
    // Ten frames a second for three seconds; each move is reported through the trail's system.
    for (int frame = 0; frame <= 30; ++frame)
    {
        // Computed from the frame number and not by adding 0.1 each time, so rounding errors do
        // not pile up. The count below depends on the point of time 2.0 being no more than 1
        // second old at 3.0.
        const double seconds = frame * 0.1;
        // The clock is set before the move is collected, so the new point gets this frame's time.
        At(seconds);
        transform.SetPosition(Vector3f(float(2.0 * seconds), 0, 0));
        void* state = CollectChangedTrailTransforms(GetRendererRegistry(), kMemTempAlloc);
        // Finishes the update begun by the call above, with the same memory label, before the next
        // frame moves the transform again.
        EndStandardRendererUpdate(state, kMemTempAlloc);
    }
    // Points of the last second: recorded at 2.0 .. 3.0 s, at x 4.0 .. 6.0.
    const std::vector<float> xs = XsOf(*trail);
    // Frames 20 to 30 are 11 points, since the one exactly 1 second old still lives. Stopping here
    // also keeps front and back off an empty list.
    ASSERT_EQ(xs.size(), 11u);
    EXPECT_NEAR(xs.front(), 4.0f, 1e-4f);
    EXPECT_NEAR(xs.back(), 6.0f, 1e-4f);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], 0.2f, 1e-4f);
}
