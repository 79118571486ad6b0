/*
 * Holds, for each shader's instance id, a list of pass type and keyword set pairs, and draws them
 * ahead of use in WarmUp. Each list is kept sorted by ShaderVariantLess without duplicates, which
 * the binary searches in AddVariant, RemoveVariant and Contains depend on. Those edits and Clear
 * reset the warmed-up flag, so that the next WarmUp does its work again. Transfer converts between
 * this map and a flat table in which keywords are stored by name, and also rewrites the shader ids
 * when references are remapped.
 */
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ShaderVariantCollection, 200)

namespace
{
// One variant as stored: its keywords by name (sorted, single spaces) and its pass type.
struct StoredVariantInfo
{
    core::string keywords {kMemString};
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Transfer(passType, "passType");
    }
};

// A type of its own, so that SerializeTraits can store it under the type name "set". It is still a
// vector: neither order nor uniqueness is enforced here, which is why a read ends in
// SortAndDeduplicate.
struct StoredVariantSet : std::vector<StoredVariantInfo, stl_allocator<StoredVariantInfo, kMemTempAlloc>>
{
};

struct StoredShaderInfo
{
    StoredVariantSet variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variants, "variants");
    }
};

// The map as stored, in key order; a read keeps the stored order and every pair.
struct StoredShaderTable
    : std::vector<std::pair<ShaderReference, StoredShaderInfo>,
          stl_allocator<std::pair<ShaderReference, StoredShaderInfo>, kMemTempAlloc>>
{
};

// Both ends are included, so kShaderVariantMaxPassType itself is accepted.
bool IsValidPassType(int32_t passType)
{
    return passType >= 0 && passType <= kShaderVariantMaxPassType;
}
} // namespace

template<>
struct SerializeTraits<StoredVariantSet>
{
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    static void Transfer(StoredVariantSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(StoredVariantSet& data, size_t count) { data.resize(count); }
};
template<>
inline constexpr size_t kTransferMinimumBytes<StoredVariantSet> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<StoredVariantSet> = false;

template<>
struct SerializeTraits<StoredShaderTable>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(StoredShaderTable& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(StoredShaderTable& data, size_t count) { data.resize(count); }
};
template<>
inline constexpr size_t kTransferMinimumBytes<StoredShaderTable> = 4;
// The references are the shader keys; the variants below them hold only text and numbers.
template<>
inline constexpr bool kTransferMayHoldReferences<StoredShaderTable> = true;

// Orders by pass type, then by the keyword words from 3 down to 0, as if they formed one large
// number: with equal pass types, a difference in words[3] decides whatever words[0] holds. Two
// variants are equivalent here only when operator== also holds, so a binary search followed by an
// equality test is enough to find one.
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b)
{
    if (a.passType != b.passType)
        return a.passType < b.passType;
    for (int32_t word = 3; word >= 0; --word)
    {
        if (a.keywords.words[word] != b.keywords.words[word])
            return a.keywords.words[word] < b.keywords.words[word];
    }
    return false;
}

bool operator==(const ShaderVariant& a, const ShaderVariant& b)
{
    return a.passType == b.passType && a.keywords == b.keywords;
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

namespace
{
// Returns the first element not less than `wanted`, or the end. This is the insertion place and
// not yet a match, so callers compare the element after ruling out the end.
ShaderVariant* FindVariantPlace(ShaderVariantList& list, const ShaderVariant& wanted)
{
    return std::lower_bound(list.begin(), list.end(), wanted, ShaderVariantLess);
}

const ShaderVariant* FindVariantPlace(const ShaderVariantList& list, const ShaderVariant& wanted)
{
    return std::lower_bound(list.begin(), list.end(), wanted, ShaderVariantLess);
}

// Read data may come from another keyword numbering, or be hand-made: sort it for the lookups and
// drop repeated records, which the adds would otherwise never match.
void SortAndDeduplicate(ShaderVariantList& list)
{
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    std::stable_sort(list.begin(), list.end(), ShaderVariantLess);
    ShaderVariant* end = std::unique(list.begin(), list.end());
    // This can only shrink the list, so no uninitialised element becomes visible.
    list.resize_uninitialized(size_t(end - list.begin()));
}
} // namespace

// Returns true only when the variant was really added; a null shader, a pass type out of range, a
// duplicate or a failed push_back gives false.
bool ShaderVariantCollection::AddVariant(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    ShaderVariantList& list = m_Shaders.try_emplace(shader->GetInstanceID(), kMemShader).first->second;
    const ShaderVariant wanted {keywords, passType};
    ShaderVariant* at = FindVariantPlace(list, wanted);
    if (at != list.end() && *at == wanted)
        return false;
    // Kept as an index because push_back may move the storage and leave `at` dangling.
    const size_t place = size_t(at - list.begin());
    if (!list.push_back(wanted))
        return false;
    // Moves the new last element into its sorted place: adding B to [A, C] gives place 1, then [A,
    // C, B], and the rotation makes it [A, B, C].
    std::rotate(list.begin() + place, list.end() - 1, list.end());
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    ShaderVariantList& list = entry->second;
    const ShaderVariant wanted {keywords, passType};
    ShaderVariant* at = FindVariantPlace(list, wanted);
    if (at == list.end() || !(*at == wanted))
        return false;
    // Closes the gap by shifting the tail down one place, then drops the leftover last element:
    // removing B from [A, B, C] passes through [A, C, C]. The shader's entry stays in the map even
    // when its list becomes empty.
    std::move(at + 1, list.end(), at);
    list.pop_back();
    m_WarmedUp = false;
    return true;
}

// Uses find rather than try_emplace, so asking about an unknown shader adds no entry.
bool ShaderVariantCollection::Contains(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords) const
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    const ShaderVariant wanted {keywords, passType};
    const ShaderVariant* at = FindVariantPlace(entry->second, wanted);
    return at != entry->second.end() && *at == wanted;
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    for (const auto& [shader, list] : m_Shaders)
        count += list.size();
    return int32_t(count);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before the early returns, so a call that finds nothing to draw, or cannot draw, also
    // counts as done until an edit resets the flag.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    WarmupSession session;
    if (!session.CanDraw())
        return;
    // The warm-up works on a copy of the global shader state, which is handed to WarmUpVariant in
    // place of the global one.
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    context.CopyFrom(GetGlobalShaderState());
    const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
    dynamic_array<ShaderPass*> passes(kMemTempAlloc);
    for (const auto& [instanceID, list] : m_Shaders)
    {
        // Lists emptied by RemoveVariant and null shader references are still in the map and are
        // passed over here.
        if (instanceID == 0 || list.empty())
            continue;
        Shader* shader = static_cast<Shader*>(ResolveReferenceOfClass(instanceID, Shader::GetClassTypeRecord()));
        if (shader == nullptr || shader->GetParsedForm() == nullptr)
            continue;
        const ParsedShader& parsed = *shader->GetParsedForm();
        for (const ShaderVariant& variant : list)
        {
            // Transfer stores pass types as read, without IsValidPassType, so the upper limit is
            // tested again.
            if (variant.passType > kShaderVariantMaxPassType)
                continue;
            passes.clear();
            // Collects matching passes from every subshader within the LOD limit, not just the
            // first one, so a single variant may be drawn with several passes.
            for (int32_t subShaderIndex = 0; subShaderIndex < parsed.GetSubShaderCount(); ++subShaderIndex)
            {
                const SubShader& subShader = parsed.GetSubShader(subShaderIndex);
                if (subShader.GetLOD() > maximumLOD)
                    continue;
                for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
                {
                    ShaderPass* pass = subShader.GetPass(passIndex);
                    if (pass != nullptr && pass->GetPassType() == variant.passType)
                        passes.push_back(pass);
                }
            }
            for (ShaderPass* pass : passes)
            {
                // Passes of other kinds may share the pass type but are not drawn.
                if (pass->GetKind() == kShaderPassNormal)
                    WarmUpVariant(shader, *pass, variant.keywords, session.GetGeometry(), context);
            }
        }
    }
}

// Writing and remapping fill the table from the map before it is transferred; reading rebuilds the
// map from the table afterwards. Remapping counts as not reading, and copies changed ids back in
// its own branch at the end.
template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredShaderTable table;
    if constexpr (!TransferFunction::kIsReading)
    {
        table.reserve(m_Shaders.size());
        for (const auto& [instanceID, list] : m_Shaders)
        {
            auto& pair = table.emplace_back();
            pair.first.m_InstanceID = instanceID;
            // A remap needs only the keys, so building the keyword strings is skipped and the
            // variants stay empty.
            if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
                continue;
            pair.second.variants.reserve(list.size());
            for (const ShaderVariant& variant : list)
            {
                StoredVariantInfo& stored = pair.second.variants.emplace_back();
                // Keyword indices follow the order of first use in a running process, so the bits
                // mean nothing to another one; names do.
                stored.keywords = ShaderKeywordBitsToString(variant.keywords);
                stored.passType = variant.passType;
            }
        }
    }
    transfer.Transfer(table, "m_Shaders");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Shaders.clear();
        for (auto& [reference, info] : table)
        {
            auto [entry, inserted] = m_Shaders.try_emplace(reference.m_InstanceID, kMemShader);
            // A shader stored twice keeps its first list; the later one is ignored.
            if (!inserted)
                continue;
            ShaderVariantList& list = entry->second;
            list.reserve(info.variants.size());
            for (const StoredVariantInfo& stored : info.variants)
            {
                ShaderVariant variant;
                // Names not seen before are registered by this call, and the bits follow the
                // current numbering.
                ParseShaderKeywords(stored.keywords.c_str(), variant.keywords);
                variant.passType = stored.passType;
                list.push_back(variant);
            }
            // The stored order followed the writer's numbering, and texts such as "A B" and "B A"
            // parse to the same bits.
            SortAndDeduplicate(list);
        }
    }
    else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        if (!transfer.IsWriteBack())
            return;
        // Keys change their order with their values; a key remapped onto one already taken keeps
        // the first list.
        ShaderMap remapped;
        size_t index = 0;
        // The table was filled by walking this same, unchanged map, so entry `index` belongs to
        // the current key. A new map is built because ids may swap: with 10 becoming 20 and 20
        // becoming 10, an edit in place would collide with a key not yet remapped.
        for (auto& [instanceID, list] : m_Shaders)
            remapped.try_emplace(table[index++].first.m_InstanceID, std::move(list));
        m_Shaders = std::move(remapped);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ShaderVariantCollection)
