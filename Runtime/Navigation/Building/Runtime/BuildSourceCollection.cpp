/*
 * Gathers colliders or mesh renderers, then terrains, and appends a NavMeshBuildSource for each
 * one that passes the filters. CollectBuildSources makes the overrides from the markups once and
 * hands them to the collectors by reference, so parent walks done for one collector shorten those
 * of the next. The list of colliders is shared as well: the terrain step searches it to decide
 * whether a terrain counts, so the collider step has to come first. Sources are given instance
 * IDs, not pointers, for their component and their mesh or terrain data.
 */
#include "Runtime/Navigation/Building/Runtime/BuildSourceCollection.h"

#include <algorithm>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace NavBuild
{
namespace
{
// Half size of the query box when no bounds are asked for. Being finite, it keeps centre ± extent
// free of infinities.
constexpr float kUnboundedQueryExtent = 1e10f;

// Instance ID to a value, sorted by ID. A lookup walks from a Transform up through its parents and
// remembers the answer for every Transform it passed, so the next lookup in the subtree stops
// early.
template <typename Value>
class OverrideMap
{
public:
    // The fallback is the answer when neither the Transform nor a parent of it has an entry.
    explicit OverrideMap(Value fallback) : m_Fallback(fallback) {}

    // A second Set for the same ID replaces the value, so the last of several markups on one root
    // wins.
    void Set(int32_t id, Value value)
    {
        Entry* entry = LowerBound(id);
        if (entry != m_Entries.end() && entry->id == id)
        {
            entry->value = value;
            return;
        }
        // The index is taken before push_back, which may move the storage and leave the entry
        // pointer dangling.
        const size_t place = size_t(entry - m_Entries.begin());
        m_Entries.push_back(Entry{id, value});
        // Moves the new entry from the end to its sorted place: adding 5 to 3, 9 gives 3, 9, 5 and
        // then 3, 5, 9.
        std::rotate(m_Entries.begin() + place, m_Entries.end() - 1, m_Entries.end());
    }

    // The nearest entry wins, starting with the Transform's own, so an override deeper in the
    // hierarchy beats one above it. Markups must all be set before the first lookup: remembered
    // answers are ordinary entries and would hide a markup added higher up later. A null Transform
    // gets the fallback.
    Value Lookup(const Transform* transform)
    {
        // With no entries the walk could find nothing, so it is skipped and nothing is remembered.
        if (m_Entries.empty())
            return m_Fallback;
        dynamic_array<int32_t> visited(kMemTempAlloc);
        Value answer = m_Fallback;
        for (; transform != nullptr; transform = transform->GetParent())
        {
            const int32_t id = transform->GetInstanceID();
            const Entry* entry = LowerBound(id);
            if (entry != m_Entries.end() && entry->id == id)
            {
                answer = entry->value;
                break;
            }
            visited.push_back(id);
        }
        // With area 3 set on R and the chain R, A, B, looking up B stores 3 for A and B; a sibling
        // of B then stops at A. The fallback is stored the same way when the walk finds no entry.
        for (int32_t id : visited)
            Set(id, answer);
        return answer;
    }

private:
    struct Entry
    {
        int32_t id;
        Value value;
    };

    // Gives the first entry whose ID is not below the key, or end(); callers have to check both
    // before taking it as a match.
    Entry* LowerBound(int32_t id)
    {
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), id, [](const Entry& entry, int32_t key) { return entry.id < key; });
    }

    dynamic_array<Entry> m_Entries{kMemTempAlloc};
    Value m_Fallback;
};

// Ignoring and areas are kept in separate maps, so a hierarchy can take each from a different
// root.
struct BuildOverrides
{
    OverrideMap<uint8_t> ignored{0};
    OverrideMap<int32_t> areas;

    // Lookup compares rootInstanceID with the IDs of Transforms, so a markup has to name a
    // Transform to have an effect.
    BuildOverrides(int32_t defaultArea, const NavMeshBuildMarkup* markups, size_t count) : areas(defaultArea)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // Only a set flag adds an entry: a markup without it on a child does not lift the
            // ignore of a parent.
            if (markups[i].ignoreFromBuild != 0)
                ignored.Set(markups[i].rootInstanceID, 1);
            // The flag decides, not the value, so area 0 can be used as an override.
            if (markups[i].overrideArea != 0)
                areas.Set(markups[i].rootInstanceID, markups[i].area);
        }
    }
};

// Turns the visitor callbacks of OverlapBox into the same plain list that GetColliders fills, so
// one loop serves both. It holds a reference to the list, which must outlive it.
class ColliderCollector final : public PhysicsColliderVisitor
{
public:
    explicit ColliderCollector(dynamic_array<Component*>& colliders) : m_Colliders(colliders) {}
    void VisitCollider(Component& collider) override { m_Colliders.push_back(&collider); }

private:
    dynamic_array<Component*>& m_Colliders;
};

// Masking with 31 keeps the shift below 32, from where shifting a 32-bit value is undefined. Layer
// 8 passes a mask of 0x100.
bool InLayerMask(const GameObject& gameObject, uint32_t layerMask)
{
    return (layerMask >> (gameObject.GetLayer() & 31u) & 1u) != 0;
}

// The walk starts at the Transform itself, so root counts as part of its own hierarchy; a null
// Transform gives false.
bool IsAtOrBelow(const Transform* transform, const Transform* root)
{
    for (; transform != nullptr; transform = transform->GetParent())
        if (transform == root)
            return true;
    return false;
}

Vector3f Vector3Of(const float* values)
{
    return Vector3f(values[0], values[1], values[2]);
}

// The colliders list is left as gathered: the shape, layer and ignore checks below decide only
// what goes into outSources. The terrain step reads the list afterwards and applies its own
// filters.
void CollectColliderSources(PhysicsModuleInterface& physics, uint32_t layerMask, const AABB& queryBox, Transform* root,
    BuildOverrides& overrides, dynamic_array<Component*>& colliders, dynamic_array<NavMeshBuildSource>& outSources)
{
    if (root == nullptr)
    {
        ColliderCollector collector(colliders);
        // The identity rotation keeps the query box aligned with the world axes.
        physics.OverlapBox(queryBox.m_Center, queryBox.m_Extent, Quaternionf(0, 0, 0, 1), int32_t(layerMask), 0, collector);
    }
    else if (GameObject* gameObject = root->GetGameObjectPtr())
        physics.GetColliders(*gameObject, false, false, colliders);

    for (Component* collider : colliders)
    {
        PhysicsColliderShape shape;
        if (!physics.DescribeColliderShape(collider, shape) || shape.collider == nullptr)
            continue;
        GameObject* gameObject = shape.collider->GetGameObjectPtr();
        if (gameObject == nullptr || !InLayerMask(*gameObject, layerMask))
            continue;
        const Transform* transform = gameObject->GetTransform();
        if (overrides.ignored.Lookup(transform) != 0)
            continue;
        const Vector3f position = Vector3Of(shape.position);
        const Quaternionf rotation(shape.rotation[0], shape.rotation[1], shape.rotation[2], shape.rotation[3]);
        NavMeshBuildSource source;
        // A mesh gets its size as the scale of its matrix; the other shapes keep an unscaled
        // matrix and carry the size in the source.
        if (shape.kind == PhysicsColliderShape::kMesh)
        {
            source.transform.SetTRS(position, rotation, Vector3Of(shape.size));
            source.shape = kBuildSourceMesh;
            // A mesh collider without a mesh still becomes a source, with object ID 0.
            source.sourceObjectID = shape.mesh != nullptr ? shape.mesh->GetInstanceID() : 0;
        }
        else
        {
            source.transform.SetTR(position, rotation);
            // A kind that is neither sphere nor capsule is taken as a box.
            source.shape = shape.kind == PhysicsColliderShape::kSphere    ? kBuildSourceSphere
                : shape.kind == PhysicsColliderShape::kCapsule            ? kBuildSourceCapsule
                                                                          : kBuildSourceBox;
            std::copy(shape.size, shape.size + 3, source.size);
        }
        source.area = overrides.areas.Lookup(transform);
        source.componentID = shape.collider->GetInstanceID();
        outSources.push_back(source);
    }
}

// An inactive GameObject hides its whole subtree; an active one gives its mesh renderers in
// component order, then its children's in child order.
void CollectMeshRenderers(const GameObject& gameObject, dynamic_array<Renderer*>& outRenderers)
{
    if (!gameObject.IsSelfActive())
        return;
    const TypeRecord& meshRendererType = *MeshRenderer::GetClassTypeRecord();
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(meshRendererType))
            outRenderers.push_back(static_cast<Renderer*>(&component));
    }
    if (const Transform* transform = gameObject.GetTransform())
        for (const Transform* child : transform->GetChildren())
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CollectMeshRenderers(*child->GetGameObjectPtr(), outRenderers);
}

// Candidates come from the renderer registry, or from a walk down the hierarchy when there is a
// root; both then pass through the same filters.
void CollectRenderMeshSources(uint32_t layerMask, const AABB& queryBox, Transform* root, bool useBounds,
    BuildOverrides& overrides, dynamic_array<NavMeshBuildSource>& outSources)
{
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    if (root == nullptr)
    {
        // Comes before the nodes are read, so that the loop sees an updated registry.
        GetEngineGraphicsServices().UpdateRendererRegistry();
        if (HasRendererRegistry())
        {
            const TypeRecord& meshRendererType = *MeshRenderer::GetClassTypeRecord();
            // Every node of the scene proper belongs to a renderer component.
            for (const CullingNode& node : GetRendererRegistry().GetNodes())
            {
                Renderer* renderer = node.m_Renderer != nullptr ? static_cast<Renderer*>(node.m_Renderer) : nullptr;
                // This check, like the one in CollectMeshRenderers, is what makes the cast to
                // MeshRenderer below valid.
                if (renderer != nullptr && renderer->IsDerivedFrom(meshRendererType))
                    renderers.push_back(renderer);
            }
        }
    }
    else if (const GameObject* gameObject = root->GetGameObjectPtr())
        CollectMeshRenderers(*gameObject, renderers);

    for (Renderer* renderer : renderers)
    {
        // The hierarchy walk tests whether objects are active, not whether a renderer is enabled,
        // so that is tested here.
        if (!renderer->GetEnabled())
            continue;
        const int32_t meshID = static_cast<MeshRenderer*>(renderer)->GetCachedMeshID();
        // A nonzero ID may resolve to no object; such a renderer gives no source.
        if (meshID == 0 || ResolveInstanceID(meshID) == nullptr)
            continue;
        GameObject* gameObject = renderer->GetGameObjectPtr();
        if (gameObject == nullptr || !InLayerMask(*gameObject, layerMask))
            continue;
        const Transform* transform = gameObject->GetTransform();
        // The source's matrix is read from the Transform, so a renderer without one is skipped,
        // whereas a collider brings its own position and rotation.
        if (transform == nullptr || overrides.ignored.Lookup(transform) != 0)
            continue;
        if (useBounds && !IntersectAABBAABB(renderer->GetTransformInfo().m_WorldBounds, queryBox))
            continue;
        NavMeshBuildSource source;
        source.transform = transform->GetLocalToWorldMatrix();
        source.shape = kBuildSourceMesh;
        source.area = overrides.areas.Lookup(transform);
        source.sourceObjectID = meshID;
        source.componentID = renderer->GetInstanceID();
        outSources.push_back(source);
    }
}

// The module returns its active terrains as one list, whatever the root, so hierarchy and bounds
// are tested here terrain by terrain.
void CollectTerrainSources(TerrainModuleInterface& terrains, uint32_t layerMask, const AABB& queryBox, const Transform* root,
    bool useBounds, int32_t geometry, const dynamic_array<Component*>& colliders, BuildOverrides& overrides,
    dynamic_array<NavMeshBuildSource>& outSources)
{
    dynamic_array<Component*> active(kMemTempAlloc);
    terrains.GetActiveTerrains(active);
    const TypeRecord* terrainColliderType = FindTypeByName("TerrainCollider");
    for (Component* terrain : active)
    {
        Object* data = terrain != nullptr ? terrains.GetTerrainAsset(*terrain) : nullptr;
        GameObject* gameObject = terrain != nullptr ? terrain->GetGameObjectPtr() : nullptr;
        if (data == nullptr || gameObject == nullptr)
            continue;
        if (geometry == kBuildSourcesFromPhysicsColliders)
        {
            // In a collider build a terrain counts only if its TerrainCollider is among the
            // colliders gathered before. If the type is not found, no terrain passes.
            Component* collider = terrainColliderType != nullptr ? FindComponentOfType(*gameObject, *terrainColliderType) : nullptr;
            if (collider == nullptr || std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
                continue;
        }
        if (!InLayerMask(*gameObject, layerMask))
            continue;
        const Transform* transform = gameObject->GetTransform();
        if (root != nullptr && !IsAtOrBelow(transform, root))
            continue;
        if (overrides.ignored.Lookup(transform) != 0)
            continue;
        if (useBounds)
        {
            AABB worldBounds;
            // A terrain whose bounds cannot be obtained is treated as lying outside.
            if (!terrains.GetTerrainWorldBounds(*terrain, worldBounds) || !IntersectAABBAABB(worldBounds, queryBox))
                continue;
        }
        Vector3f position(0, 0, 0);
        terrains.GetTerrainPosition(*terrain, position);
        NavMeshBuildSource source;
        // Only the position enters the matrix; the rotation and scale of the Transform are not
        // applied.
        source.transform.SetTranslate(position);
        source.shape = kBuildSourceTerrain;
        source.area = overrides.areas.Lookup(transform);
        source.sourceObjectID = data->GetInstanceID();
        source.componentID = terrain->GetInstanceID();
        outSources.push_back(source);
    }
}
} // namespace

bool CollectBuildSources(uint32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, int32_t geometry,
    int32_t defaultArea, const NavMeshBuildMarkup* markups, size_t markupCount, dynamic_array<NavMeshBuildSource>& outSources)
{
    // Cleared before the early exit, so a false return hands back an empty list.
    outSources.clear();
    BuildOverrides overrides(defaultArea, markups, markupCount);
    const AABB queryBox = useBounds ? bounds
                                    : AABB(Vector3f(0, 0, 0), Vector3f(kUnboundedQueryExtent, kUnboundedQueryExtent, kUnboundedQueryExtent));
    dynamic_array<Component*> colliders(kMemTempAlloc);
    // Any other value of geometry is handled as render meshes.
    if (geometry == kBuildSourcesFromPhysicsColliders)
    {
        PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
        // Checked before anything is gathered, terrains included, so failure leaves no partial
        // list.
        if (!physics.IsModulePresent())
            return false;
        CollectColliderSources(physics, layerMask, queryBox, root, overrides, colliders, outSources);
    }
    else
        CollectRenderMeshSources(layerMask, queryBox, root, useBounds, overrides, outSources);

    TerrainModuleInterface& terrains = GetTerrainModuleInterface();
    // A missing terrain module is not a failure: the sources found so far stand.
    if (terrains.IsModulePresent())
        CollectTerrainSources(terrains, layerMask, queryBox, root, useBounds, geometry, colliders, overrides, outSources);
    return true;
}
} // namespace NavBuild
