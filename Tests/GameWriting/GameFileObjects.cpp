/*
 * Makes and owns the objects of a game file, and hands them to a fixture for writing. Nodes and
 * scripts are first only linked and recorded; AddToFile then builds the transform hierarchies,
 * applies poses and activation, and adds the objects. The record of made objects, with their path
 * IDs, drives both the writing and the destruction.
 */
#include "Tests/GameWriting/GameFileObjects.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/GameWriting/GameScripts.h"

GameFileObjects::~GameFileObjects()
{
    // Only the transform at index 0 releases, so each hierarchy goes once; transforms that have
    // none are skipped.
    for (const auto& [object, pathID] : m_Made)
    {
        auto* transform = dynamic_cast<Transform*>(object);
        if (transform != nullptr && transform->GetHierarchy() != nullptr && transform->GetHierarchyIndex() == 0)
            ReleaseTransformHierarchy(*transform);
    }
    // All parent and child links are cut before anything is destroyed, so no transform points to
    // one already gone.
    for (const auto& [object, pathID] : m_Made)
    {
        if (auto* transform = dynamic_cast<Transform*>(object))
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
    }
    for (auto made = m_Made.rbegin(); made != m_Made.rend(); ++made)
        DestroyObjectInstance(made->first);
}

// Path ID 0 marks an object that is owned here but stays out of the file: it gets no reference
// mapping, and AddToFile passes over it.
void GameFileObjects::Keep(Object& object, bool inFile)
{
    const int64_t pathID = inFile ? ++m_LastPathID : 0;
    if (inFile)
        m_Fixture.MapReference(object.GetInstanceID(), 0, pathID);
    m_Made.emplace_back(&object, pathID);
}

GameObject& GameFileObjects::Node(const std::string& name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
    GameObject* father)
{
    GameObject& gameObject = Make<GameObject>();
    Transform& transform = Make<Transform>();
    gameObject.SetName(name.c_str());
    gameObject.AppendComponent(transform);
    if (father != nullptr)
    {
        // The father must already have its Transform, as any made by Node does. The link is set in
        // both directions.
        Transform& parent = *father->GetTransform();
        parent.GetChildrenInternal().push_back(&transform);
        transform.SetParentInternal(&parent);
    }
    else
        m_Roots.push_back(&transform);
    // The pose is only noted here; it is applied once the hierarchies are built.
    m_Poses.push_back({&transform, position, rotation, scale});
    return gameObject;
}

MonoBehaviour& GameFileObjects::AddScript(GameObject& gameObject, size_t script)
{
    MonoBehaviour& behaviour = Add<MonoBehaviour>(gameObject);
    behaviour.SetScriptInstanceIDUnchecked(GameScriptWriteID(script));
    behaviour.SetEnabled(true);
    return behaviour;
}

void GameFileObjects::AddToFile()
{
    for (Transform* root : m_Roots)
        BuildTransformHierarchy(*root);
    for (const Pose& pose : m_Poses)
        pose.transform->SetLocalPositionRotationScale(pose.position, pose.rotation, pose.scale);
    for (Transform* root : m_Roots)
        root->GetGameObjectPtr()->SetActiveFlagRecursively(true);
    for (const auto& [object, pathID] : m_Made)
        if (pathID != 0)
            m_Fixture.AddObject(*object, pathID);
}

// In order of making, including objects kept out of the file. The pointers stay owned here and end
// with this object.
std::vector<Object*> GameFileObjects::Made() const
{
    std::vector<Object*> made;
    for (const auto& [object, pathID] : m_Made)
        made.push_back(object);
    return made;
}
