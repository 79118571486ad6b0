/*
 * Answers questions about a set of bundles from three stored tables: names, variants and infos. A
 * read through Transfer fills the tables, then ValidateTables records which of them may be
 * searched by bisection. A query turns a name into an index with FindBundleIndex, takes that index
 * to its info entry, and turns the resulting indices back into names with GetNameOfIndex. That
 * last step can insert into the name table, so the listings that use it are not const. Lists of
 * names are sorted just before they are returned.
 */
#include "Runtime/Bundles/AssetBundleManifest.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(AssetBundleManifest, 290)

namespace
{
constexpr uint32_t kManifestHideFlags = 61;

// The name table as it is stored: a "map" of "int" to "string", in stored order.
struct StoredNameTable
    : std::vector<std::pair<int32_t, core::string>, stl_allocator<std::pair<int32_t, core::string>, kMemTempAlloc>>
{
};

// Sorted by unsigned bytes, a name that is a prefix of another first.
void SortNames(dynamic_array<core::string>& names)
{
    // memcmp compares bytes as unsigned, so UTF-8 bytes from 0x80 up sort after ASCII. With "ab"
    // and "abc" the two common bytes tie and the shorter size puts "ab" first. A common length of
    // zero skips memcmp and leaves the order to the sizes.
    std::sort(names.begin(), names.end(), [](const core::string& a, const core::string& b) {
        const size_t common = std::min(a.size(), b.size());
        const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
        return order != 0 ? order < 0 : a.size() < b.size();
    });
}

// Equal neighbours count as unordered: indices 1, 2, 2 give false, which sends lookups to the
// linear search, where the first of the duplicates wins. Tables of zero or one entry pass.
template<class Table>
bool IsStrictlyAscending(const Table& table)
{
    for (size_t i = 1; i < table.size(); ++i)
    {
        if (!(table[i - 1].first < table[i].first))
            return false;
    }
    return true;
}

// The entry of an index: binary search when the table is known to be ascending, else the first
// entry of that index in stored order.
template<class Table>
auto FindIndexEntry(Table& table, int32_t index, bool sorted) -> decltype(table.begin())
{
    if (sorted)
    {
        auto at = std::lower_bound(table.begin(), table.end(), index,
            [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
        // lower_bound gives the first entry not below the index, which need not be the index
        // itself: in a table of 2, 5, 9 a search for 4 stops at 5 and must answer end.
        return at != table.end() && at->first == index ? at : table.end();
    }
    return std::find_if(table.begin(), table.end(), [index](const auto& entry) { return entry.first == index; });
}
} // namespace

// Shared by the three tables, which are vectors although their type strings say "set" or "map". A
// vector keeps the order and the duplicates of the file, where a real set or map would reorder and
// merge them.
template<class Container>
struct SerializeTraitsOfStoredTable
{
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(Container& data, size_t count) { data.resize(count); }
};

template<>
struct SerializeTraits<AssetBundleIndexSet> : SerializeTraitsOfStoredTable<AssetBundleIndexSet>
{
    static const char* GetTypeString() { return "set"; }
};
template<>
struct SerializeTraits<AssetBundleInfoTable> : SerializeTraitsOfStoredTable<AssetBundleInfoTable>
{
    static const char* GetTypeString() { return "map"; }
};
template<>
struct SerializeTraits<StoredNameTable> : SerializeTraitsOfStoredTable<StoredNameTable>
{
    static const char* GetTypeString() { return "map"; }
};
template<>
inline constexpr size_t kTransferMinimumBytes<AssetBundleIndexSet> = 4;
template<>
inline constexpr size_t kTransferMinimumBytes<AssetBundleInfoTable> = 4;
template<>
inline constexpr size_t kTransferMinimumBytes<StoredNameTable> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<AssetBundleIndexSet> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<AssetBundleInfoTable> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<StoredNameTable> = false;

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(hash, "AssetBundleHash");
    transfer.Transfer(dependencies, "AssetBundleDependencies");
}

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    SetHideFlags(kManifestHideFlags);
}

AssetBundleManifest::~AssetBundleManifest() = default;

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The stored form holds core::string while m_Names holds ConstantString, so names pass through
    // this temporary table in both directions. It is filled beforehand only when not reading.
    StoredNameTable names;
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const auto& [index, name] : m_Names)
            names.emplace_back(index, core::string(name.c_str(), kMemString));
    }
    transfer.Transfer(names, "AssetBundleNames");
    if constexpr (TransferFunction::kIsReading)
    {
        // A type-checked read may not find the field. The temporary table then says nothing about
        // the names, and m_Names keeps what it had instead of being emptied.
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            stored = transfer.DidReadLastField();
        if (stored)
        {
            m_Names.clear();
            for (const auto& [index, name] : names)
                m_Names.emplace_back(index, ConstantString(name.c_str()));
        }
    }
    transfer.Transfer(m_Variants, "AssetBundlesWithVariant");
    transfer.Transfer(m_Infos, "AssetBundleInfos");
    if constexpr (TransferFunction::kIsReading)
        ValidateTables();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AssetBundleManifest)

void AssetBundleManifest::ValidateTables() const
{
    // The tables come from a file: binary search is used only on a table that is strictly
    // ascending by index; any other table is searched in stored order.
    m_NamesSorted = IsStrictlyAscending(m_Names);
    m_InfosSorted = IsStrictlyAscending(m_Infos);
}

// Only the query is normalised, so "Chars\Hero" looks for "chars/hero", while stored names are
// compared as they stand. Names are not ordered by index, hence the linear walk; the first match
// wins. Null is looked up as an empty name.
int32_t AssetBundleManifest::FindBundleIndex(const char* name) const
{
    core::string query(name != nullptr ? name : "", kMemTempAlloc);
    for (size_t i = 0; i < query.size(); ++i)
    {
        char& c = query[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    for (const auto& [index, stored] : m_Names)
    {
        if (std::strlen(stored.c_str()) == query.size() && std::memcmp(stored.c_str(), query.data(), query.size()) == 0)
            return index;
    }
    return -1;
}

// In an ascending table the new entry goes where it keeps the order: index 3 enters a table of 1,
// 4 before the 4, so the flag stays true. In an unordered table it is appended. An insertion can
// move entries, so no iterator or reference into m_Names may be kept across this call.
const char* AssetBundleManifest::GetNameOfIndex(int32_t index)
{
    auto found = FindIndexEntry(m_Names, index, m_NamesSorted);
    if (found != m_Names.end())
        return found->second.c_str();
    // A dangling index gets an empty name, which later listings include.
    auto at = m_NamesSorted ? std::lower_bound(m_Names.begin(), m_Names.end(), index,
                                  [](const auto& entry, int32_t wanted) { return entry.first < wanted; })
                            : m_Names.end();
    at = m_Names.emplace(at, index, ConstantString(""));
    if (!m_NamesSorted)
        m_NamesSorted = IsStrictlyAscending(m_Names);
    return at->second.c_str();
}

// The pointer leads into m_Infos and holds only until that table changes.
const AssetBundleInfo* AssetBundleManifest::FindInfo(int32_t index) const
{
    auto found = FindIndexEntry(m_Infos, index, m_InfosSorted);
    return found != m_Infos.end() ? &found->second : nullptr;
}

void AssetBundleManifest::GetAllAssetBundles(dynamic_array<core::string>& out) const
{
    out.clear();
    for (const auto& entry : m_Names)
        out.push_back(core::string(entry.second.c_str(), kMemString));
    SortNames(out);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(dynamic_array<core::string>& out)
{
    out.clear();
    for (size_t i = 0; i < m_Variants.size(); ++i)
        out.push_back(core::string(GetNameOfIndex(m_Variants[i]), kMemString));
    SortNames(out);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const char* name) const
{
    const int32_t index = FindBundleIndex(name);
    if (index == -1)
    {
        ReportWarning(FormatString("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.",
            name != nullptr ? name : "").c_str());
        return Hash128();
    }
    // A bundle that has a name but no info entry gets the default hash without a warning.
    const AssetBundleInfo* info = FindInfo(index);
    return info != nullptr ? info->hash : Hash128();
}

// An unknown name, or one without an info entry, leaves the list empty and reports nothing.
// Indices stored twice are listed twice.
void AssetBundleManifest::GetDirectDependencies(const char* name, dynamic_array<core::string>& out)
{
    out.clear();
    const int32_t index = FindBundleIndex(name);
    if (index == -1)
        return;
    const AssetBundleInfo* info = FindInfo(index);
    if (info == nullptr)
        return;
    // Copied first: naming a dangling index inserts into the name table, not the info table, but
    // the walk must not depend on that.
    const AssetBundleIndexSet dependencies = info->dependencies;
    for (int32_t dependency : dependencies)
        out.push_back(core::string(GetNameOfIndex(dependency), kMemString));
    SortNames(out);
}

void AssetBundleManifest::GetAllDependencies(const char* name, dynamic_array<core::string>& out)
{
    out.clear();
    const int32_t start = FindBundleIndex(name);
    if (start == -1)
        return;
    // Depth first as the stored order gives, with an explicit stack: a cycle ends at a visited
    // index, and a long chain cannot exhaust the thread's stack.
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc>> visited;
    // One bundle being walked: its info, and the position of the next dependency to follow. The
    // info pointers stay valid because nothing in the walk changes m_Infos.
    struct Frame
    {
        const AssetBundleInfo* info;
        size_t next;
    };
    std::vector<Frame, stl_allocator<Frame, kMemTempAlloc>> stack;
    if (const AssetBundleInfo* info = FindInfo(start))
        stack.push_back(Frame{info, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next >= top.info->dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position advances before any push, because push_back may reallocate the stack and
        // leave `top` dangling.
        const int32_t dependency = top.info->dependencies[top.next++];
        if (!visited.insert(dependency).second)
            continue;
        // A dependency without an info entry is not descended into, but it is already in the
        // visited set and so is still listed.
        if (const AssetBundleInfo* info = FindInfo(dependency))
            stack.push_back(Frame{info, 0});
    }
    // The start is not marked beforehand, so a cycle can bring it in. With 1 needing 2, and 2
    // needing 1 and 3, the set ends as 1, 2, 3 and the answer names 2 and 3.
    visited.erase(start);
    for (int32_t index : visited)
        out.push_back(core::string(GetNameOfIndex(index), kMemString));
    SortNames(out);
}
