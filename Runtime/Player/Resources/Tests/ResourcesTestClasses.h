#pragma once
// Test classes for the resource tests: an asset, a script (the catalogue's script class, which the
// scripting layer has not built yet) and a mesh (the catalogue's mesh class, likewise). Each
// records the order in which loaded objects had their state applied.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

/// The instance IDs whose loaded state was applied, in order (mode 3: read from a file).
std::vector<int32_t>& ResourcesTestLoadOrder();

/// A non-script asset.
class ResourcesTestAsset : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(ResourcesTestAsset, EditorExtension)
public:
    ResourcesTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void ApplyLoadedState(int32_t mode) override;
};

/// A script asset: exactly the catalogue's script class (115).
class ResourcesTestScript : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ResourcesTestScript, NamedObject)
public:
    ResourcesTestScript(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void ApplyLoadedState(int32_t mode) override;
};

/// A mesh: the catalogue's mesh class (43).
class ResourcesTestMesh : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ResourcesTestMesh, NamedObject)
public:
    ResourcesTestMesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void ApplyLoadedState(int32_t mode) override;
};

/// The persistent class ID of the asset, away from the catalogue's and other test classes'.
constexpr int32_t kResourcesTestAssetID = 990951;
