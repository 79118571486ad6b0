#pragma once
// GL memory barriers kept to the minimum. Every resource the GPU writes through images, storage
// buffers or atomic counters records the command serial of that write; each of the 13 barrier
// kinds records the serial current when it was last issued. A use of a resource owes the kind's
// barrier only when its last write is newer than that kind's last barrier. Owed barriers wait as
// pending bits and are folded into one glMemoryBarrier at the next draw or dispatch (Flush),
// restricted to the kinds that operation needs; the few uses that cannot wait issue theirs at once.
//
//     SetMemoryBarrierPendingIfNeeded(state, buffer.m_LastWrite, kBarrierShaderStorage);
//     state.m_BarrierMask = kDispatchBarrierMask;
//     FlushMemoryBarriers(state);                       // at most one glMemoryBarrier
//
// Device thread.
#include <cstdint>

struct DeviceStateGLES;

/// Barrier kinds in the order of the device's serials (DeviceStateGLES::m_BarrierSerials).
enum MemoryBarrierKindGLES : int32_t
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13
};

/// The GL bit of each kind.
constexpr uint32_t kGLMemoryBarrierBits[kBarrierKindCount] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400,
    0x800, 0x1000, 0x2000};

/// What a draw needs: every kind but command, pixel buffer, texture update and buffer update.
constexpr uint32_t kDrawBarrierMask = 0x3C2F;
/// A draw whose arguments come from a buffer: the draw kinds and the command barrier.
constexpr uint32_t kIndirectDrawBarrierMask = 0x3C6F;
/// A dispatch: uniform, texture fetch, image access, transform feedback, atomic counter, storage.
constexpr uint32_t kDispatchBarrierMask = 0x382C;
/// A dispatch whose group counts come from a buffer adds the command barrier, so that counts the
/// GPU wrote are read after their write.
constexpr uint32_t kIndirectDispatchBarrierMask = 0x386C;

/// The kind's bit becomes pending when `lastWrite` is newer than the kind's last barrier.
void SetMemoryBarrierPendingIfNeeded(DeviceStateGLES& state, uint64_t lastWrite, int32_t kind);
/// Before each draw and dispatch: one glMemoryBarrier with the pending bits the current mask
/// holds (none when none are); those kinds take the current serial. The serial then advances (the
/// operation is work of its own) and the mask becomes the draw mask.
void FlushMemoryBarriers(DeviceStateGLES& state);
/// The kind's barrier at once when `serial` is newer than its last one: the kind takes the current
/// serial, leaves the pending bits, and the serial advances.
void IssueMemoryBarrierIfNeeded(DeviceStateGLES& state, uint64_t serial, int32_t kind);
/// The same for two kinds at once, folded into one glMemoryBarrier with the bits of the kinds
/// whose last barrier is older than `serial`.
void IssueMemoryBarriersIfNeeded(DeviceStateGLES& state, uint64_t serial, int32_t kind, int32_t otherKind);
