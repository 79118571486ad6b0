// Culling groups: the sphere array and its count, erasing, bounding distances and their limits,
// distance bands from a fixed or followed reference point, visibility from the view's planes,
// the index queries with their bounds, the manager's list, and the delivery of state changes
// (visible ones first, two calls per culling even when empty) to a native receiver and from a
// camera's own culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/CullingGroupScriptCalls.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestPlanes.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestReceiver.h"

namespace
{
// What one receiver call brought: (index, previous state, state) per event.
struct CullingGroupDeliveredEvent
{
    int32_t index;
    int32_t prevState;
    // Both states carry the visible bit together with the distance band, widened from the group's
    // bytes, so a sphere that only changes band also makes an event.
    int32_t thisState;
    // The defaulted comparison goes member by member, and with it EXPECT_EQ can compare a whole
    // delivered call, or a list of events written out in a test, in one step.
    bool operator==(const CullingGroupDeliveredEvent&) const = default;
};
using CullingGroupDeliveredCall = std::vector<CullingGroupDeliveredEvent>;

// `userData` must point to a vector of calls that outlives the group's use of this receiver. The
// events are copied out, so the record does not depend on the group's array after the call
// returns.
void CullingGroupRecordEvents(void* userData, const CullingGroupEvent* events, int32_t count)
{
    auto& calls = *static_cast<std::vector<CullingGroupDeliveredCall>*>(userData);
    CullingGroupDeliveredCall call;
    for (int32_t i = 0; i < count; ++i)
        call.push_back({events[i].index, events[i].prevState, events[i].thisState});
    // Pushed for a count of 0 as well: an empty entry means "called with nothing", which the tests
    // tell apart from no call at all.
    calls.push_back(call);
}

constexpr uint8_t kCullingGroupVisible = CullingGroup::kVisibleBit;

// One enabled group that delivers to m_Calls. The group reads and writes the elements of m_Spheres
// where they lie, so a test may change a centre and cull again without telling the group. Anything
// that can reallocate or resize the vector must be followed by SetBoundingSpheres, or the group
// keeps a stale pointer or count.
class CullingGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Some cases follow a Transform: its class must exist however the tests are filtered.
        EnsureAllClassesRegistered();
        // No managed object is given, so the changes are observed through the native receiver set
        // on the next line.
        m_Group = CullingGroup::Init(nullptr);
        m_Group->SetEventReceiver(&CullingGroupRecordEvents, &m_Calls);
        m_Group->SetEnabled(true);
        // The same number as Cull's default argument: a plain Cull() updates the states and
        // delivers the changes, while a culling for another id only updates the states.
        m_Group->SetTargetCamera(7);
    }
    // Runs before the fixture's members are destroyed, so the group is gone while the spheres and
    // calls it points to still exist. It also keeps the group out of the shared list for later
    // tests.
    void TearDown() override { CullingGroup::Dispose(m_Group); }

    /// `count` spheres of radius 0 on the x axis at x = 0, 1, 2, ...
    void SetSpheresAlongX(uint32_t count)
    {
        // The assignment may move the vector's storage, which is why the pointer is handed to the
        // group again below. With 10 spheres x runs from 0 to 9, so the slab shows them all.
        m_Spheres.assign(count, Sphere());
        for (uint32_t i = 0; i < count; ++i)
            m_Spheres[i] = Sphere(Vector3f(float(i), 0.0f, 0.0f), 0.0f);
        m_Group->SetBoundingSpheres(m_Spheres.data(), count, nullptr);
    }

    // Goes through the shared manager, so other enabled groups in its list are culled too, not
    // just m_Group. The slab planes look at x alone, which leaves y and z free for distance tests.
    void Cull(int32_t cameraInstanceID = 7)
    {
        CullResults results;
        GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), cameraInstanceID, results.m_Output, results);
    }

    CullingGroup* m_Group = nullptr;
    std::vector<Sphere> m_Spheres;
    std::vector<CullingGroupDeliveredCall> m_Calls;
};
} // namespace

TEST_F(CullingGroupTest, TheSphereArraySetsCapacityCountAndZeroStatesAndACountAboveItWarns)
{
    SetSpheresAlongX(10);
    EXPECT_EQ(m_Group->GetSphereCapacity(), 10u);
    EXPECT_EQ(m_Group->GetSphereCount(), 10u);
    ASSERT_EQ(m_Group->GetStates().size(), 10u);
    for (uint8_t state : m_Group->GetStates())
        EXPECT_EQ(state, 0);
    EXPECT_EQ(m_Group->GetPreviousStates().size(), 10u);

    {
        LogCapture capture;
        // One more than the capacity of 10. The call is refused as a whole, not clamped: the count
        // and the number of states stay at 10.
        m_Group->SetBoundingSphereCount(11);
        EXPECT_EQ(capture.CountContaining("Bounding sphere count must be less or equal to the bounding sphere array."), 1u);
    }
    EXPECT_EQ(m_Group->GetSphereCount(), 10u);
    EXPECT_EQ(m_Group->GetStates().size(), 10u);

    // Shrinking changes only the spheres in use. The capacity remains 10 and the state list
    // follows the count down to 4.
    m_Group->SetBoundingSphereCount(4);
    EXPECT_EQ(m_Group->GetSphereCount(), 4u);
    EXPECT_EQ(m_Group->GetSphereCapacity(), 10u);
    EXPECT_EQ(m_Group->GetStates().size(), 4u);

    m_Group->SetBoundingSpheres(nullptr, 0, nullptr);
    EXPECT_EQ(m_Group->GetSpheres(), nullptr);
    EXPECT_EQ(m_Group->GetSphereCapacity(), 0u);
    EXPECT_EQ(m_Group->GetSphereCount(), 0u);
}

TEST_F(CullingGroupTest, EraseSwapBackMovesTheLastSphereAndItsStatesIntoTheSlot)
{
    SetSpheresAlongX(4);
    // Spheres 0..3 at x = 0..3 are visible; make sphere 3 (and only it) leave the slab.
    m_Spheres[3].m_Center.x = 30.0f;
    // Leaves slots 1 and 3 with different values: sphere 1 is visible in both the current and the
    // previous states, sphere 3 in neither. Without that difference the checks after the erase
    // could not tell a moved state from one left behind.
    Cull();
    ASSERT_EQ(m_Group->GetStates()[3], 0);
    ASSERT_EQ(m_Group->GetPreviousStates()[1], kCullingGroupVisible);

    // With 4 spheres the last one, index 3 at x = 30, is copied over slot 1 and the count drops to
    // 3. The copy is made in the caller's own array, so m_Spheres shows it, and both state lists
    // must move along with it.
    m_Group->EraseSwapBack(1);
    EXPECT_EQ(m_Group->GetSphereCount(), 3u);
    EXPECT_EQ(m_Spheres[1].m_Center.x, 30.0f);
    EXPECT_EQ(m_Group->GetStates()[1], 0);
    EXPECT_EQ(m_Group->GetPreviousStates()[1], 0);

    // The last index only shortens the count.
    m_Group->EraseSwapBack(2);
    EXPECT_EQ(m_Group->GetSphereCount(), 2u);
    // Index 2 was the last of three, so nothing is copied: slots 0 and 1 still hold x = 0 and x =
    // 30.
    EXPECT_EQ(m_Spheres[1].m_Center.x, 30.0f);
    EXPECT_EQ(m_Spheres[0].m_Center.x, 0.0f);

    LogCapture capture;
    // The same index as before, but the count is now 2, so it lies one past the end and is refused
    // without changing the count.
    m_Group->EraseSwapBack(2);
    EXPECT_EQ(capture.CountContaining("CullingGroup index is out of bounds"), 1u);
    EXPECT_EQ(m_Group->GetSphereCount(), 2u);
}

TEST_F(CullingGroupTest, BoundingDistancesAreCheckedBeforeTheyAreStored)
{
    // Ascending values 0 to 127, so the 128-distance row can fail only for its count, and its
    // first 127 entries form a valid list.
    std::vector<float> many(128);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    const float descending[] = {10.0f, 5.0f};
    const float equal[] = {5.0f, 5.0f};
    const float infinite[] = {1.0f, __builtin_inff()};
    struct Case
    {
        const char* name;
        const float* distances;
        int32_t count;
        const char* message;
        // Read only for rows without a message, as is lastInfinite; a refused row leaves the loop
        // body early, after its own checks.
        size_t storedCount;
        bool lastInfinite;
    };
    const Case cases[] = {
        {"128 distances", many.data(), 128, "CullingGroup only supports a maximum of 127 bounding distances.", 1, false},
        {"127 distances", many.data(), 127, nullptr, 127, false},
        {"descending", descending, 2, "CullingGroup bounding distances must be sorted in ascending order.", 1, false},
        {"equal neighbours", equal, 2, nullptr, 2, false},
        {"infinite last", infinite, 2, nullptr, 2, true},
        {"none", nullptr, 3, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float one = 4.0f;
        // Puts a known single distance in place before each row, so that a refused call can be
        // seen to have left it alone and an accepted one to have replaced it.
        m_Group->SetBoundingDistances(&one, 1);
        LogCapture capture;
        // A null array clears the distances whatever the count says: the "none" row passes 3 and
        // expects 0 stored.
        m_Group->SetBoundingDistances(c.distances, c.count);
        if (c.message != nullptr)
        {
            ASSERT_EQ(capture.Messages().size(), 1u);
            EXPECT_EQ(capture.Messages()[0], c.message);
            EXPECT_EQ(capture.Entries()[0].mode & kLogModeError, uint32_t(kLogModeError));
            // Nothing changed: the one distance of before is still there.
            ASSERT_EQ(m_Group->GetSquaredDistances().size(), 1u);
            // Distances are stored squared: the 4 set above reads back as 16. The last lane is
            // looked at, so the value must have been written that far.
            EXPECT_EQ(m_Group->GetSquaredDistances()[0].lanes[3], 16.0f);
            continue;
        }
        EXPECT_TRUE(capture.Messages().empty());
        EXPECT_EQ(m_Group->GetSquaredDistances().size(), c.storedCount);
        EXPECT_EQ(m_Group->GetLastDistanceInfinite(), c.lastInfinite);
        // The query mode follows from whether any distance is stored, so clearing the distances
        // must bring it back to 1.
        EXPECT_EQ(m_Group->GetQueryModes(), c.storedCount != 0 ? 3 : 1);
    }
}

TEST_F(CullingGroupTest, TheDistanceBandCountsTheDistancesBelowTheSpheresDistance)
{
    // Two distances give three bands: 0 up to and including 10, 1 beyond 10 up to and including
    // 20, and 2 beyond 20. The reference is at y = 100 and the spheres keep x within the slab, so
    // all of them stay visible and only the band varies.
    const float bands[] = {10.0f, 20.0f};
    m_Group->SetBoundingDistances(bands, 2);
    m_Group->SetDistanceReferencePoint(Vector3f(0.0f, 100.0f, 0.0f));
    struct Case
    {
        const char* name;
        Sphere sphere;
        // The radius is taken off in squares, not from the plain distance. For 25 away with radius
        // 20, 625 - 400 = 225 lies between 100 and 400 and gives band 1; 25 - 20 = 5 would have
        // given band 0.
        int32_t band;
    };
    const Case cases[] = {
        {"15 away", Sphere(Vector3f(0.0f, 115.0f, 0.0f), 0.0f), 1},
        {"beyond 20", Sphere(Vector3f(0.0f, 125.0f, 0.0f), 0.0f), 2},
        {"inside 10", Sphere(Vector3f(3.0f, 100.0f, 4.0f), 0.0f), 0},
        {"exactly 10 is not beyond it", Sphere(Vector3f(0.0f, 110.0f, 0.0f), 0.0f), 0},
        // 25^2 - 20^2 = 15^2: the radius brings it into band 1.
        {"25 away with radius 20", Sphere(Vector3f(0.0f, 75.0f, 0.0f), 20.0f), 1},
    };
    m_Spheres.clear();
    for (const Case& c : cases)
        m_Spheres.push_back(c.sphere);
    // The vector was filled by push_back and may have moved, so its pointer is passed only once it
    // is complete.
    m_Group->SetBoundingSpheres(m_Spheres.data(), uint32_t(m_Spheres.size()), nullptr);
    Cull();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(m_Group->GetDistance(int32_t(i)), cases[i].band);
        EXPECT_TRUE(m_Group->IsVisible(int32_t(i)));
    }

    // Without distances only the visible bit is kept.
    m_Group->SetBoundingDistances(nullptr, 0);
    // States are brought up to date by a culling, so one is run before the new distance setting is
    // checked.
    Cull();
    // Sphere 1 was in band 2 before. Comparing the whole byte, not just IsVisible, shows that no
    // band bits remain.
    EXPECT_EQ(m_Group->GetStates()[1], kCullingGroupVisible);
}

TEST_F(CullingGroupTest, AFollowedTransformIsTheReferenceWhileItExists)
{
    GameObject& holder = CreateGameObject("CullingGroupReference", {"Transform"});
    Transform* transform = holder.GetTransform();
    transform->SetPosition(Vector3f(0.0f, 50.0f, 0.0f));
    m_Group->SetDistanceReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    // Following a Transform does not overwrite the fixed point set just before. That point, with y
    // = 2, is what the group falls back to once the Transform is gone.
    m_Group->SetDistanceReferencePoint(transform);
    // The Transform is identified by its instance ID, which stays a plain number after the object
    // is destroyed.
    EXPECT_EQ(m_Group->GetReferenceTransform(), transform->GetInstanceID());
    EXPECT_EQ(m_Group->GetReferencePoint().y, 50.0f);

    const float bands[] = {10.0f};
    m_Group->SetBoundingDistances(bands, 1);
    m_Spheres = {Sphere(Vector3f(0.0f, 55.0f, 0.0f), 0.0f)};
    m_Group->SetBoundingSpheres(m_Spheres.data(), 1, nullptr);
    Cull();
    // The Transform is at y = 50 and the sphere at y = 55, so the distance of 5 is within the 10
    // of band 0.
    EXPECT_EQ(m_Group->GetDistance(0), 0);

    DestroyObject(&holder);
    EXPECT_EQ(m_Group->GetReferencePoint().y, 2.0f);
    Cull();
    // Measured from the fallback point (1, 2, 3) the sphere at y = 55 is more than 50 away, beyond
    // the single distance of 10, so it falls in band 1.
    EXPECT_EQ(m_Group->GetDistance(0), 1);

    // A point forgets the Transform; a null Transform keeps the point.
    m_Group->SetDistanceReferencePoint(Vector3f(0.0f, 55.0f, 0.0f));
    // The cast selects the Transform overload, since the function also takes a point.
    m_Group->SetDistanceReferencePoint(static_cast<const Transform*>(nullptr));
    EXPECT_EQ(m_Group->GetReferenceTransform(), 0);
    EXPECT_EQ(m_Group->GetReferencePoint().y, 55.0f);
}

TEST_F(CullingGroupTest, QueryIndicesMatchesStatesWithinTheRangeAndTheResultArray)
{
    SetSpheresAlongX(10);
    // Spheres 0..4 stay in the slab (visible), 5..9 leave it.
    for (uint32_t i = 5; i < 10; ++i)
        m_Spheres[i].m_Center.x = 20.0f + float(i);
    // Sphere 3 lies exactly at the distance of 3 and stays in band 0, while sphere 4 is beyond it.
    // Sphere 4 is therefore the only one both visible and in band 1.
    const float bands[] = {3.0f};
    m_Group->SetBoundingDistances(bands, 1);
    Cull();

    int32_t result[16];
    std::fill(std::begin(result), std::end(result), -1);
    // With both tests ignored every sphere in range matches, so the results depend on the first
    // index and the limits alone: from index 3 of 10 there are 7.
    const int32_t both = CullingGroup::kQueryIgnoreVisibility | CullingGroup::kQueryIgnoreDistance;
    // Without a result array the query just counts, and the maximum of 0 does not limit the
    // answer.
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, nullptr, 0, 3, 0), 7);
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, result, 16, 3, 100), 7);
    EXPECT_EQ(result[0], 3);
    EXPECT_EQ(result[6], 9);
    EXPECT_EQ(result[7], -1);
    // Here the requested maximum of 4 is the smallest limit, below the 7 matches and the 16
    // places.
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, result, 16, 3, 4), 4);

    struct Case
    {
        const char* name;
        bool visible;
        int32_t band;
        int32_t options;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"visible", true, 0, CullingGroup::kQueryIgnoreDistance, {0, 1, 2, 3, 4}},
        {"not visible", false, 0, CullingGroup::kQueryIgnoreDistance, {5, 6, 7, 8, 9}},
        {"band 0", false, 0, CullingGroup::kQueryIgnoreVisibility, {0, 1, 2, 3}},
        {"visible in band 1", true, 1, 0, {4}},
        {"not visible in band 0", false, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(result), std::end(result), -1);
        const int32_t found = m_Group->QueryIndices(c.visible, c.band, c.options, result, 16, 0, 16);
        // Must stop the row on a mismatch, because the next line builds its range from `found`.
        ASSERT_EQ(found, int32_t(c.expected.size()));
        EXPECT_EQ(std::vector<int32_t>(result, result + found), c.expected);
    }

    // The result array bounds the writes whatever count the script gives.
    int32_t small[3] = {-1, -1, -1};
    // The array has three elements but a length of 2 is passed, so the third is a guard that shows
    // a write past the given length.
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, small, 2, 0, 100), 2);
    EXPECT_EQ(small[2], -1);

    // The first index may be the count (nothing to find) but not beyond it.
    LogCapture capture;
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, nullptr, 0, 10, 0), 0);
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, result, 16, 11, 1), 0);
    EXPECT_EQ(m_Group->QueryIndices(false, 0, both, result, 16, -1, 1), 0);
    // One report for index 11, just past the allowed 10, and one for -1.
    EXPECT_EQ(capture.CountContaining("CullingGroup index is out of bounds"), 2u);
}

TEST_F(CullingGroupTest, IndicesNotInUseAreReportedAndAnswerNeutrally)
{
    SetSpheresAlongX(10);
    Cull();
    // Sphere 9 is visible before the count shrinks, so the false answer further down comes from
    // the bounds check and not from a state that was 0 anyway.
    ASSERT_TRUE(m_Group->IsVisible(9));
    ASSERT_EQ(m_Group->GetDistance(9), 0);
    m_Group->SetBoundingSphereCount(9);
    // Index 9 is still within the capacity but no longer in use, 10 is past the array, and -1 is
    // below it: all three are treated alike.
    for (int32_t index : {9, 10, -1})
    {
        SCOPED_TRACE(index);
        LogCapture capture;
        EXPECT_FALSE(m_Group->IsVisible(index));
        EXPECT_EQ(m_Group->GetDistance(index), 0);
        // One message from IsVisible and one from GetDistance.
        EXPECT_EQ(capture.CountContaining("CullingGroup index is out of bounds"), 2u);
    }
}

TEST_F(CullingGroupTest, ChangesAmongLongRunsOfUnchangedStatesAreEachReportedOnce)
{
    // 37 spheres outside the slab; then some at the ends of eight-state runs and between them
    // come in (or, once in, go out again), the others stay.
    m_Spheres.assign(37, Sphere(Vector3f(50.0f, 0.0f, 0.0f), 1.0f));
    m_Group->SetBoundingSpheres(m_Spheres.data(), 37, nullptr);
    Cull();
    // 37 is four runs of eight and a rest of five. The chosen indices are the first and last of
    // the first three runs (0 and 7, 8 and 15, 16 and 23), one inside the fourth (30), and the
    // last two of the rest.
    const std::vector<int32_t> moved = {0, 7, 8, 15, 16, 23, 30, 35, 36};
    for (int32_t index : moved)
        m_Spheres[size_t(index)].m_Center.x = 0.0f;
    // Drops the two calls of the first culling, so the counts below belong to the next one alone.
    m_Calls.clear();
    Cull();
    ASSERT_EQ(m_Calls.size(), 2u);
    CullingGroupDeliveredCall entered;
    for (int32_t index : moved)
        entered.push_back({index, 0, kCullingGroupVisible});
    // Compares the order as well: events come in ascending index, with no gap filled and no index
    // repeated.
    EXPECT_EQ(m_Calls[0], entered);
    EXPECT_TRUE(m_Calls[1].empty());

    m_Spheres[8].m_Center.x = 50.0f;
    m_Spheres[36].m_Center.x = 50.0f;
    m_Calls.clear();
    Cull();
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_TRUE(m_Calls[0].empty());
    // Spheres that went out are delivered in the second call, one from a run's start and one from
    // the rest of five.
    EXPECT_EQ(m_Calls[1], (CullingGroupDeliveredCall{{8, kCullingGroupVisible, 0}, {36, kCullingGroupVisible, 0}}));
}

TEST_F(CullingGroupTest, StateChangesArriveVisibleFirstInTwoCallsEvenWhenEmpty)
{
    m_Spheres = {Sphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f), Sphere(Vector3f(30.0f, 0.0f, 0.0f), 1.0f)};
    m_Group->SetBoundingSpheres(m_Spheres.data(), 2, nullptr);

    Cull();
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_EQ(m_Calls[0], (CullingGroupDeliveredCall{{0, 0, kCullingGroupVisible}}));
    EXPECT_TRUE(m_Calls[1].empty());

    // Sphere 0 leaves the slab while sphere 1 enters it.
    m_Calls.clear();
    m_Spheres[0].m_Center.x = -40.0f;
    // The centre is outside the slab, but the radius of 1 reaches back in: 10.5 - 1 = 9.5 is below
    // 10, so the sphere counts as visible.
    m_Spheres[1].m_Center.x = 10.5f;
    Cull();
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_EQ(m_Calls[0], (CullingGroupDeliveredCall{{1, 0, kCullingGroupVisible}}));
    EXPECT_EQ(m_Calls[1], (CullingGroupDeliveredCall{{0, kCullingGroupVisible, 0}}));

    // Nothing changed: still two calls, both empty.
    m_Calls.clear();
    Cull();
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_TRUE(m_Calls[0].empty());
    EXPECT_TRUE(m_Calls[1].empty());

    // Another camera updates the states but reports nothing; this camera's next culling reports
    // against what was reported last.
    m_Calls.clear();
    m_Spheres[0].m_Center.x = 0.0f;
    Cull(8);
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_EQ(m_Group->GetStates()[0], kCullingGroupVisible);
    // The previous states hold what was last reported, not what was last computed. They stay
    // behind here, so the culling for camera 7 below still finds the change.
    EXPECT_EQ(m_Group->GetPreviousStates()[0], 0);
    Cull(7);
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_EQ(m_Calls[0], (CullingGroupDeliveredCall{{0, 0, kCullingGroupVisible}}));

    // A disabled group is neither culled nor reported.
    m_Calls.clear();
    m_Group->SetEnabled(false);
    m_Spheres[0].m_Center.x = 50.0f;
    Cull();
    EXPECT_TRUE(m_Calls.empty());
    // The sphere was moved out of the slab, so a state that still says visible shows that the
    // disabled group was not evaluated.
    EXPECT_EQ(m_Group->GetStates()[0], kCullingGroupVisible);
}

TEST_F(CullingGroupTest, TheScriptCallsTurnNegativeArgumentsAndArrayLengthsIntoTheGroupsChecks)
{
    SetSpheresAlongX(6);
    Cull();
    {
        LogCapture capture;
        // A count of -1 ends in the same message as a count above the capacity, and the 6 spheres
        // stay in use.
        CullingGroup_SetBoundingSphereCount(*m_Group, -1);
        CullingGroup_EraseSwapBack(*m_Group, -1);
        EXPECT_EQ(capture.CountContaining("Bounding sphere count must be less or equal to the bounding sphere array."), 1u);
        EXPECT_EQ(capture.CountContaining("CullingGroup index is out of bounds"), 1u);
    }
    EXPECT_EQ(m_Group->GetSphereCount(), 6u);

    // The result array's length is the most the query writes; without one it only counts.
    int32_t result[4] = {-1, -1, -1, -1};
    // The last two arguments are the array length and the first index. Starting at 1 with room for
    // 3, the query writes 1, 2 and 3 and leaves the fourth element alone.
    EXPECT_EQ(CullingGroup_QueryIndices(*m_Group, true, 0, kCullingGroupQueryByVisibility, result, 3, 1), 3);
    EXPECT_EQ(result[2], 3);
    EXPECT_EQ(result[3], -1);
    // With no array the length of 3 is not a limit: the visible spheres 1 to 5 are counted.
    EXPECT_EQ(CullingGroup_QueryIndices(*m_Group, true, 0, kCullingGroupQueryByVisibility, nullptr, 3, 1), 5);
    EXPECT_EQ(CullingGroup_QueryIndices(*m_Group, false, 0, kCullingGroupQueryByBoth, nullptr, 0, 0), 0);
    // No distances are set, so all six spheres are in band 0. Asking for both conditions just
    // above found none, because all six are visible.
    EXPECT_EQ(CullingGroup_QueryIndices(*m_Group, false, 0, kCullingGroupQueryByDistance, nullptr, 0, 0), 6);

    // A null array means no spheres, even though the count passed is 6.
    CullingGroup_SetBoundingSpheres(*m_Group, nullptr, nullptr, 6);
    EXPECT_EQ(m_Group->GetSphereCapacity(), 0u);
}

TEST_F(CullingGroupTest, TheManagerSwapsTheLastGroupIntoAFreedSlotAndSkipsGroupsGoneDuringDelivery)
{
    // Takes the fixture's group out of the list, so that `before` counts only groups this test did
    // not make and the first one enabled below gets that index.
    m_Group->SetEnabled(false);
    const size_t before = GetCullingGroups().GetGroups().size();
    CullingGroup* second = CullingGroup::Init(nullptr);
    CullingGroup* third = CullingGroup::Init(nullptr);
    m_Group->SetEnabled(true);
    second->SetEnabled(true);
    third->SetEnabled(true);
    // Enabling a group twice must not list it twice, which the size of before + 3 confirms.
    third->SetEnabled(true);
    ASSERT_EQ(GetCullingGroups().GetGroups().size(), before + 3);
    EXPECT_EQ(third->GetManagerIndex(), int32_t(before + 2));

    // The list held m_Group, second, third from index `before` on. Removing the first moves the
    // last into its place, leaving third, second, and the moved group's stored index has to change
    // with it.
    m_Group->SetEnabled(false);
    EXPECT_EQ(m_Group->GetManagerIndex(), -1);
    EXPECT_EQ(third->GetManagerIndex(), int32_t(before));
    EXPECT_EQ(GetCullingGroups().GetGroups()[before], third);
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), before + 2);

    // `third`, now first in the list, disposes `second` from its first call: `second` hears
    // nothing, and its slot is gone.
    CullingGroupFirstCallAction receiver{[second] { CullingGroup::Dispose(second); }};
    // The receiver and `secondCalls` are locals the groups point to, so both groups are disposed
    // before the test ends: `second` in the callback, `third` at the bottom.
    receiver.ListenTo(*third);
    third->SetTargetCamera(7);
    std::vector<CullingGroupDeliveredCall> secondCalls;
    second->SetEventReceiver(&CullingGroupRecordEvents, &secondCalls);
    second->SetTargetCamera(7);
    Cull();
    // Neither group has spheres, yet `third` gets its two empty calls. The action runs only in the
    // first, so `second` is not disposed twice.
    EXPECT_EQ(receiver.calls, 2);
    EXPECT_TRUE(secondCalls.empty());
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), before + 1);

    CullingGroup::Dispose(third);
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), before);
}

namespace
{
class CullingGroupCameraTest : public CameraStackTest
{
};
} // namespace

TEST_F(CullingGroupCameraTest, ACamerasCullingReportsTheChangesOfItsGroups)
{
    Camera& camera = AddCamera(0.0f);
    std::vector<CullingGroupDeliveredCall> calls;
    CullingGroup* group = CullingGroup::Init(nullptr);
    group->SetEventReceiver(&CullingGroupRecordEvents, &calls);
    group->SetEnabled(true);
    group->SetTargetCamera(camera.GetInstanceID());
    // The camera at the origin looks along +z: one sphere ahead, one behind.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0.0f, 0.0f, 5.0f), 0.5f), Sphere(Vector3f(0.0f, 0.0f, -5.0f), 0.5f)};
    // The group keeps this pointer, so the swap further down is seen at the next culling without
    // another call. The vector must stay unresized until the group is disposed.
    group->SetBoundingSpheres(spheres.data(), 2, nullptr);
    {
        CullResults results;
        // The camera has no GameObject: it culls as an inactive camera may.
        camera.Cull(results, CameraCullingRequest::kCullInactive);
        ASSERT_EQ(results.m_Culled, 1);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (CullingGroupDeliveredCall{{0, 0, kCullingGroupVisible}}));
    EXPECT_TRUE(calls[1].empty());

    calls.clear();
    // Exchanges the spheres in place: index 0 is now behind the camera and index 1 ahead, so one
    // culling yields a change in each direction.
    std::swap(spheres[0], spheres[1]);
    {
        CullResults results;
        camera.Cull(results, CameraCullingRequest::kCullInactive);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (CullingGroupDeliveredCall{{1, 0, kCullingGroupVisible}}));
    EXPECT_EQ(calls[1], (CullingGroupDeliveredCall{{0, kCullingGroupVisible, 0}}));
    CullingGroup::Dispose(group);
    Manager().RemoveCamera(&camera);
}

TEST_F(CullingGroupCameraTest, ACameraDestroyedByItsGroupsEventsStopsCullingUntouched)
{
    Camera& camera = MakeCamera(0.0f);
    // Read while the camera exists. After the culling the reference refers to a destroyed object,
    // and the lookup below can use only this number.
    const int32_t id = camera.GetInstanceID();
    CullingGroupFirstCallAction destroyer{[&camera] { DestroyObject(&camera); }};
    CullingGroup* group = CullingGroup::Init(nullptr);
    destroyer.ListenTo(*group);
    group->SetEnabled(true);
    group->SetTargetCamera(id);
    std::vector<Sphere> spheres = {Sphere(Vector3f(0.0f, 0.0f, 5.0f), 0.5f)};
    group->SetBoundingSpheres(spheres.data(), 1, nullptr);
    {
        LogCapture capture;
        CullResults results;
        // The camera is destroyed inside this call, by the first delivery of its own culling. Cull
        // must therefore not touch its members once the events have gone out.
        camera.Cull(results, CameraCullingRequest::kCullInactive);
        EXPECT_EQ(results.m_Culled, 0) << "a destroyed camera's culling is not finished";
        EXPECT_TRUE(capture.Entries().empty());
    }
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    // The group itself still gets its second call of the culling.
    EXPECT_EQ(destroyer.calls, 2);
    // Compares addresses only and does not read the destroyed camera. The entry is removed so that
    // the fixture's list holds no pointer to it.
    m_Cameras.erase(std::find(m_Cameras.begin(), m_Cameras.end(), &camera));
    CullingGroup::Dispose(group);
}

// A script's array of spheres starts 8 bytes into a 16-byte boundary: culling and erasing read and
// move its spheres where they lie.
TEST_F(CullingGroupTest, SpheresOfAnArrayAlignedTo8BytesAreCulledAndMoved)
{
    // The buffer itself is aligned to 16, so adding 8 gives an address that is always 8 past such
    // a boundary. Plain Sphere storage might happen to be aligned further.
    alignas(16) unsigned char storage[8 + 3 * sizeof(Sphere)] = {};
    unsigned char* first = storage + 8;
    const float xs[3] = {0.0f, 30.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
    {
        const Sphere sphere(Vector3f(xs[i], 0.0f, 0.0f), 1.0f);
        // Copied bytewise because the target is raw storage with less alignment than a Sphere may
        // ask for.
        std::memcpy(first + i * sizeof(Sphere), &sphere, sizeof(Sphere));
    }
    m_Group->SetBoundingSpheres(reinterpret_cast<Sphere*>(first), 3, nullptr);
    Cull();
    EXPECT_EQ(m_Group->GetStates()[0], kCullingGroupVisible);
    EXPECT_EQ(m_Group->GetStates()[1], 0);
    EXPECT_EQ(m_Group->GetStates()[2], kCullingGroupVisible);
    // The last sphere, at x = 2, moves into slot 0. The copy below reads x from the first bytes of
    // the slot.
    m_Group->EraseSwapBack(0);
    float movedX = 0.0f;
    std::memcpy(&movedX, first, sizeof(float));
    EXPECT_EQ(movedX, 2.0f);
}

TEST_F(CullingGroupTest, FourSpheresAtATimeGetTheStatesOneSphereAtATimeGives)
{
    // Borders are where the two paths could part: a sphere exactly its radius behind a plane is
    // inside, a distance equal to a band's is not beyond it, and NaN or infinite coordinates
    // compare false everywhere.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // With the slab at 10, a centre at 11 is 1 behind the plane: radius 1 keeps it, 0.999 does
    // not. (0, 5, 0) and (0, 4, 3) are both exactly 5 from the origin, the first distance used
    // below. The squares of 1e30 and 1e20 both exceed a float's range.
    const Sphere borders[] = {
        Sphere(Vector3f(11.0f, 0.0f, 0.0f), 1.0f), Sphere(Vector3f(11.0f, 0.0f, 0.0f), 0.999f),
        Sphere(Vector3f(-10.5f, 0.0f, 0.0f), 0.5f), Sphere(Vector3f(0.0f, 5.0f, 0.0f), 0.0f),
        Sphere(Vector3f(0.0f, 4.0f, 3.0f), 0.0f), Sphere(Vector3f(nan, 0.0f, 0.0f), 1.0f),
        Sphere(Vector3f(0.0f, 0.0f, 0.0f), nan), Sphere(Vector3f(inf, 0.0f, 0.0f), 1.0f),
        Sphere(Vector3f(0.0f, -inf, 0.0f), 1.0f), Sphere(Vector3f(0.0f, 0.0f, 0.0f), -3.0f),
        Sphere(Vector3f(0.0f, 25.0f, 0.0f), 20.0f), Sphere(Vector3f(1e30f, 1e30f, 0.0f), 1e20f),
    };
    std::vector<Sphere> spheres(borders, borders + std::size(borders));
    // A fixed start value gives the same 200 spheres in every run, so a failing index can be
    // reproduced. The unsigned arithmetic wraps by definition.
    uint32_t seed = 24132;
    for (int i = 0; i < 200; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves at most 24 bits, so the signed value is never negative and the
        // remainder is 0 to 3999. That gives x from -20 to 19.99, with spheres on both sides of
        // the slab's borders.
        const float x = float(int32_t(seed >> 8) % 4000) / 100.0f - 20.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = float(int32_t(seed >> 8) % 4000) / 100.0f - 20.0f;
        spheres.push_back(Sphere(Vector3f(x, y, float(i % 7)), float(i % 5)));
    }
    // The script's array is only 8-byte aligned.
    std::vector<unsigned char> storage(8 + spheres.size() * sizeof(Sphere) + 16);
    // Rounds the address up to a multiple of 16, then adds 8. An address 8 past a boundary is
    // advanced by 8 + 8 = 16 and is again 8 past one. The largest advance is 15 + 8 = 23 bytes,
    // within the 24 spare bytes allocated.
    unsigned char* first = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + 8;
    std::memcpy(first, spheres.data(), spheres.size() * sizeof(Sphere));
    m_Group->SetBoundingSpheres(reinterpret_cast<Sphere*>(first), uint32_t(spheres.size()), nullptr);

    // The added planes alternate between limits on y from below and above: p = 2 keeps y >= -14
    // and p = 3 keeps y <= 15, and later ones are looser. Random y values reach from -20 to nearly
    // 20, so these planes do cut some spheres.
    CullingParameters tenPlanes = CullingGroupSlabParameters();
    for (int p = 2; p < 10; ++p)
        tenPlanes.m_CullingPlanes[p] = Plane(0.0f, p % 2 == 0 ? 1.0f : -1.0f, 0.0f, 12.0f + float(p));
    tenPlanes.m_CullingPlaneCount = 10;
    const CullingParameters noPlanes{};
    // The cases use the first 0, 1 or 4 entries. The repeated 5 makes a sphere beyond it skip a
    // band, from 0 to 2.
    const float distances[] = {5.0f, 5.0f, 20.0f, 1e15f};
    struct Case
    {
        const char* name;
        const CullingParameters* parameters;
        int32_t distanceCount;
    };
    const CullingParameters slab = CullingGroupSlabParameters();
    const Case cases[] = {
        {"two planes, no distances", &slab, 0},
        {"two planes, four distances", &slab, 4},
        {"ten planes, one distance", &tenPlanes, 1},
        {"no planes, four distances", &noPlanes, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Group->SetBoundingDistances(distances, c.distanceCount);
        const int32_t planeCount = c.parameters->m_CullingPlaneCount;
        SoAPlaneBlock blocks[GetSoAPlaneBlockCount(kMaxCullingPlanes)];
        ConvertPlanesToSoA(c.parameters->m_CullingPlanes, planeCount, blocks);
        const Vector3f reference(0.0f, 0.0f, 0.0f);
        // Every start and end around the four-sphere steps and the scalar tail.
        for (int64_t begin = 0; begin < 4; ++begin)
        {
            // Ends go one by one up to 12, so every remainder of a division by four occurs for
            // each start, including the empty range. After that they jump by 37 to reach long
            // ranges without testing every length.
            for (int64_t end = begin; end <= int64_t(spheres.size()); end += (end < 12 ? 1 : 37))
            {
                // The filler cannot be a real result: with at most four distances a state is 0 to
                // 4, with or without the visible bit. A write outside [begin, end) therefore shows
                // up.
                std::vector<uint8_t> states(spheres.size(), 0x55);
                // The output is indexed by the sphere's own number, not counted from `begin`, so
                // the array must cover the whole set.
                m_Group->ComputeStates(blocks, planeCount, begin, end, reference, states.data());
                for (int64_t i = 0; i < int64_t(spheres.size()); ++i)
                {
                    Sphere sphere;
                    std::memcpy(&sphere, first + i * sizeof(Sphere), sizeof(Sphere));
                    // The one-sphere function serves as the reference, given a copy in an aligned
                    // local; outside the range the filler must have survived.
                    const uint8_t expected = i >= begin && i < end ?
                        m_Group->ComputeState(blocks, planeCount, sphere, reference) : uint8_t(0x55);
                    ASSERT_EQ(states[size_t(i)], expected) << "sphere " << i << " of [" << begin << ", " << end << ")";
                }
            }
        }
    }
}
