// The stored tables of an asset bundle object and of a bundle manifest, from untrusted bytes, then
// every lookup a loaded bundle answers. Checked on every input:
// - no read runs past its bytes or leaves a field open (the readers' own promises);
// - every name lookup, preload slice, class query and the preload expansion through the registry
//   stay inside the tables read (a slice outside the preload table is refused, never clipped);
// - every manifest query ends, whatever cycles or dangling indices the tables hold, and answers
//   its lists in byte order;
// - an accepted record written back reads again to the same bytes.
//
// Input: byte 0 picks the class (bit 0: the manifest) and the read (bit 1: type-checked under the
// current layout); the rest is the object's bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleManifest.h"

namespace
{
template<class T>
struct TableTarget : FuzzObjectTarget<T>
{
    explicit TableTarget(const char* name) : FuzzObjectTarget<T>(name, FuzzObjectReset::kNever) {}
};

void CheckSortedByBytes(const dynamic_array<core::string>& names)
{
    for (size_t i = 1; i < names.size(); ++i)
    {
        const core::string& a = names[i - 1];
        const core::string& b = names[i];
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
        QUELT_FUZZ_CHECK(order < 0 || (order == 0 && a.size() <= b.size()), "a manifest list is out of byte order");
    }
}

void ExerciseBundle(AssetBundle& bundle)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const auto& [key, info] : bundle.m_Container)
    {
        const AssetContainerRange range = bundle.GetPathRange(key.c_str());
        for (auto entry = range.first; entry != range.second; ++entry)
            (void)entry->second.asset.m_InstanceID;
        const size_t before = ids.size();
        const bool accepted = bundle.GetPreloadData(info.asset.m_InstanceID, ids);
        QUELT_FUZZ_CHECK(accepted || ids.size() == before, "a refused slice appended entries");
        QUELT_FUZZ_CHECK(ids.size() - before <= bundle.m_PreloadTable.size(), "a slice outgrew the preload table");
        (void)bundle.GetAssetType(info.asset.m_InstanceID);
    }
    for (const char* name : {"", "a", "a/b", "A\\B.c", ".x"})
        (void)bundle.Contains(name);
    bundle.GetMainAssetPreloadData(ids);
    dynamic_array<core::string> names(kMemTempAlloc);
    bundle.GetAllAssetNames(names);
    bundle.GetAllScenePaths(names);

    // The expansion through the registry, the bundle registered under its own name (its names may
    // point back at itself): it must end, and nothing it meets is loaded.
    AssetBundleManager& registry = GetAssetBundleManager();
    registry.RegisterAssetBundle(bundle);
    registry.CollectPreloadObjects(&bundle, bundle.m_Dependencies, ids, false);
    registry.UnregisterAssetBundle(&bundle);
}

void ExerciseManifest(AssetBundleManifest& manifest)
{
    dynamic_array<core::string> out(kMemTempAlloc);
    manifest.GetAllAssetBundles(out);
    CheckSortedByBytes(out);
    const dynamic_array<core::string> names(out, kMemTempAlloc);
    for (const core::string& name : names)
    {
        (void)manifest.GetAssetBundleHash(name.c_str());
        manifest.GetDirectDependencies(name.c_str(), out);
        CheckSortedByBytes(out);
        manifest.GetAllDependencies(name.c_str(), out);
        CheckSortedByBytes(out);
    }
    manifest.GetAllAssetBundlesWithVariant(out);
    CheckSortedByBytes(out);
}

struct FuzzState
{
    TableTarget<AssetBundle> bundle{"AssetBundle"};
    TableTarget<AssetBundleManifest> manifest{"AssetBundleManifest"};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = FuzzObjectState<FuzzState>();
    if (size == 0)
        return 0;
    const bool manifest = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    if (manifest)
    {
        if (state.manifest.RoundTrip(typeChecked, data + 1, size - 1))
            ExerciseManifest(*state.manifest.read);
    }
    else if (state.bundle.RoundTrip(typeChecked, data + 1, size - 1))
    {
        ExerciseBundle(*state.bundle.read);
    }
    return 0;
}
