#pragma once
// The bytes of one procedural package, shared by reference between its SubstanceArchive, the
// ProceduralMaterials that use it and their copies on the processing thread, so the package
// outlives the archive object for as long as any of them computes. Beside the bytes it keeps the
// linked binaries already made from it, by prototype name, and the scratch state of one packing
// run.
//
// Threads: Retain and Release on any thread; the linked binaries, `assemblyPushed` and
// `packedPrototypes` on the processing thread only (and by the final release).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>  // the stored binaries relocate by bytes

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// One stored linked binary. Its size is kept with it: an engine handle made from a stored binary
/// must be told how many bytes it may read.
struct SubstanceLinkedBinary
{
    core::string prototypeName{kMemSubstance};
    void* data = nullptr;
    size_t size = 0;
};

template<>
struct IsByteRelocatable<SubstanceLinkedBinary> : std::true_type
{
};

class SubstancePackageData
{
public:
    /// A record with one reference (the creator's), or null when memory ran out.
    static SubstancePackageData* Create();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release frees the stored binaries, the package bytes and the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// Stores a copy of a linked binary under its prototype name. Refuses, with a warning, a name
    /// that already has one ("Trying to save linked substance data to a package that already has
    /// it") and a copy that cannot be allocated ("Could not allocate memory for a Substance package
    /// linked data"); the stored binaries are then unchanged.
    bool SaveLinkedData(const core::string& prototypeName, const void* data, size_t size);
    bool HasLinkedData(const core::string& prototypeName) const { return FindLinkedData(prototypeName) != nullptr; }
    /// The stored binary of a prototype, or null.
    const SubstanceLinkedBinary* FindLinkedData(const core::string& prototypeName) const;
    /// The stored binaries in the names' byte order (shorter first when one is a prefix of another).
    const dynamic_array<SubstanceLinkedBinary>& GetLinkedData() const { return m_LinkedData; }

    bool IsPrototypePacked(const core::string& prototypeName) const;
    void AddPackedPrototype(const core::string& prototypeName);
    /// Forgets the packing run: nothing pushed, no prototype packed.
    void ResetPacking();

    /// "m_PackageData".
    dynamic_array<uint8_t> m_PackageData{kMemDynamicArray};
    /// The owning archive's instance ID, set when the archive is loaded.
    int32_t m_OwnerInstanceID = 0;
    /// The package went to the linker in the current packing run.
    bool m_AssemblyPushed = false;

private:
    SubstancePackageData() = default;
    ~SubstancePackageData();

    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<SubstanceLinkedBinary> m_LinkedData{kMemSubstance};
    dynamic_array<core::string> m_PackedPrototypes{kMemSubstance};
};

/// Bytewise order of prototype names: the first differing byte as unsigned, then the length.
bool SubstanceNameLess(const core::string& left, const core::string& right);
