/*
 * Keeps two-way links between custom render textures that read one another and turns them into an
 * update order. A rebuild stores the material checksums, drops the old links, then links again
 * from the initialisation texture and from the texture entries of both materials. Links are
 * ascending lists of instance IDs, resolved through the object registry when used, so an ID
 * without a live custom texture simply yields null. Making or dropping a link moves a generation
 * shared by the whole program; an order compares it with its own to decide whether its ranks still
 * hold.
 */
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
// Only the class itself takes part: a plain render texture or a subclass is never waited for.
CustomRenderTexture* AsExactCustomTexture(Object* object)
{
    return object != nullptr && object->GetTypeRecord() == CustomRenderTexture::GetClassTypeRecord()
        ? static_cast<CustomRenderTexture*>(object)
        : nullptr;
}

CustomRenderTexture* ResolveCustomTexture(int32_t instanceID)
{
    // ID 0 is answered with null without asking the registry.
    return instanceID == 0 ? nullptr : AsExactCustomTexture(FindRegisteredObject(instanceID));
}

// Starts at 1, so an order whose own generation is still 0 does not match it and computes ranks on
// first use.
uint64_t s_LinkGeneration = 1;

// A binary search: the list must be ascending, as InsertID and EraseID keep it.
bool ContainsID(const dynamic_array<int32_t>& ids, int32_t id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

/// False when the ID was there already.
bool InsertID(dynamic_array<int32_t>& ids, int32_t id)
{
    // Kept as an index, not a pointer, because push_back may move the storage.
    const size_t at = size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    if (at != ids.size() && ids[at] == id)
        return false;
    ids.push_back(id);
    // Moves the appended ID into its place: 5 put into {2, 7} gives at = 1, then {2, 7, 5}, then
    // {2, 5, 7}.
    std::rotate(ids.begin() + at, ids.end() - 1, ids.end());
    return true;
}

// Closes the gap by moving the tail down one place, so the list stays ascending; an ID that is not
// there changes nothing.
void EraseID(dynamic_array<int32_t>& ids, int32_t id)
{
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        return;
    std::copy(at + 1, ids.end(), at);
    ids.pop_back();
}

void LinkCustomTextures(CustomRenderTexture& reader, CustomRenderTexture* read)
{
    // A texture reading itself gets no link, so self-reading is not treated as a cycle.
    if (read == nullptr || read == &reader)
        return;
    // The generation moves only when the reader's list gains the ID; reading one texture through
    // two properties counts once.
    if (InsertID(reader.GetDependencies(), read->GetInstanceID()))
        ++s_LinkGeneration;
    InsertID(read->GetDependents(), reader.GetInstanceID());
}

void AddMaterialDependencies(CustomRenderTexture& texture, Material* material)
{
    if (material == nullptr)
        return;
    // The textures are read from the shared state's sheet, so that state is built on demand; a
    // material still without one adds no links.
    if (!material->IsSharedStateBuilt())
        material->BuildProperties();
    const MaterialSharedState* state = material->GetSharedState();
    if (state == nullptr)
        return;
    const ShaderParameterSheet& sheet = state->GetSheet();
    const int32_t end = sheet.GetSectionEnd(kShaderParamTexture);
    for (int32_t index = sheet.GetSectionBegin(kShaderParamTexture); index < end; ++index)
    {
        const uint32_t entry = sheet.FindTextureEntry(sheet.GetNameID(index));
        if (entry == kNoSheetTextureEntry)
            continue;
        const TextureID textureID = sheet.GetTextureEntryAt(entry).textureID;
        if (textureID != 0)
            LinkCustomTextures(texture, AsExactCustomTexture(Texture::LookupByTextureID(textureID)));
    }
}

// Walks the reads depth first, skipping the root and IDs already collected. `result` must be a
// list of its own, not the dependency list of a texture being walked, because it grows during the
// loop.
void CollectInto(const CustomRenderTexture& root, const CustomRenderTexture& from, dynamic_array<int32_t>& result)
{
    for (int32_t id : from.GetDependencies())
    {
        if (id == root.GetInstanceID() || ContainsID(result, id))
            continue;
        // Inserted before the recursion, which ends cycles below the root: with B and C reading
        // each other, B is stored, then C, and C's read of B is skipped.
        InsertID(result, id);
        if (const CustomRenderTexture* next = ResolveCustomTexture(id))
            CollectInto(root, *next, result);
    }
}
} // namespace

bool HaveCustomRenderTextureMaterialsChanged(const CustomRenderTexture& texture)
{
    if (const Material* material = texture.ResolveMaterial())
    {
        // A material without shared state counts as unchanged, whatever checksum is stored.
        if (material->GetSharedState() != nullptr && material->ComputeCRC() != texture.GetMaterialHash())
            return true;
    }
    if (texture.UsesInitializationMaterial())
    {
        const Material* initMaterial = texture.ResolveInitializationMaterial();
        // Relies on UsesInitializationMaterial being true only when the material resolves; the
        // pointer is not tested.
        if (initMaterial->GetSharedState() != nullptr && initMaterial->ComputeCRC() != texture.GetInitMaterialHash())
            return true;
    }
    return false;
}

void StoreCustomRenderTextureMaterialHashes(CustomRenderTexture& texture)
{
    const Material* material = texture.ResolveMaterial();
    // 0 stands for no material or no shared state, so a state that appears later with a nonzero
    // checksum counts as a change.
    const uint32_t materialHash = material != nullptr && material->GetSharedState() != nullptr ? material->ComputeCRC() : 0;
    uint32_t initHash = 0;
    if (texture.UsesInitializationMaterial())
    {
        const Material* initMaterial = texture.ResolveInitializationMaterial();
        initHash = initMaterial->GetSharedState() != nullptr ? initMaterial->ComputeCRC() : 0;
    }
    texture.SetMaterialHashes(materialHash, initHash);
}

void RebuildCustomRenderTextureDependencies(CustomRenderTexture& texture)
{
    // Stored before linking, which may build a material's shared state. Such a material was stored
    // as 0, so its checksum, unless it is 0 too, counts as changed at the next check and the links
    // are built once more.
    StoreCustomRenderTextureMaterialHashes(texture);
    // Must precede the linking below, since it empties the list those calls fill.
    ClearCustomRenderTextureDependencies(texture);
    LinkCustomTextures(texture, AsExactCustomTexture(texture.ResolveInitializationTexture()));
    AddMaterialDependencies(texture, texture.ResolveMaterial());
    AddMaterialDependencies(texture, texture.ResolveInitializationMaterial());
}

void ClearCustomRenderTextureDependencies(CustomRenderTexture& texture)
{
    if (!texture.GetDependencies().empty())
        ++s_LinkGeneration;
    for (int32_t id : texture.GetDependencies())
    {
        if (CustomRenderTexture* read = ResolveCustomTexture(id))
            EraseID(read->GetDependents(), texture.GetInstanceID());
    }
    // The swap hands the storage to a temporary, which frees it at the end of the statement.
    dynamic_array<int32_t>(kMemDynamicArray).swap(texture.GetDependencies());
}

void ClearCustomRenderTextureDependents(CustomRenderTexture& texture)
{
    if (!texture.GetDependents().empty())
        ++s_LinkGeneration;
    for (int32_t id : texture.GetDependents())
    {
        if (CustomRenderTexture* reader = ResolveCustomTexture(id))
        {
            // With 0 stored for both, a reader whose material has a nonzero checksum is seen as
            // changed at its next frame step and rebuilds its links.
            reader->SetMaterialHashes(0, 0);
            EraseID(reader->GetDependencies(), texture.GetInstanceID());
        }
    }
    dynamic_array<int32_t>(kMemDynamicArray).swap(texture.GetDependents());
}

void CollectAllCustomRenderTextureDependencies(const CustomRenderTexture& texture, dynamic_array<int32_t>& result)
{
    result.clear();
    CollectInto(texture, texture, result);
}

uint64_t GetCustomRenderTextureLinkGeneration()
{
    return s_LinkGeneration;
}

CustomRenderTextureOrder::CustomRenderTextureOrder()
    : m_Ranks(kMemDynamicArray)
    , m_Entries(kMemDynamicArray)
{
}

void CustomRenderTextureOrder::Sort(dynamic_array<CustomRenderTexture*>& textures)
{
    const size_t count = textures.size();
    // With fewer than two entries no ranks are computed, so no cycle is reported either.
    if (count < 2)
        return;
    if (m_Generation != s_LinkGeneration || !CoversAll(textures))
        ComputeRanks(textures);
    // The position breaks ties, so entries of one rank (unrelated, or reading each other) keep
    // their list order.
    m_Entries.resize_uninitialized(count);
    // FindRank cannot give null here: either CoversAll has found every entry or ComputeRanks has
    // just ranked them.
    for (size_t index = 0; index < count; ++index)
        m_Entries[index] = {FindRank(textures[index]->GetInstanceID())->rank, uint32_t(index), textures[index]};
    std::sort(m_Entries.begin(), m_Entries.end(),
        [](const Entry& a, const Entry& b) { return a.rank != b.rank ? a.rank < b.rank : a.position < b.position; });
    for (size_t index = 0; index < count; ++index)
        textures[index] = m_Entries[index].texture;
}

bool CustomRenderTextureOrder::CoversAll(const dynamic_array<CustomRenderTexture*>& textures) const
{
    for (const CustomRenderTexture* texture : textures)
    {
        if (FindRank(texture->GetInstanceID()) == nullptr)
            return false;
    }
    return true;
}

// The binary search works because ComputeRanks writes the ranks in ascending ID order.
const CustomRenderTextureOrder::Rank* CustomRenderTextureOrder::FindRank(int32_t instanceID) const
{
    const Rank* at = std::lower_bound(m_Ranks.begin(), m_Ranks.end(), instanceID,
        [](const Rank& rank, int32_t id) { return rank.instanceID < id; });
    return at != m_Ranks.end() && at->instanceID == instanceID ? at : nullptr;
}

// Gathers the textures, groups those that read each other into components, ranks them by
// completion and then warns about cycles. If A reads B, B reads C and the walk starts at A, C
// completes first, then B, then A; they get ranks 0, 2 and 3.
void CustomRenderTextureOrder::ComputeRanks(const dynamic_array<CustomRenderTexture*>& textures)
{
    // The textures to rank: the listed ones, those ranked before that still exist (so that lists
    // of a frame that take turns do not compute again), and all they read, directly or not.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    dynamic_array<int32_t> pending(kMemTempAlloc);
    for (const CustomRenderTexture* texture : textures)
        pending.push_back(texture->GetInstanceID());
    for (const Rank& rank : m_Ranks)
    {
        if (ResolveCustomTexture(rank.instanceID) != nullptr)
            pending.push_back(rank.instanceID);
    }
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        // An ID met before is dropped, which ends the loop on cycles; the insertion also keeps
        // `ids` ascending for indexOf and m_Ranks.
        if (!InsertID(ids, id))
            continue;
        if (const CustomRenderTexture* texture = ResolveCustomTexture(id))
        {
            for (int32_t read : texture->GetDependencies())
                pending.push_back(read);
        }
    }
    const size_t count = ids.size();
    // Finds an exact match for every read, because the loop above added the dependencies of each
    // texture that resolves.
    const auto indexOf = [&](int32_t id) { return uint32_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin()); };
    dynamic_array<const CustomRenderTexture*> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(count);
    // Null for an ID that no longer resolves; it still gets a rank but has no reads to follow.
    for (size_t index = 0; index < count; ++index)
        nodes[index] = ResolveCustomTexture(ids[index]);

    // Strongly connected components along "reads" (Tarjan's walk, kept on explicit stacks, so a
    // long chain needs no deep recursion). A component is complete only after every component it
    // reads, so the completion order already puts what is read first.
    constexpr uint32_t kUnvisited = UINT32_MAX;
    dynamic_array<uint32_t> visit(kMemTempAlloc);
    dynamic_array<uint32_t> low(kMemTempAlloc);
    dynamic_array<uint32_t> component(kMemTempAlloc);
    dynamic_array<uint8_t> onStack(kMemTempAlloc);
    visit.resize_initialized(count, kUnvisited);
    low.resize_initialized(count, 0);
    component.resize_initialized(count, 0);
    onStack.resize_initialized(count, 0);
    struct Frame
    {
        uint32_t node;
        uint32_t nextRead;
    };
    dynamic_array<Frame> walk(kMemTempAlloc);
    dynamic_array<uint32_t> stack(kMemTempAlloc);
    dynamic_array<uint32_t> componentSizes(kMemTempAlloc);
    uint32_t visited = 0;
    const auto enter = [&](uint32_t node) {
        visit[node] = low[node] = visited++;
        stack.push_back(node);
        onStack[node] = 1;
        walk.push_back({node, 0});
    };
    for (uint32_t root = 0; root < count; ++root)
    {
        if (visit[root] != kUnvisited)
            continue;
        enter(root);
        while (!walk.empty())
        {
            Frame& frame = walk.back();
            const uint32_t node = frame.node;
            const CustomRenderTexture* texture = nodes[node];
            if (texture != nullptr && frame.nextRead < texture->GetDependencies().size())
            {
                // nextRead advances before `enter` runs, because `enter` appends to `walk` and may
                // move the storage `frame` refers to; after that only the copied `node` is used.
                const uint32_t read = indexOf(texture->GetDependencies()[frame.nextRead++]);
                if (visit[read] == kUnvisited)
                    enter(read);
                else if (onStack[read])
                    low[node] = std::min(low[node], visit[read]);
                continue;
            }
            walk.pop_back();
            // Hands the lowest visit number reached up to the texture that reads this one.
            if (!walk.empty())
                low[walk.back().node] = std::min(low[walk.back().node], low[node]);
            // A lower number means the node reaches an older one still on the stack, so it waits
            // there for that component to close. If A (0) and B (1) read each other, B's low
            // becomes 0 and both are popped when A finishes.
            if (low[node] != visit[node])
                continue;
            const uint32_t done = uint32_t(componentSizes.size());
            uint32_t size = 0;
            uint32_t member;
            do
            {
                member = stack.back();
                stack.pop_back();
                onStack[member] = 0;
                component[member] = done;
                ++size;
            } while (member != node);
            componentSizes.push_back(size);
        }
    }

    // The textures that read nothing rank before every component.
    m_Ranks.resize_uninitialized(count);
    for (size_t index = 0; index < count; ++index)
    {
        // Sharing rank 0 lets textures without reads tie and keep their list order; their
        // component numbers alone would differ. An unresolved ID is not counted among them.
        const bool readsNothing = nodes[index] != nullptr && nodes[index]->GetDependencies().empty();
        m_Ranks[index] = {ids[index], readsNothing ? 0u : component[index] + 1};
    }
    m_Generation = s_LinkGeneration;

    // One warning per texture of a cycle, naming it with the cycle's first texture in the list
    // (else the first by instance ID).
    dynamic_array<uint32_t> firstOfComponent(kMemTempAlloc);
    firstOfComponent.resize_initialized(componentSizes.size(), kUnvisited);
    dynamic_array<uint8_t> named(kMemTempAlloc);
    named.resize_initialized(count, 0);
    const auto name = [&](uint32_t node) {
        const uint32_t of = component[node];
        // A component of one is no cycle, as self-reads are not linked.
        if (componentSizes[of] < 2 || named[node])
            return;
        named[node] = 1;
        if (firstOfComponent[of] == kUnvisited)
        {
            // The first texture is only remembered, so a cycle of three live textures gives two
            // warnings, both naming it.
            firstOfComponent[of] = node;
            return;
        }
        const CustomRenderTexture* first = nodes[firstOfComponent[of]];
        const CustomRenderTexture* other = nodes[node];
        if (first == nullptr || other == nullptr)
            return;
        LogOnce(FormatString("Custom Render Textures %s and %s read each other; they are updated in list order.", first->GetName(),
                    other->GetName()),
            kLogModeWarning, other->GetInstanceID());
    };
    // Listed textures go first so that one of them becomes the cycle's first name; `named` keeps
    // the second loop from repeating them.
    for (const CustomRenderTexture* texture : textures)
        name(indexOf(texture->GetInstanceID()));
    for (uint32_t node = 0; node < count; ++node)
        name(node);
}

void SortCustomRenderTexturesByDependencies(dynamic_array<CustomRenderTexture*>& textures)
{
    // A new order has generation 0, so a list of two or more computes its ranks on every call.
    CustomRenderTextureOrder order;
    order.Sort(textures);
}
