/*
 * Lets a test run a real unload in a process that already holds other objects. SetUp notes the IDs
 * of all objects present and registers a hook that marks them during each unload, so they stay.
 * The helpers create objects under names, by which tests later ask for IDs and survival. TearDown
 * withdraws the hook, then destroys whatever the test made and the unload left.
 */
#include "Runtime/Player/Unloading/Tests/UnloadTestFixture.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

void UnloadUnusedAssetsTest::SetUp()
{
    StoredObjectScratchTest::SetUp();
    BuildNoReferenceScanClassSet();
    m_Earlier.clear();
    // The map can hold IDs without an object; these are skipped. Keeping IDs rather than pointers
    // means nothing dangles if an object goes later.
    GetInstanceIDMap()->ForEach([this](int32_t id, Object* object) {
        if (object != nullptr)
            m_Earlier.push_back(id);
    });
    GetCallbackRegistry().unloadUnusedAssets.Register(&UnloadUnusedAssetsTest::KeepEarlierObjects, this);
}

void UnloadUnusedAssetsTest::TearDown()
{
    // The same function and user data as in SetUp identify the hook, which must go before the
    // fixture it points to does.
    GetCallbackRegistry().unloadUnusedAssets.Unregister(&UnloadUnusedAssetsTest::KeepEarlierObjects, this);
    // Covers what the helpers made. Objects loaded from a file are not in m_Made, so
    // UnloadStoredAssetsTest destroys those itself before calling this.
    DestroyMade();
    StoredObjectScratchTest::TearDown();
}

void UnloadUnusedAssetsTest::KeepEarlierObjects(const void* fixture, UnloadMarker& marker)
{
    for (int32_t id : static_cast<const UnloadUnusedAssetsTest*>(fixture)->m_Earlier)
        MarkObjectUsed(id, marker);
}

void UnloadUnusedAssetsTest::Name(const char* name, Object& object)
{
    // A name used twice finds the newer object, but m_Made keeps both IDs, so both are destroyed.
    m_Named[name] = object.GetInstanceID();
    m_Made.push_back(object.GetInstanceID());
}

UnloadTestAsset& UnloadUnusedAssetsTest::Asset(const char* name, uint32_t hideFlags)
{
    auto* asset = static_cast<UnloadTestAsset*>(CreateObjectOfType(UnloadTestAsset::GetClassTypeRecord()));
    asset->SetName(name);
    asset->SetHideFlags(hideFlags);
    Name(name, *asset);
    return *asset;
}

UnloadTestComponent& UnloadUnusedAssetsTest::ComponentOf(const char* name, GameObject* gameObject)
{
    auto* component =
        static_cast<UnloadTestComponent*>(CreateObjectOfType(UnloadTestComponent::GetClassTypeRecord()));
    if (gameObject != nullptr)
        gameObject->AppendComponent(*component);
    Name(name, *component);
    return *component;
}

UnloadTestBehaviour& UnloadUnusedAssetsTest::Behaviour(const char* name, GameObject* gameObject, uint32_t hideFlags)
{
    auto* behaviour =
        static_cast<UnloadTestBehaviour*>(CreateObjectOfType(UnloadTestBehaviour::GetClassTypeRecord()));
    behaviour->SetHideFlags(hideFlags);
    if (gameObject != nullptr)
        gameObject->AppendComponent(*behaviour);
    Name(name, *behaviour);
    return *behaviour;
}

GameObject& UnloadUnusedAssetsTest::Node(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform"});
    Name(name, gameObject);
    Transform* transform = gameObject.GetTransform();
    // The transform gets a name of its own: Node("root") yields "root" and "root.Transform".
    Name((std::string(name) + ".Transform").c_str(), *transform);
    if (parent != nullptr)
        transform->SetParent(parent->GetTransform(), 0);
    return gameObject;
}

int32_t UnloadUnusedAssetsTest::ID(const std::string& name) const
{
    const auto found = m_Named.find(name);
    // 0 stands for an unknown name, which Alive therefore reports as not alive.
    return found != m_Named.end() ? found->second : 0;
}

bool UnloadUnusedAssetsTest::Alive(const std::string& name) const
{
    const int32_t id = ID(name);
    return id != 0 && FindRegisteredObject(id) != nullptr;
}

void UnloadUnusedAssetsTest::MakePersistent(const std::vector<const char*>& names)
{
    for (const char* name : names)
    {
        if (Object* object = FindRegisteredObject(ID(name)))
            object->SetIsPersistent(true);
    }
}

std::string UnloadUnusedAssetsTest::Unload(bool includeManagedReferences)
{
    ConsoleCapture console;
    UnloadUnusedAssets(includeManagedReferences);
    // The text is copied out before the capture ends with the scope.
    return console.Text();
}

void UnloadUnusedAssetsTest::DestroyMade()
{
    // GameObjects first, with their components and children; then whatever is left, each looked
    // up again because an earlier destruction may have taken it along.
    // The persistent flag of objects made in memory is only pretended; nothing is to be forgotten.
    for (int32_t id : m_Made)
    {
        if (Object* object = FindRegisteredObject(id))
            object->SetIsPersistent(false);
    }
    const TypeRecord& gameObjectType = *GameObject::GetClassTypeRecord();
    for (int32_t id : m_Made)
    {
        // If destroying a parent took its child along, the child's ID finds null here and is
        // skipped.
        Object* object = FindRegisteredObject(id);
        if (object != nullptr && object->IsDerivedFrom(gameObjectType))
            DestroyObject(object);
    }
    for (int32_t id : m_Made)
    {
        if (Object* object = FindRegisteredObject(id))
            DestroyObjectInstance(object);
    }
    // Afterwards ID gives 0 for the old names, and a second call has nothing to destroy.
    m_Made.clear();
    m_Named.clear();
}
