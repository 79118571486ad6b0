#pragma once
// Test fixture for the unloading tests: a stored-object manager over a scratch folder, named
// objects made in memory (assets, components, script components, GameObjects with Transforms)
// that are destroyed at the end when the run under test left them alive, and a run that captures
// the console text it prints.
//
// Objects that earlier tests of the runner left alive are none of these tests' business: an
// unload-roots hook of the fixture keeps every object that existed when the test began.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"

class GameObject;
class Object;
class UnloadMarker;
class UnloadTestAsset;
class UnloadTestBehaviour;
class UnloadTestComponent;

class UnloadUnusedAssetsTest : public StoredObjectScratchTest
{
public:
    void SetUp() override;
    void TearDown() override;

    /// A run-time asset under the name, with the hide flags.
    UnloadTestAsset& Asset(const char* name, uint32_t hideFlags = 0);
    /// A run-time component under the name, on the GameObject or on none.
    UnloadTestComponent& ComponentOf(const char* name, GameObject* gameObject = nullptr);
    /// A run-time script component under the name, on the GameObject or on none.
    UnloadTestBehaviour& Behaviour(const char* name, GameObject* gameObject = nullptr, uint32_t hideFlags = 0);
    /// A GameObject with a Transform, under `parent`'s Transform (none: a root); its Transform is
    /// named "<name>.Transform".
    GameObject& Node(const char* name, GameObject* parent = nullptr);
    /// Records an object made otherwise under the name, to be destroyed at the end.
    void Name(const char* name, Object& object);

    /// The instance ID of a named object.
    int32_t ID(const std::string& name) const;
    /// Whether the named object is still registered.
    bool Alive(const std::string& name) const;
    /// Flags every named object as belonging to a serialized file.
    void MakePersistent(const std::vector<const char*>& names);

    /// One run; answers the console text it printed.
    std::string Unload(bool includeManagedReferences = false);
    /// Destroys what the test made and is still alive, and forgets the names.
    void DestroyMade();

private:
    static void KeepEarlierObjects(const void* fixture, UnloadMarker& marker);

    std::map<std::string, int32_t> m_Named;
    std::vector<int32_t> m_Made;
    std::vector<int32_t> m_Earlier;
};
