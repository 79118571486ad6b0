// The client's buffers, vertex declarations and GPU skinning objects. A client buffer exists
// from CreateBuffer; its real buffer once the creating command has been replayed. A pending
// BeginBufferWrite keeps its bytes in a staging block that EndBufferWrite records.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/Client/ClientVertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"

namespace
{
// Held while the reference count changes and while the cache is made or destroyed, so two clients
// starting or ending together cannot both create it or both delete it.
Mutex g_DeclarationCacheMutex;
int32_t g_DeclarationCacheReferences = 0;
ClientVertexDeclarationCache* g_DeclarationCache = nullptr;
} // namespace

// Gives the bare pointer without adding a reference. It is null before the first client has
// referenced the cache and again after the last one has released it.
ClientVertexDeclarationCache* GetClientVertexDeclarationCache()
{
    return g_DeclarationCache;
}

void RecordingGfxDevice::ReferenceVertexDeclarationCache()
{
    g_DeclarationCacheMutex.Lock();
    // The test sees the count before the increment: the first client finds 0 and creates the
    // cache, a second finds 1 and only raises the count to 2.
    if (g_DeclarationCacheReferences++ == 0)
        g_DeclarationCache = new ClientVertexDeclarationCache();
    g_DeclarationCacheMutex.Unlock();
}

void RecordingGfxDevice::ReleaseVertexDeclarationCache()
{
    g_DeclarationCacheMutex.Lock();
    // The first test keeps a surplus release from taking the count below zero. With two clients
    // the count goes from 2 to 1 and the cache stays; the next release reaches 0 and deletes it.
    if (g_DeclarationCacheReferences > 0 && --g_DeclarationCacheReferences == 0)
    {
        delete g_DeclarationCache;
        // Cleared so that the null checks in this file hold after deletion and a later first
        // client starts afresh.
        g_DeclarationCache = nullptr;
    }
    g_DeclarationCacheMutex.Unlock();
}

VertexDeclaration* RecordingGfxDevice::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return g_DeclarationCache != nullptr ? g_DeclarationCache->GetVertexDeclaration(layout) : nullptr;
}

void RecordingGfxDevice::FlushJobVertexDeclarations()
{
    if (g_DeclarationCache != nullptr)
        g_DeclarationCache->CommitPending();
}

VertexDeclaration* RecordingGfxDevice::GetRealVertexDeclaration(VertexDeclaration* clientDeclaration, GfxDevice& realDevice)
{
    if (clientDeclaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* entry = AsClientDeclaration(clientDeclaration);
    // The real declaration is made from the layout kept in the entry and stored there, so later
    // calls return it without asking the device. A null result is not remembered as a failure: the
    // next call tries again.
    if (entry->m_RealDeclaration == nullptr)
        entry->m_RealDeclaration = realDevice.GetVertexDeclaration(entry->m_Layout);
    return entry->m_RealDeclaration;
}

GfxBuffer* RecordingGfxDevice::GetRealBuffer(GfxBuffer* clientBuffer)
{
    return RealBufferOf(clientBuffer);
}

// The caller gets the client's record, not a real buffer. When serialising it returns before the
// worker has made the real one, so code on this side must pass the record in commands and not rely
// on m_RealBuffer.
GfxBuffer* RecordingGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags)
{
    ClientGfxBuffer* buffer = AllocClientBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    RegisterBuffer(buffer);
    if (!m_Serialize)
    {
        buffer->m_RealBuffer = m_RealDevice->CreateBuffer(desc, initialData, flags);
        return buffer;
    }
    // The data block's size is the record's: the worker reads it from there.
    WriteClientCommand(m_CurrentQueue, GfxCreateBufferPayload{.buffer = buffer,
        .hasData = uint8_t(initialData != nullptr ? 1 : 0), .flags = flags, .data = initialData}).Publish();
    return buffer;
}

void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags)
{
    if (buffer == nullptr)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->UpdateBuffer(RealBufferOf(buffer), data, updateFlags);
        return;
    }
    GfxUpdateBufferPayload p;
    p.update.Set<void*>(0, buffer);
    p.update.Set<uint32_t>(8, updateFlags);
    // This flag tells an update without data from one with a data block. The fields fill 16 bytes:
    // the record's address at 0 to 7, the update flags at 8 to 11 and this at 12 to 15.
    p.update.Set<uint32_t>(12, data != nullptr ? 1u : 0u);
    p.data = data;
    GfxCommandWriter writer = WriteClientCommand(m_CurrentQueue, p);
    // Without a data block nothing is published here, so the command waits in the queue for a
    // later publish.
    if (data != nullptr)
        writer.Publish();
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(RealBufferOf(buffer), offset, size);
    return BeginClientBufferWrite(*AsClientBuffer(buffer), offset, size);
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->EndBufferWrite(RealBufferOf(buffer), bytesWritten);
        return;
    }
    ClientGfxBuffer& client = *AsClientBuffer(buffer);
    // No write is pending, so there are no bytes to record and nothing to end.
    if (client.m_StagingBlock == nullptr)
        return;
    // With zero bytes written no command is recorded, but the pending write is still ended below.
    if (bytesWritten != 0)
    {
        // Never more than the staging block holds.
        const uint64_t size = bytesWritten < client.m_PendingSize ? bytesWritten : client.m_PendingSize;
        GfxBufferWritePayload p;
        p.write.Set<uint64_t>(0, reinterpret_cast<uintptr_t>(buffer));
        p.write.Set<uint64_t>(8, client.m_PendingOffset);
        p.write.Set<uint64_t>(16, size);
        p.data = client.m_StagingBlock;
        WriteClientCommand(m_CurrentQueue, p).Publish();
    }
    // Must come after the command is written, because the command takes its bytes from the staging
    // block.
    EndClientBufferWrite(client);
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Done in both modes while the record certainly exists. Once the delete command is published
    // the worker may free the record at any moment, so nothing here may touch it afterwards.
    UnregisterBuffer(buffer);
    if (m_Serialize)
    {
        // The worker deletes the real buffer and frees the record, after every command that used it.
        WriteClientCommand(m_CurrentQueue, GfxDeleteBufferPayload{.buffer = buffer});
        PublishQueue();
        return;
    }
    // The real buffer can be null, since CreateBuffer stores whatever the real device returned;
    // the record is freed either way.
    if (GfxBuffer* real = RealBufferOf(buffer))
        m_RealDevice->DeleteBuffer(real);
    FreeClientBuffer(AsClientBuffer(buffer));
}

GPUSkinningInfo* RecordingGfxDevice::CreateGPUSkinningInfo()
{
    ClientGPUSkinningInfo* skin = AllocClientSkin();
    if (skin == nullptr)
        return nullptr;
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxCreateGPUSkinningInfoPayload{.skin = skin});
        PublishQueue();
    }
    else
        skin->m_RealSkin = m_RealDevice->CreateGPUSkinningInfo();
    // The handle is a client record under another type. It has to go through RealSkinOf before a
    // real device may receive it.
    return reinterpret_cast<GPUSkinningInfo*>(skin);
}

void RecordingGfxDevice::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    if (m_Serialize)
    {
        // The record is not freed on this path, because commands already queued may still name it.
        WriteClientCommand(m_CurrentQueue, GfxDeleteGPUSkinningInfoPayload{.skin = info});
        PublishQueue();
        return;
    }
    if (GPUSkinningInfo* real = RealSkinOf(info))
        m_RealDevice->DeleteGPUSkinningInfo(real);
    FreeClientSkin(AsClientSkin(info));
}

void RecordingGfxDevice::UpdateSkinPoseBuffer(GPUSkinningInfo* info, const Matrix4x4f* poses, int32_t boneCount)
{
    if (info == nullptr)
        return;
    // The count is stored in the record before the command is written, as the command is given
    // none. A negative count becomes 0; converted directly, -1 would turn into 4294967295.
    AsClientSkin(info)->m_PoseCount = boneCount > 0 ? uint32_t(boneCount) : 0;
    if (!m_Serialize)
    {
        m_RealDevice->UpdateSkinPoseBuffer(RealSkinOf(info), poses, boneCount);
        return;
    }
    // The command carries the address of the matrices as a number, not the matrices, so they must
    // remain valid until the worker has replayed it.
    WriteClientCommand(m_CurrentQueue, GfxUpdateSkinPoseBufferPayload{.skin = info, .poses = uint64_t(uintptr_t(poses))});
    PublishQueue();
}

void RecordingGfxDevice::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, GPUSkinningInfo* info,
    GfxBuffer* destination, int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool lastOfBatch)
{
    if (!m_Serialize)
    {
        // The real device knows nothing of client records, so each buffer and the skinning object
        // is replaced by its real counterpart before the call.
        const VertexStreamSource realSource{RealBufferOf(source.m_Buffer), source.m_Stride};
        m_RealDevice->SkinOnGPU(realSource, RealBufferOf(skinStream), RealSkinOf(info), RealBufferOf(destination), vertexCount,
            bonesPerVertex, channelMask, lastOfBatch);
        return;
    }
    // The worker rebuilds the source pair from the record at 0 and the stride at 8; 12 to 15 stay zero.
    GfxSkinOnGPUPayload p;
    // The records themselves are recorded, not their real objects, which may not exist yet if
    // their creating commands are still queued.
    p.skinning.Set<const void*>(0, source.m_Buffer);
    p.skinning.Set<uint32_t>(8, source.m_Stride);
    p.skinning.Set<const void*>(16, skinStream);
    p.skinning.Set<const void*>(24, info);
    p.skinning.Set<const void*>(32, destination);
    p.skinning.Set<uint32_t>(40, uint32_t(vertexCount));
    p.skinning.Set<uint32_t>(44, uint32_t(bonesPerVertex));
    p.skinning.Set<uint32_t>(48, channelMask);
    p.skinning.Set<uint8_t>(52, lastOfBatch ? 1 : 0);
    WriteClientCommand(m_CurrentQueue, p);
    PublishQueue();
}
