#pragma once
// The list of assets (and asset bundles they need) that a scene's shared-assets file asks to have
// loaded before the scene itself. Stored in "globalgamemanagers.assets" too, where it names what
// the global managers need.
//
// Class 150 "PreloadData", a NamedObject. Its class carries the no-reference-sweep attribute: the
// unused-asset sweep keeps a reached PreloadData without following its references.
//
// Main thread, except that a loading thread reads the object it is filling.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"

class PreloadData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

public:
    /// No assets, no dependencies.
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PreloadData() override;

    /// The class flag of the object base: true for preload data.
    bool HasClassFlag() const override { return true; }

    /// "m_Name", then "m_Assets" ("vector" of "PPtr<Object>"), then "m_Dependencies" ("vector" of
    /// "string").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The assets, held as instance IDs (0: none), in stored order.
    const dynamic_array<ObjectReference>& GetAssets() const { return m_Assets; }
    /// Copies the asset instance IDs into `instanceIDs` (resized to them).
    void GetAssetInstanceIDs(dynamic_array<int32_t>& instanceIDs) const;
    /// Replaces the asset list.
    void SetAssetInstanceIDs(const int32_t* instanceIDs, size_t count);
    /// The names of the asset bundles the assets need.
    const dynamic_array<core::string>& GetDependencies() const { return m_Dependencies; }
    /// Appends one asset-bundle name.
    void AddDependency(const char* assetBundleName);

private:
    dynamic_array<ObjectReference> m_Assets{kMemDynamicArray};
    dynamic_array<core::string> m_Dependencies{kMemDynamicArray};
};
