#pragma once
// Names of graphs, playables and outputs as scripts and other subsystems hold them: a slot owned
// by the graph manager and the slot version the name was taken at. A name stays valid while the
// slot still carries that version; releasing the slot bumps it, so stale names fail the test
// before the memory they named goes away.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/AtomicNode.h"

/// One recycled slot. The node comes first: free lists push the slot itself.
struct HandleSlot
{
    AtomicNode m_Node;
    /// Read from any thread (commands are requested from workers); bumped on the main thread.
    std::atomic<uint32_t> m_Version;
    /// The graph, playable or output that owns the slot, null while free.
    void* m_Target;
};

/// The version a new slot starts at and the null handles' versions.
constexpr uint32_t kNewHandleSlotVersion = 10;
constexpr uint32_t kNullGraphHandleVersion = 69;

inline bool IsHandleSlotVersion(const HandleSlot* slot, uint32_t version)
{
    return slot != nullptr && slot->m_Version.load(std::memory_order_acquire) == version;
}

/// Laid out as the managed struct of the same name: a slot pointer and a 32-bit version.
struct PlayableHandle
{
    HandleSlot* m_Slot = nullptr;
    uint32_t m_Version = kNewHandleSlotVersion;

    bool IsValid() const { return IsHandleSlotVersion(m_Slot, m_Version); }
    bool operator==(const PlayableHandle& other) const = default;
};

struct PlayableOutputHandle
{
    HandleSlot* m_Slot = nullptr;
    uint32_t m_Version = kNewHandleSlotVersion;

    bool IsValid() const { return IsHandleSlotVersion(m_Slot, m_Version); }
    bool operator==(const PlayableOutputHandle& other) const = default;
};

struct PlayableGraphHandle
{
    HandleSlot* m_Slot = nullptr;
    uint32_t m_Version = kNullGraphHandleVersion;

    bool IsValid() const { return IsHandleSlotVersion(m_Slot, m_Version); }
    bool operator==(const PlayableGraphHandle& other) const = default;
};

constexpr PlayableHandle kNullPlayableHandle{};
constexpr PlayableOutputHandle kNullPlayableOutputHandle{};
constexpr PlayableGraphHandle kNullPlayableGraphHandle{};

class Playable;
class PlayableOutput;
class PlayableGraph;

/// The owner of a valid handle, else null.
inline Playable* ResolvePlayableHandle(const PlayableHandle& handle)
{
    return handle.IsValid() ? static_cast<Playable*>(handle.m_Slot->m_Target) : nullptr;
}
inline PlayableOutput* ResolvePlayableOutputHandle(const PlayableOutputHandle& handle)
{
    return handle.IsValid() ? static_cast<PlayableOutput*>(handle.m_Slot->m_Target) : nullptr;
}
inline PlayableGraph* ResolvePlayableGraphHandle(const PlayableGraphHandle& handle)
{
    return handle.IsValid() ? static_cast<PlayableGraph*>(handle.m_Slot->m_Target) : nullptr;
}
