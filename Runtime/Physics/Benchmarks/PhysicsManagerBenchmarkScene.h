#pragma once
// Benchmark helper: the physics module started as the engine starts it (kit, scene and a physics
// manager in its global slot), GameObjects made for the benchmark, and everything torn down at the
// end. Main thread.
#include <initializer_list>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

struct PhysicsManagerBenchmarkScene
{
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> gameObjects;

    /// `registerHandlers` adds the benchmark's message handlers to the table before it is built.
    template <class RegisterHandlers>
    explicit PhysicsManagerBenchmarkScene(RegisterHandlers&& registerHandlers)
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        InitializePhysics();
        manager = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, manager);
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        registerHandlers(table);
        table.Build();
    }
    ~PhysicsManagerBenchmarkScene()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyGameObject(*gameObject);
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        DestroyObjectInstance(manager);
        CleanupPhysics();
        GetMessageHandlerTable().Clear();
    }
    PhysicsManagerBenchmarkScene(const PhysicsManagerBenchmarkScene&) = delete;
    PhysicsManagerBenchmarkScene& operator=(const PhysicsManagerBenchmarkScene&) = delete;

    /// An active GameObject with a Transform at `position` and `scale`, then the named components.
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position,
        const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform"});
        gameObject.GetTransform()->SetPosition(position);
        gameObject.GetTransform()->SetLocalScale(scale);
        for (const char* component : components)
            gameObject.AddComponentByName(component, nullptr);
        gameObjects.push_back(&gameObject);
        return gameObject;
    }
    void Step() { manager->Simulate(0.02f); }
};
