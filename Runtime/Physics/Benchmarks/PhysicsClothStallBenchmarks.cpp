// The cloth frame's stall: 20 skinned two-bone cylinders, each simulated by a Cloth, run through
// the player-loop entries 114 and 115 on the null device with three job workers, for 50 frames.
// The measured side does main-thread work between the entries for as long as the cloth job took
// on its own (calibrated before the timing) and times only the wait inside entry 115; the peer
// runs the entries back to back and times both, which is the job's whole duration as the main
// thread sees it. The ratio is the part of the job that other main-thread work does not hide, plus
// the upload of the results (aim: well below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"

namespace
{
constexpr int kStallCloths = 20;
constexpr int kStallFrames = 50;
constexpr int kStallWorkers = 3;
constexpr int32_t kStallCaptureFramerate = 50;

using StallClock = std::chrono::steady_clock;

double SecondsSince(StallClock::time_point start)
{
    return std::chrono::duration<double>(StallClock::now() - start).count();
}

// The engine as far as the cloth frame needs it: the classes, a physics manager, a time manager
// stepping 1/50 s a frame, the null device, the renderer classes and the cloth module with its
// player-loop entries; then the cylinders, visible, each with an enabled Cloth.
struct ClothStallScene
{
    ClothStallScene()
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        CreateJobQueue("Cloth stall jobs", "Cloth stall worker", kStallWorkers);
        m_PreviousDevice = GetGfxDevice();
        m_Device = new NullGfxDevice();
        SetGfxDevice(m_Device);
        InitializePhysics();
        m_Physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Physics);
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_Time->SetCaptureFramerate(kStallCaptureFramerate);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
        CreateClothModuleInterface();
        GetClothModuleInterface().StartClothModule();

        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        MakeSkinnedCylinderMesh(*m_Mesh);
        m_Mesh->UpdateDeviceBuffers(*m_Device);
        for (int c = 0; c < kStallCloths; ++c)
            AddCylinder(float(c));
    }
    ~ClothStallScene()
    {
        for (GameObject* root : m_Roots)
            DestroyGameObject(*root);
        m_Mesh->ReleaseDeviceBuffers(*m_Device);
        DestroyObjectInstance(m_Mesh);
        DestroyClothModuleInterface();
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        SetWorldPlaying(m_WasPlaying);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        DestroyObjectInstance(m_Physics);
        CleanupPhysics();
        SetGfxDevice(m_PreviousDevice);
        delete m_Device;
        DestroyJobQueue();
    }
    ClothStallScene(const ClothStallScene&) = delete;
    ClothStallScene& operator=(const ClothStallScene&) = delete;

    void AddCylinder(float x)
    {
        GameObject& root = CreateGameObject("cylinder", {"Transform"});
        root.GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
        GameObject& lower = CreateGameObject(kSkinnedCylinderBoneNames[0], {"Transform"});
        GameObject& upper = CreateGameObject(kSkinnedCylinderBoneNames[1], {"Transform"});
        lower.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays);
        upper.GetTransform()->SetParent(lower.GetTransform(), Transform::kWorldPositionStays);
        upper.GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        root.AddComponentByName("SkinnedMeshRenderer", nullptr);
        SkinnedMeshRenderer& renderer =
            static_cast<SkinnedMeshRenderer&>(*FindComponentOfType(root, *SkinnedMeshRenderer::GetClassTypeRecord()));
        renderer.SetMesh(m_Mesh);
        const int32_t bones[2] = {lower.GetTransform()->GetInstanceID(), upper.GetTransform()->GetInstanceID()};
        renderer.SetBones(bones, 2);
        renderer.SetQuality(2);
        root.AddComponentByName("Cloth", nullptr);
        static_cast<Cloth&>(*FindComponentOfType(root, *Cloth::GetClassTypeRecord())).SetEnabled(true);
        // Seen by a camera in the frame before: its cloth is collected by entry 114.
        SkinnedMeshUpdateSystem::SetRendererVisible(renderer, true);
        m_Roots.push_back(&root);
    }

    // Empty when every cloth was built and the frames stepped it (its particles fell).
    const char* CheckSimulated() const
    {
        for (GameObject* root : m_Roots)
        {
            const Cloth* cloth = static_cast<const Cloth*>(FindComponentOfType(*root, *Cloth::GetClassTypeRecord()));
            if (cloth == nullptr || cloth->GetKitCloth() == nullptr)
                return "a cloth was not built";
            if (!(cloth->GetBoundsCentre().y < -0.5f))
                return "a cloth did not fall: the frames did not step it";
        }
        return nullptr;
    }

    // One frame up to entry 114: the clock advances.
    void BeginFrame()
    {
        m_Time->Update();
        BeginClothFrame();
    }

    NullGfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    Mesh* m_Mesh = nullptr;
    bool m_WasPlaying = false;
    std::vector<GameObject*> m_Roots;
};

// The main thread's other work between the entries: busy for `seconds`.
void OtherMainThreadWork(double seconds)
{
    const StallClock::time_point start = StallClock::now();
    while (SecondsSince(start) < seconds)
    {
    }
}

// The entries back to back: the job's whole duration as the main thread waits for it.
double ExposedFrame(ClothStallScene& scene)
{
    const StallClock::time_point start = StallClock::now();
    scene.BeginFrame();
    EndClothFrame();
    return SecondsSince(start);
}

void BM_PhysicsClothStallBehindMainThreadWork(benchmark::State& state)
{
    ClothStallScene scene;
    // The job's own duration, measured after a warm-up, is how long the other work lasts.
    for (int frame = 0; frame < kStallFrames; ++frame)
        ExposedFrame(scene);
    double job = 0.0;
    for (int frame = 0; frame < kStallFrames; ++frame)
        job += ExposedFrame(scene);
    job /= double(kStallFrames);
    for (auto _ : state)
    {
        double stall = 0.0;
        for (int frame = 0; frame < kStallFrames; ++frame)
        {
            scene.BeginFrame();
            OtherMainThreadWork(job);
            const StallClock::time_point wait = StallClock::now();
            EndClothFrame();
            stall += SecondsSince(wait);
        }
        state.SetIterationTime(stall);
    }
    state.counters["job ms"] = job * 1000.0;
    if (const char* error = scene.CheckSimulated())
        state.SkipWithError(error);
}

void BM_PhysicsClothStallJobDuration(benchmark::State& state)
{
    ClothStallScene scene;
    for (int frame = 0; frame < kStallFrames; ++frame)
        ExposedFrame(scene);
    for (auto _ : state)
    {
        double exposed = 0.0;
        for (int frame = 0; frame < kStallFrames; ++frame)
            exposed += ExposedFrame(scene);
        state.SetIterationTime(exposed);
    }
    if (const char* error = scene.CheckSimulated())
        state.SkipWithError(error);
}

BENCHMARK(BM_PhysicsClothStallBehindMainThreadWork)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhysicsClothStallJobDuration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool s_PhysicsClothStallRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsClothStallBehindMainThreadWork", "BM_PhysicsClothStallJobDuration");
} // namespace
