/*
 * Decides whether a loaded bundle can be used with this runtime, and closes its files through the
 * stored-object manager. Both checks work alike: they clear the caller's error text, return true
 * when nothing speaks against the bundle, and otherwise fill in one message and return false.
 * Neither closes anything on refusal; that is a separate call to UnloadSerializedFiles.
 */
#include "Runtime/Bundles/BundleCompatibility.h"

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Scripts are checked against their own hashes, not their class's.
constexpr int32_t kMonoBehaviourClassID = 114;
} // namespace

bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* bundleName, core::string& error)
{
    error.clear();
    // The value is only tested against 0 and not compared with a version number, so 1 and 7 pass
    // alike.
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    error = FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
                         "of the Quelt runtime. Rebuild the AssetBundle to fix this error.",
        bundleName);
    return false;
}

bool CheckSerializedFileCompatibility(const core::string& path, const char* bundleName, core::string& error)
{
    error.clear();
    StoredObjectManager* manager = GetStoredObjectManager();
    SerializedFile* file = manager != nullptr ? manager->GetSerializedFileOfPath(path) : nullptr;
    // A path with no open serialized file counts as compatible, as does a missing manager: there
    // is nothing to compare.
    if (file == nullptr || file->HasTypeTrees())
        return true;
    const BuildSettings* settings = GetBuildSettingsForReading();
    for (const SerializedTypeEntry& entry : file->GetTypes())
    {
        const bool script = entry.type != nullptr && entry.type->persistentTypeID == kMonoBehaviourClassID;
        // Without build settings this stays default-constructed, and an entry then passes only if
        // its stored hash equals that default.
        Hash128 expected;
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(entry.scriptID) : settings->GetRuntimeClassHash(entry.type);
        if (expected == entry.oldTypeHash)
            continue;
        // The first mismatch ends the loop, so the text names the kind of that entry even if later
        // ones differ too.
        error = script ? FormatString("The AssetBundle '%s' could not be loaded because it references scripts that are not "
                                      "compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.",
                             bundleName)
                       : FormatString("The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                                      "incompatible version. Rebuild the AssetBundle to fix this error.",
                             bundleName);
        return false;
    }
    return true;
}

void UnloadSerializedFiles(const dynamic_array<core::string>& paths)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
        return;
    for (const core::string& path : paths)
        manager->UnloadStream(path, true);
}
