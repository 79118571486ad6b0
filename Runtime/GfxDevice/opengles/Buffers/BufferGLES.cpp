// Construction and destruction of the GL device's buffers: the usage kind by role and update mode,
// the GL buffers from the buffer manager, the initial upload.
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"

#include <new>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h" // kGLComputeFeatureBit
#include "Runtime/Memory/Allocation.h"

uint32_t ChooseBufferUsageKindGLES(uint32_t target, uint32_t mode, bool computeSupported)
{
    if (computeSupported && (target & kBufferGLESComputeKinds) != 0)
        return kDataBufferCompute;
    if ((target & kBufferGLESIndex) != 0)
    {
        static constexpr uint32_t kIndexKinds[4] = {kDataBufferStaticIndex, kDataBufferDynamicIndex, kDataBufferStreamIndex, kDataBufferDynamicIndex};
        return mode < 4 ? kIndexKinds[mode] : kDataBufferDynamicIndex;
    }
    if ((target & kBufferGLESVertex) != 0)
    {
        static constexpr uint32_t kVertexKinds[4] = {kDataBufferStaticVertex, kDataBufferDynamicVertex, kDataBufferStreamVertex, kDataBufferStaticCopyVertex};
        return mode < 4 ? kVertexKinds[mode] : kDataBufferDynamicVertex;
    }
    return kDataBufferStaticVertex;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData) : m_ShadowCopy(kMemDynamicArray)
{
    m_Desc = desc;
    const bool computeSupported = (GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit) != 0;
    m_UsageKind = ChooseBufferUsageKindGLES(desc.m_Target, desc.m_Mode, computeSupported);
    // Without compute support a buffer for compute alone keeps no GL storage; writes acquire it on
    // demand. One that is also a vertex or index buffer is that and no more: dropping its initial
    // data would leave a mesh with nothing to draw.
    const bool compute = computeSupported && IsComputeUsable();
    if (!computeSupported && IsComputeUsable() && (desc.m_Target & (kBufferGLESVertex | kBufferGLESIndex)) == 0)
        return;
    BufferManagerGLES& manager = GetBufferManagerGLES();
    const bool clear = compute;
    m_Buffer = manager.AcquireBuffer(desc.m_Size, m_UsageKind, clear);
    if (m_UsageKind == kDataBufferStaticCopyVertex)
        m_Buffer->EnsureStorage(desc.m_Size);
    if (compute && (desc.m_Target & kBufferGLESCounterKinds) != 0)
    {
        m_CounterBuffer = manager.AcquireBuffer(4, kDataBufferCompute, clear);
        if (m_UsageKind == kDataBufferStaticCopyVertex)
            m_CounterBuffer->EnsureStorage(4);
    }
    if (initialData != nullptr)
        m_Buffer->Upload(0, desc.m_Size, initialData);
    if (compute)
    {
        m_ComputeRecord = new ComputeBufferGLES();
        m_ComputeRecord->m_Owner = this;
    }
}

BufferGLES::~BufferGLES()
{
    // A write left open would go to the pool mapped, and GL refuses to map it for its next owner.
    if (m_Mapped && m_Buffer != nullptr)
        m_Buffer->Unmap();
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    if (m_CounterBuffer != nullptr)
        m_CounterBuffer->Release();
    m_Buffer = nullptr;
    m_CounterBuffer = nullptr;
    delete m_ComputeRecord;
    m_ComputeRecord = nullptr;
}

void* ComputeBufferGLES::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void ComputeBufferGLES::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

void* BufferGLES::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void BufferGLES::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

DataBufferGLES* BufferGLES::EnsureBuffer(size_t size)
{
    BufferManagerGLES& manager = GetBufferManagerGLES();
    // A buffer from before a context loss has a dead name: it is let go and a live one taken.
    if (m_Buffer != nullptr && (m_Buffer->GetSize() < size || m_Buffer->IsInFlight() || m_Buffer->IsStale()))
    {
        m_Buffer->Release();
        m_Buffer = nullptr;
    }
    if (m_Buffer == nullptr)
        m_Buffer = manager.AcquireBuffer(size, m_UsageKind, IsComputeUsable());
    if (m_UsageKind == kDataBufferStaticCopyVertex)
        m_Buffer->RecreateStorage(size, nullptr);
    return m_Buffer;
}

uint32_t BufferGLES::GetGLName() const
{
    return m_Buffer != nullptr ? m_Buffer->GetName() : 0;
}
