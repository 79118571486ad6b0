#pragma once
// The vehicles module: the WheelCollider class, the published vehicles interface, and the list of
// every body's kit vehicle. Each simulated step, before the scene steps, it writes the vehicle tags
// that are due, casts the suspension rays of every vehicle into one buffer, then runs every
// vehicle's update. A vehicle's place in the list
// is its index, which its body keeps; removal moves the last vehicle into the gap. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitShape;
struct KitQueryHit;

class VehiclesModule final : public VehiclesModuleInterface
{
public:
    VehiclesModule();
    ~VehiclesModule() override;

    bool IsModulePresent() const override { return true; }
    bool HasVehicles() const override { return !m_Vehicles.empty() || !m_Pending.empty(); }
    void OnShapeDestroyed(Collider& collider) override;
    void UpdateVehicles(float dt) override;
    void UpdateSprungMasses(KitVehicle& vehicle, float mass) override;
    Collider* GetWheelCollider(KitVehicle& vehicle, uint32_t slot) override;
    void FlagVehicleDirty(uint32_t index) override;
    void CreateSceneResources() override;
    void ReleaseSceneResources() override;
    void CloseVehicleSDK() override;

    /// Appends the vehicle (its tags due at the next update) and answers its index.
    uint32_t AddVehicle(KitVehicle& vehicle);
    /// Takes the vehicle at `index` out; the last one moves into its place and its body learns it.
    void RemoveVehicle(KitVehicle& vehicle, uint32_t index);
    uint32_t GetVehicleCount() const { return static_cast<uint32_t>(m_Vehicles.size()); }
    KitVehicle* GetVehicle(uint32_t index) const { return index < m_Vehicles.size() ? m_Vehicles[index] : nullptr; }
    /// Every vehicle's slot count rounded up to a multiple of 4, summed: the rays a step casts.
    uint32_t GetTotalWheelSlots() const { return m_TotalSlots; }
    /// The ray buffer's entries: 128 from the scene's start, grown to the total and 32 spare at the
    /// first update that finds it too small, never shrunk.
    uint32_t GetRayCapacity() const { return m_RayCapacity; }

private:
    void Retag(uint32_t index);
    void AllocateRays(uint32_t capacity);
    void FreeRays();

    dynamic_array<KitVehicle*> m_Vehicles;
    dynamic_array<uint32_t> m_Pending;
    dynamic_array<uint8_t> m_PendingBits;
    uint32_t m_TotalSlots = 0;
    uint32_t m_RayCapacity = 0;
    KitQueryHit* m_Rays = nullptr;
};

/// The vehicle tag of filter word 2 (its top 16 bits): vehicle index + 1, 0 for none.
inline uint32_t WithVehicleTag(uint32_t word2, uint32_t index) { return (word2 & 0xFFFFu) | ((index + 1u) << 16); }

/// Whether a wheel ray with filter `query` may hit a shape with query filter `object`.
bool VehicleRayMayHit(const KitFilterData& query, const KitFilterData& object, const KitShape& shape);

/// The module object while the engine runs (null before its start and after its clean-up).
VehiclesModule* GetVehiclesModule();
/// Creates and publishes the module object; the clean-up unpublishes and frees it.
void CreateVehiclesModuleInterface();
void DestroyVehiclesModuleInterface();
/// The class and the engine-initialisation and clean-up entries.
void RegisterVehiclesModule();
