/*
 * Keeps linked binaries and packed prototype names in two arrays sorted by SubstanceNameLess, so
 * that a binary search finds an entry or its insertion place. SaveLinkedData stores its own copy
 * of the bytes and the destructor frees those copies. The record is built in raw memory by Create
 * and taken down by the last Release.
 */
#include "Runtime/Procedural/Archive/SubstancePackageData.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Where `name` is or would go in a list sorted by SubstanceNameLess.
template<class Entry, class NameOf>
size_t LowerBound(const dynamic_array<Entry>& entries, const core::string& name, NameOf nameOf)
{
    // Entries before low sort below the name and those from high on do not. Searching "d" in "a",
    // "c", "e" tries "c", moves low to 2, tries "e", moves high to 2 and returns 2.
    size_t low = 0, high = entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (SubstanceNameLess(nameOf(entries[middle]), name))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const core::string& BinaryName(const SubstanceLinkedBinary& binary)
{
    return binary.prototypeName;
}

const core::string& PlainName(const core::string& name)
{
    return name;
}

template<class Entry>
bool InsertAt(dynamic_array<Entry>& entries, size_t index, Entry&& entry)
{
    if (!entries.push_back(std::move(entry)))
        return false;
    // The entry is appended, then swapped down to its place: "b" for index 1 of "a", "c" gives
    // "a", "c", "b" and then "a", "b", "c".
    for (size_t i = entries.size() - 1; i > index; --i)
        std::swap(entries[i], entries[i - 1]);
    return true;
}
}

bool SubstanceNameLess(const core::string& left, const core::string& right)
{
    const size_t common = left.size() < right.size() ? left.size() : right.size();
    const int order = common != 0 ? std::memcmp(left.data(), right.data(), common) : 0;
    if (order != 0)
        return order < 0;
    return left.size() < right.size();
}

SubstancePackageData* SubstancePackageData::Create()
{
    void* memory = AllocateMemory(sizeof(SubstancePackageData), 16, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) SubstancePackageData() : nullptr;
}

SubstancePackageData::~SubstancePackageData()
{
    // The entries hold plain pointers that nothing else frees; the arrays and names clean up after
    // themselves.
    for (SubstanceLinkedBinary& binary : m_LinkedData)
        FreeMemory(binary.data, kMemSubstance);
}

void SubstancePackageData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SubstancePackageData();
    FreeMemory(this, kMemSubstance);
}

bool SubstancePackageData::SaveLinkedData(const core::string& prototypeName, const void* data, size_t size)
{
    if (HasLinkedData(prototypeName))
    {
        ReportWarning("Trying to save linked substance data to a package that already has it");
        return false;
    }
    // An empty binary still gets one byte, so it has a non-null pointer and null means that the
    // allocation failed.
    void* copy = AllocateMemory(size != 0 ? size : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    if (copy == nullptr)
    {
        ReportWarning("Could not allocate memory for a Substance package linked data");
        return false;
    }
    if (size != 0)
        std::memcpy(copy, data, size);
    SubstanceLinkedBinary binary;
    binary.prototypeName.assign(prototypeName);
    binary.data = copy;
    binary.size = size;
    const size_t index = LowerBound(m_LinkedData, prototypeName, BinaryName);
    if (!InsertAt(m_LinkedData, index, std::move(binary)))
    {
        // The entry does not own its bytes, so a failed insertion must free the copy here.
        FreeMemory(copy, kMemSubstance);
        ReportWarning("Could not allocate memory for a Substance package linked data");
        return false;
    }
    return true;
}

const SubstanceLinkedBinary* SubstancePackageData::FindLinkedData(const core::string& prototypeName) const
{
    const size_t index = LowerBound(m_LinkedData, prototypeName, BinaryName);
    // LowerBound may return the end or the next larger name, so both checks are needed. The
    // pointer refers into the array, and a later SaveLinkedData may move the entry.
    if (index < m_LinkedData.size() && m_LinkedData[index].prototypeName == prototypeName)
        return &m_LinkedData[index];
    return nullptr;
}

bool SubstancePackageData::IsPrototypePacked(const core::string& prototypeName) const
{
    const size_t index = LowerBound(m_PackedPrototypes, prototypeName, PlainName);
    return index < m_PackedPrototypes.size() && m_PackedPrototypes[index] == prototypeName;
}

void SubstancePackageData::AddPackedPrototype(const core::string& prototypeName)
{
    const size_t index = LowerBound(m_PackedPrototypes, prototypeName, PlainName);
    if (index < m_PackedPrototypes.size() && m_PackedPrototypes[index] == prototypeName)
        return;
    InsertAt(m_PackedPrototypes, index, core::string(prototypeName, kMemSubstance));
}

void SubstancePackageData::ResetPacking()
{
    m_AssemblyPushed = false;
    m_PackedPrototypes.clear();
    // Between runs the package keeps nothing of one.
    m_PackedPrototypes.shrink_to_fit();
}
