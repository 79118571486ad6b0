// A scene stepped as a job on 0, 1, 3 and 7 workers, the main thread waiting on the completion
// task: the same poses and reports whichever thread ran the steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsCpuDispatcher.h"
#include "Runtime/Physics/Manager/SimulationCompletionTask.h"

namespace
{
// Looks only at the attributes, not at the filter data, and keeps every pair, so no contact is
// lost before it reaches ReportText. One trigger shape is enough to make the pair a trigger pair.
KitFilterResult ReportEverythingShader(uint32_t attributes0, const KitFilterData&, uint32_t attributes1, const KitFilterData&,
    uint16_t& pairFlags)
{
    const bool trigger = ((attributes0 | attributes1) & kKitFilterAttributeTrigger) != 0;
    pairFlags = trigger ? static_cast<uint16_t>(kKitPairTriggerDefault) : static_cast<uint16_t>(kKitPairContactDefault | 0x21C);
    return kKitFilterKeep;
}

// Turns the reports into one string, so that two runs can be compared with a single equality,
// including the order of the reports.
struct ReportText final : KitSimulationEventCallback
{
    std::string text;
    // Borrowed from StepPile and set before the first step, since IndexOf reads through it
    // unchecked. Actors are written as indices because their addresses differ from run to run; an
    // unknown actor gives -1.
    std::vector<KitActor*>* actors = nullptr;
    int IndexOf(const KitActor* actor) const
    {
        for (size_t i = 0; i < actors->size(); ++i)
            if ((*actors)[i] == actor)
                return static_cast<int>(i);
        return -1;
    }
    void OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // A pair with events 4 between the floor and the first body is written as "c4:0,1;".
            text += "c" + std::to_string(pairs[i].events) + ":" + std::to_string(IndexOf(header.actors[0])) + "," +
                    std::to_string(IndexOf(header.actors[1])) + ";";
            for (uint32_t p = 0; p < pairs[i].contactCount; ++p)
            {
                // The impulse goes in as its raw bytes, so a difference in the last bit shows,
                // which the six decimals of std::to_string would hide. The bytes may include
                // zeros, hence the append with a length.
                char bytes[sizeof(float)];
                std::memcpy(bytes, &pairs[i].points[p].impulse.y, sizeof(bytes));
                text.append(bytes, sizeof(bytes));
            }
        }
    }
    void OnTrigger(const KitTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            text += "t" + std::to_string(pairs[i].status) + ";";
    }
};

struct SteppedScene
{
    std::vector<float> poses;
    std::string reports;
};

// Builds, steps and tears down a whole world of its own, so runs share no kit objects. With 0
// workers no job queue is created.
SteppedScene StepPile(int32_t workers)
{
    if (workers > 0)
        CreateJobQueue("Physics Test Jobs", "Physics Worker", workers);
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
    KitMaterial* material = physics->CreateMaterial(0.6f, 0.6f, 0.2f);
    ReportText log;
    std::vector<KitActor*> actors;
    log.actors = &actors;
    KitSceneDesc desc;
    desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    desc.filterShader = &ReportEverythingShader;
    desc.simulationEventCallback = &log;
    desc.cpuDispatcher = &GetPhysicsCpuDispatcher();
    KitScene* scene = physics->CreateScene(desc);
    KitTransform floorPose;
    floorPose.p = Vector3f(0.0f, -0.5f, 0.0f);
    KitRigidStatic* floor = physics->CreateRigidStatic(floorPose);
    floor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(20.0f, 0.5f, 20.0f)), *material, 11));
    scene->AddActor(*floor);
    actors.push_back(floor);
    for (int i = 0; i < 24; ++i)
    {
        KitTransform pose;
        // Bodies are 1 unit high and 1.1 apart, so none overlap at the start, and the sideways
        // offsets keep the stack from being a straight column. Body 4 starts at (0.3, 5.0, 0).
        pose.p = Vector3f(0.3f * (i % 3), 0.6f + 1.1f * i, 0.2f * (i % 2));
        KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
        const KitGeometry geometry = i % 2 == 0 ? KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)) : KitGeometry::Sphere(0.5f);
        body->AttachShape(*physics->CreateShape(geometry, *material, 11));
        body->SetSolverIterationCounts(6, 1);
        scene->AddActor(*body);
        actors.push_back(body);
    }
    SimulationCompletionTask completion;
    for (int step = 0; step < 150; ++step)
    {
        // The one task serves all 150 steps and is prepared again before each.
        completion.Prepare(*scene);
        EXPECT_TRUE(scene->Simulate(0.02f, &completion));
        // The task runs once its last reference is gone, so this thread gives up its own before it
        // waits; waiting first would never end.
        completion.RemoveReference();
        EXPECT_TRUE(completion.WaitUntilDone());
        // Results are fetched only after the completion task has run, and before the next step
        // begins.
        EXPECT_TRUE(scene->FetchResults(true));
    }
    SteppedScene result;
    for (KitActor* actor : actors)
    {
        const KitTransform pose = actor->GetGlobalPose();
        // Seven floats per actor, 175 for the floor and 24 bodies, read before the actor is
        // released.
        result.poses.insert(result.poses.end(), {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w});
        actor->Release();
    }
    result.reports = log.text;
    // The scene goes before the physics object that created it, and the job queue last, when no
    // scene is left to use its workers.
    scene->Release();
    physics->Release();
    if (workers > 0)
        DestroyJobQueue();
    return result;
}

TEST(SimulationCompletionConcurrency, StepsOnAnyNumberOfWorkersGiveTheSamePosesAndReports)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemPhysics);
    const SteppedScene alone = StepPile(0);
    // Two empty strings would compare equal, so the reference run has to have reported something.
    EXPECT_FALSE(alone.reports.empty());
    for (const int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        const SteppedScene shared = StepPile(workers);
        ASSERT_EQ(shared.poses.size(), alone.poses.size());
        // Compares bits, not values within a tolerance: the thread count must not change the
        // result at all. The size check above keeps the read within both arrays.
        EXPECT_EQ(std::memcmp(shared.poses.data(), alone.poses.data(), alone.poses.size() * sizeof(float)), 0);
        EXPECT_EQ(shared.reports, alone.reports);
    }
    // Taken over all four runs, so physics memory left behind by any of them shows here.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), before);
}

TEST(SimulationCompletionConcurrency, WaitingOnATaskThatRanReturnsAtOnce)
{
    SimulationCompletionTask task;
    // The manager has no dispatcher to hand the task to, so it runs inside RemoveReference on this
    // thread; IsDone is checked right after it with no wait between.
    KitTaskManager manager(nullptr);
    task.SetContinuation(manager, nullptr);
    EXPECT_EQ(task.GetName(), std::string("Completion Task"));
    task.RemoveReference();
    EXPECT_TRUE(task.IsDone());
    EXPECT_TRUE(task.WaitUntilDone());
}
} // namespace
