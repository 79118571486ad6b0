// Which probes reach a box and with which weights: the closest-probe query of the manager and the
// per-object blend record computed from a camera's snapshot, which must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/Probes/Tests/ReflectionProbeSceneTest.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
/// A present terrain module that answers one box for any terrain and counts the questions.
class BoxTerrainModule final : public TerrainModuleInterface
{
public:
    // Answering true matters: the test that uses this module must show that it is not asked
    // although it could be.
    bool IsModulePresent() const override { return true; }
    // The box is centred at x = 100, away from the renderer and the anchors used here, so an
    // answer taken from it by mistake would also show in the sampling box.
    bool GetTerrainWorldBounds(const Object& terrain, AABB& outBounds) override
    {
        (void)terrain;
        ++m_Questions;
        outBounds = AABB(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(50.0f, 1.0f, 50.0f));
        return true;
    }
    int m_Questions = 0;
};

// Closest and Blend take the same box and usage but go different ways, one through the live
// manager and one through its snapshot, so a test can hold the two results against each other.
// Boxes here are given as centre and half size, while AddProbe takes the full size.
class ReflectionProbeBlendingTest : public ReflectionProbeSceneTest
{
protected:
    // The manager fills an array in temporary memory; the result is copied into a std::vector so
    // that it can leave the function and outlive that array.
    std::vector<ReflectionProbeBlendInfo> Closest(const AABB& bounds, int32_t usage, const Transform* anchor = nullptr)
    {
        dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
        Manager().GetClosestProbes(bounds, anchor, usage, out);
        return std::vector<ReflectionProbeBlendInfo>(out.begin(), out.end());
    }
    ReflectionProbeBlendData Blend(const AABB& bounds, int32_t usage)
    {
        // The two -1 values stand for "no anchor probe". They are the index and importance that
        // the anchor query hands out when there is none.
        return Manager().GetSnapshot().ComputeBlendData(bounds, -1, -1, usage);
    }
    // Compares raw bytes, padding included, so it suits a record expected to be an exact copy of
    // the default one, not one computed to nearly the same values.
    static bool SameBytes(const ReflectionProbeBlendData& a, const ReflectionProbeBlendData& b)
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }

    // A renderer's unit cube at the origin.
    const AABB m_Renderer {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)};
};
} // namespace

TEST_F(ReflectionProbeBlendingTest, ARendererNoProbeReachesGetsTheDefaultReflection)
{
    // The box spans x from 9 to 11 and the renderer ends at 0.5, so they do not touch.
    AddProbe(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(Closest(m_Renderer, kReflectionProbeUsageBlend).empty());
    const ReflectionProbeBlendData data = Blend(m_Renderer, kReflectionProbeUsageBlend);
    EXPECT_TRUE(SameBytes(data, Manager().GetSnapshot().defaultBlendData));
    EXPECT_EQ(data.blendFactor, 0.0f);
    EXPECT_TRUE(std::isinf(data.slots[0].box.m_Extent.x));

    // Usage Off leaves the output as it was.
    dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
    // A marker with weight 0.25 is put in first. Finding it unchanged shows that the Off usage
    // neither clears the output nor adds to it.
    out.push_back(ReflectionProbeBlendInfo {nullptr, 0.25f});
    Manager().GetClosestProbes(m_Renderer, nullptr, kReflectionProbeUsageOff, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].weight, 0.25f);
}

TEST_F(ReflectionProbeBlendingTest, AProbeOverHalfTheRendererBlendsWithTheDefaultOrAlone)
{
    // The probe's box covers x from 0 to 2: half of the renderer.
    ReflectionProbe& probe = AddProbe(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 4.0f, 4.0f));
    std::vector<ReflectionProbeBlendInfo> withDefault = Closest(m_Renderer, kReflectionProbeUsageBlendWithDefault);
    ASSERT_EQ(withDefault.size(), 1u);
    EXPECT_EQ(withDefault[0].probe, &probe);
    EXPECT_NEAR(withDefault[0].weight, 0.5f, 1e-6f);
    const ReflectionProbeBlendData data = Blend(m_Renderer, kReflectionProbeUsageBlendWithDefault);
    // The blend factor is the weight of slot 0; the remaining half belongs to slot 1, which must
    // be the default reflection byte for byte.
    EXPECT_NEAR(data.blendFactor, 0.5f, 1e-6f);
    EXPECT_EQ(data.slots[0].position, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::memcmp(&data.slots[1], &Manager().GetSnapshot().defaultBlendData.slots[1], sizeof(ReflectionProbeSlot)), 0);

    // Without the default to share with, the single probe's weight of 0.5 is scaled up to the
    // whole, so the factor is exactly 1.
    std::vector<ReflectionProbeBlendInfo> alone = Closest(m_Renderer, kReflectionProbeUsageBlend);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].weight, 1.0f);
    EXPECT_EQ(Blend(m_Renderer, kReflectionProbeUsageBlend).blendFactor, 1.0f);
}

TEST_F(ReflectionProbeBlendingTest, TheOrderIsImportanceThenOverlapThenNearness)
{
    struct Case
    {
        const char* what;
        Vector3f positionA, sizeA;
        int16_t importanceA;
        Vector3f positionB, sizeB;
        int16_t importanceB;
        bool aFirst;
    };
    // In the first case A covers x from -0.1 on, 0.6 of the renderer, and B covers all of it, yet
    // importance 2 beats 1. In the second, A covers 0.6 and B, ending at -0.35, covers 0.15. In
    // the third, both cover everything and the centres lie 0.2 and 0.6 away.
    const Case cases[] = {
        {"importance wins over overlap", {3.0f, 0.0f, 0.0f}, {6.2f, 2.0f, 2.0f}, 2, {0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f},
            1, true},
        {"the larger overlap at equal importance", {0.4f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1, {-0.45f, 0.0f, 0.0f},
            {0.2f, 1.0f, 1.0f}, 1, true},
        {"equal overlap: the nearer centre", {0.2f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, 1, {-0.6f, 0.0f, 0.0f},
            {4.0f, 4.0f, 4.0f}, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReflectionProbe& a = AddProbe(c.positionA, c.sizeA, c.importanceA);
        ReflectionProbe& b = AddProbe(c.positionB, c.sizeB, c.importanceB);
        const std::vector<ReflectionProbeBlendInfo> closest = Closest(m_Renderer, kReflectionProbeUsageBlend);
        ASSERT_EQ(closest.size(), 2u);
        EXPECT_EQ(closest[0].probe, c.aFirst ? &a : &b);
        const ReflectionProbeBlendData data = Blend(m_Renderer, kReflectionProbeUsageBlend);
        EXPECT_EQ(data.slots[0].position, (c.aFirst ? c.positionA : c.positionB));
        EXPECT_FLOAT_EQ(data.blendFactor, closest[0].weight) << "the snapshot agrees with the query";
        // Disabled probes drop out of the query. Without this, the next case would find four
        // probes where it expects its own two.
        a.SetEnabled(false);
        b.SetEnabled(false);
    }
}

TEST_F(ReflectionProbeBlendingTest, ManyProbesOverOneRendererStillGiveTheBestTwo)
{
    // Forty boxes around the renderer, more than a blend keeps without the heap; the two most
    // important come late in the list.
    ReflectionProbe* best = nullptr;
    ReflectionProbe* second = nullptr;
    for (int i = 0; i < 40; ++i)
    {
        // Probe 37 gets importance 3 and probe 33 gets 2, the rest 1. Every box reaches 2 units
        // from a centre at most 0.39 away, so overlap is equal and importance has to decide.
        const int16_t importance = i == 37 ? 3 : (i == 33 ? 2 : 1);
        ReflectionProbe& probe = AddProbe(Vector3f(0.01f * float(i), 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), importance);
        best = i == 37 ? &probe : best;
        second = i == 33 ? &probe : second;
    }
    const std::vector<ReflectionProbeBlendInfo> closest = Closest(m_Renderer, kReflectionProbeUsageBlend);
    // The query lists every probe that reaches the box, while the blend record has room for two,
    // so only its slots show that the selection was right.
    ASSERT_EQ(closest.size(), 40u);
    EXPECT_EQ(closest[0].probe, best);
    EXPECT_EQ(closest[1].probe, second);
    const ReflectionProbeBlendData data = Blend(m_Renderer, kReflectionProbeUsageBlend);
    // Exact comparison works because the expected position repeats the same float multiplication
    // that placed the probe.
    EXPECT_EQ(data.slots[0].position, Vector3f(0.01f * 37.0f, 0.0f, 0.0f));
    EXPECT_EQ(data.slots[1].position, Vector3f(0.01f * 33.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(data.blendFactor, closest[0].weight);
}

TEST_F(ReflectionProbeBlendingTest, AProbeInsideAnotherGetsItsShareOfTheRendererWhicheverIsFirst)
{
    // A: a small box over a quarter of the renderer, inside B, which covers all of it.
    ReflectionProbe& a = AddProbe(Vector3f(0.25f, 0.25f, 0.0f), Vector3f(0.5f, 0.5f, 1.0f));
    ReflectionProbe& b = AddProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f));
    const std::vector<ReflectionProbeBlendInfo> closest = Closest(m_Renderer, kReflectionProbeUsageBlend);
    ASSERT_EQ(closest.size(), 2u);
    // The shares are looked up by probe, so the check does not depend on which one the query lists
    // first.
    const float shareA = closest[0].probe == &a ? closest[0].weight : closest[1].weight;
    const float shareB = closest[0].probe == &b ? closest[0].weight : closest[1].weight;
    EXPECT_NEAR(shareA, 0.25f, 1e-6f);
    EXPECT_NEAR(shareB, 0.75f, 1e-6f);
}

TEST_F(ReflectionProbeBlendingTest, SingleUsageAndAnAnchorProbeGiveOneProbeItsWholeWeight)
{
    AddProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 1);
    AddProbe(Vector3f(0.3f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 1);
    ReflectionProbe& anchored = AddProbe(Vector3f(50.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 0);
    const std::vector<ReflectionProbeBlendInfo> single = Closest(m_Renderer, kReflectionProbeUsageSingle);
    // Single usage does not shorten the list: the other probes that reach the box stay in it with
    // weight 0, and the first one takes the whole.
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[0].weight, 1.0f);
    EXPECT_EQ(single[1].weight, 0.0f);
    AddProbe(Vector3f(-0.3f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 1);
    const std::vector<ReflectionProbeBlendInfo> three = Closest(m_Renderer, kReflectionProbeUsageSingle);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].weight, 1.0f);
    EXPECT_EQ(three[1].weight + three[2].weight, 0.0f);
    EXPECT_EQ(Blend(m_Renderer, kReflectionProbeUsageSingle).blendFactor, 1.0f);

    // The anchor's own probe alone, though its box misses the renderer.
    const Transform* anchor = anchored.GetGameObjectPtr()->GetTransform();
    const std::vector<ReflectionProbeBlendInfo> byAnchor = Closest(m_Renderer, kReflectionProbeUsageBlend, anchor);
    ASSERT_EQ(byAnchor.size(), 1u);
    EXPECT_EQ(byAnchor[0].probe, &anchored);
    EXPECT_EQ(byAnchor[0].weight, 1.0f);
    AABB reference;
    int16_t index = -1;
    int16_t importance = -1;
    // The call returns the anchor's probe and fills three outputs: the box to sample with, the
    // probe's index in the snapshot, and its importance. These go straight into ComputeBlendData
    // below, which knows nothing about transforms.
    EXPECT_EQ(Manager().ResolveProbeAnchor(anchor, m_Renderer, reference, index, importance), &anchored);
    const ReflectionProbeBlendData data =
        Manager().GetSnapshot().ComputeBlendData(reference, index, importance, kReflectionProbeUsageBlend);
    EXPECT_EQ(data.blendFactor, 1.0f);
    EXPECT_EQ(data.slots[0].position, Vector3f(50.0f, 0.0f, 0.0f));
    // An index the snapshot does not hold gives the default reflection.
    EXPECT_TRUE(SameBytes(Manager().GetSnapshot().ComputeBlendData(reference, 99, 0, kReflectionProbeUsageBlend),
        Manager().GetSnapshot().defaultBlendData));

    // An anchor without a probe moves the box to its position.
    const Transform* plain = MakeNode("Anchor")->GetTransform();
    // The outputs still hold the anchored probe's values at this point, so index -1 shows that
    // they are written even when no probe is found.
    EXPECT_EQ(Manager().ResolveProbeAnchor(plain, m_Renderer, reference, index, importance), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(reference.m_Extent, m_Renderer.m_Extent);
}

TEST_F(ReflectionProbeBlendingTest, ABoxProjectedSlotGrowsToHoldTheRenderer)
{
    // The last argument turns box projection on. The probe spans x from 0 to 0.5 and y from -0.25
    // to 0.25, so it must grow on several sides to hold the renderer's -0.5 to 0.5. The checks are
    // bounds, so a larger box passes as well.
    AddProbe(Vector3f(0.25f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f), 1, true);
    const ReflectionProbeBlendData data = Blend(m_Renderer, kReflectionProbeUsageBlend);
    EXPECT_EQ(data.slots[0].boxProjection, 1.0f);
    const Vector3f minimum = data.slots[0].box.GetMin();
    const Vector3f maximum = data.slots[0].box.GetMax();
    EXPECT_LE(minimum.x, -0.5f);
    EXPECT_LE(minimum.y, -0.5f);
    EXPECT_GE(maximum.x, 0.5f);
    EXPECT_GE(maximum.z, 0.5f);
}

TEST_F(ReflectionProbeBlendingTest, ARenderNodeKeepsItsAnchorProbeAndTheBoxItsProbesAreChosenBy)
{
    AddProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 1);
    ReflectionProbe& anchored = AddProbe(Vector3f(50.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 3);
    GameObject* plain = MakeNode("Anchor");
    plain->GetTransform()->SetPosition(Vector3f(7.0f, 8.0f, 9.0f));
    // A present terrain module is asked only for a terrain's box: a plain anchor is no terrain.
    BoxTerrainModule terrain;
    SetTerrainModuleInterface(&terrain);
    struct AnchorCase
    {
        const char* name;
        const Transform* anchor;
        Vector3f center;
        int16_t index;
        int16_t importance;
    };
    const AnchorCase cases[] = {
        {"no anchor", nullptr, m_Renderer.m_Center, -1, -1},
        {"an anchor with a listed probe", anchored.GetGameObjectPtr()->GetTransform(), m_Renderer.m_Center,
            int16_t(anchored.GetEntryIndex()), 3},
        {"a plain anchor", plain->GetTransform(), Vector3f(7.0f, 8.0f, 9.0f), -1, -1},
    };
    for (const AnchorCase& anchorCase : cases)
    {
        SCOPED_TRACE(anchorCase.name);
        AABB sampling;
        // Both start at 5, a value no case expects, so an output the query forgot to write fails
        // the test.
        int16_t anchorProbe[2] = {5, 5};
        QueryRenderNodeReflectionProbes(anchorCase.anchor, m_Renderer, sampling, anchorProbe);
        EXPECT_EQ(sampling.m_Center, anchorCase.center);
        EXPECT_EQ(sampling.m_Extent, m_Renderer.m_Extent);
        EXPECT_EQ(anchorProbe[0], anchorCase.index);
        EXPECT_EQ(anchorProbe[1], anchorCase.importance);
        // The node's values give the blend the closest-probe query gives.
        const ReflectionProbeBlendData data = Manager().GetSnapshot().ComputeBlendData(sampling, anchorProbe[0],
            anchorProbe[1], kReflectionProbeUsageBlend);
        const std::vector<ReflectionProbeBlendInfo> closest =
            Closest(m_Renderer, kReflectionProbeUsageBlend, anchorCase.anchor);
        // This is the plain anchor's case: the box moved to (7, 8, 9) is out of reach of both
        // probes, so the query is empty and the blend has to be the default.
        if (closest.empty())
        {
            EXPECT_TRUE(SameBytes(data, Manager().GetSnapshot().defaultBlendData));
            continue;
        }
        EXPECT_EQ(data.blendFactor, closest[0].weight);
        EXPECT_EQ(data.slots[0].position, closest[0].probe->GetGameObjectPtr()->GetTransform()->GetPosition());
    }
    EXPECT_EQ(terrain.m_Questions, 0);
    // The module is a local of this test, so the interface pointer must be cleared before it goes
    // out of scope.
    SetTerrainModuleInterface(nullptr);
    // Entry indices count from 0 in the order in which the probes were added, which the anchored
    // case above relies on.
    EXPECT_EQ(anchored.GetEntryIndex(), 1) << "the second cube probe listed";
}
