/*
 * Manages the life and contents of a recorded command buffer: creation, copying, reference
 * counting, emptying, and lookup of the temporaries an execution has taken. Commands can refer to
 * objects by index into tables kept beside the stream, so copying and clearing treat stream and
 * tables together. Recorded IDs are copied but resolved pointers are not, since an execution fills
 * those anew. The last Release of a heap-made buffer destroys it at once or, off the main thread
 * with execution state still held, pushes it on a shared list for the main thread to drain.
 */
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h" // ReleaseSharedParameterSheet
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
constexpr const char* kRecordUnnamedBufferName = "Unnamed command buffer";

template<typename T>
void FreeRecordTable(dynamic_array<T>& table)
{
    // After the swap the old storage belongs to the local and goes with it at the end of the
    // scope, so no unused capacity stays behind.
    dynamic_array<T> empty(table.GetMemoryLabel());
    table.swap(empty);
}

const char* RecordPropertyNameText(int32_t nameID)
{
    // The result is passed to a %s format, so a null name must become an empty string.
    const char* text = GetPropertyName(nameID);
    return text != nullptr ? text : "";
}

// The temporary pool is main-thread only, so a buffer whose last reference went elsewhere (a
// light's lists released by a worker, a script wrapper's finalizer) while it still held an
// execution's temporaries waits here, linked through m_NextReleased.
std::atomic<RenderingCommandBuffer*> s_BuffersReleasedOffMainThread {nullptr};
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(RenderingCommandBuffer), alignof(RenderingCommandBuffer), label);
    if (block == nullptr)
        return nullptr;
    RenderingCommandBuffer* buffer = new (block) RenderingCommandBuffer(label);
    // Set here and not in the constructor, which also serves buffers that Release must not free.
    buffer->m_HeapAllocated = true;
    return buffer;
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(const RenderingCommandBuffer& source)
{
    void* block = AllocateMemory(sizeof(RenderingCommandBuffer), alignof(RenderingCommandBuffer), source.m_MemLabel);
    if (block == nullptr)
        return nullptr;
    RenderingCommandBuffer* buffer = new (block) RenderingCommandBuffer(source);
    // The copy constructor does not take this flag over from the source, so it has to be set for
    // the copy as well.
    buffer->m_HeapAllocated = true;
    return buffer;
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelIdentifier label)
    : m_MemLabel(label)
    , m_RefCount(1)
    , m_Stream(label, kCommandBufferInitialCapacity, kCommandBufferGrowthStep)
    , m_PropertySheets(label)
    , m_AcquiredMaterialData(label)
    , m_BuiltinRenderTextures{}
    , m_TempRTs(kMemDynamicArray)
    , m_ActiveTempRTs(nullptr)
    , m_DrawRecords(label)
    , m_DrawNodeIndices(label)
    , m_TextureRefs(label)
    , m_ResolvedTextures(label)
    , m_MaterialRefs(label)
    , m_ResolvedMaterials(label)
    , m_MaterialShaders(label)
    , m_TargetRefs(label)
    , m_ResolvedTargets(label)
    , m_Name(kRecordUnnamedBufferName, kMemString)
{
}

// Tables of resolved pointers start empty with only their label; the copy resolves its own from
// the copied IDs when it is executed.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& source)
    : m_MemLabel(source.m_MemLabel)
    , m_RefCount(1)
    , m_Stream(source.m_Stream)
    , m_PropertySheets(source.m_PropertySheets, source.m_MemLabel)
    , m_AcquiredMaterialData(source.m_MemLabel)
    , m_BuiltinRenderTextures{}
    , m_TempRTs(kMemDynamicArray)
    , m_ActiveTempRTs(nullptr)
    , m_DrawRecords(source.m_DrawRecords, source.m_MemLabel)
    , m_DrawNodeIndices(source.m_MemLabel)
    , m_TextureRefs(source.m_TextureRefs, source.m_MemLabel)
    , m_ResolvedTextures(source.m_MemLabel)
    , m_MaterialRefs(source.m_MaterialRefs, source.m_MemLabel)
    , m_ResolvedMaterials(source.m_MemLabel)
    , m_MaterialShaders(source.m_MemLabel)
    , m_TargetRefs(source.m_TargetRefs, source.m_MemLabel)
    , m_ResolvedTargets(source.m_MemLabel)
    , m_Name(source.m_Name, kMemString)
{
    // Both buffers now hold the same sheets: one reference each.
    for (ShaderParameterSheet* sheet : m_PropertySheets)
        sheet->AddRef();
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // An execution that no clean-up followed (the buffer left a camera's list before the camera
    // finished, say) would otherwise keep its material data and its temporaries taken forever.
    // A caller's external list is the caller's to release.
    CleanupAfterExecution();
    // The sheet table holds raw pointers, so its own destructor would not drop the sheet
    // references; Clear does.
    Clear();
}

void RenderingCommandBuffer::AddRef()
{
    // Relaxed is enough: the caller already holds a reference, so the buffer cannot go away during
    // the increment.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the destructor
    // runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1 || !m_HeapAllocated)
        return;
    if (HoldsExecutionState() && !CurrentThread::IsMainThread())
    {
        m_NextReleased = s_BuffersReleasedOffMainThread.load(std::memory_order_relaxed);
        // A failed exchange writes the current head into m_NextReleased, so each retry already has
        // the right link. Release order publishes that link to the acquiring exchange on the main
        // thread.
        while (!s_BuffersReleasedOffMainThread.compare_exchange_weak(m_NextReleased, this, std::memory_order_release,
            std::memory_order_relaxed))
        {
        }
        return;
    }
    Destroy();
}

void RenderingCommandBuffer::Destroy()
{
    // Copied first because the member no longer exists once the destructor has run.
    const MemLabelIdentifier label = m_MemLabel;
    this->~RenderingCommandBuffer();
    FreeMemory(this, label);
}

void RenderingCommandBuffer::DestroyBuffersReleasedOffMainThread()
{
    // Detaches the whole list in one step; buffers pushed after this start a new list and wait for
    // the next call.
    RenderingCommandBuffer* buffer = s_BuffersReleasedOffMainThread.exchange(nullptr, std::memory_order_acquire);
    while (buffer != nullptr)
    {
        // Read before Destroy frees the memory that holds the link.
        RenderingCommandBuffer* next = buffer->m_NextReleased;
        buffer->Destroy();
        buffer = next;
    }
}

void RenderingCommandBuffer::Clear()
{
    // Recorded commands carry indices into the tables freed below, so a command left in the stream
    // would pick up entries recorded later.
    m_Stream.SetUsed(0);
    FreeRecordTable(m_DrawRecords);
    ReleasePropertySheets();
    FreeRecordTable(m_TextureRefs);
    FreeRecordTable(m_ResolvedTextures);
    FreeRecordTable(m_MaterialRefs);
    FreeRecordTable(m_ResolvedMaterials);
    FreeRecordTable(m_TargetRefs);
    FreeRecordTable(m_ResolvedTargets);
}

void RenderingCommandBuffer::ReleasePropertySheets()
{
    for (ShaderParameterSheet* sheet : m_PropertySheets)
        ReleaseSharedParameterSheet(sheet);
    FreeRecordTable(m_PropertySheets);
}

void RenderingCommandBuffer::SetName(const core::string& name)
{
    m_Name = name;
}

const CommandBufferTempRT* RenderingCommandBuffer::FindTempRTPair(int32_t nameID) const
{
    if (m_ActiveTempRTs == nullptr)
    {
        ReportError(FormatString("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for "
                                 "execution (m_ActiveTempRTs is NULL)",
            m_Name.c_str(), RecordPropertyNameText(nameID))
                        .c_str());
        return nullptr;
    }
    for (const CommandBufferTempRT& entry : *m_ActiveTempRTs)
        if (entry.nameID == nameID)
            return &entry;
    return nullptr;
}

RenderTexture* RenderingCommandBuffer::FindTempRT(int32_t nameID) const
{
    const CommandBufferTempRT* entry = FindTempRTPair(nameID);
    // Null covers both an unknown name and an entry that has no texture; FindTempRTPair tells them
    // apart.
    return entry != nullptr ? entry->texture : nullptr;
}

int32_t RenderingCommandBuffer::FindTempRTIndex(int32_t nameID) const
{
    if (m_ActiveTempRTs == nullptr)
    {
        ReportError(FormatString("CommandBuffer %s FindTempRTIndex %s called while command buffer is not setup for "
                                 "execution (m_ActiveTempRTs is NULL)",
            m_Name.c_str(), RecordPropertyNameText(nameID))
                        .c_str());
        return -1;
    }
    for (size_t index = 0; index < m_ActiveTempRTs->size(); ++index)
        if ((*m_ActiveTempRTs)[index].nameID == nameID)
            return static_cast<int32_t>(index);
    // An unknown name is an ordinary result and logs nothing, unlike a missing list.
    return -1;
}
