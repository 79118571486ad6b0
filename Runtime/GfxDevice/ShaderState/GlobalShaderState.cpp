/*
 * Keeps one process-wide shader state, created on first use and published through an atomic
 * pointer, and lets working copies be filled from another state. Threads may race to create it:
 * one publishes its object, the others destroy theirs and use the published one. The constructor
 * places the framebuffer inputs in the global sheet and remembers where their values lie, so that
 * later reads and writes go straight to them.
 */
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// The dimension code of a 2D texture, which every framebuffer input is.
constexpr int32_t kFramebufferInputDimension = 2;

std::atomic<GlobalShaderState*> s_GlobalShaderState {nullptr};

// Gives false while no player settings exist, which is why CreateGlobalShaderState reads the
// setting again.
bool CopyGraphicsJobsSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_GraphicsJobs;
}

void CleanupGlobalShaderState(void*)
{
    DestroyGlobalShaderState();
}

RegisterRuntimeInitializeAndCleanup s_GlobalShaderStateCleanup(nullptr, &CleanupGlobalShaderState);
} // namespace

GlobalShaderState::GlobalShaderState() : m_GlobalSheet(kMemShader), m_GraphicsJobs(CopyGraphicsJobsSetting())
{
    // The full value block up front: the addresses taken below stay valid for the sheet's life.
    m_GlobalSheet.ReserveValueBytes(kMaxShaderParamValueBytes);
    if (m_GlobalSheet.GetValueBytes() == nullptr)
        return; // out of memory (reported): the inputs are then kept nowhere
    char name[] = "_QueltFBInput0";
    for (int32_t slot = 0; slot < kFramebufferInputCount; ++slot)
    {
        // The array has 15 bytes with its terminator, so this is byte 13, the final digit. One
        // character suffices for slots 0 to 9 only.
        name[sizeof(name) - 2] = char('0' + slot);
        InternPropertyName(m_FramebufferInputNames[slot], name);
        m_GlobalSheet.SetTextureProperty(m_FramebufferInputNames[slot], 0, kFramebufferInputDimension);
        // The address is kept instead of the index, because a name added later to an earlier
        // section shifts the texture indices.
        const int32_t index = m_GlobalSheet.Find(kShaderParamTexture, m_FramebufferInputNames[slot]);
        if (index >= 0)
            m_FramebufferInputValues[slot] = m_GlobalSheet.GetWritableValueData(index);
    }
}

void GlobalShaderState::ReadGraphicsJobsSetting()
{
    m_GraphicsJobs = CopyGraphicsJobsSetting();
}

GlobalShaderState::GlobalShaderState(WorkingCopy, MemLabelIdentifier label) : m_GlobalSheet(label), m_GraphicsJobs(false) {}

// The framebuffer input names and value addresses are left out, since those addresses point into
// the source's own sheet.
void GlobalShaderState::CopyFrom(const GlobalShaderState& source)
{
    if (&source == this)
        return;
    m_Reserved = source.m_Reserved;
    m_Keywords = source.m_Keywords;
    m_GlobalSheet.CopyFrom(source.m_GlobalSheet);
    m_ApplyPassStencil = source.m_ApplyPassStencil;
    m_GraphicsJobs = source.m_GraphicsJobs;
}

int32_t GlobalShaderState::FindFramebufferInput(int32_t nameID) const
{
    if (nameID == kNonInitializedPropertyId)
        return -1;
    // Slots without a value address are skipped, so a slot returned here is one that
    // SetFramebufferInput will store to.
    for (int32_t slot = 0; slot < kFramebufferInputCount; ++slot)
        if (m_FramebufferInputNames[slot] == nameID && m_FramebufferInputValues[slot] != nullptr)
            return slot;
    return -1;
}

void GlobalShaderState::SetFramebufferInput(int32_t slot, TextureID textureID, int32_t dimension)
{
    if (slot >= 0 && slot < kFramebufferInputCount && m_FramebufferInputValues[slot] != nullptr)
        StoreShaderTextureValue(m_FramebufferInputValues[slot], ShaderTextureValue {textureID, dimension});
}

ShaderTextureValue GlobalShaderState::GetFramebufferInput(int32_t slot) const
{
    if (slot < 0 || slot >= kFramebufferInputCount || m_FramebufferInputValues[slot] == nullptr)
        return ShaderTextureValue {};
    return LoadShaderTextureValue(m_FramebufferInputValues[slot]);
}

namespace
{
// Where the state lives when the heap cannot give it a block (already reported): every caller
// needs a state, so one is kept in reserve rather than constructing on null.
alignas(GlobalShaderState) unsigned char s_ReserveStateStorage[sizeof(GlobalShaderState)];
// Claims the reserve storage, which has room for one state at a time.
std::atomic<bool> s_ReserveStateInUse {false};

GlobalShaderState* MakeGlobalShaderState()
{
    if (void* block = AllocateMemory(sizeof(GlobalShaderState), alignof(GlobalShaderState), kMemShader))
        return new (block) GlobalShaderState();
    bool expected = false;
    if (!s_ReserveStateInUse.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return nullptr; // another thread is making its state there
    return new (s_ReserveStateStorage) GlobalShaderState();
}

void FreeGlobalShaderState(GlobalShaderState* state)
{
    state->~GlobalShaderState();
    // The address tells where the state came from. The flag is cleared only after the destructor
    // has run, so no other thread can construct over a live object.
    if (reinterpret_cast<unsigned char*>(state) == s_ReserveStateStorage)
        s_ReserveStateInUse.store(false, std::memory_order_release);
    else
        FreeMemory(state, kMemShader);
}
} // namespace

GlobalShaderState& GetGlobalShaderState()
{
    for (;;)
    {
        GlobalShaderState* state = s_GlobalShaderState.load(std::memory_order_acquire);
        if (state != nullptr)
            return *state;
        GlobalShaderState* created = MakeGlobalShaderState();
        if (created == nullptr)
            continue; // the thread holding the reserve publishes or frees it shortly
        // On failure the exchange loads the winner's pointer into `state`, which is what gets
        // returned below. The strong form matters: a spurious failure would leave `state` null.
        if (s_GlobalShaderState.compare_exchange_strong(state, created, std::memory_order_acq_rel))
            return *created;
        FreeGlobalShaderState(created);
        return *state;
    }
}

// Unlike GetGlobalShaderState this never creates the state, so the result may be null.
GlobalShaderState* FindGlobalShaderState()
{
    return s_GlobalShaderState.load(std::memory_order_acquire);
}

// An earlier use may have created the state before the settings existed, so the setting is
// refreshed here.
void CreateGlobalShaderState()
{
    GetGlobalShaderState().ReadGraphicsJobsSetting();
}

void DestroyGlobalShaderState()
{
    // The exchange hands the pointer to a single caller, so repeated calls cannot free it twice.
    // References obtained earlier become invalid.
    GlobalShaderState* state = s_GlobalShaderState.exchange(nullptr, std::memory_order_acq_rel);
    if (state != nullptr)
        FreeGlobalShaderState(state);
}
