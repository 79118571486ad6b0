#include "Runtime/Player/Scenes/SceneRecord.h"

#include <climits>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Scenes/SceneScriptingServices.h"

SceneRecord* SceneRecord::Create(int32_t handle, MemLabelIdentifier label, const core::string& path,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex)
{
    void* memory = AllocateMemory(sizeof(SceneRecord), alignof(SceneRecord), label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    SceneRecord* record = new (memory) SceneRecord(handle, label, path, sharedAssetsPath, guid, buildIndex);
    record->m_Embedded = false;
    return record;
}

SceneRecord::SceneRecord(int32_t handle, MemLabelIdentifier label, const core::string& path,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex)
    : m_MemLabel(label)
    , m_RefCount(1)
    , m_Handle(handle)
    , m_SharedAssetsPath(sharedAssetsPath)
    , m_BuildIndex(buildIndex)
    , m_LoadingState(kSceneNotLoaded)
    , m_LevelManagerIDs{}
    , m_SceneCullingMask(0x8000000000000000ull)
    , m_Embedded(true)
{
    SetPath(path, guid);
}

SceneRecord::~SceneRecord()
{
    // A Transform must never point at a freed record: whatever is still linked is let go.
    UnlinkRoots();
}

void SceneRecord::AddReference()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void SceneRecord::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1 || m_Embedded)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~SceneRecord();
    FreeMemory(this, label);
}

int32_t SceneRecord::GetReferenceCount() const
{
    return m_RefCount.load(std::memory_order_relaxed);
}

void SceneRecord::SetPath(const core::string& path, const GUID& guid)
{
    m_Path = path;
    m_Name = path.empty() ? core::string() : DeletePathNameExtension(GetLastPathNameComponent(path));
    m_GUID = guid;
}

void SceneRecord::SetName(const core::string& name)
{
    m_Name = name;
}

int32_t SceneRecord::GetRootCount() const
{
    SceneRootList& roots = const_cast<SceneRootList&>(m_Roots);
    int32_t count = 0;
    for (TransformListNode* node = roots.Begin(); node != roots.End(); node = node->next)
        ++count;
    return count;
}

Object* SceneRecord::GetLevelGameManager(int slot) const
{
    const int32_t instanceID = GetLevelManagerID(slot);
    if (instanceID == 0)
        return nullptr;
    if (Object* registered = FindRegisteredObject(instanceID))
        return registered;
    return LoadObjectForInstanceID(instanceID);
}

void SceneRecord::MakeLevelManagersCurrent() const
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const int slot = kFirstLevelManagerSlot + i;
        if (m_LevelManagerIDs[i] == 0)
            continue;
        if (Object* manager = GetLevelGameManager(slot))
            SetGlobalManagerByIndex(slot, manager);
    }
}

void SceneRecord::DestroyLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const int slot = kFirstLevelManagerSlot + i;
        if (Object* manager = GetLevelGameManager(slot))
            DestroyObject(manager);
        m_LevelManagerIDs[i] = 0;
    }
}

bool SceneRecord::IsLevelManager(const Object* object) const
{
    const int32_t instanceID = object != nullptr ? object->GetInstanceID() : 0;
    for (const int32_t managerID : m_LevelManagerIDs)
    {
        if (managerID == instanceID)
            return true;
    }
    return false;
}

void SceneRecord::DestroyRoots()
{
    while (!m_Roots.IsEmpty())
    {
        TransformListNode* first = m_Roots.Begin();
        Transform* root = first->owner;
        if (GameObject* gameObject = root->GetGameObjectPtr())
            DestroyObject(gameObject);
        // A root whose destruction was refused (or that has no GameObject) would be found first
        // again for ever; it leaves the list instead.
        if (m_Roots.Begin() == first)
            RemoveRootFromScene(*root, false);
    }
}

void SceneRecord::UnlinkRoots()
{
    while (!m_Roots.IsEmpty())
    {
        TransformListNode* first = m_Roots.Begin();
        SceneRootList::Unlink(*first);
        first->owner->SetRootSceneInternal(nullptr);
    }
}

void SceneRecord::NotifySceneLoaded(int32_t loadMode)
{
    const SceneScriptingServices* scripting = GetSceneScriptingServices();
    if (scripting != nullptr && scripting->m_SceneLoaded != nullptr)
        scripting->m_SceneLoaded(m_Handle, loadMode);
}
