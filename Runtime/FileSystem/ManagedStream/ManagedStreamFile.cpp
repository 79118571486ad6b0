/*
 * Serves reads from one held chunk of a managed stream and refills that chunk through managed
 * calls when the wanted offset lies outside it. ReadAt alternates between ReadFromBuffer, which
 * copies what is held, and FillBufferAt, which seeks if needed and calls ReadChunk. Two positions
 * are in play: m_Position is the file's own, while the managed stream is taken to stand at the end
 * of the held chunk. That assumption saves the seeks, so anything that moves the stream between
 * refills must also drop the chunk.
 */
#include "Runtime/FileSystem/ManagedStream/ManagedStreamFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Managed seek origins (the stream's own enumeration): from the start, the position, the end.
constexpr int32_t kManagedSeekBegin = 0;
constexpr int32_t kManagedSeekCurrent = 1;
constexpr int32_t kManagedSeekEnd = 2;

// All bits set, the same value that a signed position of -1 gives when cast to unsigned.
constexpr uint64_t kUnknownPosition = ~uint64_t{0};

/// One managed call's attachment of the calling thread, undone on every way out.
class ScopedScriptingAttach
{
public:
    // The services pointer is kept so that the detach goes through the same set of functions as
    // the attach. With no services both ends do nothing.
    ScopedScriptingAttach(const ScriptingCallServices* services, ScriptingDomain* domain) : m_Services(services)
    {
        if (m_Services != nullptr)
            m_Services->m_AttachCurrentThread(domain);
    }
    ~ScopedScriptingAttach()
    {
        if (m_Services != nullptr)
            m_Services->m_DetachCurrentThread();
    }
    ScopedScriptingAttach(const ScopedScriptingAttach&) = delete;
    ScopedScriptingAttach& operator=(const ScopedScriptingAttach&) = delete;

private:
    const ScriptingCallServices* m_Services;
};

/// The method to call, or null after reporting why there is none.
ScriptingMethod* FindCallableMethod(const ScriptingCallServices* services, ScriptingGCHandle streamHandle,
    ManagedStreamMethod method, const char* invalidMessage)
{
    // Missing services, a closed file and a method the runtime lacks all end in the same report,
    // so callers need just one null test.
    ScriptingMethod* found = nullptr;
    if (services != nullptr && streamHandle != kEmptyScriptingGCHandle)
        found = services->m_GetManagedStreamMethod(method);
    if (found == nullptr)
        ReportFixedPlace(invalidMessage, kLogModeError);
    return found;
}
} // namespace

// Makes no managed call: the read buffer is allocated by the first refill. A negative buffer size
// gets the default just as 0 does.
ManagedStreamFile::ManagedStreamFile(ScriptingObjectPtr stream, ScriptingDomain* domain, int32_t readBufferSize, ScriptingGCHandle streamHandle)
    : m_Stream(stream),
      m_StreamHandle(streamHandle),
      m_ReadBuffer(nullptr),
      m_ReadBufferHandle(kEmptyScriptingGCHandle),
      m_ReadBufferSize(readBufferSize > 0 ? readBufferSize : kDefaultReadBufferSize),
      m_Chunk(nullptr),
      m_ChunkStart(0),
      m_ChunkLength(0),
      m_Position(0),
      m_CachedSize(0),
      m_Domain(domain)
{
}

ManagedStreamFile::~ManagedStreamFile()
{
    ReleaseHandles();
}

// Close and the destructor both come here. Resetting the handles to empty makes the second call
// release nothing, so a handle is not freed twice.
void ManagedStreamFile::ReleaseHandles()
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    if (services != nullptr)
    {
        if (m_StreamHandle != kEmptyScriptingGCHandle)
            services->m_ReleaseHandle(m_StreamHandle);
        if (m_ReadBufferHandle != kEmptyScriptingGCHandle)
            services->m_ReleaseHandle(m_ReadBufferHandle);
    }
    m_StreamHandle = kEmptyScriptingGCHandle;
    m_ReadBufferHandle = kEmptyScriptingGCHandle;
    m_Stream = nullptr;
    m_ReadBuffer = nullptr;
    // The chunk points into the managed array whose handle was just given up. With it null,
    // ReadFromBuffer reports nothing held.
    m_Chunk = nullptr;
}

bool ManagedStreamFile::IsOpen()
{
    return m_StreamHandle != kEmptyScriptingGCHandle;
}

bool ManagedStreamFile::Close()
{
    ReleaseHandles();
    return true;
}

void ManagedStreamFile::AllocateReadBuffer()
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    if (services == nullptr)
        return;
    m_ReadBuffer = services->m_NewByteArray(m_ReadBufferSize);
    // The strong handle keeps the array alive between calls; the bare pointer in m_ReadBuffer
    // would not.
    if (m_ReadBuffer != nullptr)
        m_ReadBufferHandle = services->m_AcquireStrongHandle(m_ReadBuffer);
}

bool ManagedStreamFile::EnsureReadBuffer()
{
    // The handle, not the array pointer, tells whether the buffer exists, so an attempt that
    // failed is made again on the next read.
    if (m_ReadBufferHandle == kEmptyScriptingGCHandle)
        AllocateReadBuffer();
    if (m_ReadBufferHandle != kEmptyScriptingGCHandle)
        return true;
    // The kilobytes are rounded down, so the byte count follows: 32768 prints as 32KB 32768B, and
    // 1000 as 0KB 1000B.
    const core::string message = FormatString("ManagedStreamFile: failed to allocate managed read buffer %dKB %dB",
        m_ReadBufferSize / 1024, m_ReadBufferSize);
    ReportFixedPlace(message.c_str(), kLogModeError);
    return false;
}

uint8_t* ManagedStreamFile::ReadChunk(int32_t count, int32_t& bytesRead)
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    // Attached before the buffer is made, since allocating the managed array needs an attached
    // thread as much as the call does.
    ScopedScriptingAttach attach(services, m_Domain);
    ScriptingMethod* method = FindCallableMethod(services, m_StreamHandle, ManagedStreamMethod::kRead,
        "ManagedStreamFile: Stream Read method is not valid");
    if (method == nullptr)
        return nullptr;
    if (count <= 0)
    {
        bytesRead = 0;
        return nullptr;
    }
    if (!EnsureReadBuffer())
        return nullptr;
    // The managed array holds the read buffer size and no more.
    count = std::min(count, m_ReadBufferSize);
    // Starts at -1 so that a method that returns without writing a count is not mistaken for one
    // that read something.
    int32_t read = -1;
    ManagedStreamArguments arguments;
    // The order is the helper's parameter list: target array, offset in it, count, stream, address
    // of the result.
    arguments.AddObject(m_ReadBuffer);
    arguments.AddInt(0);
    arguments.AddInt(count);
    arguments.AddEngineObject(m_Stream);
    arguments.AddIntPtr(&read);
    const bool called = services->m_InvokeStatic(method, arguments);
    // Copied out before the checks, so bytesRead can hold -1 or an excessive count when null is
    // returned. Callers must go by the pointer first.
    bytesRead = read;
    if (!called)
        return nullptr;
    // A count above the request cannot describe bytes in the array. Accepting it would make the
    // chunk length reach past the array's end and let later copies read there.
    if (read > count)
    {
        const core::string message = FormatString("ManagedStreamFile: stream Read returned more bytes read %d than requested %d", read, count);
        ReportFixedPlace(message.c_str(), kLogModeError);
        return nullptr;
    }
    // Zero is the end of the stream and is not reported as an error.
    if (read <= 0)
        return nullptr;
    return services->m_GetByteArrayData(m_ReadBuffer);
}

bool ManagedStreamFile::CallSeek(int64_t offset, int32_t managedOrigin, uint64_t& newPosition)
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    ScopedScriptingAttach attach(services, m_Domain);
    // Set before the lookup, so a missing method also leaves the position unknown.
    newPosition = kUnknownPosition;
    ScriptingMethod* method = FindCallableMethod(services, m_StreamHandle, ManagedStreamMethod::kSeek,
        "ManagedStreamFile: Stream Seek method is not valid");
    if (method == nullptr)
        return false;
    // If the method raises before writing, this -1 becomes kUnknownPosition in the cast below.
    int64_t position = -1;
    ManagedStreamArguments arguments;
    arguments.AddInt64(offset);
    arguments.AddEnum(managedOrigin);
    arguments.AddEngineObject(m_Stream);
    arguments.AddIntPtr(&position);
    const bool called = services->m_InvokeStatic(method, arguments);
    newPosition = static_cast<uint64_t>(position);
    return called;
}

bool ManagedStreamFile::SeekStream(uint64_t offset, uint64_t& newPosition)
{
    return CallSeek(static_cast<int64_t>(offset), kManagedSeekBegin, newPosition);
}

bool ManagedStreamFile::SeekStreamWithOrigin(int64_t offset, int32_t origin, uint64_t& newPosition)
{
    // An origin that is neither begin nor end is treated as the current position.
    int32_t managedOrigin = kManagedSeekCurrent;
    if (origin == kFileSeekBegin)
        managedOrigin = kManagedSeekBegin;
    else if (origin == kFileSeekEnd)
        managedOrigin = kManagedSeekEnd;
    return CallSeek(offset, managedOrigin, newPosition);
}

// Gives 0 both for an empty stream and for a failed call; callers cannot tell the two apart.
uint64_t ManagedStreamFile::GetStreamLength()
{
    const ScriptingCallServices* services = GetScriptingCallServices();
    ScopedScriptingAttach attach(services, m_Domain);
    ScriptingMethod* method = FindCallableMethod(services, m_StreamHandle, ManagedStreamMethod::kLength,
        "ManagedStreamFile: Stream Size method is not valid");
    if (method == nullptr)
        return 0;
    int64_t length = -1;
    ManagedStreamArguments arguments;
    arguments.AddEngineObject(m_Stream);
    arguments.AddIntPtr(&length);
    if (!services->m_InvokeStatic(method, arguments) || length < 0)
        return 0;
    return static_cast<uint64_t>(length);
}

uint64_t ManagedStreamFile::ReadFromBuffer(uint64_t offset, uint64_t count, void* destination)
{
    // The test for an offset before the chunk must come first, because the unsigned subtraction
    // after it would otherwise wrap.
    if (m_Chunk == nullptr || offset < m_ChunkStart || offset - m_ChunkStart >= static_cast<uint64_t>(m_ChunkLength))
        return 0;
    // With a chunk of 1000 bytes from offset 0, a request for 100 bytes at 990 finds 10 held,
    // copies those and leaves the position at 1000.
    const uint64_t held = m_ChunkStart + static_cast<uint64_t>(m_ChunkLength) - offset;
    const uint64_t copied = std::min(count, held);
    std::memcpy(destination, m_Chunk + (offset - m_ChunkStart), copied);
    m_Position = offset + copied;
    return copied;
}

bool ManagedStreamFile::FillBufferAt(uint64_t offset)
{
    // After a refill the stream stands just past the chunk. A chunk covering 500 to 1499 can
    // therefore be followed by a read at 1500 without a seek.
    const bool streamStandsThere = m_Chunk != nullptr && offset == m_ChunkStart + static_cast<uint64_t>(m_ChunkLength);
    if (streamStandsThere)
        m_Position = offset;
    else if (!SeekStream(offset, m_Position))
        return false;
    // A stream that stood still elsewhere would hand back bytes of another offset, and a read
    // that waited for them would never end.
    if (m_Position != offset)
        return false;
    int32_t read = 0;
    // A failed read leaves the chunk null, which makes the next refill seek instead of trusting
    // where the stream stands.
    m_Chunk = ReadChunk(m_ReadBufferSize, read);
    if (m_Chunk == nullptr)
        return false;
    m_ChunkStart = m_Position;
    m_ChunkLength = read;
    m_Position += static_cast<uint64_t>(read);
    return true;
}

// Positioned reads move m_Position too. A partial read counts as success, so callers must check
// bytesRead.
bool ManagedStreamFile::ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    for (;;)
    {
        // With 1000-byte chunks, 2600 bytes at 500 copy 0, 1000, 1000 and 600 bytes in four passes
        // with three refills. A successful refill holds at least one byte at the offset, so the
        // loop ends.
        const uint64_t copied = ReadFromBuffer(offset, size, out);
        total += copied;
        if (copied == size)
            break;
        offset += copied;
        out += copied;
        size -= copied;
        if (!FillBufferAt(offset))
            break;
    }
    bytesRead = total;
    return total != 0;
}

bool ManagedStreamFile::Read(uint64_t size, void* destination, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, destination, bytesRead);
}

bool ManagedStreamFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ManagedStreamFile::Write(uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ManagedStreamFile::SetLength(uint64_t)
{
    return false;
}

// Leaves the managed stream where it is; the next refill notices the difference and seeks. Targets
// past the end are accepted, and a later read there finds nothing.
bool ManagedStreamFile::Seek(int64_t offset, int32_t origin)
{
    int64_t target;
    if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else if (origin == kFileSeekEnd)
        target = offset + static_cast<int64_t>(Size());
    else if (origin == kFileSeekBegin)
        target = offset;
    else
        target = static_cast<int64_t>(m_Position);
    m_Position = target < 0 ? 0 : static_cast<uint64_t>(target);
    return true;
}

uint64_t ManagedStreamFile::Position()
{
    return m_Position;
}

uint64_t ManagedStreamFile::Size()
{
    // Zero doubles as the mark for a length not yet known, so a failed query is repeated while a
    // good one is kept.
    if (m_CachedSize == 0)
        m_CachedSize = GetStreamLength();
    return m_CachedSize;
}

bool ManagedStreamFile::IsNativeSource()
{
    return false;
}

void CreateManagedStreamFile(FileEntry& entry, MemLabelIdentifier label, ScriptingObjectPtr stream, ScriptingDomain* domain,
    int32_t readBufferSize, ScriptingGCHandle streamHandle)
{
    ManagedStreamFile* file = NewFileSystemObject<ManagedStreamFile>(label, stream, domain, readBufferSize, streamHandle);
    if (file == nullptr)
    {
        // The file would have taken over the handle. With no file made, it is released here, and
        // the entry stays unbound.
        const ScriptingCallServices* services = GetScriptingCallServices();
        if (services != nullptr && streamHandle != kEmptyScriptingGCHandle)
            services->m_ReleaseHandle(streamHandle);
        return;
    }
    MakeStreamSourceEntry(entry, label, file);
}
