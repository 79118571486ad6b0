/*
 * Fits the cloths into the engine's frame: one player loop entry collects the visible renderers
 * that have a cloth and schedules a job, and a later entry waits for that job and uploads the
 * results. Inside the job the renderers skin first and hand their streams to the cloths, then the
 * scene's cloths step and write their particles back into those streams. The renderer list, the
 * fence and the two delta times are shared between the entries and the job, so they must not
 * change while it runs. The module object, made and destroyed by registered callbacks, is the
 * interface through which the rest of the engine reaches a cloth.
 */
#include "Runtime/Physics/Cloth/ClothModule.h"

#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr int32_t kBeginClothFrameEntry = 114;
constexpr int32_t kEndClothFrameEntry = 115;

// The frame's renderers with a cloth, between entries 114 and 115; the job reads them.
dynamic_array<SkinnedMeshRenderer*>& ClothRenderers()
{
    static dynamic_array<SkinnedMeshRenderer*> renderers(kMemDynamicArray);
    return renderers;
}
JobFence s_ClothJobFence;
float s_ClothSmoothedDeltaTime = 0.0f;
// The frame's delta time as entry 114 read it: the job steps only when it is above 0.
float s_ClothFrameDeltaTime = 0.0f;

// The interface passes plain Objects, so the type is checked before the cast. Any other type gives
// null, which the callers test for.
Cloth* AsCloth(Object& object)
{
    return object.GetTypeRecord()->IsDerivedFrom(*Cloth::GetClassTypeRecord()) ? static_cast<Cloth*>(&object) : nullptr;
}

// Both loop entries ask this, so without rendering or a valid device no cloth work is scheduled or
// uploaded.
bool ClothFrameRuns()
{
    GfxDevice* device = GetGfxDevice();
    return IsRenderingEnabled() && device != nullptr && device->IsValidState();
}

void ClothSimulationJob(void* userData)
{
    // With no renderer collected the whole job is skipped, so the scene's cloths do not step in
    // that frame either.
    if (ClothRenderers().empty())
        return;
    // The renderers skin into their streams and hand each to its cloth (SetSkinnedVertices).
    SkinnedMeshRenderer::SkinClothRenderers();
    // Must follow the skinning, which supplies this frame's targets and the streams to write into.
    // The smoothed step stays above 0 for a while after time stops, so the frame's own delta time
    // decides whether to advance. Without advancing, the cloths are still read back.
    SimulateClothScene(*static_cast<ClothScene*>(userData), s_ClothSmoothedDeltaTime, IsWorldPlaying() && s_ClothFrameDeltaTime > 0.0f);
}

// Can be reached more than once in a frame, from the end entry, CompletePendingResults or the
// module's destruction. The first call empties the list, so a later one only clears the fence.
void FinishClothJob()
{
    dynamic_array<SkinnedMeshRenderer*>& renderers = ClothRenderers();
    if (renderers.empty())
    {
        ClearFenceWithoutSync(s_ClothJobFence);
        return;
    }
    // The job writes into the vertex streams, so it has to be over before they are uploaded.
    if (!s_ClothJobFence.IsEmpty())
        SyncFence(s_ClothJobFence);
    SkinnedMeshRenderer::UploadClothResults(renderers.data(), renderers.size());
    renderers.clear();
    renderers.shrink_to_fit();
}

class ClothModule final : public ClothModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    void BeginSkinPreparation(Object& cloth, Object& renderer) override
    {
        Cloth* component = AsCloth(cloth);
        if (component != nullptr && renderer.GetTypeRecord()->IsDerivedFrom(*SkinnedMeshRenderer::GetClassTypeRecord()))
            component->RefreshForRenderer(static_cast<SkinnedMeshRenderer&>(renderer));
    }
    void SetSkinnedVertices(Object& cloth, const void* vertices, const void* normals, const void* tangents, int32_t stride,
        int32_t vertexCount, bool setUp) override
    {
        (void)tangents;
        Cloth* component = AsCloth(cloth);
        // A negative count must stop here, because the cast below would turn -1 into 4294967295.
        if (component == nullptr || vertexCount <= 0)
            return;
        // The stream is the renderer's own vertex memory, which the read-back writes into.
        component->SetUpSkinnedBuffers(const_cast<void*>(vertices), normals, stride, static_cast<uint32_t>(vertexCount));
        // With setUp the cloth's present particles go into the stream at once, without waiting for
        // a step.
        if (setUp)
            component->ReadBackSimulation();
    }
    void CompletePendingResults(Object& cloth) override
    {
        (void)cloth;
        FinishClothJob();
    }
    // Fills in the centre and then the half size, as the last read-back left them. When it returns
    // false the array is untouched.
    bool GetWorldBounds(Object& cloth, float outCenterExtent[6]) override
    {
        const Cloth* component = AsCloth(cloth);
        if (component == nullptr || component->GetKitCloth() == nullptr)
            return false;
        const Vector3f& c = component->GetBoundsCentre();
        const Vector3f& e = component->GetBoundsExtent();
        const float values[6] = {c.x, c.y, c.z, e.x, e.y, e.z};
        for (int i = 0; i < 6; ++i)
            outCenterExtent[i] = values[i];
        return true;
    }
    void* GetClothScene() override { return GetOrCreateClothScene(); }
    void SetClothSceneGravity(const Vector3f& gravity) override
    {
        // The leading :: is needed because the member of the same name hides the free function.
        // Unlike that member, this does not create a scene: without one the gravity is dropped.
        if (ClothScene* scene = ::GetClothScene())
            scene->SetGravity(gravity);
    }
    void UpdateCollisionSpheres(Object& cloth) override
    {
        if (Cloth* component = AsCloth(cloth))
            component->UpdateCollisionSpheres();
    }
    void StartClothModule() override
    {
        SetPlayerLoopEntry(kBeginClothFrameEntry, &BeginClothFrame);
        SetPlayerLoopEntry(kEndClothFrameEntry, &EndClothFrame);
    }
    // The cloths step in worlds of their own, not in the physics scene: a physics scene that
    // comes or goes leaves the cloth scene as it is.
    void ForgetClothScene() override {}
    void ReleaseClothScene() override {}
};

ClothModule* s_ClothModule = nullptr;

// One module per engine start: the module registration calls the slot once.
struct ClothModuleInstallation
{
    ClothModuleInstallation() { SetModuleRegistrationHook(kModuleSlotCloth, &RegisterClothModule); }
};
// Its constructor runs during static initialisation, so the hook is in place without anyone
// calling into this code.
ClothModuleInstallation s_ClothModuleInstallation;
} // namespace

// Steps every cloth first and reads back afterwards. A cloth whose userData is null is stepped but
// not read back.
void SimulateClothScene(ClothScene& scene, float step, bool advance)
{
    if (advance)
        for (uint32_t i = 0; i < scene.GetNbCloths(); ++i)
            scene.GetCloth(i)->Simulate(step);
    for (uint32_t i = 0; i < scene.GetNbCloths(); ++i)
        if (Cloth* cloth = static_cast<Cloth*>(scene.GetCloth(i)->userData))
            cloth->ReadBackSimulation();
}

// Takes 70 percent of the new frame time and 30 percent of the previous step: after 0.02, a frame
// of 0.04 gives 0.028 + 0.006 = 0.034. A previous step of 0 means there is no history, so the
// frame time is used whole.
float SmoothClothDeltaTime(float previousStep, float frameTime)
{
    return previousStep != 0.0f ? frameTime * 0.7f + previousStep * 0.3f : frameTime;
}

float GetClothSmoothedDeltaTime()
{
    return s_ClothSmoothedDeltaTime;
}

// The delta times and the renderer list are filled before the job is scheduled, because the job
// may start at once and reads them all.
void BeginClothFrame()
{
    if (!ClothFrameRuns())
        return;
    const TimeManager* time = GetTimeManagerForReading();
    s_ClothFrameDeltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    s_ClothSmoothedDeltaTime = SmoothClothDeltaTime(s_ClothSmoothedDeltaTime, s_ClothFrameDeltaTime);
    // Does not create a scene: when there is none, there are no cloths to step.
    ClothScene* scene = GetClothScene();
    if (scene == nullptr)
        return;
    // Collecting prepares each renderer's cloth input and refreshes its cloth for its mesh.
    SkinnedMeshRenderer::CollectVisibleClothRenderers(ClothRenderers());
    ClearFenceWithoutSync(s_ClothJobFence);
    ScheduleJob(s_ClothJobFence, &ClothSimulationJob, scene, kJobScheduleReadyAtOnce);
}

void EndClothFrame()
{
    if (!ClothFrameRuns())
        return;
    FinishClothJob();
}

void RegisterClothModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // A second registration of the module leaves one entry.
    if (!callbacks.registerScriptBindings.Contains(&RegisterClothBindings))
        callbacks.registerScriptBindings.Register(&RegisterClothBindings);
    callbacks.initialize.Register(&CreateClothModuleInterface);
    callbacks.cleanup.Register(&DestroyClothModuleInterface);
}

// A repeated call keeps the existing module. If the allocation fails, no interface is set and the
// engine goes on without the cloth module.
void CreateClothModuleInterface()
{
    if (s_ClothModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ClothModule), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    s_ClothModule = new (memory) ClothModule;
    SetClothModuleInterface(s_ClothModule);
}

void DestroyClothModuleInterface()
{
    if (s_ClothModule == nullptr)
        return;
    // The order matters: the running job ends first, then the loop entries and the interface are
    // withdrawn so that nothing can reach the module, and only then is it destroyed.
    FinishClothJob();
    SetPlayerLoopEntry(kBeginClothFrameEntry, nullptr);
    SetPlayerLoopEntry(kEndClothFrameEntry, nullptr);
    SetClothModuleInterface(nullptr);
    // The module was built with placement new in memory from AllocateMemory, so the destructor is
    // called by hand and the memory is returned under the same label.
    s_ClothModule->~ClothModule();
    FreeMemory(s_ClothModule, kMemPhysics);
    s_ClothModule = nullptr;
}
