/*
 * Keeps, for one terrain asset, a sorted list of the instance IDs of the GameObjects that use it,
 * and sends them a change flag when its data changes, is loaded or goes away. Loading work is
 * split between a threaded step, which prepares splats and details, and a main step, which
 * refreshes the databases, tells the users and then makes the physics height field. IDs are
 * resolved again at each send, so a user that no longer exists is skipped. The class callbacks
 * list a sweep for quit time, and a file-wide flag set by that sweep silences the release step's
 * message.
 */
#include "Runtime/Terrain/TerrainData/TerrainData.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"

namespace
{
constexpr PersistentTypeID kTerrainDataClassID = 156;

/// Set while the quit sweep deletes the assets: their users are going too and are not told.
bool s_DeletingAllTerrainData = false;
} // namespace

// The terrain module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(TerrainData, kTerrainDataClassID)

void RegisterTerrainDataClass()
{
    RegisterCatalogueClass(kTerrainDataClassID, &TerrainData::CreateInstance, int32_t(sizeof(TerrainData)),
        ClassCallbacks{&TerrainData::InitializeClass, nullptr, &TerrainData::CleanupClass});
}

void TerrainData::InitializeClass()
{
    GetCallbackRegistry().cleanupStage2.Register(&DestroyAllTerrainData);
}

void TerrainData::CleanupClass()
{
    GetCallbackRegistry().cleanupStage2.Unregister(&DestroyAllTerrainData);
}

void DestroyAllTerrainData()
{
    // The assets are gathered into a list before the first deletion, because deleting takes
    // objects out of the registry that the search walks.
    dynamic_array<Object*> assets(kMemTempAlloc);
    FindObjectsOfType(TerrainData::GetClassTypeRecord(), assets);
    // Deletion runs each asset's release step, which frees what the asset made for itself; only
    // the notification is left out.
    s_DeletingAllTerrainData = true;
    for (Object* asset : assets)
        DeleteObjectUnlocked(asset);
    s_DeletingAllTerrainData = false;
}

// The detail database is given the tree database's address. Members are built in declaration
// order, so the tree database must stay declared before it.
TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_SplatDatabase(this),
      m_TreeDatabase(this),
      m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this),
      m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData() = default;

void TerrainData::ReleaseBeforeDestroy()
{
    if (!s_DeletingAllTerrainData)
        NotifyUsers(kTerrainDataWillBeDestroyed);
    m_SplatDatabase.DestroyBasemaps();
    m_DetailDatabase.DestroyAtlas();
    m_TreeDatabase.DestroyPrototypeMaterials();
    NamedObject::ReleaseBeforeDestroy();
}

void TerrainData::ApplyLoadedState(int32_t mode)
{
    NamedObject::ApplyLoadedState(mode);
    m_SplatDatabase.ApplyLoadedState();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    // Sent before the height field is remade, so a handler can't count on updated colliders yet.
    NotifyUsers(kTerrainEverythingChanged);
    m_Heightmap.CreatePhysicsHeightFieldAndUpdateColliders();
}

void TerrainData::ApplyLoadedStateThreaded()
{
    NamedObject::ApplyLoadedStateThreaded();
    m_SplatDatabase.PrepareLoadedState();
    m_DetailDatabase.PrepareLoadedState();
}

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidatePatches();
}

namespace
{
// Null becomes 0, so a null user takes one ordinary place in the list, which NotifyUsers passes
// over.
int32_t TerrainUserID(const GameObject* user)
{
    return user != nullptr ? user->GetInstanceID() : 0;
}
} // namespace

void TerrainData::AddUser(const GameObject* user)
{
    const int32_t id = TerrainUserID(user);
    // Kept as an index, not a pointer, because push_back may move the storage.
    const size_t at = size_t(std::lower_bound(m_Users.begin(), m_Users.end(), id) - m_Users.begin());
    if (at < m_Users.size() && m_Users[at] == id)
        return;
    m_Users.push_back(id);
    // Turns the appended ID into its sorted place: adding 20 to {10, 30} gives at = 1, then {10,
    // 30, 20}, then {10, 20, 30}.
    std::rotate(m_Users.begin() + at, m_Users.end() - 1, m_Users.end());
}

void TerrainData::RemoveUser(const GameObject* user)
{
    const int32_t id = TerrainUserID(user);
    int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (place == m_Users.end() || *place != id)
        return;
    // Closes the gap without disturbing the order that the binary searches need: removing 20 from
    // {10, 20, 30} gives {10, 30, 30}, and the pop drops the last.
    std::move(place + 1, m_Users.end(), place);
    m_Users.pop_back();
}

bool TerrainData::HasUser(const GameObject* user) const
{
    const int32_t id = TerrainUserID(user);
    const int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    return place != m_Users.end() && *place == id;
}

void TerrainData::NotifyUsers(int32_t flags)
{
    // A handler may add or remove users: walk a copy.
    const dynamic_array<int32_t> users(m_Users, kMemTempAlloc);
    for (int32_t id : users)
    {
        if (id == 0)
            continue;
        // Looked up only when its turn comes, so a user destroyed by an earlier handler is passed
        // over, while one merely removed from the list still gets this message.
        Object* object = ResolveInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
            continue;
        MessageData data = MessageData::Make(g_OnTerrainChangedMessage.m_ParameterType, flags);
        static_cast<GameObject*>(object)->SendMessageToComponents(g_OnTerrainChangedMessage, data);
    }
}

// The index is dropped: receivers learn that trees changed, not which one.
void TerrainData::NotifyTreeInstanceChanged(int32_t treeInstanceIndex)
{
    (void)treeInstanceIndex;
    NotifyUsers(kTerrainTreeInstancesChanged);
}

void TerrainData::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    m_PatchBoundsMultiplier = multiplier;
    // Patch bounds scale with the multiplier, so users hear of it as a height change. Setting an
    // equal value notifies them too.
    NotifyUsers(kTerrainHeightsChanged);
}

TerrainData* TerrainData::FindByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*GetClassTypeRecord()))
        return nullptr;
    return static_cast<TerrainData*>(object);
}
