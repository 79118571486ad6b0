#pragma once
// Test helper: the asset classes the bundle tests store in their fixture bundles. The real text
// asset and script classes live in the scripting layer above this module, so the bundle tests use
// stand-ins of the same catalogue classes and stored layout: a text asset (class 49, "m_Name" and
// "m_Script") and a script (class 115, stored as a text asset).
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

class BundleTestTextAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(BundleTestTextAsset, NamedObject)

public:
    BundleTestTextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    /// "m_Name", "m_Script".
    QUELT_DECLARE_OBJECT_TRANSFERS
    /// Notes whether the data was read on the main thread.
    void ApplyLoadedStateThreaded() override;

    core::string m_Script{kMemString};
    /// Whether the object's data was read on the main thread (false until it is read).
    bool m_ReadOnMainThread = false;
};

class BundleTestScript : public BundleTestTextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(BundleTestScript, BundleTestTextAsset)

public:
    BundleTestScript(MemLabelIdentifier label, ObjectCreationMode mode) : BundleTestTextAsset(label, mode) {}
};
