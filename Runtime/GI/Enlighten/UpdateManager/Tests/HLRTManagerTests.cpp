/*
 * Solves small enclosure scenes through the manager and checks the lighting, the atlas record and
 * the clean-up. Some tests use a command thread with worker or gated groups; the others pass no
 * group and run everything on the calling thread. Each test makes its allocator, scenes and atlas
 * before the manager, so the manager goes first and its systems can still reach them.
 * AddAtlasedEnclosure takes the two atlas references that the system's destructor gives back.
 * Threaded tests must let the manager finish, for instance with FlushCommands, before they read
 * results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Enlighten/Workers/GIWorkerThreadGroup.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/UpdateManagerScene.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The manager's destructor is private, so a unique_ptr needs this deleter to go through Release.
struct HLRTManagerRelease
{
    void operator()(HLRTManager* manager) const { ReleaseHLRTManager(manager); }
};
using HLRTManagerPointer = std::unique_ptr<HLRTManager, HLRTManagerRelease>;

// No null check is needed: unique_ptr calls its deleter only for a pointer that is not null.
struct ThreadGroupRelease
{
    void operator()(Enlighten::IThreadGroup* group) const { group->Release(); }
};
using ThreadGroupPointer = std::unique_ptr<Enlighten::IThreadGroup, ThreadGroupRelease>;

// The holder is empty when the manager cannot be created. A null group is used here only together
// with threaded = false.
HLRTManagerPointer MakeManager(Enlighten::IThreadGroup* group, bool threaded = true, int32_t solveType = 1)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = group;
    properties.m_UseCommandThread = threaded;
    properties.m_SolveType = solveType;
    return HLRTManagerPointer(CreateHLRTManager(properties));
}

// Adds the enclosure with the atlas attached (two references, as the runtime manager takes them).
AtlasedSystem* AddAtlasedEnclosure(HLRTManager& manager, EnclosureSystem& enclosure, AtlasTextureSet* atlas)
{
    // The cast also gives null for a plain kit system, so a non-null result shows that the
    // manager's own factory made it.
    auto* system = dynamic_cast<AtlasedSystem*>(AddEnclosure(manager, enclosure));
    if (system != nullptr && atlas != nullptr)
    {
        // Taken before the record is attached, so the destructor's two subtractions always have
        // matching references.
        atlas->useCount.fetch_add(2);
        system->SetAtlas(atlas);
    }
    return system;
}

// A group that runs each stage's records one after the other on the calling thread, once its
// gate is opened for that stage; it tells when a stage is waiting at the gate.
class GatedThreadGroup final : public Enlighten::IThreadGroup
{
public:
    // The group lives on the test's stack, so releasing it must not free anything.
    void Release() override {}
    void Start() override {}
    void Stop() override {}
    int32_t GetNumThreads() const override { return 1; }
    bool RunTasks(Enlighten::ThreadGroupTask* tasks, const char*) override
    {
        // Announces the stage before blocking. In the other order the test would wait for the
        // announcement and the stage for the gate, and neither would go on.
        m_Waiting.Signal();
        m_Gate.WaitForSignal();
        // One entry is run, matching the single thread that GetNumThreads reports.
        Enlighten::RunThreadGroupTask(tasks[0]);
        return true;
    }

    Semaphore m_Waiting;
    Semaphore m_Gate;
};
} // namespace

TEST(HLRTManagerConcurrency, SolvesOverItsWorkerThreadsUntilConvergedAndReportsIntoTheAtlas)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 6, 0.6f, 0.2f);
    AtlasTextureSet atlas;
    // Counted after the scene is built, so the comparison at the end covers only what the manager
    // and the group allocated.
    const uint64_t scenesOnly = allocator.GetLiveBlockCount();
    const int64_t giBytes = GetMemoryLabelLiveBytes(kMemGI);
    {
        ThreadGroupPointer group(GIWorkerThreadGroup::Create(3));
        HLRTManagerPointer manager = MakeManager(group.get());
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->IsThreaded());
        AtlasedSystem* system = AddAtlasedEnclosure(*manager, enclosure, &atlas);
        ASSERT_NE(system, nullptr) << "the factory makes the engine's system";
        EXPECT_EQ(manager->FindSystem(enclosure.Id()), system);

        const int steps = SolveUntilConverged(*manager, enclosure.Id());
        EXPECT_GT(steps, 1) << "light takes more than one solve of 4 bounces to converge";
        // The expected value is the sum of endless bounces, 0.2 + 0.12 + 0.072 and so on, which is
        // 0.2 / (1 - 0.6) = 0.5.
        for (uint32_t t = 0; t < 6; ++t)
            EXPECT_NEAR(enclosure.Irradiance(t), 0.2f / (1.0f - 0.6f), 0.01f) << "texel " << t;
        // TakeDirty clears the flag as it reads it, so the IsDirty check after it must find 0.
        EXPECT_TRUE(atlas.TakeDirty(0));
        EXPECT_TRUE(atlas.TakeDirty(1));
        EXPECT_FALSE(atlas.IsDirty(0));
        EXPECT_TRUE(atlas.IsUpdated(0));
        EXPECT_TRUE(atlas.IsUpdated(1));
        // The system reports only into entries 0 and 1, so the second directionality texture keeps
        // its initial flags.
        EXPECT_FALSE(atlas.IsDirty(2));
        EXPECT_FALSE(atlas.IsUpdated(2));

        manager->EnqueueRemoveSystem(enclosure.Id());
        // The removal is a queued command here; the flush makes sure it has run before the system
        // and the use count are looked at.
        manager->FlushCommands();
        EXPECT_EQ(manager->FindSystem(enclosure.Id()), nullptr);
        EXPECT_EQ(atlas.useCount.load(), 0) << "the system gave back both references";
        EXPECT_TRUE(static_cast<GIWorkerThreadGroup*>(group.get())->IsRunning());
        // Reset by hand while the group still exists, so the group can be asked whether its
        // workers were stopped.
        manager.reset();
        EXPECT_FALSE(static_cast<GIWorkerThreadGroup*>(group.get())->IsRunning()) << "the manager stops its workers";
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), scenesOnly);
    EXPECT_EQ(allocator.GetForeignFreeCount(), 0u);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), giBytes) << "the command ring and the workers' records are freed";
}

// The run with one worker gives the reference, and the runs with three and seven must match it bit
// for bit, so the result cannot depend on how work is divided among threads.
TEST(HLRTManagerConcurrency, OutputsAreByteIdenticalWithOneThreeAndSevenWorkers)
{
    std::vector<std::vector<uint32_t>> reference;
    for (int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        CountingGeoAllocator allocator;
        std::vector<std::unique_ptr<EnclosureSystem>> enclosures;
        // Five scenes of different size and brightness, from 3 texels with 0.2 and 0.1 to 7 texels
        // with 0.8 and 0.5. The first factor stays below 1, as the bounce sum needs to converge.
        for (uint32_t s = 0; s < 5; ++s)
            enclosures.push_back(std::make_unique<EnclosureSystem>(s + 1, 3 + s, 0.2f + 0.15f * float(s), 0.1f * float(s + 1)));
        ClusterProbeSet probes({9, 9}, enclosures[2]->Id(), 5);
        ThreadGroupPointer group(GIWorkerThreadGroup::Create(workers));
        HLRTManagerPointer manager = MakeManager(group.get());
        for (auto& enclosure : enclosures)
            ASSERT_NE(AddAtlasedEnclosure(*manager, *enclosure, nullptr), nullptr);
        ASSERT_NE(AddClusterProbeSet(*manager, probes), nullptr);
        for (int frame = 0; frame < 3; ++frame)
            manager->Update();
        // The outputs are read straight from the scenes' arrays, so all solves must have ended
        // first.
        manager->FlushCommands();

        std::vector<std::vector<uint32_t>> outputs;
        for (auto& enclosure : enclosures)
        {
            outputs.push_back(enclosure->m_Irradiance);
            outputs.push_back(enclosure->m_Directionality);
        }
        // The probe floats are copied into 32-bit words so that they are compared by their bits; a
        // float comparison would let 0 and -0 pass as equal.
        std::vector<uint32_t> probeBits(probes.m_Output.size() * sizeof(SphericalHarmonicsL2) / 4);
        std::memcpy(probeBits.data(), probes.m_Output.data(), probeBits.size() * 4);
        outputs.push_back(probeBits);
        // True only for the first worker count.
        if (reference.empty())
            reference = outputs;
        else
            EXPECT_EQ(outputs, reference);
    }
}

TEST(HLRTManagerConcurrency, TheFrameIsSkippedWhileThePreviousSolveStillRuns)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    GatedThreadGroup group;
    HLRTManagerPointer manager = MakeManager(&group);
    ASSERT_NE(AddAtlasedEnclosure(*manager, enclosure, nullptr), nullptr);
    EXPECT_FALSE(manager->IsPreviousSolveRunning());
    // Returns while the solve is held at the gate. It has to run on the command thread, since this
    // thread is the one that opens the gate.
    manager->Update();
    // The solve waits at each of its stages (input lighting and solvers: there is no probe set)
    // and is still running there.
    for (int stage = 0; stage < 2; ++stage)
    {
        // Once this returns the stage is known to be at the gate, so the check that follows does
        // not depend on timing.
        group.m_Waiting.WaitForSignal();
        EXPECT_TRUE(manager->IsPreviousSolveRunning()) << "stage " << stage;
        // One opening per stage. With a further stage, the flush below would wait for ever.
        group.m_Gate.Signal();
    }
    manager->FlushCommands();
    EXPECT_FALSE(manager->IsPreviousSolveRunning());
    EXPECT_GT(enclosure.Irradiance(0), 0.0f);
}

TEST(HLRTManager, AnAtlasedSystemWithoutARequestedOutputLeavesTheAtlasFlagsUnchanged)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    AtlasTextureSet atlas;
    // The two textures start with opposite flags, so a wrong set and a wrong clear would both be
    // noticed.
    atlas.dirty[0] = 0;
    atlas.dirty[1] = 1;
    atlas.updated[0] = 1;
    atlas.updated[1] = 0;
    // Without a command thread Update solves before it returns, so the flags can be read right
    // after it.
    HLRTManagerPointer manager = MakeManager(nullptr, false);
    AtlasedSystem* system = AddAtlasedEnclosure(*manager, enclosure, &atlas);
    ASSERT_NE(system, nullptr);
    Enlighten::SystemSolutionSpace* space = system->GetSolutionSpace();
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputIrradiance, false));
    ASSERT_TRUE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputDirectionality, false));
    manager->Update();
    EXPECT_EQ(atlas.dirty[0].load(), 0);
    EXPECT_EQ(atlas.dirty[1].load(), 1);
    EXPECT_EQ(atlas.updated[0].load(), 1);
    EXPECT_EQ(atlas.updated[1].load(), 0);
    // The output memory is untouched as well: with nothing requested, the solution space is not
    // written at all.
    EXPECT_EQ(enclosure.m_Irradiance[0], 0u);

    // Requested again: both textures dirty, the updated flags as the space answers.
    ASSERT_TRUE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputIrradiance, true));
    manager->Update();
    // Both dirty flags are set although only irradiance was requested; the updated flags tell the
    // two apart, and directionality stays 0.
    EXPECT_EQ(atlas.dirty[0].load(), 1);
    EXPECT_EQ(atlas.dirty[1].load(), 1);
    EXPECT_EQ(atlas.updated[0].load(), 1);
    EXPECT_EQ(atlas.updated[1].load(), 0);
}

TEST(HLRTManager, SystemsOfOneAtlasEachGiveBackTwoReferences)
{
    CountingGeoAllocator allocator;
    EnclosureSystem first(1, 3, 0.5f, 1.0f);
    EnclosureSystem second(2, 3, 0.5f, 1.0f);
    EnclosureSystem alone(3, 3, 0.5f, 1.0f);
    AtlasTextureSet atlas;
    HLRTManagerPointer manager = MakeManager(nullptr, false);
    ASSERT_NE(AddAtlasedEnclosure(*manager, first, &atlas), nullptr);
    ASSERT_NE(AddAtlasedEnclosure(*manager, second, &atlas), nullptr);
    ASSERT_NE(AddAtlasedEnclosure(*manager, alone, nullptr), nullptr);
    // Two systems with two references each; the third has no atlas and adds none.
    EXPECT_EQ(atlas.useCount.load(), 4);
    // Runs at once without a command thread, so the count drops from 4 to 2 with no flush.
    manager->EnqueueRemoveSystem(first.Id());
    EXPECT_EQ(atlas.useCount.load(), 2);
    // This system's atlas pointer is null, so its destructor leaves the count alone.
    manager->EnqueueRemoveSystem(alone.Id());
    EXPECT_EQ(atlas.useCount.load(), 2);
    // The second system is still in the manager and is released with it, which takes the count
    // from 2 to 0.
    manager.reset();
    EXPECT_EQ(atlas.useCount.load(), 0);
}

TEST(HLRTManager, AFailingKitAllocatorGivesNoManagerAndNoSystem)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 3, 0.5f, 1.0f);
    // Switched on only after the scene is built, so the failure meets the manager's own
    // allocation.
    allocator.FailAllocations(true);
    EXPECT_EQ(MakeManager(nullptr, false), nullptr);
    allocator.FailAllocations(false);
    HLRTManagerPointer manager = MakeManager(nullptr, false);
    ASSERT_NE(manager, nullptr);
    allocator.FailAllocations(true);
    // The manager itself was created normally; only the system's allocation is refused, and the
    // caller gets null.
    EXPECT_EQ(manager->AllocateSystem(&enclosure.m_Scene.m_Core, &enclosure.m_Scene.m_Workspace, nullptr), nullptr);
    allocator.FailAllocations(false);
    ReleaseHLRTManager(nullptr);
}
