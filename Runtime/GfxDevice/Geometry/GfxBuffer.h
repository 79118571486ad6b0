#pragma once
// The device-independent head of a device vertex, index or compute buffer. Every live buffer is
// linked into its device's buffer list; each device appends its own fields.
#include <cstddef>
#include <cstdint>

/// What a buffer is created with: its size in bytes and five fields in this order.
struct GfxBufferDesc
{
    uint32_t m_Size = 0;
    /// 1 vertex, 2 index, 4 compute.
    uint32_t m_Target = 1;
    /// 0 immutable, 1 dynamic, 2 stream.
    uint32_t m_Mode = 0;
    uint32_t m_Usage = 1;
    uint32_t m_Stride = 0;
    uint32_t m_Flags = 0;
};

/// A link of the device's circular buffer list; the device's sentinel is one too.
struct GfxBufferListNode
{
    GfxBufferListNode* m_Previous = nullptr;
    GfxBufferListNode* m_Next = nullptr;

    bool IsLinked() const { return m_Next != nullptr; }
};

struct GfxBuffer : GfxBufferListNode
{
    GfxBufferDesc m_Desc;
};
