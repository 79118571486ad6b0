/*
 * Gives a terrain its collision: one height-field shape and, while the world plays, a square grid
 * of static actors that hold the trees' shapes. CreateShape drives the build: it tears down what
 * exists, has the base class make the shape from BuildGeometry's geometry, joins the heightmap's
 * list and then adds the trees. That order matters, because the trees copy their material, flags,
 * offsets and filter data from the live shape. DestroyShape takes all of it down again, and the
 * terrain-changed message calls it before the terrain data lets go of its data. Position changes
 * reach the shape's actor and the cells through SyncPose.
 */
#include "Runtime/Physics/Terrain/TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Terrain/PhysicsHeightFields.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(TerrainCollider, 154, &TerrainCollider::InitializeClass, nullptr, nullptr)

namespace
{
// The heights are 16-bit samples of which 32766 is the top.
constexpr float kTerrainSampleTop = 32766.0f;
// The one change flag that means the terrain data is about to let go of its data.
constexpr int32_t kTerrainWillBeDestroyed = 256;

// Supplies the type name under which the terrain data reference is stored; the class itself
// belongs to another module, so its name is all that is used here.
struct TerrainDataReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<TerrainData>";
};

// The flag is compared as a whole value, so a message with any other number leaves the shape
// alone.
void HandleTerrainChanged(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->GetValue<int32_t>() == kTerrainWillBeDestroyed)
        static_cast<TerrainCollider*>(receiver)->DestroyShape();
}
} // namespace

// The cell array outlives a build, so it uses the collider's own memory label and not the
// temporary one of the build's working arrays.
TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_TreeCells(label) {}

TerrainCollider::~TerrainCollider() = default;

void TerrainCollider::InitializeClass()
{
    RegisterFieldRename("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnTerrainChangedMessage, &HandleTerrainChanged, nullptr);
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The ID goes through a typed reference and is copied back afterwards, so the same code serves
    // every transfer: one that reads or remaps changes the stored ID, one that writes leaves it as
    // it was.
    StoredReference<TerrainDataReferenceNames> terrainData;
    terrainData.m_InstanceID = m_TerrainData;
    transfer.Transfer(terrainData, "m_TerrainData");
    m_TerrainData = terrainData.m_InstanceID;
    // The remapping pass is about object references, so the plain bool is left out of it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TerrainCollider)

void TerrainCollider::ReleaseBeforeDestroy()
{
    // The heightmap's list has to be left before the base class releases the collider, or the list
    // would go on naming it. If DestroyShape has already run, this does nothing.
    Unlink();
    Super::ReleaseBeforeDestroy();
}

Object* TerrainCollider::GetTerrainData() const
{
    // The terrain data's class is the terrain module's: any object is handed to its service,
    // which answers nothing for one that is no terrain data.
    return ResolveReferenceOfClass(m_TerrainData, Object::GetClassTypeRecord());
}

void TerrainCollider::SetTerrainData(int32_t instanceID)
{
    if (instanceID == m_TerrainData)
        return;
    // Stored before the rebuild, because CreateShape finds the terrain data through this ID. An ID
    // that resolves to nothing still runs CreateShape, which then stops after removing the old
    // shape.
    m_TerrainData = instanceID;
    CreateShape(nullptr);
}

bool TerrainCollider::AcceptsIsTrigger(bool on)
{
    if (on)
        ReportLogEntry("TerrainColliders can no longer act as triggers since Quelt 5.0", 0, "", 0, kLogModeWarning, GetInstanceID());
    // Turning the flag off is refused as well, but without a warning.
    return false;
}

// The rotation is the default one whatever the Transform's is, so turning the GameObject does not
// turn the collision. SyncPose keeps to the same rule when the object moves.
void TerrainCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    position = transform != nullptr ? transform->GetPosition() : Vector3f();
    rotation = Quaternionf();
}

// Answers false and leaves the geometry untouched when the terrain data, its module, the height
// field, the size or the scale is not to be had.
bool TerrainCollider::BuildGeometry(KitGeometry& geometry)
{
    Object* terrainData = GetTerrainData();
    TerrainModuleInterface& terrain = GetTerrainModuleInterface();
    if (terrainData == nullptr || !terrain.IsModulePresent())
        return false;
    PhysicsHeightField* field = terrain.GetPhysicsHeightField(*terrainData);
    Vector3f size, scale;
    if (field == nullptr || !terrain.GetHeightmapSize(*terrainData, size) || !terrain.GetHeightmapScale(*terrainData, scale))
        return false;
    m_InverseTerrainSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    // Dividing by the top sample makes the height scale a scale per sample step: with a scale.y of
    // 600, sample 32766 comes out at 600 and sample 16383 at 300. The x and z scales go in
    // unchanged.
    geometry = KitGeometry::HeightField(KitHeightFieldOf(field), scale.y / kTerrainSampleTop, scale.x, scale.z);
    return true;
}

void TerrainCollider::CreateShape(const Rigidbody* ignored)
{
    // The teardown comes before the checks, so a collider that is disabled, inactive or without
    // terrain data ends up with no shape, no trees and no place in the list.
    DestroyShape();
    const GameObject* gameObject = GetGameObjectPtr();
    if (GetTerrainData() == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
        return;
    Super::CreateShape(ignored);
    // Without a shape the collider neither joins the heightmap's list nor builds trees.
    if (m_Shape == nullptr)
        return;
    if (Object* terrainData = GetTerrainData())
    {
        GetTerrainModuleInterface().LinkTerrainCollider(*terrainData, *this);
        // Kept apart from m_TerrainData because SetTerrainData overwrites that one before the
        // rebuild runs. Unlink must still find the terrain data whose list holds the collider.
        m_LinkedTerrainData = terrainData->GetInstanceID();
    }
    // Read at build time: SetEnableTreeColliders just stores the flag, so a change shows at the
    // next CreateShape.
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders();
}

// May run with nothing built, as it does at the start of a first CreateShape: an empty cell array
// and a link ID of 0 make the last two steps do nothing.
void TerrainCollider::DestroyShape()
{
    Super::DestroyShape();
    DestroyTreeColliders();
    Unlink();
}

void TerrainCollider::Unlink()
{
    if (m_LinkedTerrainData == 0)
        return;
    // The terrain data may be gone by now; then there is no list to leave and just the ID is
    // cleared, which also makes a second call harmless.
    if (Object* linked = ResolveReferenceOfClass(m_LinkedTerrainData, Object::GetClassTypeRecord()))
        GetTerrainModuleInterface().UnlinkTerrainCollider(*linked, *this);
    m_LinkedTerrainData = 0;
}

// Touches the height-field shape alone. Tree cells keep the heights they were placed at until the
// next CreateShape.
void TerrainCollider::RefreshHeightFieldGeometry()
{
    if (m_Shape == nullptr)
        return;
    // Setting the same geometry again builds Bullet's shape over the field's current samples.
    const KitGeometry geometry = m_Shape->GetGeometry();
    m_Shape->SetGeometry(geometry);
}

void TerrainCollider::TransformChanged()
{
    // With no live shape there is nothing to move, since the tree cells exist only alongside one.
    if (m_Shape != nullptr)
        SyncPose();
}

void TerrainCollider::SyncPose()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    KitTransform pose;
    pose.p = transform->GetPosition();
    // The shape's actor is moved only while its userData is null; an actor that carries userData
    // keeps its pose here.
    if (m_Shape != nullptr && m_Shape->GetActor() != nullptr && m_Shape->GetActor()->userData == nullptr)
        m_Shape->GetActor()->SetGlobalPose(pose, true);
    // Every cell actor sits at the terrain's own position and each tree's offset is in its shape's
    // local pose, so moving the actor carries its trees along.
    for (KitActor* cell : m_TreeCells)
        if (cell != nullptr)
            cell->SetGlobalPose(pose, true);
}

// Sizes the grid for an average of at most about 64 trees a cell. One tree gives 0.125 +
// 0.99999994, so n is 1; 1000 trees give 3.95 + 0.99999994, so n is 4 and there are 16 cells;
// exactly 64 trees round up to n = 2. No trees give 0, an empty grid.
uint32_t TerrainCollider::TreeGridSize(uint32_t treeCount)
{
    // 0.99999994 is the float just below 1: a perfect square of t/64 already rounds up to the
    // next integer in single precision.
    const float root = std::sqrt(static_cast<float>(treeCount) * 0.015625f);
    return static_cast<uint32_t>(root + 0.99999994f);
}

namespace
{
enum TreeColliderKind : uint8_t
{
    kTreeBox,
    kTreeCapsule,
    kTreeSphere,
};

// One prefab collider a prototype's trees copy: its kind, the collider, its pose relative to the
// prefab's root and its GameObject's layer. Lives for one build.
struct TreeColliderTemplate
{
    TreeColliderKind kind;
    // Borrowed from the prefab, not owned. It is kept because each tree asks it for a size at that
    // tree's own scale.
    Collider* collider;
    KitTransform pose;
    uint32_t layer;
};

// The prefab collider's shape pose in its root's frame (the root's position and rotation).
KitTransform TreeTemplatePose(const Collider& collider, TreeColliderKind kind, const Transform& root)
{
    const Transform& transform = *collider.GetGameObjectPtr()->GetTransform();
    Vector3f centre;
    Quaternionf rotation = transform.GetRotation();
    if (kind == kTreeBox)
        centre = static_cast<const BoxCollider&>(collider).GetCenter();
    else if (kind == kTreeSphere)
        centre = static_cast<const SphereCollider&>(collider).GetCenter();
    else
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        centre = capsule.GetCenter();
        // The capsule's direction is applied first, in the collider's own frame, and the object's
        // world rotation after it.
        rotation = rotation * capsule.GetDirectionRotation();
    }
    const Quaternionf toRoot = Inverse(root.GetRotation());
    KitTransform pose;
    // The world-space centre is taken relative to the root and turned back by the root's rotation:
    // with an unrotated root at (10, 0, 0), a centre at (10, 2, 0) gives (0, 2, 0). The root's
    // scale is not divided out.
    pose.p = RotateVectorByQuat(toRoot, transform.TransformPoint(centre) - root.GetPosition());
    pose.q = Normalize(toRoot * rotation);
    return pose;
}

// The templates of one prototype's prefab: its enabled box, capsule and sphere colliders on active
// objects; any other collider class is reported and left out.
void CollectTreeTemplates(int32_t prefabID, dynamic_array<TreeColliderTemplate>& out)
{
    GameObject* prefab = static_cast<GameObject*>(ResolveReferenceOfClass(prefabID, GameObject::GetClassTypeRecord()));
    // A prefab that cannot be resolved adds no templates, so its prototype gets an empty range and
    // its trees get no shapes.
    if (prefab == nullptr || prefab->GetTransform() == nullptr)
        return;
    dynamic_array<Component*> colliders(kMemTempAlloc);
    prefab->CollectComponentsOfType(*Collider::GetClassTypeRecord(), colliders);
    for (Component* component : colliders)
    {
        Collider& collider = static_cast<Collider&>(*component);
        const GameObject* owner = collider.GetGameObjectPtr();
        if (!collider.GetEnabled() || owner == nullptr || !owner->IsActiveInHierarchy() || owner->GetTransform() == nullptr)
            continue;
        // The exact class record is compared, so a class derived from one of the three would count
        // as unsupported too. The kind chosen here is what makes the later static casts valid.
        const TypeRecord* type = collider.GetTypeRecord();
        TreeColliderKind kind;
        if (type == BoxCollider::GetClassTypeRecord())
            kind = kTreeBox;
        else if (type == CapsuleCollider::GetClassTypeRecord())
            kind = kTreeCapsule;
        else if (type == SphereCollider::GetClassTypeRecord())
            kind = kTreeSphere;
        else
        {
            ReportLogEntry(FormatString("TerrainCollider: %s is not supported on terrain at the moment.", type->className).c_str(), 0,
                "", 0, kLogModeWarning, prefab->GetInstanceID());
            continue;
        }
        // The layer is that of the object holding the collider, while the pose is relative to the
        // prefab's root.
        out.push_back({kind, &collider, TreeTemplatePose(collider, kind, *prefab->GetTransform()), uint32_t(owner->GetLayer())});
    }
}

// Worked out anew for each tree, because the size depends on the tree's scale and so cannot be
// kept in the template.
KitGeometry TreeGeometry(const TreeColliderTemplate& entry, const Vector3f& scale)
{
    if (entry.kind == kTreeBox)
        return KitGeometry::Box(static_cast<BoxCollider*>(entry.collider)->GetGlobalExtents(scale));
    if (entry.kind == kTreeSphere)
        return KitGeometry::Sphere(static_cast<SphereCollider*>(entry.collider)->GetScaledRadius(scale));
    float radius = 0.0f, height = 0.0f;
    static_cast<CapsuleCollider*>(entry.collider)->GetScaledSize(scale, radius, height);
    // The kit is given half the scaled height: a height of 4 goes in as 2.
    return KitGeometry::Capsule(radius, height * 0.5f);
}

struct PendingTreeShape
{
    // Index into m_TreeCells, and the key by which the waiting shapes are sorted.
    uint32_t cell;
    KitShape* shape;
};

KitFilterData WithLayer(KitFilterData data, uint32_t layer)
{
    // The layer takes the lowest 8 bits and the other 24 stay: a word0 of 0x1203 with layer 8
    // becomes 0x1208.
    data.word0 = (data.word0 & ~0xFFu) | (layer & 0xFFu);
    return data;
}
} // namespace

// Works in stages: prefabs become templates, the tree count sets the grid, each tree makes one
// shape per template, and the shapes are then attached cell by cell. It expects m_TreeCells to be
// empty, which CreateShape ensures by calling DestroyShape first.
void TerrainCollider::CreateTreeColliders()
{
    Object* terrainData = GetTerrainData();
    KitPhysics* physics = GetKitPhysics();
    KitScene* scene = GetPhysicsScene();
    TerrainModuleInterface& terrain = GetTerrainModuleInterface();
    Vector3f size;
    if (terrainData == nullptr || physics == nullptr || scene == nullptr || m_Shape == nullptr ||
        !terrain.GetHeightmapSize(*terrainData, size))
        return;

    // The prefabs are read once per build; one list per prototype, all in one array.
    dynamic_array<int32_t> prefabs(kMemTempAlloc);
    terrain.GetTreePrototypePrefabs(*terrainData, prefabs);
    dynamic_array<TreeColliderTemplate> templates(kMemTempAlloc);
    dynamic_array<uint32_t> firstTemplate(kMemTempAlloc);
    // One entry more than there are prototypes, so prototype i owns the templates from entry i up
    // to, but not including, entry i + 1. Prototypes with 2, 0 and 3 templates give 0, 2, 2, 5,
    // and the middle range is empty.
    firstTemplate.resize_initialized(prefabs.size() + 1, 0);
    for (size_t i = 0; i < prefabs.size(); ++i)
    {
        firstTemplate[i] = static_cast<uint32_t>(templates.size());
        CollectTreeTemplates(prefabs[i], templates);
    }
    firstTemplate[prefabs.size()] = static_cast<uint32_t>(templates.size());
    // With no usable prefab collider, no cell actor is made at all.
    if (templates.empty())
        return;

    dynamic_array<TerrainTreeInstanceInfo> trees(kMemTempAlloc);
    terrain.GetTreeInstances(*terrainData, trees);
    const uint32_t n = TreeGridSize(static_cast<uint32_t>(trees.size()));
    m_TreeCells.resize_initialized(size_t(n) * n, nullptr);
    // Without trees n is 0, so the grid is empty and there is nothing to place.
    if (m_TreeCells.empty())
        return;

    KitTransform cellPose;
    // CreateShape has already checked the GameObject. All cells share this one position, so the
    // tree offsets below are relative to the terrain, not to the cell.
    cellPose.p = GetGameObjectPtr()->GetTransform()->GetPosition();
    KitMaterial& material = *m_Shape->GetMaterial();
    const KitFilterData simulation = m_Shape->GetSimulationFilterData();
    const KitFilterData query = m_Shape->GetQueryFilterData();
    const int32_t last = static_cast<int32_t>(m_TreeCells.size()) - 1;
    // Shapes wait here for their cell until every tree is placed; a failed build frees them.
    dynamic_array<PendingTreeShape> pending(kMemTempAlloc);
    // Releases the waiting shapes, which no actor holds yet, and then the cells made so far. The
    // height-field shape and the place in the list stay, so the terrain still collides, without
    // its trees.
    const auto fail = [&](const char* message, int32_t context) {
        ReportLogEntry(message, 0, "", 0, kLogModeError, context);
        for (const PendingTreeShape& entry : pending)
            entry.shape->Release();
        pending.clear();
        DestroyTreeColliders();
    };
    for (const TerrainTreeInstanceInfo& tree : trees)
    {
        // Each axis is clamped to the grid before the two are combined: a tree on the far edge
        // (a fraction of 1) belongs to the last cell of its row, not to the next row.
        const auto cellOf = [n](float fraction) {
            const float scaled = float(n) * fraction;
            // A fraction that is not finite goes to cell 0: std::clamp would let a NaN through,
            // and converting one to an integer is undefined.
            return static_cast<int32_t>(std::isfinite(scaled) ? std::clamp(scaled, 0.0f, float(n - 1)) : 0.0f);
        };
        // With n = 4, a tree at fractions 0.3 and 0.6 scales to 1.2 and 2.4, so column 1 and row 2
        // give index 1 + 2 * 4 = 9. A fraction of 1 scales to 4 and is clamped to 3.
        const int32_t index = std::clamp(cellOf(tree.position[0]) + cellOf(tree.position[2]) * static_cast<int32_t>(n), 0, last);
        if (m_TreeCells[size_t(index)] == nullptr)
        {
            // A cell's actor is made when the first tree falls into it. Cells without trees stay
            // null, which is why the loops over m_TreeCells test each entry.
            KitActor* cell = physics->CreateRigidStatic(cellPose);
            if (cell == nullptr)
            {
                fail("Could not create tree colliders. Maybe there are more trees than PhysX can handle?", GetInstanceID());
                return;
            }
            m_TreeCells[size_t(index)] = cell;
        }
        // Tree positions are fractions of the terrain's size: 0.5 along a width of 1000 is 500
        // from the terrain's position.
        const Vector3f offset(size.x * tree.position[0], size.y * tree.position[1], size.z * tree.position[2]);
        const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
        // Keeps both lookups in firstTemplate within the array, the one at index + 1 included; a
        // tree with such an index gets no shapes.
        if (tree.prototypeIndex < 0 || size_t(tree.prototypeIndex) >= prefabs.size())
            continue;
        for (uint32_t t = firstTemplate[size_t(tree.prototypeIndex)]; t < firstTemplate[size_t(tree.prototypeIndex) + 1]; ++t)
        {
            const TreeColliderTemplate& entry = templates[t];
            // Asked again before each shape, since every shape made here adds to the count.
            if (physics->GetNbShapes() >= kMaxShapes)
            {
                fail("Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in total, including "
                     "Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.",
                    0);
                return;
            }
            KitShape* shape = physics->CreateShape(TreeGeometry(entry, scale), material,
                kKitShapeSimulation | kKitShapeSceneQuery | kKitShapeVisualization);
            if (shape == nullptr)
            {
                fail("Could not create Tree Colliders. Maybe there are more Trees than PhysX can handle?", 0);
                return;
            }
            KitTransform local;
            // The template's offset is scaled by the tree and then moved to its place: (0, 2, 0)
            // at a height scale of 1.5, for a tree at (500, 10, 500), gives (500, 13, 500).
            local.p = Vector3f(scale.x * entry.pose.p.x + offset.x, scale.y * entry.pose.p.y + offset.y, scale.z * entry.pose.p.z + offset.z);
            local.q = entry.pose.q;
            shape->SetLocalPose(local);
            // Tree shapes answer contacts and queries as the terrain collider does, each on its
            // prefab collider's layer.
            shape->SetFlags(m_Shape->GetFlags());
            shape->SetContactOffset(m_Shape->GetContactOffset());
            shape->SetRestOffset(m_Shape->GetRestOffset());
            // Carries the same userData as the height-field shape, so whoever reads it from a
            // tree's shape finds what the terrain's own shape gives.
            shape->userData = m_Shape->userData;
            shape->SetSimulationFilterData(WithLayer(simulation, entry.layer));
            shape->SetQueryFilterData(WithLayer(query, entry.layer));
            pending.push_back({uint32_t(index), shape});
        }
    }
    // Each cell takes its trees' shapes at once, in tree order, and then joins the scene: Bullet's
    // shape of a cell is built once rather than again with every tree.
    std::stable_sort(pending.begin(), pending.end(),
        [](const PendingTreeShape& a, const PendingTreeShape& b) { return a.cell < b.cell; });
    dynamic_array<KitShape*> shapes(kMemTempAlloc);
    // After the sort each cell's shapes form one run: cells 2, 5, 2 become 2, 2, 5 and are
    // attached as a group of two and a group of one.
    for (size_t first = 0; first < pending.size();)
    {
        size_t last = first;
        shapes.clear();
        while (last < pending.size() && pending[last].cell == pending[first].cell)
            shapes.push_back(pending[last++].shape);
        // The actor needs no null test, because a shape is queued only after its cell has been
        // made.
        m_TreeCells[pending[first].cell]->AttachShapes(shapes.data(), static_cast<uint32_t>(shapes.size()));
        first = last;
    }
    pending.clear();
    // Actors join the scene once no step can call fail any more, so an abandoned build never adds
    // a cell to it.
    for (KitActor* cell : m_TreeCells)
        if (cell != nullptr)
            scene->AddActor(*cell);
}

// Serves both the normal teardown and a failed build, whose cells have not joined the scene yet.
void TerrainCollider::DestroyTreeColliders()
{
    for (KitActor* cell : m_TreeCells)
        if (cell != nullptr)
            cell->Release();
    m_TreeCells.clear();
    // Clearing alone may keep the storage, so the array's memory is given back as well.
    m_TreeCells.shrink_to_fit();
}
