/*
 * Keeps one heap-allocated state behind an atomic pointer, built on first request and taken down
 * by a registered cleanup. Reading the pointer takes no lock; racing creators settle it by
 * compare-and-swap. References handed out earlier dangle after the destroy, so their holders must
 * be finished by then.
 */
#include "Runtime/GfxDevice/GlobalShaderState.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
std::atomic<GlobalShaderState*> s_GlobalShaderState {nullptr};

bool CopyGraphicsJobsSetting()
{
    // Without loaded player settings the answer is off, and it stays off for this state's life.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_GraphicsJobs;
}

void CleanupGlobalShaderState(void*)
{
    DestroyGlobalShaderState();
}

RegisterRuntimeInitializeAndCleanup s_GlobalShaderStateCleanup(nullptr, &CleanupGlobalShaderState);
} // namespace

GlobalShaderState::GlobalShaderState() : m_GlobalSheet(kMemShader), m_GraphicsJobs(CopyGraphicsJobsSetting()) {}

GlobalShaderState& GetGlobalShaderState()
{
    GlobalShaderState* state = s_GlobalShaderState.load(std::memory_order_acquire);
    if (state != nullptr)
        return *state;
    void* block = AllocateMemory(sizeof(GlobalShaderState), alignof(GlobalShaderState), kMemShader);
    GlobalShaderState* created = new (block) GlobalShaderState();
    // On failure the exchange writes the winner's pointer into state, which is returned once the
    // spare is freed.
    if (!s_GlobalShaderState.compare_exchange_strong(state, created, std::memory_order_acq_rel))
    {
        created->~GlobalShaderState();
        FreeMemory(created, kMemShader);
        return *state;
    }
    return *created;
}

void DestroyGlobalShaderState()
{
    GlobalShaderState* state = s_GlobalShaderState.exchange(nullptr, std::memory_order_acq_rel);
    if (state == nullptr)
        return;
    state->~GlobalShaderState();
    FreeMemory(state, kMemShader);
}
