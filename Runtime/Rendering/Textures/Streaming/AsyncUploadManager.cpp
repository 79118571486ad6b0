/*
 * Streams texture pixels from resource files to the graphics device without keeping them in main
 * memory for longer than the upload needs. A queued request waits in the pending queue until
 * IssueRead gives it a read slot and a block of the ring buffer; ProcessCompletedReads runs its
 * decrunch or conversion job and moves it to the ready queue, and ProcessUploads sends it to the
 * device and finishes it. Slots, jobs and ring blocks are all handled in request order. Three
 * counters (queued, issued, finished) decide when the ring may be resized or freed. Records are
 * recycled, so a handle pairs a record with a sequence number, and a changed number means that the
 * request is over.
 */
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"
#include "Runtime/Rendering/Textures/GLTextureSettings.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncCubemapUpload.h"
#include "Runtime/Rendering/Textures/Streaming/UploadRingBuffer.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The nodes travel through the queues, whose dummies they replace, so they share the queues' label.
constexpr MemLabelIdentifier kUploadNodeLabel = kMemThread;
// Request records and the ring buffer object are allocated under this label, so FreeRing has to
// pass the same one.
constexpr MemLabelIdentifier kUploadRecordLabel = kMemGfxDevice;
constexpr uint64_t kUploadMegabyte = 1048576;

// A queue node carries its request in the first data word, which AcquireNode fills in.
AsyncUploadRequest* AsyncUploadRequestOf(AtomicNode* node)
{
    return static_cast<AsyncUploadRequest*>(node->m_Data[0]);
}

// Records of destroyed managers. Textures and loads keep handles past their uploads and past the
// manager, so a record, once made, stays addressable for the rest of the process; the next
// manager takes these before it allocates.
constinit AtomicStack s_RetiredUploadRecords;

void ResetUploadRecord(AsyncUploadRequest* request);

// Gives a blank record, or null when memory runs out. A retired record keeps its sequence number
// through the reset, so handles from the earlier manager still do not match it.
AsyncUploadRequest* NewUploadRecord()
{
    if (AtomicNode* node = s_RetiredUploadRecords.Pop())
    {
        // The pools store the address of a record's link, so this cast holds only while link is at
        // the very start of AsyncUploadRequest.
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(node);
        ResetUploadRecord(request);
        return request;
    }
    void* memory = AllocateMemory(sizeof(AsyncUploadRequest), alignof(AsyncUploadRequest), kUploadRecordLabel,
        kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) AsyncUploadRequest() : nullptr;
}

// The request is over: every handle to it now reads done, and its read state starts afresh.
void AdvanceUploadSequence(AsyncUploadRequest* request)
{
    uint64_t progress = request->progress.load();
    for (;;)
    {
        // Progress holds the sequence number above the low eight bits and the read state in them.
        uint32_t next = uint32_t(progress >> 8) + 1;
        // Zero is skipped when the number wraps: after 0xFFFFFFFF comes 1.
        if (next == 0)
            next = 1;
        // CancelRequest may change the state on another thread. A failed exchange reloads
        // progress, so the next round counts on from the current value.
        if (request->progress.compare_exchange_weak(progress, MakeAsyncUploadProgress(next, kAsyncUploadReadWaiting)))
            return;
    }
}

// Returns null when memory runs out; callers either do without the node or try again on a later
// pass.
AtomicNode* NewUploadNode()
{
    void* memory = AllocateMemory(sizeof(AtomicNode), 16, kUploadNodeLabel, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    // The memory is cast, not constructed, so each field has to be set by hand.
    AtomicNode* node = static_cast<AtomicNode*>(memory);
    node->m_Next = nullptr;
    node->m_Data[0] = node->m_Data[1] = node->m_Data[2] = nullptr;
    return node;
}

// Empties the pool for good. The nodes must no longer be in a queue, as the destructor makes sure
// by draining both queues first.
void FreeUploadNodes(AtomicStack& pool)
{
    for (AtomicNode* node = pool.Pop(); node != nullptr; node = pool.Pop())
        FreeMemory(node, kUploadNodeLabel);
}

// A record back to its blank state for the next texture, field by field: the sequence number goes
// on counting (handles of earlier requests may still read it on other threads) and the two
// strings keep their storage, so reuse allocates nothing.
void ResetUploadRecord(AsyncUploadRequest* request)
{
    // A default-constructed record supplies the starting values, so a default changed in the type
    // carries over to the fields copied from it.
    const AsyncUploadRequest blank;
    AsyncUploadRequest& r = *request;
    r.link.m_Next = nullptr;
    r.textureID = blank.textureID;
    r.secondTextureID = blank.secondTextureID;
    r.byteSize = blank.byteSize;
    r.faceSize = blank.faceSize;
    r.elementSize = blank.elementSize;
    r.imageCount = blank.imageCount;
    r.cubemapCount = blank.cubemapCount;
    r.uploadWidth = blank.uploadWidth;
    r.uploadHeight = blank.uploadHeight;
    r.depth = blank.depth;
    r.width = blank.width;
    r.height = blank.height;
    r.uploadFlags = blank.uploadFlags;
    r.mipBias = blank.mipBias;
    r.format = blank.format;
    r.mipCount = 0;
    r.anisoLevel = 0;
    r.dimension = 0;
    r.usage = 0;
    r.filterMode = 0;
    r.wrapU = r.wrapV = r.wrapW = 0;
    r.colorSpace = 0;
    r.needsScaledCopy = 0;
    r.hasSecondTexture = 0;
    r.hasMips = 0;
    r.data = nullptr;
    r.decrunchedData = nullptr;
    r.paddedImage = AsyncUploadImage();
    r.scaledImage = AsyncUploadImage();
    r.texture = nullptr;
    r.fileOffset = 0;
    r.reservedBytes = 0;
    r.mipSkip = 0;
    r.jobFence = JobFence();
    r.filePath.clear();
    r.name.clear();
    r.jobState = kAsyncUploadNoJob;
    r.readFailed = false;
    // The number is kept, except that 0 becomes 1, in line with AdvanceUploadSequence, which never
    // yields 0.
    const uint32_t sequence = r.GetSequenceNumber();
    r.progress.store(MakeAsyncUploadProgress(sequence != 0 ? sequence : 1, kAsyncUploadReadWaiting));
}

// Room for one extra texel after uncompressed pixels: a format of four bytes per pixel adds 4, a
// block-compressed or crunched one adds 0. A negative pixel size counts as 0.
uint64_t AsyncUploadFormatPad(int32_t format)
{
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(std::max(BytesPerPixelOfFormat(format), 0));
}

// byteSize covers one image, so the total is multiplied by the image count; a negative count gives
// 0 instead of a huge unsigned number.
uint64_t AsyncUploadImagesBytes(const AsyncUploadImage& image)
{
    return image.byteSize * uint64_t(std::max(image.imageCount, 0));
}

// The bytes to read from the file. It is also the offset, before the texel pad, at which the
// converted copies start in the ring block.
uint64_t AsyncUploadReadBytes(const AsyncUploadRequest& request)
{
    return request.byteSize * uint64_t(std::max(request.imageCount, 0));
}

// A power of two has a single bit set, so clearing the lowest bit leaves nothing: 8 & 7 is 0,
// while 6 & 5 is 4. Zero and negative sides are refused.
bool AsyncUploadSideIsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// When the lookup gives 0 for the requested colour space, it is repeated with colour space 0, so
// the upload still gets a format if there is one.
int32_t AsyncUploadGraphicsFormat(int32_t format, int32_t colorSpace)
{
    int32_t graphics = int32_t(GetGraphicsFormatForTextureFormat(format, colorSpace));
    if (graphics == 0 && colorSpace != 0)
        graphics = int32_t(GetGraphicsFormatForTextureFormat(format, 0));
    return graphics;
}

// Set by CreateAsyncUploadManager and cleared by DestroyAsyncUploadManager, with no lock around
// either.
AsyncUploadManager* g_AsyncUploadManager = nullptr;
} // namespace

// The size of the one ring block that serves a request: the read bytes, then, if copies are
// needed, the scaled images and the padded images, each part followed by its texel pad. IssueRead
// sets the data pointers by the same layout, so the two must change together.
uint64_t ComputeAsyncUploadReservation(const AsyncUploadRequest& request)
{
    uint64_t bytes = AsyncUploadReadBytes(request) + AsyncUploadFormatPad(request.format);
    if (request.needsScaledCopy)
    {
        bytes += AsyncUploadImagesBytes(request.scaledImage) + AsyncUploadFormatPad(request.scaledImage.format);
        bytes += AsyncUploadImagesBytes(request.paddedImage) + AsyncUploadFormatPad(request.paddedImage.format);
    }
    // Rounds up to a multiple of four: 13 bytes reserve 16, and 16 stay 16.
    return (bytes + 3) & ~uint64_t(3);
}

// Sets up the queues, marks the read slots free and fills the pools ahead of use. A failed
// allocation here only leaves a pool smaller, since the acquire methods allocate when a pool is
// empty.
AsyncUploadManager::AsyncUploadManager()
{
    m_PendingQueue = CreateAtomicQueue(kUploadNodeLabel);
    m_ReadyQueue = CreateAtomicQueue(kUploadNodeLabel);
    for (AsyncReadCommand& slot : m_ReadSlots)
        slot.status.store(kAsyncUploadSlotFree);
    for (int32_t index = 0; index < kPoolPrefill; ++index)
    {
        if (AtomicNode* node = NewUploadNode())
            m_PendingNodePool.Push(node);
        if (AtomicNode* node = NewUploadNode())
            m_ReadyNodePool.Push(node);
        if (AsyncUploadRequest* request = NewUploadRecord())
            m_RequestPool.Push(&request->link);
    }
}

// Takes everything down in dependency order: reads end first, then jobs, then the records are
// collected, and the ring goes last because reads and jobs use its blocks. An unfinished request
// sits in exactly one place (held, in a slot, or in a queue), so each record is pushed once.
AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still in flight write into the ring: let them end before it goes.
    if (AsyncReadManager* reader = GetAsyncReadManager())
        for (AsyncReadCommand& slot : m_ReadSlots)
            if (slot.status.load() == kAsyncReadQueued)
                reader->WaitDone(slot);
    // Requests never finished still own their records (and maybe a job and decrunched data).
    auto dropQueued = [](AtomicQueue* queue, AtomicStack& nodes, AtomicStack& records) {
        if (queue == nullptr)
            return;
        while (AtomicNode* node = queue->Dequeue())
        {
            AsyncUploadRequest* request = AsyncUploadRequestOf(node);
            // The job may still be writing decrunchedData, so the pointer can be freed only once
            // the fence is done.
            SyncFence(request->jobFence);
            FreeMemory(request->decrunchedData, kMemTempJobAlloc);
            request->decrunchedData = nullptr;
            records.Push(&request->link);
            nodes.Push(node);
        }
        DestroyAtomicQueue(queue, kUploadNodeLabel);
    };
    // The held node has already left the pending queue, so draining that queue would miss it. It
    // has no slot and no job yet.
    if (m_HeldRequest != nullptr)
    {
        m_RequestPool.Push(&AsyncUploadRequestOf(m_HeldRequest)->link);
        m_PendingNodePool.Push(m_HeldRequest);
        m_HeldRequest = nullptr;
    }
    for (AsyncReadCommand& slot : m_ReadSlots)
    {
        // Jobs are started only for reads that succeeded, so only a done slot can have a fence to
        // wait for or decrunched data to free.
        if (slot.status.load() == kAsyncReadDone && slot.userData != nullptr)
        {
            AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(slot.userData);
            SyncFence(request->jobFence);
            FreeMemory(request->decrunchedData, kMemTempJobAlloc);
            request->decrunchedData = nullptr;
        }
        // Failed reads are collected here as well; a free slot has already passed its request on
        // to the ready queue.
        if (slot.status.load() != kAsyncUploadSlotFree && slot.userData != nullptr)
            m_RequestPool.Push(&static_cast<AsyncUploadRequest*>(slot.userData)->link);
    }
    dropQueued(m_PendingQueue, m_PendingNodePool, m_RequestPool);
    dropQueued(m_ReadyQueue, m_ReadyNodePool, m_RequestPool);
    FreeUploadNodes(m_PendingNodePool);
    FreeUploadNodes(m_ReadyNodePool);
    // Handed on, not freed: handles may outlive the manager. A request that never finished reads
    // done from now on.
    for (AtomicNode* node = m_RequestPool.Pop(); node != nullptr; node = m_RequestPool.Pop())
    {
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(node);
        AdvanceUploadSequence(request);
        s_RetiredUploadRecords.Push(&request->link);
    }
    FreeRing();
}

// Hands out a blank record, or null when memory runs out. The reset happens here and not on
// release, so a pooled record keeps its old field values until it is taken again.
AsyncUploadRequest* AsyncUploadManager::AcquireRequest()
{
    if (AtomicNode* node = m_RequestPool.Pop())
    {
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(node);
        ResetUploadRecord(request);
        return request;
    }
    return NewUploadRecord();
}

// Only returns the record to the pool and leaves its sequence number as it is. For a request that
// was given a handle, AdvanceUploadSequence has to come first, as in FinishRequest.
void AsyncUploadManager::ReleaseRequest(AsyncUploadRequest* request)
{
    if (request != nullptr)
        m_RequestPool.Push(&request->link);
}

// Pairs a request with a pooled or new node. On null the request is unchanged and still belongs to
// the caller.
AtomicNode* AsyncUploadManager::AcquireNode(AtomicStack& pool, AsyncUploadRequest* request)
{
    AtomicNode* node = pool.Pop();
    if (node == nullptr)
        node = NewUploadNode();
    if (node != nullptr)
        node->m_Data[0] = request;
    return node;
}

// Takes over the request and returns the handle to wait on or cancel with. The handle is made
// first, because once the node is enqueued the request may be finished and its record reused.
AsyncUploadHandle AsyncUploadManager::QueueRequest(AsyncUploadRequest* request)
{
    if (request == nullptr)
        return AsyncUploadHandle();
    const AsyncUploadHandle handle {request, request->GetSequenceNumber()};
    // Sizes past 2 GiB would not fit the reader's and the ring's positions.
    const uint64_t count = uint64_t(std::max(request->imageCount, 0));
    // Dividing the limit avoids an overflow in byteSize x count: with six images, anything above a
    // sixth of the limit is refused. A count of 0 has nothing to read and passes.
    const bool tooLarge = count != 0 && request->byteSize > kAsyncUploadMaxRequestSize / count;
    AtomicNode* node = tooLarge || m_PendingQueue == nullptr ? nullptr : AcquireNode(m_PendingNodePool, request);
    if (node == nullptr)
    {
        if (tooLarge)
            ReportError(FormatString("AsyncUploadManager: the upload of %s (%llu bytes) is larger than 2 GB and is refused.",
                request->name.c_str(), static_cast<unsigned long long>(request->byteSize * count))
                            .c_str());
        // A refused request is ended at once. The returned handle carries the old number and so
        // reads done, and a waiter does not hang on it.
        AdvanceUploadSequence(request);
        ReleaseRequest(request);
        return handle;
    }
    request->progress.store(MakeAsyncUploadProgress(handle.sequenceNumber, kAsyncUploadReadWaiting));
    // Counted before the node can be seen in the queue. Otherwise UpdateRingBuffer could find
    // queued equal to issued and take the manager for idle while this request waits.
    m_RequestsQueued.fetch_add(1);
    m_PendingQueue->Enqueue(node);
    return handle;
}

// An object that is null or not a texture gives an empty handle.
AsyncUploadHandle AsyncUploadManager::GetTextureUploadHandle(Object* object)
{
    const Texture* texture = dynamic_cast<const Texture*>(object);
    return texture != nullptr ? texture->GetPendingUpload() : AsyncUploadHandle();
}

// Withdraws a request whose read has not started and returns whether that worked. The request
// stays in the queue, and IssueRead later finishes it without a read. On false it has started, is
// over or was already withdrawn, so a caller that needs it gone has to wait for it.
bool AsyncUploadManager::CancelRequest(const AsyncUploadHandle& handle)
{
    if (handle.request == nullptr)
        return false;
    // One compare-exchange on sequence and state together: once the request is done the record
    // may already carry another texture's request, which a stale handle must leave alone.
    uint64_t expected = MakeAsyncUploadProgress(handle.sequenceNumber, kAsyncUploadReadWaiting);
    return handle.request->progress.compare_exchange_strong(expected,
        MakeAsyncUploadProgress(handle.sequenceNumber, kAsyncUploadReadWithdrawn));
}

uint32_t AsyncUploadManager::GetReadSlotStatus(int32_t index) const
{
    // The mask wraps any index into the slot array, which is correct only while kReadSlotCount is
    // a power of two.
    return m_ReadSlots[index & (kReadSlotCount - 1)].status.load();
}

// Safe to call without a ring. The object was built with placement new, so its destructor is
// called by hand before the memory is freed. m_RingSize is left for the caller to update.
void AsyncUploadManager::FreeRing()
{
    if (m_RingBuffer != nullptr)
    {
        m_RingBuffer->~UploadRingBuffer();
        FreeMemory(m_RingBuffer, kUploadRecordLabel);
        m_RingBuffer = nullptr;
    }
}

// Ends a request, whether it was uploaded, failed, withdrawn or dropped. Afterwards the record may
// belong to another texture, so the caller must not touch it again.
void AsyncUploadManager::FinishRequest(AsyncUploadRequest* request)
{
    // Release is given a byte count and no address, so blocks have to come back in the order they
    // were allocated. A request that never got a block has 0 here and may finish out of turn.
    if (m_RingBuffer != nullptr && request->reservedBytes != 0)
        m_RingBuffer->Release(request->reservedBytes);
    request->reservedBytes = 0;
    m_RequestsFinished.fetch_add(1);
    // The number moves on before the record reaches the pool; otherwise another thread could
    // acquire the record while old handles still match it.
    AdvanceUploadSequence(request);
    ReleaseRequest(request);
}

// Starts the read of one request. True means the node is used up and the next one may follow;
// false means it is kept in m_HeldRequest, because no slot or no ring space is free, and is tried
// again on a later pass.
bool AsyncUploadManager::IssueRead(AtomicNode* node)
{
    AsyncReadCommand& slot = m_ReadSlots[m_IssueCursor];
    // Slots are filled and emptied in the same circular order, so if the one at the cursor is
    // taken, all of them are.
    if (slot.status.load() != kAsyncUploadSlotFree)
    {
        m_HeldRequest = node;
        return false;
    }
    AsyncUploadRequest* request = AsyncUploadRequestOf(node);
    const uint32_t sequence = request->GetSequenceNumber();
    uint64_t waiting = MakeAsyncUploadProgress(sequence, kAsyncUploadReadWaiting);
    // A failed exchange puts the actual value into `waiting`, so the second test sees the real
    // state. A held request that was tried before is already marked started; its exchange fails
    // too, but it goes on to the read below.
    if (!request->progress.compare_exchange_strong(waiting, MakeAsyncUploadProgress(sequence, kAsyncUploadReadStarted)) &&
        uint8_t(waiting) == kAsyncUploadReadWithdrawn)
    {
        // Withdrawn by its texture: it counts as read and finished, and nothing touches the texture.
        m_HeldRequest = nullptr;
        // Counted as issued although nothing is read, because FinishRequest counts it as finished
        // and the two have to meet again for UpdateRingBuffer.
        m_ReadsIssued.fetch_add(1);
        FinishRequest(request);
        m_PendingNodePool.Push(node);
        return true;
    }
    // The sizes come from the stored texture: one the resource file cannot hold (a damaged or cut
    // file) fails in its turn like any failed read, before the ring grows to whatever it asks.
    const uint64_t read = AsyncUploadReadBytes(*request);
    const uint64_t fileLength = GetFileLength(request->filePath);
    // Comparing with the bytes left after the offset avoids an overflowing sum. In a file of 1000
    // bytes, a read of 200 at offset 900 exceeds the 100 left; offset 1200 is caught by the first
    // test, before the subtraction could wrap.
    const bool pastFileEnd = request->fileOffset > fileLength || read > fileLength - request->fileOffset;
    const uint64_t reservation = pastFileEnd ? 0 : ComputeAsyncUploadReservation(*request);
    uint8_t* block = nullptr;
    if (!pastFileEnd)
    {
        // Only notes the wish for a larger ring. UpdateRingBuffer acts on it once every issued
        // request has finished, since blocks in use cannot move.
        if (m_RingSize <= reservation)
            m_RequestedRingSize = std::max(m_RequestedRingSize, reservation);
        // No space now: the request is held and those behind it wait too, which keeps the order of
        // the ring blocks.
        block = m_RingBuffer != nullptr ? m_RingBuffer->Allocate(reservation) : nullptr;
        if (block == nullptr)
        {
            m_HeldRequest = node;
            return false;
        }
    }
    {
        // CloseFile compares the slots' file names under this lock, so it must not see a slot that
        // is half filled.
        MutexAutoLock lock(m_Lock);
        request->reservedBytes = reservation;
        request->data = block;
        if (request->needsScaledCopy && !pastFileEnd)
        {
            // The block's layout, as ComputeAsyncUploadReservation counted it: the read bytes and
            // their pad, the scaled images and their pad, then the padded images.
            request->scaledImage.data = block + read + AsyncUploadFormatPad(request->format);
            request->paddedImage.data = request->scaledImage.data + AsyncUploadImagesBytes(request->scaledImage) +
                AsyncUploadFormatPad(request->scaledImage.format);
        }
        slot.buffer = block;
        // Only the file's bytes are read; the rest of the reservation is for the pads and for the
        // conversion job to fill.
        slot.size = pastFileEnd ? 0 : read;
        slot.offset = request->fileOffset;
        slot.fileName.assign(request->filePath.c_str());
        slot.userData = request;
        slot.cancelled.store(0);
        slot.waiting = false;
        AsyncReadManager* reader = GetAsyncReadManager();
        // Without a reader, or past the end of the file, the slot is marked failed at once. It
        // still takes its turn in the slot order, so the request is finished like any other.
        if (reader != nullptr && !pastFileEnd)
            reader->Request(slot);
        else
            slot.status.store(kAsyncReadFailed);
        m_ReadsIssued.fetch_add(1);
    }
    // From here the slot carries the request, so the node can go back to its pool.
    m_PendingNodePool.Push(node);
    m_HeldRequest = nullptr;
    m_IssueCursor = (m_IssueCursor + 1) % kReadSlotCount;
    return true;
}

// Issues reads until the queue is empty or a request has to be held. Without a ring nothing is
// issued, not even a withdrawn request.
void AsyncUploadManager::IssueQueuedReads()
{
    while (m_RingBuffer != nullptr)
    {
        // The held request goes before the queue, or later requests would overtake it.
        AtomicNode* node = m_HeldRequest != nullptr ? m_HeldRequest : m_PendingQueue->Dequeue();
        if (node == nullptr || !IssueRead(node))
            return;
    }
}

// Moves finished reads to the ready queue, oldest first, and stops at the first slot that is not
// ready. A slot can be visited on several passes while its job runs, and jobState keeps the job
// from being started twice.
void AsyncUploadManager::ProcessCompletedReads()
{
    for (int32_t visited = 0; visited < kReadSlotCount; ++visited)
    {
        AsyncReadCommand& slot = m_ReadSlots[m_CompletionCursor];
        const uint32_t status = slot.status.load();
        if (status != kAsyncReadDone && status != kAsyncReadFailed)
            return;
        AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(slot.userData);
        if (status == kAsyncReadDone)
        {
            // Once a job is scheduled it owns the request's format and data until its fence is done.
            if (request->jobState == kAsyncUploadNoJob &&
                (IsCrunchedTextureFormat(request->format) || request->needsScaledCopy))
            {
                // Conversion is chosen over plain decrunching when both apply, because
                // ConvertUploadImagesJob decrunches a crunched source itself.
                const bool convert = request->needsScaledCopy != 0;
                request->jobState = convert ? kAsyncUploadConversionJob : kAsyncUploadDecrunchJob;
                JobFunction job = convert ? &ConvertUploadImagesJob : &DoDeCruncherJob;
                // With no worker threads the job runs right here, and the request's fence is left
                // as it was.
                if (GetJobQueueWorkerCount() < 1)
                    job(request);
                else
                    ScheduleJob(request->jobFence, job, request);
            }
            // A job still running holds this slot and every later one, so requests stay in order.
            if (request->jobState != kAsyncUploadNoJob && !IsFenceDone(request->jobFence))
                return;
        }
        else
        {
            // Its ring bytes go back in its turn, after the requests read before it are uploaded.
            request->readFailed = true;
        }
        // Without a node the slot stays as it is, and the next pass tries again from this point.
        if (AtomicNode* node = AcquireNode(m_ReadyNodePool, request))
            m_ReadyQueue->Enqueue(node);
        else
            return;
        MutexAutoLock lock(m_Lock);
        // The slot is free for another read, but the request keeps its ring block until
        // FinishRequest.
        slot.status.store(kAsyncUploadSlotFree);
        slot.fileName.clear();
        slot.buffer = nullptr;
        slot.size = 0;
        slot.userData = nullptr;
        m_CompletionCursor = (m_CompletionCursor + 1) % kReadSlotCount;
    }
}

// Sends one request's pixels to the device by its texture dimension and sets the sampler. False
// means a failed upload or an unknown dimension. A dimension the device does not support (3D, 2D
// array or cube array) is skipped and returns true.
bool AsyncUploadManager::UploadRequest(GfxDevice& device, AsyncUploadRequest& request)
{
    GLTextureSettings settings;
    settings.m_FilterMode = int32_t(request.filterMode);
    settings.m_Aniso = int32_t(request.anisoLevel);
    settings.m_MipBias = request.mipBias;
    settings.m_WrapU = int32_t(request.wrapU);
    settings.m_WrapV = int32_t(request.wrapV);
    settings.m_WrapW = int32_t(request.wrapW);
    settings.ApplyTextureFormatFilterFallback(request.format);
    // Decrunched pixels, if there are any, replace the bytes read into the ring; DoDeCruncherJob
    // has updated byteSize and format to match them.
    const uint8_t* pixels = request.decrunchedData != nullptr ? request.decrunchedData : request.data;
    const int32_t colorSpace = int32_t(request.colorSpace);
    const bool mips = request.hasMips != 0;
    const GpuCapabilities& caps = GetGpuCapabilities();
    // To the pass's own device: on the graphics worker the thread's or main device is the client,
    // which only the main thread records into.
    const auto applySampler = [&](TextureID id, int32_t dimension, bool notPowerOfTwo) {
        GfxTextureSamplerSettings sampler;
        settings.ComputeDeviceSettings(dimension, mips, colorSpace, 2, notPowerOfTwo, sampler);
        device.SetTextureParams(id, dimension, sampler);
    };
    // The array uploads read element size x slices from the pixels: never more than the read or
    // decrunch gave.
    const uint64_t pixelBytes = request.decrunchedData != nullptr ? request.byteSize : AsyncUploadReadBytes(request);
    const auto coversSlices = [&](uint64_t slices) {
        // Division again avoids an overflowing product: for 6 slices and 1000 bytes an element may
        // have at most 166.
        return slices == 0 || request.elementSize <= pixelBytes / slices;
    };
    // Replaces one 2D texture: the old device texture is deleted first, and the sampler is set
    // whether or not the upload succeeded.
    auto upload2D = [&](TextureID id, const uint8_t* bytes, uint64_t size, int32_t width, int32_t height, int32_t mipCount,
                        int32_t format, bool notPowerOfTwo) {
        device.DeleteTexture(id);
        Texture2DUploadRequest upload;
        upload.textureID = id;
        upload.data = bytes;
        upload.dataSize = size;
        upload.width = width;
        upload.height = height;
        upload.mipCount = mipCount;
        upload.format = format;
        upload.uploadFlags = uint32_t(request.uploadFlags);
        upload.usageMode = int32_t(request.usage);
        upload.colorSpace = colorSpace;
        upload.mipSkip = Texture::GetMasterTextureLimit();
        upload.device = &device;
        const bool uploaded = upload.Upload();
        applySampler(id, kTexDim2D, notPowerOfTwo);
        return uploaded;
    };
    switch (request.dimension)
    {
        case kTexDim2D:
        {
            if (!request.needsScaledCopy)
            {
                const bool npot = !AsyncUploadSideIsPowerOfTwo(request.uploadWidth) || !AsyncUploadSideIsPowerOfTwo(request.uploadHeight);
                bool ok = upload2D(request.textureID, pixels, request.byteSize, request.uploadWidth, request.uploadHeight,
                    int32_t(request.mipCount), request.format, npot);
                // The second texture gets the same pixels. The upload stands before `&& ok`, so it
                // runs even if the first one failed.
                if (request.hasSecondTexture)
                    ok = upload2D(request.secondTextureID, pixels, request.byteSize, request.uploadWidth,
                             request.uploadHeight, int32_t(request.mipCount), request.format, npot) && ok;
                return ok;
            }
            const AsyncUploadImage& padded = request.paddedImage;
            // With this usage ConvertUploadImagesJob fills no scaled image, so only the padded one
            // can be uploaded.
            if (request.usage == 6)
                return upload2D(request.textureID, padded.data, padded.byteSize, padded.width, padded.height,
                    padded.mipCount, padded.format, false);
            const AsyncUploadImage& scaled = request.scaledImage;
            // The first texture gets the scaled copy and the second one the padded copy.
            bool ok = upload2D(request.textureID, scaled.data, scaled.byteSize, scaled.width, scaled.height, scaled.mipCount,
                scaled.format, false);
            if (request.hasSecondTexture)
                ok = upload2D(request.secondTextureID, padded.data, padded.byteSize, padded.width, padded.height,
                         padded.mipCount, padded.format, false) && ok;
            return ok;
        }
        case kTexDim3D:
            if (caps.supports3DTextures)
            {
                // The format lookup uses colour space 0 here, unlike the array uploads below.
                device.UploadTexture3D(request.textureID, pixels, size_t(request.byteSize), request.uploadWidth,
                    request.uploadHeight, request.depth, int32_t(GetGraphicsFormatForTextureFormat(request.format, 0)),
                    int32_t(request.mipCount), uint32_t(request.uploadFlags));
                applySampler(request.textureID, kTexDim3D, false);
            }
            return true;
        case kTexDimCube:
        {
            device.DeleteTexture(request.textureID);
            // With no cube routine registered the upload counts as failed, though the sampler is
            // still set.
            const AsyncCubemapUploadFunction cube = GetAsyncCubemapUploadFunction();
            const bool ok = cube != nullptr &&
                cube(request.textureID, pixels, size_t(request.byteSize), size_t(request.faceSize), request.uploadWidth,
                    request.uploadHeight, int32_t(request.mipCount), request.format, uint32_t(request.uploadFlags),
                    colorSpace, device);
            applySampler(request.textureID, kTexDimCube, false);
            return ok;
        }
        case kTexDim2DArray:
            if (caps.supports2DArrayTextures)
            {
                if (!coversSlices(uint64_t(std::max(request.depth, 0))))
                    return false;
                device.UploadTexture2DArray(request.textureID, pixels, size_t(request.elementSize),
                    request.uploadWidth, request.uploadHeight, request.depth, AsyncUploadGraphicsFormat(request.format, colorSpace),
                    int32_t(request.mipCount), uint32_t(request.uploadFlags));
                applySampler(request.textureID, kTexDim2DArray, false);
            }
            return true;
        case kTexDimCubeArray:
            if (caps.supportsCubemapArrayTextures)
            {
                // Each cubemap takes six slices, so elementSize is checked against six times the
                // count: 2 cubemaps need 12 elements.
                if (!coversSlices(uint64_t(std::max(request.cubemapCount, 0)) * 6))
                    return false;
                device.UploadTextureCubeArray(request.textureID, pixels, size_t(request.elementSize),
                    request.uploadWidth, request.cubemapCount, AsyncUploadGraphicsFormat(request.format, colorSpace),
                    int32_t(request.mipCount), uint32_t(request.uploadFlags));
                applySampler(request.textureID, kTexDimCubeArray, false);
            }
            return true;
        default:
            return false;
    }
}

// One pass of the manager: collect reads, upload within the time slice, resize the ring, issue new
// reads. The time is checked only between requests, so a single large upload can overrun it, and a
// slice of 0 uploads nothing but still moves reads along.
void AsyncUploadManager::ProcessUploads(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t ringSizeMegabytes,
    TextureID stopTextureID)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto slice = std::chrono::microseconds(int64_t(std::max(timeSliceMilliseconds, 0)) * 1000);
    ProcessCompletedReads();
    while (Clock::now() - start < slice)
    {
        AtomicNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadRequest* request = AsyncUploadRequestOf(node);
        SyncFence(request->jobFence);
        // Copied now, because FinishRequest gives the record away before the comparison below.
        const TextureID uploadedID = request->textureID;
        // A failed read leaves the texture untouched and only logs it, but the request is still
        // finished below so that its ring bytes return and its waiters go on.
        if (request->readFailed)
        {
            PrintConsole("async texture load: failed to load %s from %s\n", request->name.c_str(),
                request->filePath.c_str());
        }
        else
        {
            if (!UploadRequest(device, *request))
                ReportError("AsyncResourceUpload failed.");
            if (!request->name.empty())
                device.SetTextureName(request->textureID, request->name.c_str());
        }
        FreeMemory(request->decrunchedData, kMemTempJobAlloc);
        request->decrunchedData = nullptr;
        FinishRequest(request);
        m_ReadyNodePool.Push(node);
        // Ends the pass once the texture a caller waits for is done, even if its read failed, so
        // the wait is no longer than needed.
        if (stopTextureID != 0 && uploadedID == stopTextureID)
            break;
    }
    // The ring is updated after the uploads, which may have finished the last request in flight,
    // and before new reads take blocks from it.
    UpdateRingBuffer(ringSizeMegabytes);
    IssueQueuedReads();
}

// Creates, grows or frees the ring, and only while no issued request is unfinished, since
// replacing it would pull the memory from under reads, jobs and uploads.
void AsyncUploadManager::UpdateRingBuffer(int32_t ringSizeMegabytes)
{
    if (m_ReadsIssued.load() != m_RequestsFinished.load())
        return;
    uint32_t issued = m_ReadsIssued.load();
    // Queued equal to issued means that nothing is waiting either. With 5 queued, issued and
    // finished, all counters return to 0 and the ring is freed; with 7 queued the ring is kept. A
    // request queued meanwhile by another thread changes the count, so the exchange fails and the
    // ring stays.
    if (m_RequestsQueued.compare_exchange_strong(issued, 0))
    {
        FreeRing();
        m_RingSize = 0;
        m_RequestedRingSize = 0;
        m_ReadsIssued.store(0);
        m_RequestsFinished.store(0);
        return;
    }
    // The larger of the configured size and the largest reservation that did not fit: a setting of
    // 16 asks for at least 16777216 bytes.
    m_RequestedRingSize = std::max(m_RequestedRingSize, uint64_t(std::max(ringSizeMegabytes, 0)) * kUploadMegabyte);
    // The ring only grows while requests remain; it gets smaller by being freed when the manager
    // is idle.
    if (m_RingSize >= m_RequestedRingSize && m_RingBuffer != nullptr)
        return;
    FreeRing();
    m_RingSize = m_RequestedRingSize;
    void* memory = AllocateMemory(sizeof(UploadRingBuffer), alignof(UploadRingBuffer), kUploadRecordLabel,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
    {
        // A size of 0 makes the next pass try again; no request is dropped for this failure.
        m_RingSize = 0;
        return;
    }
    // The buffer is built with the rounded size, while m_RingSize keeps the size that was asked
    // for, which is what later requests are compared with.
    m_RingBuffer = new (memory) UploadRingBuffer(NextPowerOfTwo64(m_RingSize), kUploadRecordLabel);
    if (!m_RingBuffer->IsValid())
    {
        FreeRing();
        // m_RingSize is cleared only after this call, which needs it for the size in the message.
        DropRequestWithoutRing(NextPowerOfTwo64(m_RingSize));
        m_RingSize = 0;
        return;
    }
    m_PeakRingSize = std::max(m_PeakRingSize, m_RingSize);
}

void AsyncUploadManager::DropRequestWithoutRing(uint64_t ringBytes)
{
    // Nothing is in flight, so waiting would never bring the memory: the request first in line
    // finishes without its upload, and the ring is sized anew for the ones behind it.
    AtomicNode* node = m_HeldRequest != nullptr ? m_HeldRequest : m_PendingQueue->Dequeue();
    m_HeldRequest = nullptr;
    // The wish for a large ring may have come from the dropped request, so it is forgotten; the
    // next request that does not fit states its own need.
    m_RequestedRingSize = 0;
    if (node == nullptr)
        return;
    AsyncUploadRequest* request = AsyncUploadRequestOf(node);
    // A withdrawn request has no texture waiting for it, so its loss is not reported.
    if (uint8_t(request->progress.load()) != kAsyncUploadReadWithdrawn)
        ReportError(FormatString("AsyncUploadManager: the upload of %s is dropped: a ring buffer of %llu bytes could not "
                                 "be allocated.",
            request->name.c_str(), static_cast<unsigned long long>(ringBytes))
                        .c_str());
    // Keeps issued and finished equal, just as for a withdrawn request in IssueRead.
    m_ReadsIssued.fetch_add(1);
    FinishRequest(request);
    m_PendingNodePool.Push(node);
}

// The size reported by the buffer itself, which can differ from m_RingSize because of the
// rounding; 0 without a ring.
uint64_t AsyncUploadManager::GetRingBufferSize() const
{
    return m_RingBuffer != nullptr ? m_RingBuffer->GetSize() : 0;
}

// Blocks until the read at the completion cursor ends. Later reads are of no use before that one,
// as ProcessCompletedReads stops there. If that slot is not being read, it returns at once.
void AsyncUploadManager::WaitForOldestRead()
{
    if (m_RequestsQueued.load() == 0)
        return;
    AsyncReadCommand& slot = m_ReadSlots[m_CompletionCursor];
    if (slot.status.load() != kAsyncReadQueued)
        return;
    if (AsyncReadManager* reader = GetAsyncReadManager())
        reader->WaitDone(slot);
}

// Drives the manager from the calling thread until the handle's request is over. Requests ahead of
// it are uploaded on the way, because the order is kept. The slice is short so that the loop soon
// gets back to issuing reads and waiting for them.
void AsyncUploadManager::WaitForAsyncTextureUpload(GfxDevice& device, TextureID textureID, const AsyncUploadHandle& handle,
    int32_t ringSizeMegabytes)
{
    while (!handle.IsDone())
    {
        ProcessUploads(device, 2, ringSizeMegabytes, textureID);
        WaitForOldestRead();
    }
}

// Closes the reader's cached file unless a read slot still names it, in which case it reports an
// error and returns false.
bool AsyncUploadManager::CloseFile(const core::string& givenPath)
{
    // Requests and the reader's cache hold the native form; unloading may name the file either way.
    const core::string path = PathToAbsolutePath(givenPath);
    if (m_RequestsQueued.load() > 0)
    {
        MutexAutoLock lock(m_Lock);
        for (int32_t step = 0; step < kReadSlotCount; ++step)
        {
            const AsyncReadCommand& slot = m_ReadSlots[(m_CompletionCursor + step) % kReadSlotCount];
            // Slots in use follow one another from the completion cursor, so the first free one
            // ends the search.
            if (slot.status.load() == kAsyncUploadSlotFree)
                break;
            if (slot.fileName == path)
            {
                ReportError(FormatString("AsyncUploadManager: Failed to close file %s. Ensure all async operations are "
                                         "complete before unloading bundles.",
                    path.c_str())
                                .c_str());
                return false;
            }
        }
    }
    if (AsyncReadManager* reader = GetAsyncReadManager())
        reader->CloseCachedFile(path);
    return true;
}

// Refuses while the queued count is above 0. That count goes back to 0 only in UpdateRingBuffer,
// so after the last request finishes, the rest of that ProcessUploads pass has to run before this
// succeeds.
bool AsyncUploadManager::CloseAllFiles()
{
    if (m_RequestsQueued.load() >= 1)
    {
        ReportError("AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before "
                    "unloading bundles.");
        return false;
    }
    if (AsyncReadManager* reader = GetAsyncReadManager())
        reader->CloseAllCachedFiles();
    return true;
}

// A second call keeps the existing manager. If memory runs out the pointer stays null, so users of
// GetAsyncUploadManager have to check it.
void CreateAsyncUploadManager()
{
    if (g_AsyncUploadManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(AsyncUploadManager), alignof(AsyncUploadManager), kMemManager,
        kAllocateOptionReturnNullIfOutOfMemory);
    g_AsyncUploadManager = memory != nullptr ? new (memory) AsyncUploadManager() : nullptr;
}

void DestroyAsyncUploadManager()
{
    if (g_AsyncUploadManager == nullptr)
        return;
    // The manager was built with placement new, so the destructor runs explicitly and the memory
    // is freed under the label it was allocated with.
    g_AsyncUploadManager->~AsyncUploadManager();
    FreeMemory(g_AsyncUploadManager, kMemManager);
    g_AsyncUploadManager = nullptr;
}

// Null before creation, after destruction and when creation failed.
AsyncUploadManager* GetAsyncUploadManager()
{
    return g_AsyncUploadManager;
}
