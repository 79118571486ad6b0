/*
 * Keeps one shared VertexLayout per distinct set of channel records and, inside each layout, the
 * device declarations already made from it. GetDeclaration packs a request into a key, searches
 * the layout's entries without a lock, and on a miss builds the element list, asks the device and
 * stores the answer through Keep. Writers exclude each other with a spin flag, while readers
 * depend on the order in which entries, count and block pointer are published. Static layouts
 * register a mask first and get their pointer when ResolveStaticVertexLayouts runs, which needs
 * the cache to exist.
 */
#include "Runtime/Rendering/Meshes/VertexLayout.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr uint32_t kTexCoordChannelsMask = 0x78;
constexpr int kMaxStaticVertexLayouts = 20;

// Where each default-buffer kind keeps a missing channel: {offset, format, dimension}.
struct DefaultStreamElement
{
    int kind;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

// Kind 0 has colour at byte 0 and texture coordinates at 4; kind 1 has the byte-sized normal and
// tangent at 0 and 4; kind 2 has the float pair, with the tangent at 12 behind the normal's three
// floats.
DefaultStreamElement GetDefaultStreamElement(int channel, bool floatNormalDefaults)
{
    if (channel == kVertexChannelNormal)
        return floatNormalDefaults ? DefaultStreamElement{2, 0, kVertexFormatFloat, 3} : DefaultStreamElement{1, 0, kVertexFormatColor, 4};
    if (channel == kVertexChannelTangent)
        return floatNormalDefaults ? DefaultStreamElement{2, 12, kVertexFormatFloat, 4} : DefaultStreamElement{1, 4, kVertexFormatColor, 4};
    if (channel == kVertexChannelColor)
        return {0, 0, kVertexFormatColor, 4};
    return {0, 4, kVertexFormatColor, 4};
}

int HighestStream(const VertexChannelsInfo& channels)
{
    int highest = -1;
    for (const ChannelInfo& info : channels.channels)
        if (info.dimension != 0 && int(info.stream) > highest)
            highest = info.stream;
    return highest;
}

VertexLayoutCache* g_VertexLayoutCache = nullptr;

void CreateVertexLayoutCache(void*)
{
    void* memory = AllocateMemory(sizeof(VertexLayoutCache), 16, kMemDefault);
    g_VertexLayoutCache = new (memory) VertexLayoutCache();
}

void DestroyVertexLayoutCache(void*)
{
    if (g_VertexLayoutCache == nullptr)
        return;
    g_VertexLayoutCache->~VertexLayoutCache();
    FreeMemory(g_VertexLayoutCache, kMemDefault);
    g_VertexLayoutCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_VertexLayoutCacheRegistration(&CreateVertexLayoutCache, &DestroyVertexLayoutCache, 0, nullptr);

// The table and its count have constant initial values, so they are ready before the constructor
// of a static object registers a slot.
StaticVertexLayout* g_StaticVertexLayouts[kMaxStaticVertexLayouts];
int g_StaticVertexLayoutCount = 0;

void PauseVertexLayoutAccess()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}

StaticVertexLayout g_MeshNormalStreamLayout;
namespace
{
struct MeshNormalStreamRegistration
{
    MeshNormalStreamRegistration() { RegisterStaticVertexLayout(g_MeshNormalStreamLayout, VertexChannelBit(kVertexChannelNormal)); }
} g_MeshNormalStreamRegistration;
}

VertexLayout::VertexLayout(int32_t id, const VertexChannelsInfo& channels, bool executingDevice)
    : m_Id(id), m_ChannelMask(channels.ChannelMask()), m_Channels(channels), m_ExecutingDevice(executingDevice)
{
}

// Puts each entry of the other layout into this one through Keep, so the copy owns its blocks; the
// declaration pointers themselves are shared.
VertexLayout::VertexLayout(const VertexLayout& other)
    : m_Id(other.m_Id), m_ChannelMask(other.m_ChannelMask), m_Channels(other.m_Channels),
      m_ExecutingDevice(other.m_ExecutingDevice)
{
    const Block* block = other.m_Block.load(std::memory_order_acquire);
    const uint32_t count = block != nullptr ? block->count.load(std::memory_order_acquire) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Entry& entry = block->Entries()[i];
        Keep(entry.key, entry.generation.load(std::memory_order_relaxed), entry.declaration.load(std::memory_order_relaxed));
    }
}

// Growing leaves replaced blocks linked behind the current one, so the whole chain is freed here.
// No reader may still be inside. The declarations are not released.
VertexLayout::~VertexLayout()
{
    for (Block* block = m_Block.load(std::memory_order_relaxed); block != nullptr;)
    {
        Block* replaced = block->replaced;
        FreeMemory(block, kMemGeometry);
        block = replaced;
    }
}

size_t VertexLayout::GetDeclarationCount() const
{
    const Block* block = m_Block.load(std::memory_order_acquire);
    return block != nullptr ? block->count.load(std::memory_order_acquire) : 0;
}

int VertexLayout::GetStreamCount() const
{
    return HighestStream(m_Channels) + 1 > 0 ? HighestStream(m_Channels) + 1 : 1;
}

// Bit 24 holds the default style and the upper half the id of the extra layout. Channels outside
// the own mask, the defaults and the texture coordinates are dropped first, so requests that
// differ only in those share an entry: own mask 0x01, defaults 0x02 and a request of 0x8B leave
// 0x0B.
uint64_t VertexLayout::GetDeclarationKey(uint32_t defaultChannels, uint32_t requested, const VertexLayout* extra,
    bool floatNormalDefaults) const
{
    const uint32_t effective = requested & (m_ChannelMask | defaultChannels | kTexCoordChannelsMask);
    uint64_t key = (uint64_t(floatNormalDefaults ? 1 : 0) << 24) | effective;
    if (extra != nullptr)
        key |= uint64_t(uint32_t(extra->m_Id)) << 32;
    return key;
}

// A requested channel takes the extra layout's record, else the own one, else for texture
// coordinates the nearest lower one present, else a default buffer; with none of these it stays at
// dimension 0. The effective mask has to be formed as in GetDeclarationKey, or a key would stand
// for another element list.
VertexChannelLayout VertexLayout::BuildDeclarationElements(uint32_t defaultChannels, uint32_t requested,
    const VertexLayout* extra, bool floatNormalDefaults) const
{
    const uint32_t effective = requested & (m_ChannelMask | defaultChannels | kTexCoordChannelsMask);
    const int highest = HighestStream(m_Channels);
    // Own streams come first, then the extra ones, then the default buffers. With own streams up
    // to 1 and an extra layout using stream 0, base is 2, the extra stream becomes 2 and next
    // starts at 3.
    const int base = (highest < 0 ? 0 : highest) + 1;
    VertexChannelsInfo shifted = {};
    int next = base;
    if (extra != nullptr)
    {
        shifted = extra->m_Channels;
        for (ChannelInfo& info : shifted.channels)
            if (info.dimension != 0)
                info.stream = uint8_t(info.stream + base);
        const int extraHighest = HighestStream(extra->m_Channels);
        next = (highest < 0 ? 0 : highest) + (extraHighest < 0 ? 0 : extraHighest) + 2;
    }
    int kindStreams[3] = {-1, -1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    VertexChannelLayout elements = {};
    for (int channel = 0; channel < kVertexChannelCount && (VertexChannelBit(channel) <= effective); ++channel)
    {
        const bool fromExtra = extra != nullptr && shifted.channels[channel].dimension != 0;
        const ChannelInfo& record = fromExtra ? shifted.channels[channel] : m_Channels.channels[channel];
        const bool texCoord = channel >= kVertexChannelTexCoord0 && channel <= kVertexChannelTexCoord3;
        // Noted before the mask test below, so a texture coordinate that was not requested can
        // still stand in for a missing higher one.
        if (texCoord && record.dimension != 0)
            lastTexCoord = &record;
        if ((effective & VertexChannelBit(channel)) == 0)
            continue;
        if (record.dimension != 0)
            elements.channels[channel] = record;
        else if (texCoord && lastTexCoord != nullptr)
            elements.channels[channel] = *lastTexCoord;
        else if ((defaultChannels & VertexChannelBit(channel)) != 0)
        {
            const DefaultStreamElement element = GetDefaultStreamElement(channel, floatNormalDefaults);
            // The first channel of a kind takes the next free stream and later ones reuse it, so a
            // default normal and tangent land in one stream.
            if (kindStreams[element.kind] < 0)
                kindStreams[element.kind] = next++;
            elements.channels[channel] = {uint8_t(kindStreams[element.kind]), element.offset, element.format, element.dimension};
        }
    }
    return elements;
}

// Waiting threads spin on a plain load and retry the exchange only once the flag looks free, which
// spares the cache line. Not recursive: a thread that takes it twice waits forever.
void VertexLayout::LockWriters()
{
    while (m_WriterInside.exchange(true, std::memory_order_acquire))
    {
        while (m_WriterInside.load(std::memory_order_relaxed))
            PauseVertexLayoutAccess();
    }
}

void VertexLayout::UnlockWriters()
{
    m_WriterInside.store(false, std::memory_order_release);
}

VertexLayout::Block* VertexLayout::MakeBlock(uint32_t capacity, Block* replaced)
{
    void* memory = AllocateMemory(sizeof(Block) + size_t(capacity) * sizeof(Entry), alignof(Block), kMemGeometry);
    Block* block = new (memory) Block{replaced, {0}, capacity};
    for (uint32_t i = 0; i < capacity; ++i)
        new (&block->Entries()[i]) Entry{};
    return block;
}

// Lookup without a lock. After a miss the caller gets the declaration from the device again and
// stores it; an entry kept under another generation counts as a miss too.
VertexDeclaration* VertexLayout::FindKept(uint64_t key, uint64_t generation) const
{
    // The acquires make the block and every entry its count covers visible; nothing here is
    // written.
    const Block* block = m_Block.load(std::memory_order_acquire);
    if (block == nullptr)
        return nullptr;
    const uint32_t count = block->count.load(std::memory_order_acquire);
    const Entry* entries = block->Entries();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Entry& entry = entries[i];
        if (entry.key != key)
            continue;
        // Keys are unique: this entry answers or nothing does. A replacement under way, or one
        // that came between the two reads of the sequence, is a miss.
        const uint64_t before = entry.sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            return nullptr;
        const uint64_t kept = entry.generation.load(std::memory_order_relaxed);
        VertexDeclaration* declaration = entry.declaration.load(std::memory_order_relaxed);
        // Keeps the two loads above from moving past the second read of the sequence; without it a
        // mixed pair of old and new values could pass the test.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (entry.sequence.load(std::memory_order_relaxed) != before || kept != generation)
            return nullptr;
        return declaration;
    }
    return nullptr;
}

// Adds or refreshes the entry of a key under the writer flag. If the key is there with the same
// generation, as when two threads missed together, the stored declaration stays.
void VertexLayout::Keep(uint64_t key, uint64_t generation, VertexDeclaration* declaration)
{
    LockWriters();
    Block* block = m_Block.load(std::memory_order_relaxed);
    const uint32_t count = block != nullptr ? block->count.load(std::memory_order_relaxed) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry& entry = block->Entries()[i];
        if (entry.key != key)
            continue;
        if (entry.generation.load(std::memory_order_relaxed) != generation)
        {
            // The sequence goes odd, generation and declaration change, then it goes even again,
            // for example 4, 5, 6. Through the release fence a reader that sees a new value also
            // sees the changed sequence and gives up.
            const uint64_t sequence = entry.sequence.load(std::memory_order_relaxed);
            entry.sequence.store(sequence + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
            entry.generation.store(generation, std::memory_order_relaxed);
            entry.declaration.store(declaration, std::memory_order_relaxed);
            entry.sequence.store(sequence + 2, std::memory_order_release);
        }
        UnlockWriters();
        return;
    }
    if (block == nullptr || count == block->capacity)
    {
        // Readers go on walking the old block until they load the new pointer.
        Block* grown = MakeBlock(block != nullptr ? block->capacity * 2 : kFirstBlockEntries, block);
        // The writer flag is held, so no entry changes during the copy. The old block stays linked
        // as `replaced` until the destructor frees it.
        for (uint32_t i = 0; i < count; ++i)
        {
            const Entry& from = block->Entries()[i];
            Entry& to = grown->Entries()[i];
            to.key = from.key;
            to.sequence.store(from.sequence.load(std::memory_order_relaxed), std::memory_order_relaxed);
            to.generation.store(from.generation.load(std::memory_order_relaxed), std::memory_order_relaxed);
            to.declaration.store(from.declaration.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        grown->count.store(count, std::memory_order_relaxed);
        block = grown;
    }
    // Readers stop before the slot at `count`, so its non-atomic key can be written here; it must
    // not change afterwards. The count is released after the entry is filled, and the block
    // pointer after that, so a grown block appears with its entries complete.
    Entry& entry = block->Entries()[count];
    entry.key = key;
    entry.generation.store(generation, std::memory_order_relaxed);
    entry.declaration.store(declaration, std::memory_order_relaxed);
    block->count.store(count + 1, std::memory_order_release);
    m_Block.store(block, std::memory_order_release);
    UnlockWriters();
}

VertexDeclaration* VertexLayout::GetDeclaration(VertexDeclarationCache& device, uint32_t defaultChannels,
    uint32_t requested, const VertexLayout* extra, bool floatNormalDefaults)
{
    const uint64_t key = GetDeclarationKey(defaultChannels, requested, extra, floatNormalDefaults);
    // Read before the declaration is made: if the device moves to a new generation meanwhile, the
    // entry carries the old number and the next lookup misses.
    const uint64_t generation = device.GetGeneration();
    if (VertexDeclaration* kept = FindKept(key, generation))
        return kept;
    // The device's own cache makes one declaration per element list, so a racing second creation
    // gets the same declaration.
    VertexDeclaration* created =
        device.GetVertexDeclaration(BuildDeclarationElements(defaultChannels, requested, extra, floatNormalDefaults));
    Keep(key, generation, created);
    return created;
}

// A new layout gets its own id, which declaration keys use to tell extra layouts apart.
// ResolveStaticVertexLayouts keeps the address of the result, so a layout must not move or leave
// the map while such pointers are in use.
VertexLayout& VertexLayoutCache::GetLayout(const VertexChannelsInfo& channels)
{
    auto found = m_Layouts.find(channels);
    if (found != m_Layouts.end())
        return found->second;
    ++m_Counter;
    return m_Layouts.emplace(std::piecewise_construct, std::forward_as_tuple(channels),
                         std::forward_as_tuple(m_Counter, channels, false))
        .first->second;
}

size_t VertexLayoutCache::GetDeclarationCount() const
{
    size_t count = 0;
    for (const auto& entry : m_Layouts)
        count += entry.second.GetDeclarationCount();
    return count;
}

VertexLayout& VertexLayoutCache::GetLayoutForChannels(uint32_t channels)
{
    VertexChannelsInfo info = {};
    BuildVertexChannelLayout(channels, kDefaultChannelFormats, info);
    return GetLayout(info);
}

VertexLayoutCache& GetVertexLayoutCache()
{
    return *g_VertexLayoutCache;
}

// Can run before the cache exists because it only stores the mask and the slot's address; the slot
// has to outlive its use in the table. Past 20 slots the error is reported and the slot's layout
// stays null.
void RegisterStaticVertexLayout(StaticVertexLayout& slot, uint32_t channels)
{
    slot.channels = channels;
    slot.layout = nullptr;
    if (g_StaticVertexLayoutCount < kMaxStaticVertexLayouts)
        g_StaticVertexLayouts[g_StaticVertexLayoutCount++] = &slot;
    else
        ReportError("RegisterStaticVertexLayout: more than 20 static vertex layouts");
}

void ResolveStaticVertexLayouts()
{
    for (int i = 0; i < g_StaticVertexLayoutCount; ++i)
        g_StaticVertexLayouts[i]->layout = &GetVertexLayoutCache().GetLayoutForChannels(g_StaticVertexLayouts[i]->channels);
}

// The low byte of a code is the format and the high byte the dimension: type 5 gives 0x201, two
// Float16 components. An unknown type is reported and gives 0, the same code as type 0.
uint16_t VertexDataTypeToFormat(uint32_t type)
{
    static const uint16_t kCodes[8] = {0x000, 0x100, 0x200, 0x300, 0x400, 0x201, 0x401, 0x402};
    if (type < 8)
        return kCodes[type];
    ReportError("Unknown VertexDataType");
    return 0;
}

VertexDataType FormatToVertexDataType(uint16_t code)
{
    const uint32_t format = code & 0xFF;
    const uint32_t dimension = code >> 8;
    // The first five types are Float with dimensions 0 to 4, so the dimension is itself the type.
    if (format == kVertexFormatFloat && dimension <= 4)
        return VertexDataType(dimension);
    if (format == kVertexFormatFloat16 && dimension == 2)
        return kVertexDataTypeHalf2;
    if (format == kVertexFormatFloat16 && dimension == 4)
        return kVertexDataTypeHalf4;
    if (format == kVertexFormatColor)
        return kVertexDataTypeColor;
    ReportError("Format does not match a VertexDataType");
    return kVertexDataTypeNone;
}

// Both outputs have to come in zeroed: a nonzero dimension means an earlier stream already took
// the channel, and mask bits are only added. After a refusal they may hold the channels handled so
// far.
bool ValidateVertexStreams(const uint8_t (*types)[kVertexChannelCount], int streamCount,
    uint32_t streamMasks[kMaxVertexStreams], VertexChannelFormats& formats)
{
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ReportError("Invalid number of vertex streams");
        return false;
    }
    for (int stream = 0; stream < streamCount; ++stream)
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            if (types[stream][channel] == kVertexDataTypeNone)
                continue;
            if (formats.channels[channel].dimension != 0)
            {
                char message[128];
                std::snprintf(message, sizeof(message), "Channel was already defined in another vertex stream: %s",
                    GetVertexChannelName(channel));
                ReportError(message);
                return false;
            }
            streamMasks[stream] |= VertexChannelBit(channel);
            const uint16_t code = VertexDataTypeToFormat(types[stream][channel]);
            formats.channels[channel] = {uint8_t(code & 0xFF), uint8_t(code >> 8)};
        }
    // Tested after the loops since the position may lie in any of the streams. A missing one has
    // dimension 0 and fails here.
    const VertexChannelFormat& position = formats.channels[kVertexChannelVertex];
    if (position.format != kVertexFormatFloat || (position.dimension != 3 && position.dimension != 4))
    {
        ReportError("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

// Writes only the cells of channels that are present, so the caller fills `types` beforehand. The
// count is the highest used stream plus one: with streams 0 and 2 in use it is 3, and row 1 is
// left as it was.
void GetVertexStreamTypes(const VertexChannelsInfo& channels, uint8_t types[kMaxVertexStreams][kVertexChannelCount],
    int& streamCount)
{
    streamCount = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const ChannelInfo& info = channels.channels[channel];
        if (info.dimension == 0 || info.stream >= kMaxVertexStreams)
            continue;
        types[info.stream][channel] = FormatToVertexDataType(uint16_t(info.dimension << 8 | info.format));
        streamCount = info.stream + 1 > streamCount ? info.stream + 1 : streamCount;
    }
}
