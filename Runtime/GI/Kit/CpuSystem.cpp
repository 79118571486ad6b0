/*
 * Keeps one system's borrowed data pointers and the state that steers its solves. SetData must
 * have succeeded before UpdateSolutionSpaces meets a requested output, because the workspace and
 * core are dereferenced there unchecked. A changed environment or an accepted albedo hand-over
 * raises the full-update flag, which stays up until ClearFullUpdate.
 */
#include "Runtime/GI/Kit/CpuSystem.h"

#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"

namespace Enlighten
{
CpuSystem::CpuSystem(int32_t)
{
}

void CpuSystem::Release()
{
    // The most derived destructor runs through the virtual one; the block is the factory's.
    this->~CpuSystem();
    Geo::GeoFree(this, __FILE__, __LINE__, "CpuSystem this");
}

bool CpuSystem::SetData(const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibility* visibility)
{
    // Every check comes before the first write, so a refused call leaves the earlier data whole.
    // Null visibility is accepted.
    if (core == nullptr || workspace == nullptr || core->m_ClusterCount != workspace->m_ClusterCount ||
        core->m_OutputWidth != workspace->m_OutputWidth || core->m_OutputHeight != workspace->m_OutputHeight ||
        (visibility != nullptr && visibility->m_ClusterCount != core->m_ClusterCount))
        return false;
    m_Id = core->m_SystemId;
    m_Core = core;
    m_Workspace = workspace;
    m_Visibility = visibility;
    return true;
}

bool CpuSystem::UpdateSolutionSpaces(const RadiositySolveSettings& settings)
{
    // With no space or no requested output there is nothing to write, which counts as success.
    if (m_SolutionSpace == nullptr || !IsAnyOutputRequested(*m_SolutionSpace))
        return true;
    return UpdateSolutionSpace(*m_SolutionSpace, *m_Workspace, *m_Core, settings);
}

void CpuSystem::SetEnvironmentId(Geo::GeoGuid environment)
{
    if (environment == m_EnvironmentId)
        return;
    m_EnvironmentId = environment;
    m_FullUpdate = true;
}

void CpuSystem::UpdateAlbedo(SystemAlbedoUpdate update)
{
    if (m_Core == nullptr)
        return;
    // A mismatch in either buffer drops both; a null buffer passes and replaces the one held.
    if (update.m_Albedo != nullptr && update.m_Albedo->m_ClusterCount != m_Core->m_ClusterCount)
        return;
    if (update.m_Emission != nullptr && update.m_Emission->m_ClusterCount != m_Core->m_ClusterCount)
        return;
    m_Albedo = update.m_Albedo;
    m_Emission = update.m_Emission;
    m_FullUpdate = true;
}

void CpuSystem::CountSolve()
{
    // The main thread may set a new count meanwhile; that one wins.
    int32_t count = m_UpdateCount.load(std::memory_order_relaxed);
    // 2 becomes 1, while 0 and kUpdateEveryFrame (-1) never enter the loop body or change.
    while (count > 0 && !m_UpdateCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
    {
    }
}
} // namespace Enlighten
