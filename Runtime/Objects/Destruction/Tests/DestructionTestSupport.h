#pragma once
// Test support for destruction: a GameObject fixture whose objects may be destroyed by the code
// under test (only the survivors are destroyed at the end), and a deletion log that names every
// object as it leaves the registry ("Name" for a GameObject, "Name.Class" for a component).
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"

/// True while the ID is registered (looked up without loading).
bool IsRegisteredID(int32_t id);
/// Keeps only the objects that are still registered, each once (the code under test destroyed the
/// others, so their pointers must not be touched).
void KeepRegisteredObjects(std::vector<Object*>& objects);

class DestructionTest : public GameObjectTest
{
protected:
    void TearDown() override;

    static bool IsAlive(int32_t id) { return IsRegisteredID(id); }
    /// From now on the object's leaving the registry is appended to m_Deleted.
    void WatchDeletion(Object& object);
    /// Watches the GameObject and every component it has now.
    void WatchGameObject(GameObject& gameObject);
    /// The label m_Deleted uses for the object.
    static std::string DeletionLabel(const Object& object);

    std::vector<std::string> m_Deleted;

private:
    static void RecordDeletion(void* userData, Object* object, int32_t eventCode);
};
