/*
 * Keeps a terrain's placed trees consistent with its prototype list and with the per-prototype
 * records the renderers use. Adding, removing or re-grounding trees, or replacing either list
 * through the setters, runs ValidateTrees before the owning asset's users are notified, so they
 * see no instance with an out-of-range prototype index from those paths. The records in
 * m_PrototypeData run parallel to m_TreePrototypes and are rebuilt as a whole from the prefabs.
 * Without an owner the lists can still be edited, but no heights are snapped and nobody is
 * notified.
 */
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
/// [0, 1], NaN to 0: a NaN position would reach float-to-int conversions of the renderers.
float TreeClampUnit(float v)
{
    // NaN fails the comparison and so takes the 0 branch, as negative values do; 1.7 becomes 1.
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}
} // namespace

void TreeDatabase::ValidateTrees()
{
    const int32_t prototypeCount = int32_t(m_TreePrototypes.size());
    dynamic_array<int32_t> removed(kMemTempAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance& instance = m_TreeInstances[i];
        instance.position = Vector3f(
            TreeClampUnit(instance.position.x), TreeClampUnit(instance.position.y), TreeClampUnit(instance.position.z));
        if (instance.index < 0 || instance.index >= prototypeCount)
        {
            removed.push_back(instance.index);
            continue;
        }
        // Compacts in place and keeps the order. `kept` never passes `i`, so no unread instance is
        // overwritten: with the second of three trees invalid, the third moves to slot 1 and
        // `kept` ends at 2.
        m_TreeInstances[kept++] = instance;
    }
    m_TreeInstances.resize_uninitialized(kept);
    // std::unique only drops equal neighbours, hence the sort: removed indices 7, 3, 7 are
    // reported as 3 and 7, once each.
    std::sort(removed.begin(), removed.end());
    const int32_t* end = std::unique(removed.begin(), removed.end());
    const int32_t context = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    for (const int32_t* index = removed.begin(); index != end; ++index)
    {
        const core::string message = FormatString("Tree removed: invalid prototype %d", *index);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, context);
    }
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    // Checked before the append, so the validation below cannot drop the new tree again and `true`
    // means it is in the list.
    if (instance.index < 0 || instance.index >= int32_t(m_TreePrototypes.size()))
    {
        const core::string message = FormatString("Cannot add tree instance: invalid prototype index %d", instance.index);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    m_TreeInstances.push_back(instance);
    if (m_Owner != nullptr)
    {
        const Heightmap& heightmap = m_Owner->GetHeightmap();
        // Stored heights are fractions of the terrain's vertical size: ground at 30 on a terrain
        // 120 high is stored as 0.25.
        m_TreeInstances.back().position.y =
            heightmap.GetInterpolatedHeight(instance.position.x, instance.position.z) / heightmap.GetSize().y;
    }
    // Runs after the snap so that the computed height is clamped to [0, 1] along with x and z.
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainTreeInstancesChanged);
    return true;
}

int32_t TreeDatabase::RemoveTrees(const Vector2f& point, int32_t prototype, float radius)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        const TreeInstance& instance = m_TreeInstances[i];
        const float dx = instance.position.x - point.x;
        const float dz = instance.position.z - point.y;
        // Squared distances are compared, which needs no root: an offset of (0.03, 0.04) gives
        // 0.0025, inside a radius of 0.06 (0.0036). A tree exactly on the circle is removed, since
        // only a strictly greater distance survives.
        const bool survives = (prototype != -1 && instance.index != prototype) || dx * dx + dz * dz > radius * radius;
        if (survives)
            m_TreeInstances[kept++] = instance;
    }
    const int32_t removed = int32_t(m_TreeInstances.size() - kept);
    // With nothing removed, the loop copied each instance onto itself, so the list is unchanged
    // and users are spared a notification.
    if (removed == 0)
        return 0;
    m_TreeInstances.resize_uninitialized(kept);
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainTreeInstancesChanged);
    return removed;
}

void TreeDatabase::RecalculateTreePositions()
{
    // The ground heights come from the owner's heightmap, so without an owner there is nothing to
    // snap to.
    if (m_Owner == nullptr)
        return;
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float height = heightmap.GetSize().y;
    for (TreeInstance& instance : m_TreeInstances)
        instance.position.y = heightmap.GetInterpolatedHeight(instance.position.x, instance.position.z) / height;
    ValidateTrees();
    m_Owner->NotifyUsers(kTerrainTreeInstancesChanged);
}

TreeDatabase::~TreeDatabase()
{
    DestroyPrototypeMaterials();
}

void TreeDatabase::SetTreeInstance(int32_t index, const TreeInstance& instance)
{
    if (index < 0 || size_t(index) >= m_TreeInstances.size())
    {
        const core::string message =
            FormatString("Cannot set tree instance %d: the terrain holds %d trees", index, int32_t(m_TreeInstances.size()));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
        return;
    }
    m_TreeInstances[size_t(index)] = instance;
    // Passes the index of the one changed tree instead of raising the flag that stands for the
    // whole instance list.
    if (m_Owner != nullptr)
        m_Owner->NotifyTreeInstanceChanged(index);
}

void TreeDatabase::SetTreeInstances()
{
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainTreeInstancesChanged);
}

void TreeDatabase::SetTreePrototypes(const TreePrototype* prototypes, size_t count)
{
    // The new list may be read from the current one.
    dynamic_array<TreePrototype> replaced(kMemTerrain);
    replaced.reserve(count);
    for (size_t i = 0; i < count; ++i)
        replaced.push_back(prototypes[i]);
    // The old list now lives in `replaced` until the function returns; the copy above was complete
    // before it was displaced.
    m_TreePrototypes.swap(replaced);
    // Must follow the swap, because instances are checked against the new prototype count, and
    // precede the refresh, whose notification lets users read the instances.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::DestroyPrototypeMaterials()
{
    for (TreePrototypeData& data : m_PrototypeData)
        data.DestroyMaterials();
}

void TreeDatabase::RefreshPrototypes()
{
    // Has to come before the clear, while the records through which the materials are reached
    // still exist.
    DestroyPrototypeMaterials();
    m_PrototypeData.clear();
    // One record per prototype even when its prefab is missing, so that an instance's prototype
    // index addresses both lists.
    m_PrototypeData.resize_initialized(m_TreePrototypes.size());
    const int32_t context = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        const TreePrototype& prototype = m_TreePrototypes[i];
        auto* prefab = static_cast<GameObject*>(
            ResolveReferenceOfClass(prototype.prefab.m_InstanceID, GameObject::GetClassTypeRecord()));
        if (prefab == nullptr)
        {
            ReportLogEntry("A tree couldn't be loaded because the prefab is missing.", 0, __FILE__, __LINE__,
                kLogModeError, context);
            continue;
        }
        m_PrototypeData[i].InitFromPrefab(*prefab, m_PrototypesIgnoreScale, prototype.bendFactor);
    }
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainEverythingChanged);
}

void TreeDatabase::RemoveTreePrototype()
{
    ReportLogEntry("only implemented in editor", 0, __FILE__, __LINE__, kLogModeError);
}

bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_PrototypesIgnoreScale)
        return false;
    for (const TreePrototype& prototype : m_TreePrototypes)
    {
        const auto* prefab = static_cast<const GameObject*>(
            ResolveReferenceOfClass(prototype.prefab.m_InstanceID, GameObject::GetClassTypeRecord()));
        const Transform* transform = prefab != nullptr ? prefab->GetTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f off = transform->GetLossyScale() - Vector3f(1.0f, 1.0f, 1.0f);
        // The squared length is held against a squared tolerance of 1e-5, so rounding noise in a
        // scale passes as 1, while (1, 1, 1.1) gives about 0.01 and asks for the upgrade.
        if (SqrMagnitude(off) > 1e-5f * 1e-5f)
            return true;
    }
    return false;
}
