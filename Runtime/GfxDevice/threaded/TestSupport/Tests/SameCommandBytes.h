#pragma once
// Test support: whether what a command stream read back equals what was written, byte for byte: a
// range of bytes, and a render pass with its sub-passes and attachments.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"

inline bool SameBytes(const void* a, const void* b, uint64_t size)
{
    return size == 0 || (a != nullptr && b != nullptr && std::memcmp(a, b, size_t(size)) == 0);
}

inline bool SamePass(const RenderPassSetup& a, const RenderPassSetup& b)
{
    if (a.subPasses.size() != b.subPasses.size() || a.attachments.size() != b.attachments.size() ||
        a.depthAttachment != b.depthAttachment)
        return false;
    for (size_t index = 0; index < a.subPasses.size(); ++index)
    {
        const RenderSubPass& x = a.subPasses[index];
        const RenderSubPass& y = b.subPasses[index];
        if (x.readOnlyDepth != y.readOnlyDepth || x.inputAttachments.size() != y.inputAttachments.size() ||
            x.colorAttachments.size() != y.colorAttachments.size() ||
            !SameBytes(x.inputAttachments.data(), y.inputAttachments.data(), x.inputAttachments.size() * 4) ||
            !SameBytes(x.colorAttachments.data(), y.colorAttachments.data(), x.colorAttachments.size() * 4))
            return false;
    }
    return SameBytes(a.attachments.data(), b.attachments.data(), a.attachments.size() * sizeof(RenderPassAttachment));
}
