#pragma once
// The cloth frame as the player runs it, for the tests and benchmarks that go through player-loop
// entries 114 and 115: the classes, a job queue, the null device (which answers that it is in a
// valid state), a physics manager, a time manager stepping 1/50 s a frame, the late-update list,
// the renderer classes and the cloth module with its entries; then skinned two-bone cylinders, visible, each with an
// enabled Cloth. Everything goes with the scene. Main thread.
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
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

class ClothFrameScene
{
public:
    /// `workers` job workers (0: no queue, jobs run where they are scheduled) and `cylinders`
    /// cloths. A job queue or cloth service already running is used and left running.
    ClothFrameScene(int32_t workers, int32_t cylinders)
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_OwnQueue = workers > 0 && !IsJobQueueCreated();
        if (m_OwnQueue)
            CreateJobQueue("Cloth frame jobs", "Cloth frame worker", workers);
        m_PreviousDevice = GetGfxDevice();
        m_Device = new NullGfxDevice();
        SetGfxDevice(m_Device);
        InitializePhysics();
        m_Physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Physics);
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_Time->SetCaptureFramerate(50);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        m_OwnBehaviourManagers = GetLateUpdateBehaviourManager() == nullptr;
        if (m_OwnBehaviourManagers)
            CreateBehaviourManagers();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
        m_OwnClothService = !GetClothModuleInterface().IsModulePresent();
        if (m_OwnClothService)
            CreateClothModuleInterface();
        GetClothModuleInterface().StartClothModule();

        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        MakeSkinnedCylinderMesh(*m_Mesh);
        m_Mesh->UpdateDeviceBuffers(*m_Device);
        for (int32_t c = 0; c < cylinders; ++c)
            AddCylinder(float(c));
    }
    ~ClothFrameScene()
    {
        for (GameObject* root : m_Roots)
            DestroyGameObject(*root);
        m_Mesh->ReleaseDeviceBuffers(*m_Device);
        DestroyObjectInstance(m_Mesh);
        if (m_OwnClothService)
            DestroyClothModuleInterface();
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        if (m_OwnBehaviourManagers)
            DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
        SetWorldPlaying(m_WasPlaying);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        DestroyObjectInstance(m_Physics);
        CleanupPhysics();
        SetGfxDevice(m_PreviousDevice);
        delete m_Device;
        if (m_OwnQueue)
            DestroyJobQueue();
    }
    ClothFrameScene(const ClothFrameScene&) = delete;
    ClothFrameScene& operator=(const ClothFrameScene&) = delete;

    // Empty when every cloth was built and the frames stepped it (its particles fell).
    const char* CheckSimulated() const
    {
        for (size_t index = 0; index < m_Roots.size(); ++index)
        {
            const Cloth& cloth = GetCloth(index);
            if (cloth.GetKitCloth() == nullptr)
                return "a cloth was not built";
            if (!(cloth.GetBoundsCentre().y < -0.5f))
                return "a cloth did not fall: the frames did not step it";
        }
        return nullptr;
    }

    // One frame up to entry 114: the clock advances and the late update moves each cloth's fade
    // and accelerations.
    void BeginFrame()
    {
        m_Time->Update();
        GetLateUpdateBehaviourManager()->Update();
        BeginClothFrame();
    }

    GameObject& GetRoot(size_t index) const { return *m_Roots[index]; }
    Cloth& GetCloth(size_t index) const
    {
        return static_cast<Cloth&>(*FindComponentOfType(*m_Roots[index], *Cloth::GetClassTypeRecord()));
    }
    SkinnedMeshRenderer& GetRenderer(size_t index) const
    {
        return static_cast<SkinnedMeshRenderer&>(*FindComponentOfType(*m_Roots[index], *SkinnedMeshRenderer::GetClassTypeRecord()));
    }

private:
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

    NullGfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    Mesh* m_Mesh = nullptr;
    bool m_WasPlaying = false;
    bool m_OwnQueue = false;
    bool m_OwnBehaviourManagers = false;
    bool m_OwnClothService = false;
    std::vector<GameObject*> m_Roots;
};

