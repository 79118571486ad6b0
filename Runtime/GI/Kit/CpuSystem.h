#pragma once
// A GI system as the kit's update manager holds it: the system's precomputed data (owned by the
// engine and kept alive while the system is in the manager), its material buffers, its one
// solution space, the environment it sees and how many more solves it gets. Made by the update
// manager's system factory (a subclass may replace the solution-space update), released with
// Release.
//
// Threads: the update manager's command thread owns every field but the update count and the
// converged state, which the main thread may read at any time.
#include <atomic>
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/GeoReleasable.h"
#include "Runtime/GI/Kit/RadiositySolver.h"

namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibility;
struct SystemSolutionSpace;

/// The albedo hand-over: the engine's new albedo and emissive buffers for the system, which it
/// keeps alive and unchanged until it hands over the next ones or removes the system.
struct SystemAlbedoUpdate
{
    const void* m_Reserved0 = nullptr;
    const void* m_Reserved1 = nullptr;
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emission = nullptr;
    const void* m_Reserved4 = nullptr;
    uint64_t m_Changed = 1;
};
static_assert(sizeof(SystemAlbedoUpdate) == 48, "the hand-over record is six 64-bit members");

/// Update count meaning "solve every frame".
constexpr int32_t kUpdateEveryFrame = -1;

class CpuSystem : public Geo::IGeoReleasable
{
public:
    explicit CpuSystem(int32_t flags);
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    /// Destroys the system and frees it through the kit allocator.
    void Release() override;

    /// The system's data; false for a missing workspace or core or counts that differ between
    /// them (or the visibility). Called by the update manager before the system is added.
    bool SetData(const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibility* visibility);

    /// The kit calls this once after each solve of the system to write its solution spaces'
    /// outputs; true when every space updated.
    virtual bool UpdateSolutionSpaces(const RadiositySolveSettings& settings);

    // Operations of the command thread (system commands).
    void SetSolutionSpace(SystemSolutionSpace* space) { m_SolutionSpace = space; }
    /// Stores the environment's identifier when it differs from the one held (a change asks for a
    /// full update).
    void SetEnvironmentId(Geo::GeoGuid environment);
    /// Takes the engine's new albedo and emission (see SystemAlbedoUpdate) and asks for a full update.
    void UpdateAlbedo(SystemAlbedoUpdate update);
    void SetUpdateCount(int32_t count) { m_UpdateCount.store(count, std::memory_order_relaxed); }
    void RequestFullUpdate() { m_FullUpdate = true; }

    const Geo::GeoGuid& GetId() const { return m_Id; }
    const RadSystemCore* GetCore() const { return m_Core; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    const PrecomputedVisibility* GetVisibility() const { return m_Visibility; }
    const AlbedoBuffer* GetAlbedo() const { return m_Albedo; }
    const EmissiveBuffer* GetEmission() const { return m_Emission; }
    SystemSolutionSpace* GetSolutionSpace() const { return m_SolutionSpace; }
    const Geo::GeoGuid& GetEnvironmentId() const { return m_EnvironmentId; }
    bool IsFullUpdateRequested() const { return m_FullUpdate; }
    void ClearFullUpdate() { m_FullUpdate = false; }

    /// Solves left: kUpdateEveryFrame for every frame, 0 for none. Any thread.
    int32_t GetUpdateCount() const { return m_UpdateCount.load(std::memory_order_relaxed); }
    /// Counts a solve against the update count (a positive count goes down by one).
    void CountSolve();
    /// Whether the last solve stopped below the convergence threshold. Any thread.
    bool IsConverged() const { return m_Converged.load(std::memory_order_acquire); }
    void SetConverged(bool converged) { m_Converged.store(converged, std::memory_order_release); }

protected:
    ~CpuSystem() override = default;

private:
    Geo::GeoGuid m_Id;
    const RadSystemCore* m_Core = nullptr;
    const InputWorkspace* m_Workspace = nullptr;
    const PrecomputedVisibility* m_Visibility = nullptr;
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emission = nullptr;
    SystemSolutionSpace* m_SolutionSpace = nullptr;
    Geo::GeoGuid m_EnvironmentId;
    bool m_FullUpdate = true;
    std::atomic<int32_t> m_UpdateCount{kUpdateEveryFrame};
    std::atomic<bool> m_Converged{false};
};
} // namespace Enlighten
