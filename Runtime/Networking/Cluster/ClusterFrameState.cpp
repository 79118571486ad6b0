#include "Runtime/Networking/Cluster/ClusterFrameState.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/Random.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/CacheWriterBase.h"

namespace
{
// The memory writer of the serialization layer fits its array to the written size when it
// finishes, so the next frame's write grows it again: two allocations a frame. This one keeps the
// array's capacity between frames.
class FrameStateCacheWriter final : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit FrameStateCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data) { m_Data.resize_uninitialized(0); }

    bool CompleteWriting(uint64_t size) override
    {
        if (size > m_Data.size() && !m_Data.resize_uninitialized(size_t(size)))
            return false;
        m_Data.resize_uninitialized(size_t(size));
        return true;
    }
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override
    {
        const size_t needed = (size_t(blockIndex) + 1) * kBlockSize;
        if (m_Data.size() < needed)
        {
            const size_t previous = m_Data.size();
            if (m_Data.capacity() < needed)
                m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
            m_Data.resize_uninitialized(needed);
            std::memset(m_Data.data() + previous, 0, needed - previous);
        }
        *begin = m_Data.data() + size_t(blockIndex) * kBlockSize;
        *end = *begin + kBlockSize;
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("ClusterFrameState"); }
    void* GetAddressOfMemory() override { return m_Data.data(); }

private:
    dynamic_array<uint8_t>& m_Data;
};

bool ReadSections(dynamic_array<uint8_t>& bytes, size_t size)
{
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, size);
    RandState state{};
    if (size < sizeof(uint32_t) * 4)
    {
        reader.End();
        return false;
    }
    reader.Read(state.x);
    reader.Read(state.y);
    reader.Read(state.z);
    reader.Read(state.w);
    bool read = !reader.IsOutOfRange();
    if (read)
        GetScriptingRand().SetState(state);
    if (read)
        if (InputManager* input = GetInputManagerPtr())
            read = input->ReadStateSnapshot(reader);
    if (read)
        if (TimeManager* time = GetTimeManager())
            read = time->ReadSnapshot(reader);
    if (read)
        if (ClusterInputManager* cluster = GetClusterInputManager())
            read = cluster->ReadFrameData(reader);
    read = read && !reader.IsOutOfRange();
    reader.End();
    return read;
}
} // namespace

void WriteClusterFrameState(dynamic_array<uint8_t>& bytes)
{
    FrameStateCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    const RandState state = GetScriptingRand().GetState();
    writer.Write(state.x);
    writer.Write(state.y);
    writer.Write(state.z);
    writer.Write(state.w);
    if (InputManager* input = GetInputManagerPtr())
        input->WriteStateSnapshot(writer);
    if (TimeManager* time = GetTimeManager())
        time->WriteSnapshot(writer);
    if (ClusterInputManager* cluster = GetClusterInputManager())
        cluster->WriteFrameData(writer);
    writer.Finish();
}

bool ReadClusterFrameState(const uint8_t* data, size_t size, ClusterFrameStateScratch& scratch, const int32_t* requiredFrame, bool* ofAnotherFrame)
{
    if (ofAnotherFrame != nullptr)
        *ofAnotherFrame = false;
    // This process's own state, so that a refused state can be put back whole.
    dynamic_array<uint8_t>& backup = scratch.backup;
    WriteClusterFrameState(backup);
    dynamic_array<uint8_t>& incoming = scratch.incoming;
    if (!incoming.resize_uninitialized(size, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    if (size != 0)
        std::memcpy(incoming.data(), data, size);
    if (ReadSections(incoming, size))
    {
        // The frame count sits inside the time section, whose offset depends on the input
        // section before it: it is checked once the sections have been read, and the whole state
        // is put back like any other refusal.
        const TimeManager* time = GetTimeManager();
        if (requiredFrame == nullptr || time == nullptr || time->GetFrameCount() == *requiredFrame)
            return true;
        if (ofAnotherFrame != nullptr)
            *ofAnotherFrame = true;
    }
    // The sections read before the refusal are put back from the copy; the copy is this process's
    // own state, so reading it cannot fail.
    ReadSections(backup, backup.size());
    return false;
}
