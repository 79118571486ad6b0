/*
 * Maintains the lists that tie renderers, GI systems, atlases and terrain chunks together by
 * index, and keeps those indices right while scenes are appended and removed. A system names a run
 * of renderers and an atlas; renderers, atlases and terrain chunks name systems in return, so
 * moving elements in one list means shifting fields in others. ValidateAfterRead checks stored
 * indices and the ordering by which RemoveSceneRange cuts out a scene as whole runs. The renderer
 * lookup is derived data: FindRendererInformation searches it by bisection, so
 * RebuildRendererLookup has to follow a change of the renderer list.
 */
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
constexpr const char kInconsistentMappingWarning[] =
    "The GI scene mapping of the lightmap settings points outside its own lists (%s); it is cleared.";

template<class T>
void AppendArray(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    to.reserve(to.size() + from.size());
    for (const T& element : from)
        to.push_back(element);
}
} // namespace

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemGI), m_Systems(kMemGI), m_Probesets(kMemGI), m_SceneRanges(kMemGI), m_SystemAtlases(kMemGI),
      m_TerrainChunks(kMemGI), m_RendererLookup(kMemGI)
{
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

// Builds pairs of instance ID and list index, sorted by ID with one pair per ID. Renderers with
// the IDs 7, 3, 7 give (7,0), (3,1), (7,2), sorted (3,1), (7,0), (7,2), and finally (3,1), (7,0).
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(EnlightenRendererLookupEntry {m_Renderers[i].renderer, int32_t(i)});
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const EnlightenRendererLookupEntry& a, const EnlightenRendererLookupEntry& b) { return a.instanceID < b.instanceID; });
    // The stable sort leaves the lowest index of an ID first; the later pairs of that ID go.
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const EnlightenRendererLookupEntry& a, const EnlightenRendererLookupEntry& b) { return a.instanceID == b.instanceID; });
    // std::unique just moves the kept pairs to the front; this cuts off the leftovers behind them.
    m_RendererLookup.resize_uninitialized(size_t(last - m_RendererLookup.begin()));
}

// Checks every cross-reference between the lists and clears the whole mapping on a fault, since
// the lists make sense only together. An empty mapping passes. The lookups and the scene edits
// index by these fields, several of them without a range check of their own.
bool EnlightenSceneMapping::ValidateAfterRead()
{
    const int64_t rendererCount = int64_t(m_Renderers.size());
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    const char* fault = nullptr;
    // The lists must keep the order a scene's share is cut out by: systems' renderer runs one
    // after the other, atlases in system order, each atlas starting at a system of its own.
    int64_t previousRendererEnd = 0;
    int32_t previousAtlas = 0;
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        // The sum is taken in 64 bits because a 32-bit one could wrap: index 4294967295 with size
        // 1 would end at 0 and pass.
        const int64_t end = int64_t(system.rendererIndex) + int64_t(system.rendererSize);
        if (end > rendererCount || int64_t(system.rendererIndex) < previousRendererEnd)
            fault = "a system's renderers";
        // Starting from 0, the comparison refuses negative indices as well as falling ones:
        // atlases 0, 0, 1 pass, while 0, 1, 0 fail.
        if (system.atlasIndex < previousAtlas || system.atlasIndex >= atlasCount)
            fault = "a system's atlas";
        previousRendererEnd = std::max(previousRendererEnd, end);
        previousAtlas = std::max(previousAtlas, system.atlasIndex);
    }
    // A renderer must lie inside the run of the system it names. A system with rendererIndex 2 and
    // rendererSize 3 owns renderers 2 to 4, so renderer 5 naming that system is a fault.
    for (size_t i = 0; i < m_Renderers.size() && fault == nullptr; ++i)
    {
        const int32_t systemId = m_Renderers[i].systemId;
        if (systemId < 0 || systemId >= systemCount)
            fault = "a renderer's system";
        else if (int64_t(i) < int64_t(m_Systems[size_t(systemId)].rendererIndex) ||
            int64_t(i) >= int64_t(m_Systems[size_t(systemId)].rendererIndex) + m_Systems[size_t(systemId)].rendererSize)
            fault = "a renderer outside its system's renderers";
    }
    // The system an atlas names must point back at that atlas, so no atlas is without a system.
    // RemoveSceneRange finds atlases through their systems and would leave an unused one behind.
    for (size_t a = 0; a < m_SystemAtlases.size() && fault == nullptr; ++a)
    {
        const int32_t first = m_SystemAtlases[a].firstSystemId;
        if (first < 0 || first >= systemCount || m_Systems[size_t(first)].atlasIndex != int32_t(a))
            fault = "an atlas's first system";
    }
    // The chunks of a terrain occupy consecutive systems, so the last of them must still lie in
    // the list. A 4 by 2 terrain starting at system 3 needs at least 11 systems.
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId < 0 || chunks.firstSystemId >= systemCount || chunks.numChunksInX < 0 ||
            chunks.numChunksInY < 0 ||
            int64_t(chunks.firstSystemId) + int64_t(chunks.numChunksInX) * int64_t(chunks.numChunksInY) > systemCount)
            fault = "a terrain's chunk systems";
    }
    if (fault == nullptr)
        return true;
    ReportWarning(FormatString(kInconsistentMappingWarning, fault).c_str());
    Clear();
    return false;
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int32_t rendererInstanceID) const
{
    const EnlightenRendererLookupEntry* found = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(),
        rendererInstanceID,
        [](const EnlightenRendererLookupEntry& entry, int32_t id) { return entry.instanceID < id; });
    // lower_bound stops at the first ID that is not smaller, which may be the list's end or
    // another renderer's entry.
    if (found == m_RendererLookup.end() || found->instanceID != rendererInstanceID)
        return nullptr;
    // The result points into m_Renderers and holds only until that list changes.
    return &m_Renderers[size_t(found->rendererIndex)];
}

// A renderer that is not listed gets a default-constructed hash. For a listed one systemId is used
// directly, relying on the range that ValidateAfterRead establishes and the scene edits have to
// keep.
Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* information = FindRendererInformation(rendererInstanceID);
    if (information == nullptr)
        return Hash128();
    return m_Systems[size_t(information->systemId)].inputSystemHash;
}

// Gives the first renderer of the system's run; the others follow it in memory. Ask
// GetSystemRendererCount before using the pointer, because a system without renderers in the
// middle of the list can get the next system's renderer here.
const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderer(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    // A system without renderers may sit at the list's end: nothing to point at there.
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return int32_t(m_Systems[size_t(systemIndex)].rendererSize);
}

// Scans in list order, so when two systems share a hash the one with the lower index is found.
int32_t EnlightenSceneMapping::FindSystemIndexByInputSystemHash(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        if (m_Systems[i].inputSystemHash == hash)
            return int32_t(i);
    }
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystemByInputSystemHash(const Hash128& hash) const
{
    const int32_t index = FindSystemIndexByInputSystemHash(hash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

// Accepts null, so that the result of a failed system search can be passed straight in, as
// FindSystemAtlasByInputSystemHash does.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlasByInputSystemHash(const Hash128& hash) const
{
    return GetSystemAtlas(FindSystemByInputSystemHash(hash));
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    // The new elements start uninitialised, and the loop fills each of them; hash i belongs to
    // system i.
    hashes.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& hashes) const
{
    hashes = m_Probesets;
}

// The chunk record holds no terrain ID. The terrain is recognised by the first renderer of its
// first chunk's system, whose renderer field must equal the terrain's instance ID.
bool EnlightenSceneMapping::TerrainChunksBelongTo(const EnlightenTerrainChunksInformation& chunks, int32_t terrainInstanceID) const
{
    if (chunks.firstSystemId < 0 || size_t(chunks.firstSystemId) >= m_Systems.size())
        return false;
    const uint32_t rendererIndex = m_Systems[size_t(chunks.firstSystemId)].rendererIndex;
    return rendererIndex < m_Renderers.size() && m_Renderers[rendererIndex].renderer == terrainInstanceID;
}

// Both chunk counts are optional outputs. When no record matches, the outputs are left as the
// caller set them.
bool EnlightenSceneMapping::FindTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* chunksInX,
    int32_t* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (!TerrainChunksBelongTo(chunks, terrainInstanceID))
            continue;
        firstSystemId = chunks.firstSystemId;
        if (chunksInX != nullptr)
            *chunksInX = chunks.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Compares the system of each terrain's first chunk alone; the hash of a later chunk is not found
// here, whereas GetTerrainChunkScaleOffset looks through all of them.
bool EnlightenSceneMapping::FindTerrainChunksByInputSystemHash(int32_t& chunksInX, int32_t& chunksInY, const Hash128& hash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId < 0 || size_t(chunks.firstSystemId) >= m_Systems.size())
            continue;
        if (m_Systems[size_t(chunks.firstSystemId)].inputSystemHash == hash)
        {
            chunksInX = chunks.numChunksInX;
            chunksInY = chunks.numChunksInY;
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(Vector4f& scaleOffset, int32_t terrainInstanceID, const Hash128& hash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // Skipping counts of zero or less also keeps the divisions and remainders below from
        // dividing by zero.
        if (!TerrainChunksBelongTo(chunks, terrainInstanceID) || chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0)
            continue;
        const int64_t count = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
        const int64_t available = int64_t(m_Systems.size()) - chunks.firstSystemId;
        // The bound by `available` keeps the index inside m_Systems even if a record claims more
        // chunks than there are systems behind its first.
        for (int64_t j = 0; j < std::min(count, available); ++j)
        {
            if (!(m_Systems[size_t(chunks.firstSystemId + j)].inputSystemHash == hash))
                continue;
            // Chunks are numbered along X first. In a 4 by 2 terrain chunk 5 is column 1 of row 1,
            // so the result is scale (0.25, 0.5) and offset (0.25, 0.5).
            const float scaleX = 1.0f / float(chunks.numChunksInX);
            const float scaleY = 1.0f / float(chunks.numChunksInY);
            scaleOffset = Vector4f(scaleX, scaleY, float(j % chunks.numChunksInX) * scaleX,
                float(j / chunks.numChunksInX) * scaleY);
            return true;
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetRealtimeLightmapScaleOffset(const Object* renderer,
    const EnlightenRendererInformation& information) const
{
    const Vector4f& st = information.dynamicLightmapSTInSystem;
    if (renderer == nullptr || !renderer->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return st;
    const Renderer& batched = static_cast<const Renderer&>(*renderer);
    if (!batched.IsStaticBatched())
        return st;
    // The combined mesh's UVs already carry the renderer's own real-time scale-offset.
    const Vector4f& applied = batched.GetLightmapScaleOffset(1);
    // Undoes the applied transform before applying the system's. On one axis, with a system scale
    // of 0.5 and offset 0.25 and an applied scale of 0.25 and offset 0.5, the result is scale 2
    // and offset -0.75. UV 0.4 is stored in the mesh as 0.6, and 0.6 * 2 - 0.75 = 0.45, the same
    // as 0.4 * 0.5 + 0.25.
    return Vector4f(st.x / applied.x, st.y / applied.y, st.z - applied.z * st.x / applied.x,
        st.w - applied.w * st.y / applied.y);
}

// Gives all systems to one scene. A mapping without systems gets no range, so FindSceneRange then
// has nothing to find for that scene.
void EnlightenSceneMapping::SetSingleSceneRange(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back(SceneIndexRange {sceneHandle, 0, int32_t(m_Systems.size())});
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    return FindSceneIndexRange(m_SceneRanges, sceneHandle);
}

// Copies the other mapping's elements behind the present ones and moves their indices by the old
// list sizes. With 10 renderers, 3 systems and 2 atlases present, an appended system 0 with
// rendererIndex 4 and atlasIndex 1 becomes system 3 with 14 and 3. The range is recorded even for
// a scene without systems.
void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The bases have to be taken before anything is appended; they mark where the new elements
    // start and how far their indices move.
    const int32_t rendererBase = int32_t(m_Renderers.size());
    const int32_t systemBase = int32_t(m_Systems.size());
    const int32_t atlasBase = int32_t(m_SystemAtlases.size());
    const size_t terrainBase = m_TerrainChunks.size();
    m_SceneRanges.push_back(SceneIndexRange {sceneHandle, systemBase, int32_t(other.m_Systems.size())});
    AppendArray(m_Renderers, other.m_Renderers);
    AppendArray(m_Systems, other.m_Systems);
    AppendArray(m_SystemAtlases, other.m_SystemAtlases);
    AppendArray(m_TerrainChunks, other.m_TerrainChunks);
    // Each of these loops starts at its base, because the elements before it already hold indices
    // valid in this mapping.
    for (size_t i = size_t(rendererBase); i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systemBase;
    for (size_t i = size_t(systemBase); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(rendererBase);
        m_Systems[i].atlasIndex += atlasBase;
    }
    for (size_t i = size_t(atlasBase); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systemBase;
    for (size_t i = terrainBase; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systemBase;
    RebuildRendererLookup();
}

// Cuts a scene's systems out together with their renderers, atlases and terrain chunks, then
// closes the gaps in the remaining indices. It answers how atlas indices behind the gap moved, so
// that holders of such indices can follow. An invalid range index changes nothing and answers a
// default shift.
LightmapIndexShift EnlightenSceneMapping::RemoveSceneRange(int32_t rangeIndex)
{
    if (rangeIndex < 0 || size_t(rangeIndex) >= m_SceneRanges.size())
        return LightmapIndexShift();
    // A copy, because the element itself is erased further down while its values are still needed.
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    const int32_t first = std::clamp(range.first, 0, int32_t(m_Systems.size()));
    const int32_t count = std::clamp(range.count, 0, int32_t(m_Systems.size()) - first);

    // The scene's renderers and atlases: one run each, found from its systems.
    uint32_t rendererBegin = uint32_t(m_Renderers.size());
    // The bounds start inverted, so a scene without systems ends up with empty runs.
    uint32_t rendererEnd = 0;
    int32_t atlasLow = int32_t(m_SystemAtlases.size());
    int32_t atlasHigh = 0;
    // Two systems with renderer runs 4 to 6 and 7 to 8, both in atlas 1, give rendererBegin 4 and
    // rendererEnd 9, hence 5 renderers, and one atlas. This works because systems keep their
    // renderers and atlases in list order.
    for (int32_t i = first; i < first + count; ++i)
    {
        const EnlightenSystemInformation& system = m_Systems[size_t(i)];
        rendererBegin = std::min(rendererBegin, system.rendererIndex);
        rendererEnd = std::max(rendererEnd, system.rendererIndex + system.rendererSize);
        atlasLow = std::min(atlasLow, system.atlasIndex);
        atlasHigh = std::max(atlasHigh, system.atlasIndex);
    }
    rendererEnd = std::min(rendererEnd, uint32_t(m_Renderers.size()));
    const uint32_t rendererCount = rendererEnd > rendererBegin ? rendererEnd - rendererBegin : 0;
    const int32_t atlasCount = count > 0 && atlasHigh >= atlasLow ? atlasHigh + 1 - atlasLow : 0;

    if (rendererCount > 0)
        EraseArrayRange(m_Renderers, rendererBegin, rendererCount);
    EraseArrayRange(m_Systems, size_t(first), size_t(count));
    EraseArrayElement(m_SceneRanges, size_t(rangeIndex));
    if (atlasCount > 0)
        EraseArrayRange(m_SystemAtlases, size_t(atlasLow), size_t(atlasCount));

    for (size_t i = rendererCount > 0 ? rendererBegin : m_Renderers.size(); i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= count;
    // After the erase, `first` is where the systems behind the removed ones begin. In the example
    // above each loses 5 from its rendererIndex and 1 from its atlasIndex.
    for (size_t i = size_t(first); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= rendererCount;
        m_Systems[i].atlasIndex -= atlasCount;
    }
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= count;
    if (atlasCount > 0)
    {
        for (size_t i = size_t(atlasLow); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= count;
    }

    // Compacts the list in place; `kept` never passes `i`, so no unread record is overwritten.
    // With first 2 and count 2, a record at system 1 stays, one at 3 is dropped and one at 5 moves
    // to 3.
    size_t kept = 0;
    for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
    {
        EnlightenTerrainChunksInformation chunks = m_TerrainChunks[i];
        if (chunks.firstSystemId >= first && chunks.firstSystemId < first + count)
            continue;
        if (chunks.firstSystemId >= first + count)
            chunks.firstSystemId -= count;
        m_TerrainChunks[kept++] = chunks;
    }
    m_TerrainChunks.resize_uninitialized(kept);

    RebuildRendererLookup();
    // Behind the last scene there are no atlases to move, and without removed atlases no index
    // changes.
    if (wasLast || atlasCount == 0)
        return LightmapIndexShift();
    // The start is given in the old numbering: removing atlas 1 alone answers 2 and -1, so the
    // former atlas 2 is now 1.
    return LightmapIndexShift {uint32_t(atlasHigh + 1), -atlasCount};
}
