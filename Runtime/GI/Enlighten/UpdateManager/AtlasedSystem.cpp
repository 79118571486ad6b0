/*
 * Runs the kit's solution-space update for one system, passes the outcome to the shared atlas
 * record, and gives back the system's references when it is destroyed.
 */
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"

#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"

AtlasedSystem::AtlasedSystem() : Enlighten::CpuSystem(0)
{
}

AtlasedSystem::~AtlasedSystem()
{
    if (m_Atlas == nullptr)
        return;
    m_Atlas->useCount.fetch_sub(1, std::memory_order_acq_rel);
    m_Atlas->useCount.fetch_sub(1, std::memory_order_acq_rel);
}

bool AtlasedSystem::UpdateSolutionSpaces(const Enlighten::RadiositySolveSettings& settings)
{
    Enlighten::SystemSolutionSpace* space = GetSolutionSpace();
    // Without a requested output the atlas flags keep their values and the call still returns
    // true.
    if (space == nullptr || !Enlighten::IsAnyOutputRequested(*space))
        return true;
    const bool updated = Enlighten::UpdateSolutionSpace(*space, *GetInputWorkspace(), *GetCore(), settings);
    if (m_Atlas != nullptr)
    {
        // Relaxed is enough, because the release stores below order these writes for a reader that
        // acquires a dirty flag.
        m_Atlas->updated[0].store(space->m_Updated[Enlighten::kSolutionOutputIrradiance], std::memory_order_relaxed);
        m_Atlas->updated[1].store(space->m_Updated[Enlighten::kSolutionOutputDirectionality], std::memory_order_relaxed);
        // Last: the main thread that sees a dirty flag also sees the pixels and the updated flags.
        m_Atlas->dirty[0].store(1, std::memory_order_release);
        m_Atlas->dirty[1].store(1, std::memory_order_release);
    }
    return updated;
}
