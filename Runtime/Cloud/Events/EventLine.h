#pragma once
// One queued event as a shared record: its one-line JSON text and dispatch flags, with what the
// batch queue needs to route it (its owner, a request format and an endpoint that overrides the
// configured one). Made with one reference; whoever drops the last frees it, on any thread.
//
//     EventLine* line = EventLine::Create(text, flags);   // count 1
//     list.AppendShared(*line);                          // count 2
//     line->Release();                                   // the list's reference remains
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class EventBatchQueue;

class EventLine
{
public:
    /// A record under "CloudService" holding a copy of the text; format 0, no endpoint, no owner.
    static EventLine* Create(const char* text, size_t length, uint32_t dispatchFlags);
    static EventLine* Create(const core::string& text, uint32_t dispatchFlags)
    {
        return Create(text.c_str(), text.size(), dispatchFlags);
    }

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the record and its texts.
    void Release();
    uint32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    core::string m_Text;
    /// Used only with request format 3.
    core::string m_Endpoint;
    uint32_t m_DispatchFlags = 0;
    /// 2 or 3 select the protocol of the batch that receives the line; other values keep it.
    uint32_t m_RequestFormat = 0;
    EventBatchQueue* m_Owner = nullptr;

private:
    EventLine() = default;
    ~EventLine() = default;

    std::atomic<uint32_t> m_ReferenceCount{1};
};
