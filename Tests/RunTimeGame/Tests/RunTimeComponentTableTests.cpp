// Every behaviour class of the class catalogue, added by AddComponent to a GameObject of a scene of
// the engine the player's own start-up steps brought up: it is switched on and in its lists at once,
// as a behaviour made at run time is. A 2D collider is added beside a body with automatic mass, and
// its shapes are in the world at once: the body counts it and takes its mass. Runs in a forked
// child: the engine's start-up is one-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/Tests/HeadlessEngineStart.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/ComponentRules/ComponentTypeRules.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Tests/SampleGame/SampleGame.h"

namespace
{
// The mass of the collider's fixtures at its density, from their shapes.
float FixtureMass(const Collider2D& collider)
{
    float mass = 0.0f;
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
    {
        solver2d::b2MassProperties properties{};
        fixture->GetShape()->ComputeMassProperties(&properties, collider.GetDensity());
        mass += properties.mass;
    }
    return mass;
}

// Classes that need more than themselves before they have a shape: a tilemap collider the tiles
// of its (new, empty) tilemap, a composite the colliders it merges. Both still count as enabled.
bool HasNoShapeOfItsOwn(const TypeRecord& type)
{
    return type.IsDerivedFrom(*TilemapCollider2D::GetClassTypeRecord()) || type.IsDerivedFrom(*CompositeCollider2D::GetClassTypeRecord());
}

// Whether an object of the class can be made at all: the catalogue also registers the classes
// this program does not implement, which cannot; an abstract class is made through one of its
// classes.
bool CanBeMade(const TypeRecord& type)
{
    if (!type.isAbstract)
        return IsCreatableType(&type);
    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    FindDerivedTypes(type, concrete, true);
    return std::any_of(concrete.begin(), concrete.end(), [](const TypeRecord* derived) { return IsCreatableType(derived); });
}

// Whether the class and every class it requires beside it can be made.
bool CanBeAdded(const TypeRecord& type)
{
    if (!CanBeMade(type))
        return false;
    const ComponentTypeList& required = GetRequiredComponentTypes(type);
    return std::all_of(required.begin(), required.end(), [](const TypeRecord* need) { return CanBeMade(*need); });
}

// What went wrong for one class, or "".
std::string AddOneBehaviour(const TypeRecord& type)
{
    const std::string name = type.className;
    const bool collider = type.IsDerivedFrom(*Collider2D::GetClassTypeRecord());
    GameObject& gameObject = CreateGameObject(("Made " + name).c_str());
    Rigidbody2D* body = nullptr;
    constexpr float kSetMass = 7.0f;
    if (collider)
    {
        body = static_cast<Rigidbody2D*>(gameObject.AddComponentInternal(Rigidbody2D::GetClassTypeRecord(), nullptr, nullptr));
        if (body == nullptr)
            return name + ": no Rigidbody2D\n";
        body->SetMass(kSetMass);
        body->SetUseAutoMass(true);
    }
    core::string error;
    Component* component = gameObject.AddComponentInternal(&type, nullptr, &error);
    if (component == nullptr)
        return name + ": not added (" + error.c_str() + ")\n";
    const Behaviour& behaviour = static_cast<const Behaviour&>(*component);
    std::string text;
    if (!behaviour.GetEnabled())
        text += name + ": disabled\n";
    if (!behaviour.IsAddedToManager())
        text += name + ": not awake\n";
    if (collider && !HasNoShapeOfItsOwn(type))
    {
        dynamic_array<Collider2D*> attached(kMemTempAlloc);
        const int32_t count = body->GetAttachedColliders(attached);
        if (count != 1)
            text += name + ": " + std::to_string(count) + " colliders attached\n";
        // A dynamic body of shapes without area (an edge) weighs 1.
        const float shapes = FixtureMass(static_cast<const Collider2D&>(*component));
        const float expected = shapes > 0.0f ? shapes : 1.0f;
        if (!(std::fabs(body->GetMass() - expected) <= 1e-4f * std::max(1.0f, expected)) || body->GetMass() == kSetMass)
            text += name + ": mass " + std::to_string(body->GetMass()) + ", its shapes' " + std::to_string(shapes) + "\n";
    }
    return text;
}

// The child's transcript: what went wrong, else the number of classes tried.
std::string AddEveryBehaviour(const std::string& dataFolder)
{
    const std::string failure = StartHeadlessEngine(dataFolder);
    if (!failure.empty())
        return failure;

    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    FindDerivedTypes(*Behaviour::GetClassTypeRecord(), types, true);
    std::string text;
    for (const TypeRecord* type : types)
    {
        // A script component is made for its script, which the script runs' own tests add.
        if (type == &GetScriptComponentTypeRecord() || !CanBeAdded(*type))
            continue;
        text += AddOneBehaviour(*type);
    }
    // The catalogue is the player's: one class of each module that adds behaviours is in it.
    for (const char* name : {"Camera", "Light", "BoxCollider2D", "TilemapCollider2D", "PointEffector2D", "Grid", "SortingGroup",
             "ConstantForce", "NavMeshAgent", "OffMeshLink", "WindZone", "Projector", "LensFlare", "Skybox"})
    {
        const TypeRecord* type = FindTypeByName(name);
        if (type == nullptr || std::find(types.begin(), types.end(), type) == types.end())
            text += std::string(name) + ": not among the behaviour classes\n";
    }
    return text;
}

TEST(RunTimeComponentTable, EveryBehaviourClassAddedInASceneIsEnabledAndAwake)
{
    EnsureAllClassesRegistered();
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    ScratchFolder scratch("QueltRunTimeComponents");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string dataFolder = scratch.Path() + "/QueltPlayer_Data";
    std::string error;
    ASSERT_TRUE(WriteSampleGame(dataFolder, SampleGameOptions(), &error)) << error;
    if (madeFileSystem)
        DestroyFileSystem();
    const EngineChildResult result = RunInEngineChild(
        [&] {
            setenv("HOME", scratch.Path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
            return AddEveryBehaviour(dataFolder);
        },
        120);
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript, "");
}
} // namespace
