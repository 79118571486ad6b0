#pragma once
// The outgoing totals of every host of one manager. The workers of different hosts add to them at
// the same time and the script thread reads them, so each figure is its own atomic; a reader may
// see one figure a packet ahead of another.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Transport/Host/TransportStatistics.h"

struct OutgoingCounters
{
    std::atomic<uint32_t> packets{0};
    std::atomic<uint32_t> messages{0};
    std::atomic<uint32_t> userBytes{0};
    std::atomic<uint32_t> systemBytes{0};
    std::atomic<uint32_t> fullBytes{0};

    void CountPacket(uint32_t bytes, uint32_t overhead)
    {
        packets.fetch_add(1, std::memory_order_relaxed);
        systemBytes.fetch_add(bytes, std::memory_order_relaxed);
        fullBytes.fetch_add(bytes + overhead, std::memory_order_relaxed);
    }
    void CountMessage(uint32_t bytes, bool complete)
    {
        userBytes.fetch_add(bytes, std::memory_order_relaxed);
        if (complete)
            messages.fetch_add(1, std::memory_order_relaxed);
    }
    HostStatistics Read() const
    {
        HostStatistics totals;
        totals.packets = packets.load(std::memory_order_relaxed);
        totals.messages = messages.load(std::memory_order_relaxed);
        totals.userBytes = userBytes.load(std::memory_order_relaxed);
        totals.systemBytes = systemBytes.load(std::memory_order_relaxed);
        totals.fullBytes = fullBytes.load(std::memory_order_relaxed);
        return totals;
    }
};
