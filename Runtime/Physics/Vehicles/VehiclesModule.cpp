/*
 * Steps all kit vehicles as one batch and keeps the tags, slot total and ray buffer in line with
 * the vehicle list. AddVehicle and RemoveVehicle change the list and queue indices through
 * FlagVehicleDirty; UpdateVehicles drains that queue into Retag before casting, because
 * VehicleRayMayHit compares tags to keep a wheel's ray off its own body. Both passes of the update
 * walk m_Rays with the same running offset, so a vehicle reads back the rays it cast.
 * CreateSceneResources comes before the first vehicle, and ReleaseSceneResources frees whatever is
 * still listed. A static object installs the hook through which the module object gets created and
 * destroyed.
 */
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/KitVehicle.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Vehicles/WheelVehicleAssembly.h"

namespace
{
VehiclesModule* s_VehiclesModule = nullptr;
constexpr uint32_t kReservedVehicles = 256;
// A four-wheel vehicle takes 4 rays, so 128 serve 32 such vehicles before the buffer grows, and
// the 32 spare ones leave room for 8 more.
constexpr uint32_t kInitialRays = 128;
constexpr uint32_t kSpareRays = 32;

// Each vehicle's rays start on a multiple of 4 in the shared buffer.
uint32_t RoundedSlots(const KitVehicle& vehicle) { return (vehicle.GetNbSlots() + 3u) & ~3u; }

const Collider* FilterCollider(const KitFilterData& data)
{
    // The collider's address is split over two words, the low half in word1 and the high half in
    // word3. Widening must precede the shift, since shifting a 32-bit value by 32 is undefined.
    // Two zero words give null.
    const uintptr_t address = static_cast<uintptr_t>(data.word1) | (static_cast<uintptr_t>(static_cast<uint64_t>(data.word3) << 32));
    return reinterpret_cast<const Collider*>(address);
}

class VehicleRayFilter final : public KitQueryFilterCallback
{
public:
    KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor&) override
    {
        return VehicleRayMayHit(queryData, shape.GetQueryFilterData(), shape) ? kKitQueryHitBlock : kKitQueryHitNone;
    }
    KitQueryHitType PostFilter(const KitFilterData&, const KitQueryHit& hit) override
    {
        // A ray that starts inside the ground still finds it.
        return hit.shape != nullptr ? kKitQueryHitBlock : kKitQueryHitNone;
    }
};

// One module per engine start: the physics manager's own registration calls the slot once.
struct VehiclesModuleInstallation
{
    VehiclesModuleInstallation() { SetModuleRegistrationHook(kModuleSlotVehicles, &RegisterVehiclesModule); }
};
VehiclesModuleInstallation s_VehiclesModuleInstallation;
} // namespace

bool VehicleRayMayHit(const KitFilterData& query, const KitFilterData& object, const KitShape& shape)
{
    const uint32_t queryTag = query.word2 >> 16;
    // Retag puts one tag on a vehicle's shapes and on its wheels' rays, so equal tags mean the
    // wheel would hit its own body. Tag 0 is no vehicle and never counts as a match.
    if (queryTag != 0 && queryTag == (object.word2 >> 16))
        return false;
    const Collider* wheel = FilterCollider(query);
    if (wheel == nullptr)
        return false;
    if ((shape.GetFlags() & kKitShapeTrigger) != 0)
        return false;
    if (const PhysicsManager* manager = GetPhysicsManagerIfExists())
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(query.word0 & 0xFF), static_cast<int32_t>(object.word0 & 0xFF)))
            return false;
    // A shape whose filter holds no collider can still be hit; it just has no pairwise ignore list
    // to consult.
    const Collider* other = FilterCollider(object);
    if (other != nullptr && wheel->IsIgnoring(other))
        return false;
    return ((query.word2 | object.word2) & 0x10u) == 0;
}

VehiclesModule::VehiclesModule() : m_Vehicles(kMemPhysics), m_Pending(kMemPhysics), m_PendingBits(kMemPhysics) {}

VehiclesModule::~VehiclesModule() { ReleaseSceneResources(); }

// Query results keep raw shape pointers between steps, and WheelCollider::GetGroundHit follows
// them. Call this while the collider still has its shape, because a null shape clears nothing. The
// wheels that touched it then read as airborne until another update.
void VehiclesModule::OnShapeDestroyed(Collider& collider)
{
    const KitShape* shape = collider.GetShape();
    if (shape == nullptr)
        return;
    for (KitVehicle* vehicle : m_Vehicles)
        for (uint32_t slot = 0; slot < vehicle->GetNbSlots(); ++slot)
        {
            KitWheelQueryResult& result = vehicle->QueryResult(slot);
            if (result.touchedShape != shape)
                continue;
            result.touchedShape = nullptr;
            result.touchedActor = nullptr;
            result.isInAir = true;
        }
}

// Writes the tag on both sides that VehicleRayMayHit compares: the body's shapes and the enabled
// slots' rays. Index 2 gives tag 3, so word2 becomes 0x0003 in its top half and keeps its low 16
// bits. Shape data is a copy and must be set back; slot data is changed in place.
void VehiclesModule::Retag(uint32_t index)
{
    KitVehicle& vehicle = *m_Vehicles[index];
    if (KitRigidDynamic* actor = vehicle.GetActor())
        for (uint32_t i = 0; i < actor->GetNbShapes(); ++i)
        {
            KitShape& shape = *actor->GetShape(i);
            KitFilterData data = shape.GetQueryFilterData();
            data.word2 = WithVehicleTag(data.word2, index);
            shape.SetQueryFilterData(data);
        }
    for (uint32_t slot = 0; slot < vehicle.GetNbSlots(); ++slot)
    {
        KitFilterData& data = vehicle.SimData(slot).queryFilter;
        if (vehicle.IsSlotEnabled(slot))
            data.word2 = WithVehicleTag(data.word2, index);
    }
}

void VehiclesModule::UpdateVehicles(float dt)
{
    // An index can wait here twice: flag 3, remove vehicle 3 (its bit drops), add another at 3.
    // The first entry clears the bit, so the second is skipped.
    for (const uint32_t index : m_Pending)
        if (index < m_Vehicles.size() && index < m_PendingBits.size() && m_PendingBits[index] != 0)
        {
            m_PendingBits[index] = 0;
            Retag(index);
        }
    m_Pending.clear();
    // Bits flagged for indices beyond the list survive the loop. Left set, they would make
    // FlagVehicleDirty return early although the queue is now empty.
    for (uint8_t& bit : m_PendingBits)
        bit = 0;
    // With 33 four-wheel vehicles the total is 132, above 128, so the buffer grows to 164. If that
    // allocation fails, capacity is 0 and the next update tries again.
    if (m_RayCapacity < m_TotalSlots)
        AllocateRays(m_TotalSlots + kSpareRays);
    const KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || m_Vehicles.empty() || m_Rays == nullptr)
        return;
    // Every ray is cast before any vehicle pushes its body: pushes change velocities, not poses,
    // so each vehicle sees the ground as it lay at the start of the step.
    VehicleRayFilter filter;
    // Vehicles with 5 and 4 slots start at offsets 0 and 8. The second pass must advance in
    // exactly this way, or a vehicle would read another one's rays.
    uint32_t offset = 0;
    for (KitVehicle* vehicle : m_Vehicles)
    {
        if (offset + vehicle->GetNbSlots() > m_RayCapacity)
            break;
        vehicle->SuspensionRaycasts(*scene, filter, m_Rays + offset);
        offset += RoundedSlots(*vehicle);
    }
    offset = 0;
    for (KitVehicle* vehicle : m_Vehicles)
    {
        if (offset + vehicle->GetNbSlots() > m_RayCapacity)
            break;
        vehicle->Update(*scene, dt, m_Rays + offset);
        offset += RoundedSlots(*vehicle);
    }
}

void VehiclesModule::AllocateRays(uint32_t capacity)
{
    // The old buffer goes first and its hits are not copied. After a failed allocation m_Rays is
    // null and the capacity 0, which UpdateVehicles checks.
    FreeRays();
    void* memory = AllocateMemory(sizeof(KitQueryHit) * capacity, 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    m_Rays = static_cast<KitQueryHit*>(memory);
    for (uint32_t i = 0; i < capacity; ++i)
        new (m_Rays + i) KitQueryHit();
    m_RayCapacity = capacity;
}

void VehiclesModule::FreeRays()
{
    if (m_Rays != nullptr)
        FreeMemory(m_Rays, kMemPhysics);
    m_Rays = nullptr;
    m_RayCapacity = 0;
}

void VehiclesModule::UpdateSprungMasses(KitVehicle& vehicle, float mass) { UpdateVehicleSprungMasses(vehicle, mass); }

Collider* VehiclesModule::GetWheelCollider(KitVehicle& vehicle, uint32_t slot)
{
    return slot < vehicle.GetNbSlots() ? static_cast<Collider*>(vehicle.DynData(slot).userData) : nullptr;
}

void VehiclesModule::FlagVehicleDirty(uint32_t index)
{
    if (index >= m_PendingBits.size())
        m_PendingBits.resize_initialized(index + 1, 0);
    if (m_PendingBits[index] != 0)
        return;
    m_PendingBits[index] = 1;
    m_Pending.push_back(index);
}

// Expects the empty list that construction or ReleaseSceneResources leaves, since the slot total
// restarts at 0.
void VehiclesModule::CreateSceneResources()
{
    m_Vehicles.reserve(kReservedVehicles);
    m_Pending.reserve(kReservedVehicles);
    m_PendingBits.resize_initialized(kReservedVehicles, 0);
    m_TotalSlots = 0;
    AllocateRays(kInitialRays);
}

// Calling this again is harmless: the list is then empty and FreeRays accepts a null buffer. The
// destructor and CloseVehicleSDK rely on that.
void VehiclesModule::ReleaseSceneResources()
{
    for (KitVehicle* vehicle : m_Vehicles)
        vehicle->Free();
    m_Vehicles.clear();
    m_Pending.clear();
    m_Vehicles.shrink_to_fit();
    m_Pending.shrink_to_fit();
    m_PendingBits.clear();
    m_PendingBits.shrink_to_fit();
    m_TotalSlots = 0;
    FreeRays();
}

void VehiclesModule::CloseVehicleSDK() { ReleaseSceneResources(); }

uint32_t VehiclesModule::AddVehicle(KitVehicle& vehicle)
{
    m_TotalSlots += RoundedSlots(vehicle);
    const uint32_t index = static_cast<uint32_t>(m_Vehicles.size());
    m_Vehicles.push_back(&vehicle);
    FlagVehicleDirty(index);
    return index;
}

void VehiclesModule::RemoveVehicle(KitVehicle& vehicle, uint32_t index)
{
    if (index >= m_Vehicles.size() || m_Vehicles[index] != &vehicle)
        return;
    // The min keeps the unsigned total from wrapping below 0.
    m_TotalSlots -= std::min(m_TotalSlots, RoundedSlots(vehicle));
    const uint32_t last = static_cast<uint32_t>(m_Vehicles.size()) - 1;
    if (index < last)
    {
        KitVehicle* moved = m_Vehicles[last];
        m_Vehicles[index] = moved;
        // The tag derives from the index, so the moved vehicle needs a new one: removing index 1
        // of 5 moves index 4 there, and its tag goes from 5 to 2.
        FlagVehicleDirty(index);
        if (moved->GetActor() != nullptr && moved->GetActor()->userData != nullptr)
            static_cast<Rigidbody*>(moved->GetActor()->userData)->SetVehicle(moved, static_cast<int32_t>(index));
    }
    if (last < m_PendingBits.size())
        m_PendingBits[last] = 0;
    // Drops the pointer without freeing the vehicle, which stays with the caller.
    m_Vehicles.pop_back();
}

VehiclesModule* GetVehiclesModule() { return s_VehiclesModule; }

void CreateVehiclesModuleInterface()
{
    if (s_VehiclesModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(VehiclesModule), alignof(VehiclesModule), kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    s_VehiclesModule = new (memory) VehiclesModule;
    SetVehiclesModuleInterface(s_VehiclesModule);
}

void DestroyVehiclesModuleInterface()
{
    if (s_VehiclesModule == nullptr)
        return;
    // Unpublished before destruction, so the interface never hands out a half-destroyed module.
    // Placement new requires the explicit destructor call before the memory is freed.
    SetVehiclesModuleInterface(nullptr);
    s_VehiclesModule->~VehiclesModule();
    FreeMemory(s_VehiclesModule, kMemPhysics);
    s_VehiclesModule = nullptr;
}

void RegisterVehiclesModule()
{
    // WheelCollider registers itself against its catalogue record during static initialisation;
    // its script calls come with the module, after the physics module's own families.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterWheelColliderBindings);
    callbacks.initialize.Register(&CreateVehiclesModuleInterface);
    callbacks.cleanup.Register(&DestroyVehiclesModuleInterface);
}
