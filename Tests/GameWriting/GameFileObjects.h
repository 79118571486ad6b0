#pragma once
// The objects of one game file made to be written and destroyed together: each made object keeps
// the path ID it is written at (in the order made), GameObjects are made with their Transform at
// a local pose under an optional father, and scripts are attached by their index in the game's
// script set. Writing builds the hierarchies, sets the poses and activates every GameObject (so
// the scripts run) before adding the objects to the file; destruction releases the hierarchy
// blocks and cuts the links first. Main thread, with every class registered.
//
//     SerializedFileFixture fixture = GameFileFixture();
//     GameFileObjects objects(fixture);
//     GameObject& floor = objects.Node("Floor", Vector3f(0, -0.1f, 0));
//     objects.Add<BoxCollider>(floor);
//     objects.AddScript(floor, 0);
//     objects.AddToFile();
//     std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class MonoBehaviour;
class Transform;

class GameFileObjects
{
public:
    explicit GameFileObjects(SerializedFileFixture& fixture) : m_Fixture(fixture) {}
    ~GameFileObjects();
    GameFileObjects(const GameFileObjects&) = delete;
    GameFileObjects& operator=(const GameFileObjects&) = delete;

    /// An object of the file (not in the file: no path ID; the managers name their own), at its
    /// defaults.
    template<class Class>
    Class& Make(bool inFile = true)
    {
        auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        object->Reset();
        Keep(*object, inFile);
        return *object;
    }

    /// A GameObject with its Transform at a local pose under `father` (none: a root).
    GameObject& Node(const std::string& name, const Vector3f& position, const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), GameObject* father = nullptr);

    template<class Class>
    Class& Add(GameObject& gameObject)
    {
        Class& component = Make<Class>();
        gameObject.AppendComponent(component);
        return component;
    }

    /// An enabled behaviour running script `script` of the game's script set.
    MonoBehaviour& AddScript(GameObject& gameObject, size_t script);

    /// The hierarchies built, every pose set and every GameObject active, then every object of the
    /// file added in the order made.
    void AddToFile();

    /// Every object made, in the order made (the managers' objects too).
    std::vector<Object*> Made() const;

private:
    void Keep(Object& object, bool inFile);

    struct Pose
    {
        Transform* transform;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    SerializedFileFixture& m_Fixture;
    std::vector<std::pair<Object*, int64_t>> m_Made;
    std::vector<Transform*> m_Roots;
    std::vector<Pose> m_Poses;
    int64_t m_LastPathID = 1;
};
