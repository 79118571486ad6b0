/*
 * Casts rays and runs box queries through a world of static boxes and checks what reaches the
 * receivers. For rays, the number returned by RecordingRayReceiver decides whether the cast goes
 * on, is clipped or ends. For boxes, the query reaches out to the enlarged box of a fixture and
 * stops as soon as the receiver returns false.
 */
#include <vector>

#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
namespace
{
using WorldQueryTests = SolverWorldTest;

class RecordingRayReceiver : public b2RayCastReceiver
{
public:
    enum Mode
    {
        kAll,
        kClosest,
        kFirst,
    };
    explicit RecordingRayReceiver(Mode m) : mode(m) {}
    float ReportHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, point, fraction});
        // 1 keeps the ray at full length, the hit's own fraction shortens it to that hit, and 0
        // ends the cast.
        return mode == kAll ? 1.0f : (mode == kClosest ? fraction : 0.0f);
    }
    struct Hit
    {
        b2Fixture* fixture;
        b2Vec2 point;
        float fraction;
    };
    Mode mode;
    std::vector<Hit> hits;
};

TEST_F(WorldQueryTests, RayReceiversStopClipOrCollect)
{
    std::vector<b2Fixture*> fixtures;
    for (int32_t i = 0; i < 5; ++i)
    {
        b2Body* body = AddBody(kStaticBody, {2.0f + 3.0f * static_cast<float>(i), 0.0f});
        fixtures.push_back(AddBox(body, 0.5f, 0.5f));
    }
    b2Vec2 p1 = {0, 0}, p2 = {20, 0};

    RecordingRayReceiver all(RecordingRayReceiver::kAll);
    world->CastRay(&all, p1, p2);
    EXPECT_EQ(all.hits.size(), 5u);

    RecordingRayReceiver closest(RecordingRayReceiver::kClosest);
    world->CastRay(&closest, p1, p2);
    // Boxes may be reported in any order, so farther hits can come in before the nearest; only the
    // last one is fixed. The first box spans 1.5 to 2.5, hence 1.5 of 20.
    ASSERT_FALSE(closest.hits.empty());
    EXPECT_EQ(closest.hits.back().fixture, fixtures[0]);
    EXPECT_FLOAT_EQ(closest.hits.back().point.x, 1.5f);
    EXPECT_FLOAT_EQ(closest.hits.back().fraction, 1.5f / 20.0f);

    RecordingRayReceiver first(RecordingRayReceiver::kFirst);
    world->CastRay(&first, p1, p2);
    EXPECT_EQ(first.hits.size(), 1u);
}

TEST_F(WorldQueryTests, BoxQueriesReportFatBoxOverlapsAndStopWhenAsked)
{
    b2Body* body = AddBody(kStaticBody, {0, 0});
    b2Fixture* box = AddBox(body, 0.5f, 0.5f);
    struct Receiver : b2FixtureQueryReceiver
    {
        bool ReportFixture(b2Fixture* fixture) override
        {
            found.push_back(fixture);
            return keepGoing;
        }
        std::vector<b2Fixture*> found;
        bool keepGoing = true;
    } receiver;
    // The shape's box with its skin ends at 0.51; the fat margin reaches 0.61.
    world->QueryBounds(&receiver, {{0.58f, -0.1f}, {0.7f, 0.1f}});
    ASSERT_EQ(receiver.found.size(), 1u);
    EXPECT_EQ(receiver.found[0], box);
    receiver.found.clear();
    world->QueryBounds(&receiver, {{0.65f, -0.1f}, {0.7f, 0.1f}});
    EXPECT_TRUE(receiver.found.empty());

    AddBox(AddBody(kStaticBody, {1, 0}), 0.5f, 0.5f);
    receiver.keepGoing = false;
    // Both boxes lie in range, so a single report shows that returning false ended the query.
    world->QueryBounds(&receiver, {{-5, -5}, {5, 5}});
    EXPECT_EQ(receiver.found.size(), 1u);

    struct ChildReceiver : b2ChildQueryReceiver
    {
        bool ReportChild(b2FixtureChildEntry* entry) override
        {
            // Each box shape has one child, with index 0, so two boxes count 2.
            children += entry->childIndex == 0 ? 1 : 0;
            return true;
        }
        int32_t children = 0;
    } childReceiver;
    world->QueryBoundsEntries(&childReceiver, {{-5, -5}, {5, 5}});
    EXPECT_EQ(childReceiver.children, 2);
}
} // namespace
} // namespace solver2d
