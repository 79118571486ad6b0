#include "Runtime/Player/Scenes/SceneRecord.h"

// Skeleton so that the other areas link until the scene records are built.
SceneRecord* SceneRecord::Create(int32_t handle, MemLabelIdentifier label, const core::string& path,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex)
{
    return new SceneRecord(handle, label, path, sharedAssetsPath, guid, buildIndex);
}

SceneRecord::SceneRecord(int32_t handle, MemLabelIdentifier label, const core::string& path,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex)
    : m_MemLabel(label), m_RefCount(1), m_Handle(handle), m_Path(path), m_SharedAssetsPath(sharedAssetsPath),
      m_GUID(guid), m_BuildIndex(buildIndex), m_LoadingState(kSceneNotLoaded), m_LevelManagerIDs{}, m_Unused(INT64_MIN),
      m_Embedded(false)
{
}

SceneRecord::~SceneRecord() = default;
void SceneRecord::AddReference() { m_RefCount.fetch_add(1); }
void SceneRecord::Release()
{
    if (m_RefCount.fetch_sub(1) == 1 && !m_Embedded)
        delete this;
}
int32_t SceneRecord::GetReferenceCount() const { return m_RefCount.load(); }
void SceneRecord::SetPath(const core::string& path, const GUID& guid) { m_Path = path; m_GUID = guid; }
void SceneRecord::SetName(const core::string& name) { m_Name = name; }
int32_t SceneRecord::GetRootCount() const { return 0; }
Object* SceneRecord::GetLevelGameManager(int) const { return nullptr; }
void SceneRecord::MakeLevelManagersCurrent() const {}
void SceneRecord::DestroyLevelManagers() {}
bool SceneRecord::IsLevelManager(const Object*) const { return false; }
void SceneRecord::DestroyRoots() {}
void SceneRecord::UnlinkRoots() {}
void SceneRecord::NotifySceneLoaded(int32_t) {}
