// The device's memory-barrier bookkeeping: pending bits folded into one glMemoryBarrier per draw
// or dispatch, and the immediate barriers of copies, uploads and read-backs.
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <initializer_list>

namespace
{
void CallMemoryBarrierGLES(DeviceStateGLES& state, uint32_t bits)
{
    if (state.m_Api != nullptr && state.m_Api->glMemoryBarrier != nullptr)
        state.m_Api->glMemoryBarrier(bits);
}
} // namespace

void SetMemoryBarrierPendingIfNeeded(DeviceStateGLES& state, uint64_t lastWrite, int32_t kind)
{
    if (kind < 0 || kind >= kBarrierKindCount)
        return;
    if (lastWrite > state.m_BarrierSerials[kind])
        state.m_PendingBarriers |= kGLMemoryBarrierBits[kind];
}

void FlushMemoryBarriers(DeviceStateGLES& state)
{
    // Almost every draw has no barrier due: then the kinds' table is not read.
    if (const uint32_t bits = state.m_PendingBarriers & state.m_BarrierMask; bits != 0)
    {
        CallMemoryBarrierGLES(state, bits);
        for (int32_t kind = 0; kind < kBarrierKindCount; ++kind)
        {
            if ((bits & kGLMemoryBarrierBits[kind]) == 0)
                continue;
            state.m_PendingBarriers &= ~kGLMemoryBarrierBits[kind];
            state.m_BarrierSerials[kind] = state.m_CommandSerial;
        }
    }
    // Every draw and dispatch is work of its own serial, barrier or not: the writes it makes
    // (recorded as the serial + 1 when its resources were bound) are then newer than any barrier
    // before it and older than any after it. Advancing only with a barrier would leave writes of
    // barrier-free work one serial ahead of the next barrier, which then would not cover them, and
    // every later read would pay a barrier again.
    state.m_CommandSerial += 1;
    state.m_BarrierMask = kDrawBarrierMask;
}

void IssueMemoryBarrierIfNeeded(DeviceStateGLES& state, uint64_t serial, int32_t kind)
{
    if (kind < 0 || kind >= kBarrierKindCount || state.m_BarrierSerials[kind] >= serial)
        return;
    CallMemoryBarrierGLES(state, kGLMemoryBarrierBits[kind]);
    state.m_BarrierSerials[kind] = state.m_CommandSerial;
    state.m_PendingBarriers &= ~kGLMemoryBarrierBits[kind];
    state.m_CommandSerial += 1;
}

void IssueMemoryBarriersIfNeeded(DeviceStateGLES& state, uint64_t serial, int32_t kind, int32_t otherKind)
{
    uint32_t bits = 0;
    for (int32_t k : {kind, otherKind})
        if (k >= 0 && k < kBarrierKindCount && state.m_BarrierSerials[k] < serial)
            bits |= kGLMemoryBarrierBits[k];
    if (bits == 0)
        return;
    CallMemoryBarrierGLES(state, bits);
    for (int32_t k = 0; k < kBarrierKindCount; ++k)
    {
        if ((bits & kGLMemoryBarrierBits[k]) == 0)
            continue;
        state.m_BarrierSerials[k] = state.m_CommandSerial;
        state.m_PendingBarriers &= ~kGLMemoryBarrierBits[k];
    }
    state.m_CommandSerial += 1;
}
