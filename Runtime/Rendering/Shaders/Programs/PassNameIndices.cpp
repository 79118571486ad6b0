/*
 * Translates between the names used by a pass's sub-programs and small indices into one name table
 * per pass. Building goes from each record's property id and each enabled keyword to a table
 * index; resolving goes back from the stored indices to property ids and keyword bits of the
 * running process. Both directions share the same two visitors, and the programMask decides which
 * slots they touch. The caller owns the table, which resolving only reads.
 */
#include "Runtime/Rendering/Shaders/Programs/PassNameIndices.h"

#include <algorithm>

#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// Visits every named record of a sub-program in the table's walk order; the keywords, which come
// last, are the callers'.
template<typename Visit>
void VisitSubProgramNamedRecords(SerializedSubProgram& sub, Visit&& visit)
{
    // The order of these loops decides which index a new name gets when the table is built, so
    // reordering them renumbers the names.
    for (ValueParameter& p : sub.m_VectorParams)
        visit(p);
    for (ValueParameter& p : sub.m_MatrixParams)
        visit(p);
    for (TextureParameter& p : sub.m_TextureParams)
        visit(p);
    for (UAVParameter& p : sub.m_UAVParams)
        visit(p);
    // All buffer names come before any buffer's members: buffers X and Y are visited as X, Y, then
    // X's members, then Y's.
    for (ConstantBuffer& buffer : sub.m_ConstantBuffers)
        visit(buffer);
    // A buffer keeps both kinds in one list: its vectors come before its matrices.
    for (ConstantBuffer& buffer : sub.m_ConstantBuffers)
    {
        for (ValueParameter& p : buffer.m_ValueParams)
            if (!p.IsMatrix())
                visit(p);
        for (ValueParameter& p : buffer.m_ValueParams)
            if (p.IsMatrix())
                visit(p);
    }
    for (BufferParameter& p : sub.m_ConstantBufferBindings)
        visit(p);
    for (BufferParameter& p : sub.m_BufferParams)
        visit(p);
}

template<typename Visit>
void VisitPassSubPrograms(uint32_t programMask, const PassProgramSlots& slots, Visit&& visit)
{
    for (int slot = 0; slot < kPassProgramSlotCount; ++slot)
    {
        // A mask of 5 visits slots 0 and 2; records in the other slots keep what they hold.
        if ((programMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& sub : slots[slot])
            visit(sub);
    }
}

// One name of the table as restoration needs it: its text, and its property id once asked for.
struct IndexedName
{
    int32_t index;
    // Points at the key inside the caller's map, so it is valid only while that map is left
    // unchanged.
    const core::string* name;
    int32_t propertyID;
    bool interned;
};

// Needs `names` sorted by index. Of several entries with the same index it returns the first, and
// null when there is none.
IndexedName* FindIndexedName(dynamic_array<IndexedName>& names, int32_t index)
{
    IndexedName* at = std::lower_bound(names.begin(), names.end(), index,
        [](const IndexedName& entry, int32_t wanted) { return entry.index < wanted; });
    return at != names.end() && at->index == index ? at : nullptr;
}
} // namespace

int32_t GetPassNameIndex(PassNameIndexMap& nameIndices, const char* name)
{
    const auto found = nameIndices.find(core::string(name));
    if (found != nameIndices.end())
        return found->second;
    // The size before the insertion is the next free index: in an empty table "A", "B", "A" get 0,
    // 1 and 0. Property and keyword names share this numbering.
    const int32_t index = int32_t(nameIndices.size());
    nameIndices.emplace(core::string(name), index);
    return index;
}

void BuildPassNameIndices(PassNameIndexMap& nameIndices, uint32_t programMask, const PassProgramSlots& slots)
{
    nameIndices.clear();
    VisitPassSubPrograms(programMask, slots, [&](SerializedSubProgram& sub) {
        VisitSubProgramNamedRecords(sub, [&](auto& record) { record.m_NameIndex = GetPassNameIndex(nameIndices, GetPropertyName(record.m_NameID)); });
        sub.m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
        for (int32_t keyword = 0; keyword < kShaderKeywordCount; ++keyword)
            if (sub.m_KeywordBits.IsEnabled(keyword))
                sub.m_KeywordIndices.push_back(uint16_t(GetPassNameIndex(nameIndices, GetShaderKeywordName(keyword))));
    });
}

void ResolvePassNameIndices(const PassNameIndexMap& nameIndices, uint32_t programMask, const PassProgramSlots& slots)
{
    // Index to name, built once per pass: in name order, then stably by index, so that the first
    // name in name order wins an index two names carry.
    dynamic_array<IndexedName> names(kMemTempAlloc);
    names.reserve(nameIndices.size());
    for (const auto& [name, index] : nameIndices)
        names.push_back(IndexedName {index, &name, kNonInitializedPropertyId, false});
    // With "B" and "A" both at index 3, name order puts "A" first, the stable sort keeps it there,
    // and the lookup returns "A".
    std::stable_sort(names.begin(), names.end(), [](const IndexedName& a, const IndexedName& b) { return a.index < b.index; });

    VisitPassSubPrograms(programMask, slots, [&](SerializedSubProgram& sub) {
        VisitSubProgramNamedRecords(sub, [&](auto& record) {
            // A record without an index, or with one the table lacks, keeps the m_NameID it had.
            if (record.m_NameIndex == -1)
                return;
            IndexedName* entry = FindIndexedName(names, record.m_NameIndex);
            if (entry == nullptr)
                return;
            // A name is interned at its first use by a record and the id reused after that; names
            // used only by keywords are not interned here.
            if (!entry->interned)
            {
                InternPropertyName(entry->propertyID, entry->name->c_str());
                entry->interned = true;
            }
            record.m_NameID = entry->propertyID;
        });
        // Keyword numbers depend on the order in which names were registered in this process, so
        // the bits are rebuilt from names alone; indices the table lacks add nothing.
        sub.m_KeywordBits.Reset();
        for (const uint16_t keywordIndex : sub.m_KeywordIndices)
            if (const IndexedName* entry = FindIndexedName(names, int32_t(keywordIndex)))
                sub.m_KeywordBits.Enable(GetShaderKeywordIndex(entry->name->c_str()));
    });
}
