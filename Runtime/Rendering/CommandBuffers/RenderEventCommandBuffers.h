#pragma once
// The command buffers attached to the fixed points ("events") of one owner's rendering: a camera
// (25 events) or a light's shared data (6 events). One list per event, each entry a buffer
// pointer holding one reference and its pass mask; a buffer may appear several times in one list
// and in several lists. Main thread; the references change atomically.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GlobalShaderState;
class RenderNodeQueue;
class RenderingCommandBuffer;

class RenderEventCommandBuffers
{
public:
    static constexpr int32_t kCameraEventCount = 25;
    static constexpr int32_t kLightEventCount = 6;

    /// Empty lists for events 0 to `eventCount` - 1; the per-event arrays live under `label`.
    RenderEventCommandBuffers(MemLabelIdentifier label, int32_t eventCount);
    /// RemoveAll.
    ~RenderEventCommandBuffers();
    RenderEventCommandBuffers(const RenderEventCommandBuffers&) = delete;
    RenderEventCommandBuffers& operator=(const RenderEventCommandBuffers&) = delete;

    /// Appends `buffer` with `mask` to the event's list and takes one reference. False, with an
    /// error and nothing changed, for an event outside the owner's range or a null buffer.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    /// Removes every entry of the event equal to `buffer` (the others keep their order), one
    /// reference dropped per entry. False for an event out of range (with the error).
    bool RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    /// Drops the references of all the event's entries and frees its lists. False for an event out
    /// of range (with the error).
    bool RemoveCommandBuffers(int32_t event);
    /// RemoveCommandBuffers for every event.
    void RemoveAll();

    /// The event's buffers in order of addition; null for an event out of range.
    const dynamic_array<RenderingCommandBuffer*>* GetCommandBuffers(int32_t event) const;
    /// The event's masks, parallel to GetCommandBuffers; null for an event out of range.
    const dynamic_array<int32_t>* GetCommandBufferMasks(int32_t event) const;
    /// The entries over all events, duplicates included.
    int32_t Count() const;
    bool IsEmpty() const { return Count() == 0; }
    int32_t GetEventCount() const { return m_EventCount; }

    /// Executes, in order of addition, each entry of the event whose mask shares a bit with `mask`
    /// (flags 0, no external temporaries); nothing for an event without entries or out of range.
    void ExecuteForEvent(int32_t event, int32_t mask, GlobalShaderState& context, RenderNodeQueue& queue);
    /// The post-execution clean-up of every entry of every event.
    void CleanupAll();

    /// Makes this the private side of a copy-on-write: this takes `source`'s very buffers and masks
    /// (with their references), and each entry of `source` is replaced by a new copy of its buffer,
    /// so the data left to the others never shares a buffer with this one. This must be empty and
    /// have the same event count.
    void CopyFrom(RenderEventCommandBuffers& source);

private:
    bool IsValidEvent(int32_t event) const;

    dynamic_array<dynamic_array<RenderingCommandBuffer*>> m_Buffers;
    dynamic_array<dynamic_array<int32_t>> m_Masks;
    int32_t m_EventCount = 0;
};
