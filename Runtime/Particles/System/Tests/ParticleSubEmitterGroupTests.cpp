#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
class ParticleSubEmitterGroupTest : public ParticleSystemSceneTest
{
protected:
    ParticleSystem& System(const std::string& name)
    {
        auto found = m_Systems.find(name);
        if (found != m_Systems.end())
            return *found->second;
        ParticleSystem& system = SystemOf(Node(name.c_str(), true));
        m_Systems.emplace(name, &system);
        return system;
    }
    // "from" lists "to" as a sub-emitter.
    void Link(const std::string& from, const std::string& to)
    {
        SubModule& sub = System(from).GetModules().sub;
        sub.SetEnabled(true);
        sub.subEmitters.push_back(ParticleSubEmitterEntry{System(to).GetInstanceID(), 0, 0});
    }
    std::string NameOf(const ParticleSystem* system) const
    {
        // Without the case's name in front.
        for (const auto& [name, candidate] : m_Systems)
        {
            if (candidate == system)
                return name.substr(name.find('/') + 1);
        }
        return "?";
    }
    // "system<parent@depth" per entry, "-" for an entry given away.
    std::vector<std::string> Collect(const std::string& root)
    {
        dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
        CollectSubEmitterTree(System(root), group, 0);
        std::vector<std::string> out;
        for (const ParticleSubEmitterGroupEntry& entry : group)
        {
            std::string parent = "?";
            for (const auto& [name, candidate] : m_Systems)
            {
                if (&candidate->GetUpdateFence() == entry.dependency)
                    parent = NameOf(candidate);
            }
            out.push_back(entry.system == nullptr ? "-" : NameOf(entry.system) + "<" + parent + "@" + std::to_string(entry.depth));
        }
        return out;
    }

    // Particles of a fixed count and life, and `rate` a second once a parent hands them on; no
    // shape, at rest.
    void Emits(const std::string& name, float burst, float rate, float lifetime)
    {
        ParticleSystemModules& modules = System(name).GetModules();
        modules.shape.SetEnabled(false);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, rate);
        modules.emission.burstCount = burst > 0.0f ? 1 : 0;
        modules.emission.bursts[0].time = 0.0f;
        modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, burst);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        modules.initial.maxNumParticles = 100000;
    }
    // `frames` frames of 0.02 s of root's group, every system waited for after each.
    void RunFrames(const std::string& root, int frames, const std::vector<std::string>& systems)
    {
        dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
        dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
        for (int frame = 0; frame < frames; ++frame)
        {
            JobBatchDispatcher dispatcher;
            ScheduleParticleUpdateJobs(System(root), group, mustFinish, dispatcher, 0.02 * frame, 0.02f, 0.02f);
            dispatcher.KickJobs();
            for (const std::string& name : systems)
                System(name).SyncJobs(false);
        }
    }

    std::map<std::string, ParticleSystem*> m_Systems;
};

// The frame's jobs on worker threads.
class ParticleSubEmitterGroupConcurrency : public ParticleSubEmitterGroupTest
{
protected:
    void SetUp() override
    {
        ParticleSubEmitterGroupTest::SetUp();
        CreateJobQueue("Particle Test Jobs", "Particle Worker", 3);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        ParticleSubEmitterGroupTest::TearDown();
    }
};
} // namespace

TEST_F(ParticleSubEmitterGroupTest, EachSubEmitterFollowsItsDeepestParentOnceAndALoopIsNotFollowed)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"chain", {{"root", "a"}, {"a", "b"}}, {"a<root@0", "b<a@1"}},
        {"met at depth 1, then at depth 2", {{"root", "a"}, {"root", "c"}, {"a", "t"}, {"c", "d"}, {"d", "t"}},
            {"a<root@0", "-", "c<root@0", "d<c@1", "t<d@2"}},
        {"met at depth 1, then at depth 0", {{"root", "a"}, {"root", "t"}, {"a", "t"}}, {"a<root@0", "t<a@1"}},
        {"two parents at one depth", {{"root", "a"}, {"root", "b"}, {"a", "t"}, {"b", "t"}}, {"a<root@0", "t<a@1", "b<root@0"}},
        {"named twice", {{"root", "a"}, {"root", "a"}, {"a", "b"}}, {"a<root@0", "b<a@1"}},
        {"loop back to the root", {{"root", "a"}, {"a", "b"}, {"b", "root"}}, {"a<root@0", "b<a@1"}},
        {"loop below the root", {{"root", "a"}, {"a", "b"}, {"b", "a"}, {"b", "b"}}, {"a<root@0", "b<a@1"}},
    };
    for (const Case& c : cases)
    {
        for (const auto& [from, to] : c.links)
            Link(std::string(c.name) + "/" + from, std::string(c.name) + "/" + to);
        EXPECT_EQ(Collect(std::string(c.name) + "/root"), c.expected) << c.name;
    }
}

TEST_F(ParticleSubEmitterGroupTest, AChildNamedForTwoTypesIsCollectedOnceAtEveryDepth)
{
    // Each system fires its child at birth and at death, a common set-up: collecting the child
    // again for its second entry would double the work with every level of the chain.
    constexpr int kDepth = 14;
    for (int level = 0; level < kDepth; ++level)
    {
        const std::string from = level == 0 ? "chain/root" : "chain/s" + std::to_string(level - 1);
        const std::string to = "chain/s" + std::to_string(level);
        Link(from, to);
        System(from).GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{System(to).GetInstanceID(), 2, 0});
    }
    dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
    CollectSubEmitterTree(System("chain/root"), group, 0);
    ASSERT_EQ(group.size(), size_t(kDepth));
    for (int level = 0; level < kDepth; ++level)
    {
        EXPECT_EQ(group[size_t(level)].system, &System("chain/s" + std::to_string(level))) << level;
        EXPECT_EQ(group[size_t(level)].depth, level);
    }
}

TEST_F(ParticleSubEmitterGroupTest, SubEmittersStopTheirOwnEmissionAndOnlyActiveOnesAreUpdated)
{
    Link("root", "a");
    Link("a", "b");
    Link("root", "off");
    ParticleSystem& root = System("root");
    ParticleSystem& off = System("off");
    off.GetGameObjectPtr()->SetActive(false);
    root.Play();

    dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
    JobBatchDispatcher dispatcher;
    dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
    ScheduleParticleUpdateJobs(root, group, mustFinish, dispatcher, 12.5, 0.02f, 0.02f);
    dispatcher.KickJobs();
    EXPECT_TRUE(mustFinish.empty());
    for (const char* name : {"root", "a", "b"})
    {
        EXPECT_TRUE(System(name).IsUpdatePending()) << name;
        EXPECT_GE(System(name).GetLiveIndex(), 0) << name;
    }
    for (const char* name : {"a", "b", "off"})
    {
        const ParticleSystemState& state = System(name).GetState();
        EXPECT_TRUE(state.stopEmitting) << name;
        EXPECT_EQ(state.stopTime, 12.5) << name;
    }
    EXPECT_TRUE(System("a").IsPlaying()) << "woken to simulate what its parent emits";
    EXPECT_TRUE(off.IsStopped()) << "an inactive sub-emitter is not woken";
    EXPECT_FALSE(off.IsUpdatePending());
    EXPECT_EQ(off.GetLiveIndex(), -1);
    for (const char* name : {"root", "a", "b"})
        System(name).SyncJobs(false);
}

TEST_F(ParticleSubEmitterGroupTest, ASubEmitterAlreadyUpdatingOnItsOwnIsReportedAndWaitedFor)
{
    Link("root", "t");
    ParticleSystem& root = System("root");
    ParticleSystem& t = System("t");
    root.Play();
    t.Play();
    t.GetModules().trigger.SetEnabled(true);
    t.ScheduleUpdate(0.02f, 0.02f);

    LogCapture capture;
    dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
    JobBatchDispatcher dispatcher;
    dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
    ScheduleParticleUpdateJobs(root, group, mustFinish, dispatcher, 1.0, 0.02f, 0.02f);
    dispatcher.KickJobs();
    EXPECT_EQ(capture.CountContaining("Sub-emitters must be children of the system that spawns them"), 1u);
    ASSERT_EQ(mustFinish.size(), 1u);
    EXPECT_EQ(mustFinish[0], &t) << "a trigger's results are needed within the frame's slot";
    EXPECT_TRUE(t.IsUpdatePending()) << "updated again, after its parent";
    root.SyncJobs(false);
    t.SyncJobs(false);
}

TEST_F(ParticleSubEmitterGroupTest, ASubEmittersNewChildrenFireItsOwnBirthSubEmittersInItsParentsJob)
{
    // root's one particle makes 500 children a second in "a" (birth), each of those 1000 a
    // second in "b" (birth). a's children live 0.0205 s: the share of root's step of 0.02 s they
    // were born before its end is all they emit over, in root's job; a's own step, one more
    // 0.02 s, kills nearly all of them before they could emit there.
    Link("root", "a");
    Link("a", "b");
    const struct
    {
        const char* name;
        float rate;
        float lifetime;
    } settings[] = {{"root", 0.0f, 5.0f}, {"a", 500.0f, 0.0205f}, {"b", 1000.0f, 5.0f}};
    for (const auto& s : settings)
    {
        ParticleSystemModules& modules = System(s.name).GetModules();
        modules.shape.SetEnabled(false);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, s.rate);
        modules.emission.burstCount = std::string(s.name) == "root" ? 1 : 0;
        modules.emission.bursts[0].time = 0.0f;
        modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, s.lifetime);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    }
    ParticleSystem& root = System("root");
    root.Play();
    dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
    dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
    for (int frame = 0; frame < 2; ++frame)
    {
        JobBatchDispatcher dispatcher;
        ScheduleParticleUpdateJobs(root, group, mustFinish, dispatcher, 0.02 * frame, 0.02f, 0.02f);
        dispatcher.KickJobs();
        for (const char* name : {"root", "a", "b"})
            System(name).SyncJobs(false);
    }
    ASSERT_EQ(root.GetParticles().GetParticleCount(), 1u);
    // About 10 children of a, born over the step: their ages sum to about 0.1 s.
    EXPECT_GE(System("b").GetParticles().GetParticleCount(), 80u);
    EXPECT_LE(System("b").GetParticles().GetParticleCount(), 130u);
    for (const char* name : {"root", "a", "b"})
        EXPECT_EQ(System(name).GetState().updateContext, nullptr) << name;
}

TEST_F(ParticleSubEmitterGroupTest, RateChildrenHandedOverInAFrameAreAgedOnlyFromTheirBirth)
{
    // root's one particle, born at rest at the end of its first step, makes 230 children a second
    // in "a" (birth), each leaving at 2 m/s. Child k is born k / 230 s after its parent, so at the
    // last frame's end it has lived from then on and moved 2 m/s for as long, whichever of the
    // frames' steps it was born in. A frame above the 0.03 s step limit is taken in two steps.
    // The children already held stand in front of those handed over, fewer or more of them.
    struct Row
    {
        const char* name;
        float delta;
        int frames;
        double step;
    };
    const Row rows[] = {
        {"one step a frame, two frames", 0.02f, 2, 0.02},
        {"one step a frame, three frames", 0.02f, 3, 0.02},
        {"one step a frame, more held than handed over", 0.02f, 6, 0.02},
        {"two steps a frame, two frames", 0.05f, 2, 0.025},
    };
    constexpr double kRate = 230.0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string root = std::string(row.name) + "/root";
        const std::string child = std::string(row.name) + "/a";
        Link(root, child);
        for (const std::string& name : {root, child})
        {
            ParticleSystemModules& modules = System(name).GetModules();
            const bool isRoot = name == root;
            modules.shape.SetEnabled(false);
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, isRoot ? 0.0f : float(kRate));
            modules.emission.burstCount = isRoot ? 1 : 0;
            modules.emission.bursts[0].time = 0.0f;
            modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
            modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
            modules.initial.startSpeed.Reset(kMinMaxCurveScalar, isRoot ? 0.0f : 2.0f);
        }
        System(root).Play();
        dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
        dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
        for (int frame = 0; frame < row.frames; ++frame)
        {
            JobBatchDispatcher dispatcher;
            ScheduleParticleUpdateJobs(System(root), group, mustFinish, dispatcher, double(row.delta) * frame, row.delta, row.delta);
            dispatcher.KickJobs();
            for (const std::string& name : {root, child})
                System(name).SyncJobs(false);
        }
        ASSERT_EQ(System(root).GetParticles().GetParticleCount(), 1u);
        const double end = double(row.delta) * row.frames;
        std::vector<double> expected;
        for (int k = 1; row.step + k / kRate <= end; ++k)
            expected.push_back(end - (row.step + k / kRate));
        std::sort(expected.begin(), expected.end());
        const ParticleSystemParticles& p = System(child).GetParticles();
        std::vector<std::pair<double, double>> lived; // age, distance
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            lived.emplace_back(double(p.agePercent[i]) * 0.01 / double(p.inverseStartLifetime[i]), double(p.position.z[i]));
        std::sort(lived.begin(), lived.end());
        ASSERT_EQ(lived.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR(lived[i].first, expected[i], 2e-6) << i;
            EXPECT_NEAR(lived[i].second, 2.0 * expected[i], 4e-6) << i;
        }
    }
}

// A list leading back to a system up the chain (itself included) would have an update emit into
// the store it walks. Each system emits 50 a second for 5 s lives and hands nothing on but
// through its lists; with the loop refused, "a" holds exactly what it emits itself, in a
// frame's jobs and in an immediate Simulate.
TEST_F(ParticleSubEmitterGroupTest, AListLeadingBackUpTheChainIsRefusedWithTheLoopText)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
        const char* looped;
    };
    const Case cases[] = {
        {"itself", {{"a", "a"}}, "a"},
        {"back from its child", {{"a", "b"}, {"b", "a"}}, "a"},
        {"back from its grandchild", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, "a"},
        {"its child listing itself", {{"a", "b"}, {"b", "b"}}, "b"},
    };
    for (const bool scheduled : {true, false})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (scheduled ? ", scheduled" : ", simulated"));
            const std::string prefix = std::string(c.name) + (scheduled ? "/s/" : "/i/");
            for (const auto& [from, to] : c.links)
                Link(prefix + from, prefix + to);
            for (const char* name : {"a", "b", "c", "alone"})
            {
                ParticleSystemModules& modules = System(prefix + name).GetModules();
                modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
                modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
                modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
            }
            ParticleSystem& a = System(prefix + "a");
            ParticleSystem& alone = System(prefix + "alone");
            LogCapture capture;
            if (scheduled)
            {
                a.Play();
                alone.Play();
                dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
                dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
                for (int frame = 0; frame < 10; ++frame)
                {
                    JobBatchDispatcher dispatcher;
                    ScheduleParticleUpdateJobs(a, group, mustFinish, dispatcher, 0.02 * frame, 0.02f, 0.02f);
                    alone.ScheduleUpdate(0.02f, 0.02f);
                    dispatcher.KickJobs();
                    for (const char* name : {"a", "b", "c", "alone"})
                        System(prefix + name).SyncJobs(false);
                }
            }
            else
            {
                a.Simulate(0.2f, true, true);
                alone.Simulate(0.2f, true, true);
            }
            EXPECT_GT(alone.GetParticles().GetParticleCount(), 5u);
            EXPECT_EQ(a.GetParticles().GetParticleCount(), alone.GetParticles().GetParticleCount());
            EXPECT_EQ(capture.CountContaining("Sub-emitter loop ignored at " + prefix + c.looped), 1u);
            for (const char* name : {"a", "b", "c"})
                EXPECT_EQ(System(prefix + name).GetState().updateContext, nullptr) << name;
        }
    }
}

// The emission counts a sub-emitter makes out of its parents, over a frame's jobs and in an
// immediate Simulate: a birth child of 10 a second makes 10 ± 1 per second of each parent's life
// (the fraction carried from step to step), a death child of a burst of 3 makes 3 per parent.
TEST_F(ParticleSubEmitterGroupTest, BirthChildrenFollowTheirRateOverEachParentsLifeAndDeathChildrenTheirBurst)
{
    struct Case
    {
        const char* name;
        int32_t type;
        float parentLifetime;
        size_t least;
        size_t most;
    };
    // 10 parents at once, 2 s of frames of 0.02 s.
    const Case cases[] = {
        {"birth at 10 a second", 0, 3.0f, 10 * 19, 10 * 21},
        {"death with a burst of 3", 2, 0.5f, 30, 30},
    };
    for (const bool scheduled : {true, false})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (scheduled ? ", scheduled" : ", simulated"));
            const std::string prefix = std::string(c.name) + (scheduled ? "/s/" : "/i/");
            ParticleSystem& parent = System(prefix + "parent");
            ParticleSystem& child = System(prefix + "child");
            Link(prefix + "parent", prefix + "child");
            parent.GetModules().sub.subEmitters[0].type = c.type;
            ParticleSystemModules& p = parent.GetModules();
            p.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            p.emission.burstCount = 1;
            p.emission.bursts[0].time = 0.0f;
            p.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 10.0f);
            p.initial.startLifetime.Reset(kMinMaxCurveScalar, c.parentLifetime);
            parent.GetReadOnlyState().looping = false;
            ParticleSystemModules& m = child.GetModules();
            m.emission.rateOverTime.Reset(kMinMaxCurveScalar, c.type == 0 ? 10.0f : 0.0f);
            m.emission.burstCount = c.type == 0 ? 0 : 1;
            m.emission.bursts[0].time = 0.0f;
            m.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
            m.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
            m.initial.maxNumParticles = 100000;
            if (scheduled)
            {
                parent.Play();
                dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
                dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
                for (int frame = 0; frame < 100; ++frame)
                {
                    JobBatchDispatcher dispatcher;
                    ScheduleParticleUpdateJobs(parent, group, mustFinish, dispatcher, 0.02 * frame, 0.02f, 0.02f);
                    dispatcher.KickJobs();
                    parent.SyncJobs(false);
                    child.SyncJobs(false);
                }
            }
            else
            {
                parent.Simulate(2.0f, true, true);
            }
            EXPECT_EQ(parent.GetParticles().GetParticleCount(), c.type == 0 ? 10u : 0u);
            const size_t made = child.GetParticles().GetParticleCount();
            EXPECT_GE(made, c.least);
            EXPECT_LE(made, c.most);
        }
    }
}

// A system two parents list is updated after one of them (the one whose branch collects it, the
// deeper one when they differ), so only that parent and the systems above it may emit into it: a
// parent on another branch would run beside that one and write the same store. It is refused with
// the children text, once. Only the named system has particles to emit from.
TEST_F(ParticleSubEmitterGroupTest, OnlyTheParentASubEmitterIsUpdatedAfterAndThoseAboveItEmitIntoIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
        const char* emitting;
        bool reachesT;
        const char* refused; // the parent reported, or null
    };
    const Case cases[] = {
        {"first of two parents", {{"root", "a"}, {"root", "b"}, {"a", "t"}, {"b", "t"}}, "a", true, "b"},
        {"second of two parents", {{"root", "a"}, {"root", "b"}, {"a", "t"}, {"b", "t"}}, "b", false, "b"},
        {"a parent and its own parent", {{"root", "a"}, {"root", "t"}, {"a", "t"}}, "root", true, nullptr},
        {"shallower parent on another branch", {{"root", "a"}, {"root", "c"}, {"a", "t"}, {"c", "d"}, {"d", "t"}}, "a", false, "a"},
        {"deeper parent on another branch", {{"root", "a"}, {"root", "c"}, {"a", "t"}, {"c", "d"}, {"d", "t"}}, "d", true, "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string prefix = std::string(c.name) + "/";
        std::vector<std::string> systems;
        for (const auto& [from, to] : c.links)
        {
            Link(prefix + from, prefix + to);
            for (const char* name : {from, to})
            {
                if (std::find(systems.begin(), systems.end(), prefix + name) == systems.end())
                    systems.push_back(prefix + name);
            }
        }
        for (const std::string& name : systems)
            Emits(name, 0.0f, 0.0f, 5.0f);
        // The emitting system's own particles: a burst of its own as the root, else handed on by
        // its parent (root bursts 1, every system on the way makes 100 a second of it).
        Emits(prefix + "root", 1.0f, 0.0f, 5.0f);
        for (const char* name : {"a", "c", "d"})
        {
            if (std::find(systems.begin(), systems.end(), prefix + name) != systems.end())
                Emits(prefix + name, 0.0f, std::string(name) == c.emitting || std::string(name) == "c" ? 100.0f : 0.0f, 5.0f);
        }
        if (std::string(c.emitting) == "b")
            Emits(prefix + "b", 0.0f, 100.0f, 5.0f);
        Emits(prefix + "t", 0.0f, 100.0f, 5.0f);
        System(prefix + "root").Play();
        LogCapture capture;
        RunFrames(prefix + "root", 5, systems);
        const size_t inT = System(prefix + "t").GetParticles().GetParticleCount();
        if (c.reachesT)
            EXPECT_GT(inT, 0u);
        else
            EXPECT_EQ(inT, 0u);
        EXPECT_EQ(capture.CountContaining("Sub-emitters must be children of the system that spawns them"), c.refused != nullptr ? 1u : 0u);
        for (const std::string& name : systems)
            EXPECT_EQ(System(name).GetState().updateContext, nullptr) << name;
    }
}

// Two parents side by side that both list one sub-emitter, each making it particles at birth: the
// two jobs run at once on the workers and must not both write its store.
TEST_F(ParticleSubEmitterGroupConcurrency, TwoParentsOfOneSubEmitterDoNotWriteItAtOnce)
{
    Link("root", "a");
    Link("root", "b");
    Link("a", "t");
    Link("b", "t");
    Emits("root", 20.0f, 0.0f, 5.0f);
    Emits("a", 0.0f, 200.0f, 1.0f);
    Emits("b", 0.0f, 200.0f, 1.0f);
    Emits("t", 0.0f, 50.0f, 0.5f);
    System("root").Play();
    RunFrames("root", 30, {"root", "a", "b", "t"});
    EXPECT_GT(System("a").GetParticles().GetParticleCount(), 0u);
    EXPECT_GT(System("b").GetParticles().GetParticleCount(), 0u);
    EXPECT_GT(System("t").GetParticles().GetParticleCount(), 0u);
}

// A sub-emitter under an inactive GameObject (itself switched on) is emitted into but has no job
// of its own to wait behind its parent's: waiting for it must still wait for that parent's job,
// or its store is read (or freed) while the parent writes it. With no worker a job runs only
// when something waits for it.
TEST_F(ParticleSubEmitterGroupTest, WaitingForASubEmitterWithoutAJobWaitsForItsParentsJob)
{
    CreateJobQueue("Particle Test Jobs", "Particle Worker", 0);
    GameObject& holder = Node("holder", false);
    GameObject& child = Node("t", true, &holder);
    m_Systems.emplace("t", &SystemOf(child));
    holder.SetActive(false);
    Link("root", "a");
    Link("a", "t");
    Emits("root", 4.0f, 0.0f, 5.0f);
    Emits("a", 0.0f, 50.0f, 1.0f);
    Emits("t", 0.0f, 20.0f, 5.0f);
    ParticleSystem& t = System("t");
    System("root").Play();
    dynamic_array<ParticleSystem*> mustFinish(kMemTempAlloc);
    dynamic_array<ParticleSubEmitterGroupEntry> group(kMemTempAlloc);
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        JobBatchDispatcher dispatcher;
        ScheduleParticleUpdateJobs(System("root"), group, mustFinish, dispatcher, 0.02 * frame, 0.02f, 0.02f);
        dispatcher.KickJobs();
        ASSERT_LT(t.GetLiveIndex(), 0);
        ASSERT_TRUE(System("a").IsUpdatePending());
        t.SyncJobs(false);
        EXPECT_TRUE(IsFenceDone(System("a").GetUpdateFence()));
        for (const char* name : {"root", "a"})
            System(name).SyncJobs(false);
    }
    EXPECT_GT(t.GetParticles().GetParticleCount(), 0u) << "the parent emitted into it";
    DestroyJobQueue();
}
