#pragma once
// Shared vertex layouts and their device declarations. Each distinct channel layout is one
// VertexLayout of the process-wide VertexLayoutCache; each layout keeps the declarations made for
// it, one per (requested channels, extra layout, normal/tangent default flavour), in an
// append-only list that readers search without a lock and without writing anything (every render
// job asks once per draw, so a shared counter would bounce one cache line between their cores):
//
//     VertexLayout& layout = GetVertexLayoutCache().GetLayout(vertexData.GetChannels());
//     VertexDeclaration* declaration = layout.GetDeclaration(device, caps.defaultStreamChannels, 0x0B);
//
// Channels the vertex data lacks read from the device's default streams (kinds 0, 1 and 2) or, for
// texture coordinates, from the last texture channel present.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

class VertexDeclarationCache;
struct VertexDeclaration;

class VertexLayout
{
public:
    VertexLayout(int32_t id, const VertexChannelsInfo& channels, bool executingDevice = false);
    /// Copies the kept declarations; only while no other thread uses `other`.
    VertexLayout(const VertexLayout& other);
    VertexLayout& operator=(const VertexLayout&) = delete;
    ~VertexLayout();

    /// The declaration for the requested channels, made once per key through `device`. Any thread;
    /// a hit takes no lock, allocates nothing and makes no device call. A kept declaration of
    /// another device, or of one whose declarations were destroyed since, is made again.
    VertexDeclaration* GetDeclaration(VertexDeclarationCache& device, uint32_t defaultChannels, uint32_t requested,
        const VertexLayout* extra = nullptr, bool floatNormalDefaults = false);
    /// The eight elements a declaration of the request binds (what the device is asked for).
    VertexChannelLayout BuildDeclarationElements(uint32_t defaultChannels, uint32_t requested, const VertexLayout* extra,
        bool floatNormalDefaults) const;
    /// The key of a request: (flavour << 24) | effective channels, the extra layout's id above.
    uint64_t GetDeclarationKey(uint32_t defaultChannels, uint32_t requested, const VertexLayout* extra,
        bool floatNormalDefaults) const;

    int32_t GetId() const { return m_Id; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    /// Highest stream of the present channels + 1 (1 when empty).
    int GetStreamCount() const;
    size_t GetDeclarationCount() const;

private:
    // An entry's key never changes once its block's count covers it. Its generation and
    // declaration are replaced together when another device generation asks, inside an odd
    // sequence number: a reader takes the pair only if it read the same even sequence before and
    // after it. The generation alone cannot tell: two devices taking turns on one key bring the
    // same generation back, and a reader that slept through two replacements would pair it with
    // the other device's declaration.
    struct Entry
    {
        uint64_t key;
        std::atomic<uint64_t> sequence;
        std::atomic<uint64_t> generation;
        std::atomic<VertexDeclaration*> declaration;
    };
    // The entries in one block: appended in place while there is room, then copied into a block of
    // twice the room that replaces it. A replaced block stays readable (a reader may still walk
    // it; what it holds is only older) and is freed with the layout: all of them together hold
    // less than twice the last one.
    struct Block
    {
        Block* replaced;
        std::atomic<uint32_t> count;
        uint32_t capacity;
        Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
        const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
    };
    static constexpr uint32_t kFirstBlockEntries = 2;
    static Block* MakeBlock(uint32_t capacity, Block* replaced);
    VertexDeclaration* FindKept(uint64_t key, uint64_t generation) const;
    void Keep(uint64_t key, uint64_t generation, VertexDeclaration* declaration);
    void LockWriters();
    void UnlockWriters();

    int32_t m_Id;
    uint32_t m_ChannelMask;
    VertexChannelsInfo m_Channels;
    std::atomic<Block*> m_Block{nullptr};
    // Taken by writers only (a miss); readers never touch it.
    std::atomic<bool> m_WriterInside{false};
    bool m_ExecutingDevice;
};

/// Every channel layout seen, by its 32 bytes. Adding layouts is main-thread only.
class VertexLayoutCache
{
public:
    /// The layout of these records, made (with the next id) on first use; never removed.
    VertexLayout& GetLayout(const VertexChannelsInfo& channels);
    /// The layout of the mask's channels packed in stream 0 with the default formats.
    VertexLayout& GetLayoutForChannels(uint32_t channels);
    size_t GetLayoutCount() const { return m_Layouts.size(); }
    /// Declarations cached over every layout; main thread, while no thread asks for one.
    size_t GetDeclarationCount() const;

private:
    std::map<VertexChannelsInfo, VertexLayout, VertexChannelLayoutLess,
        stl_allocator<std::pair<const VertexChannelsInfo, VertexLayout>, kMemGeometry>>
        m_Layouts;
    int32_t m_Counter = 0;
};

/// The process-wide cache (made by the runtime initialisation, freed by its cleanup).
VertexLayoutCache& GetVertexLayoutCache();

/// A subsystem's layout for a channel mask, resolved at graphics initialisation.
struct StaticVertexLayout
{
    uint32_t channels = 0;
    VertexLayout* layout = nullptr;
};
/// Static initialisation only; at most 20 slots.
void RegisterStaticVertexLayout(StaticVertexLayout& slot, uint32_t channels);
/// Gives every registered slot its layout, in registration order. Graphics initialisation.
void ResolveStaticVertexLayouts();
/// The meshes' extra normal stream layout (one Float3 normal).
extern StaticVertexLayout g_MeshNormalStreamLayout;

/// One channel's type in a stream description.
enum VertexDataType : uint8_t
{
    kVertexDataTypeNone = 0,
    kVertexDataTypeFloat1 = 1,
    kVertexDataTypeFloat2 = 2,
    kVertexDataTypeFloat3 = 3,
    kVertexDataTypeFloat4 = 4,
    kVertexDataTypeHalf2 = 5,
    kVertexDataTypeHalf4 = 6,
    kVertexDataTypeColor = 7,
};
/// (dimension << 8) | format; "Unknown VertexDataType" and 0 for another value.
uint16_t VertexDataTypeToFormat(uint32_t type);
/// The type of (format, dimension) as a (dimension << 8 | format) code; an error and 0 when none matches.
VertexDataType FormatToVertexDataType(uint16_t code);
/// Checks per-stream type lists (eight per stream) and fills stream masks and formats (zeroed by
/// the caller); false after an error.
bool ValidateVertexStreams(const uint8_t (*types)[kVertexChannelCount], int streamCount,
    uint32_t streamMasks[kMaxVertexStreams], VertexChannelFormats& formats);
/// The type of every present channel at its stream and channel index; the stream count.
void GetVertexStreamTypes(const VertexChannelsInfo& channels, uint8_t types[kMaxVertexStreams][kVertexChannelCount],
    int& streamCount);
