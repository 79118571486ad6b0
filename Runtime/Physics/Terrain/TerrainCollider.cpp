#include "Runtime/Physics/Terrain/TerrainCollider.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Terrain/PhysicsHeightFields.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(TerrainCollider, 154, &TerrainCollider::InitializeClass, nullptr, nullptr)

namespace
{
// The heights are 16-bit samples of which 32766 is the top.
constexpr float kTerrainSampleTop = 32766.0f;
// The one change flag that means the terrain data is about to let go of its data.
constexpr int32_t kTerrainWillBeDestroyed = 256;

struct TerrainDataReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<TerrainData>";
};

void HandleTerrainChanged(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->GetValue<int32_t>() == kTerrainWillBeDestroyed)
        static_cast<TerrainCollider*>(receiver)->DestroyShape();
}
} // namespace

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
    StoredReference<TerrainDataReferenceNames> terrainData;
    terrainData.m_InstanceID = m_TerrainData;
    transfer.Transfer(terrainData, "m_TerrainData");
    m_TerrainData = terrainData.m_InstanceID;
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TerrainCollider)

void TerrainCollider::ReleaseBeforeDestroy()
{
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
    m_TerrainData = instanceID;
    CreateShape(nullptr);
}

bool TerrainCollider::AcceptsIsTrigger(bool on)
{
    if (on)
        ReportLogEntry("TerrainColliders can no longer act as triggers since Quelt 5.0", 0, "", 0, kLogModeWarning, GetInstanceID());
    return false;
}

void TerrainCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    position = transform != nullptr ? transform->GetPosition() : Vector3f();
    rotation = Quaternionf();
}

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
    geometry = KitGeometry::HeightField(KitHeightFieldOf(field), scale.y / kTerrainSampleTop, scale.x, scale.z);
    return true;
}

void TerrainCollider::CreateShape(const Rigidbody* ignored)
{
    DestroyShape();
    const GameObject* gameObject = GetGameObjectPtr();
    if (GetTerrainData() == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
        return;
    Super::CreateShape(ignored);
    if (m_Shape == nullptr)
        return;
    if (Object* terrainData = GetTerrainData())
    {
        GetTerrainModuleInterface().LinkTerrainCollider(*terrainData, *this);
        m_LinkedTerrainData = terrainData->GetInstanceID();
    }
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders();
}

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
    if (Object* linked = ResolveReferenceOfClass(m_LinkedTerrainData, Object::GetClassTypeRecord()))
        GetTerrainModuleInterface().UnlinkTerrainCollider(*linked, *this);
    m_LinkedTerrainData = 0;
}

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
    if (m_Shape != nullptr && m_Shape->GetActor() != nullptr && m_Shape->GetActor()->userData == nullptr)
        m_Shape->GetActor()->SetGlobalPose(pose, true);
    for (KitActor* cell : m_TreeCells)
        if (cell != nullptr)
            cell->SetGlobalPose(pose, true);
}

uint32_t TerrainCollider::TreeGridSize(uint32_t treeCount)
{
    // 0.99999994 is the float just below 1: a perfect square of t/64 already rounds up to the
    // next integer in single precision.
    const float root = std::sqrt(static_cast<float>(treeCount) * 0.015625f);
    return static_cast<uint32_t>(root + 0.99999994f);
}

void TerrainCollider::CreateTreeColliders()
{
}

void TerrainCollider::DestroyTreeColliders()
{
    for (KitActor* cell : m_TreeCells)
        if (cell != nullptr)
            cell->Release();
    m_TreeCells.clear();
    m_TreeCells.shrink_to_fit();
}
