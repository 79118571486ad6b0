/*
 * Writes small asset bundles to disk for checks: one holding a text asset, one holding a manifest,
 * one for a streamed scene, and a cached copy of an existing bundle. The bundle writers build
 * engine objects in memory, add them to a serialized file under fixed path IDs, destroy them, and
 * store the bytes as the single node of an uncompressed archive. The text and manifest writers
 * share WriteOneAssetBundle, which takes over the asset they create. Failures while writing come
 * back as false.
 */
#include "artifacts/generated/common/runtime/Tests/CheckBundleWriter.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManifest.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The bundle object is the file's first object, as the loader looks for it; its asset the second.
constexpr int64_t kBundlePathID = 1;
// Used both to map references to the asset and to add the asset itself. The two uses must agree,
// or the bundle would point at an object that is not in its file.
constexpr int64_t kAssetPathID = 2;


// The bundle's one serialized file, archived under the node name.
bool WriteCheckArchive(const std::string& path, const std::string& node, const std::vector<uint8_t>& bytes)
{
    // The steps must run in this order, and the chain stops at the first that fails. The result is
    // true only when Finish succeeds as well.
    ArchiveWriter writer;
    return writer.Create(path.c_str(), false) && writer.BeginChunkedBlock(kCompressionNone, 0, 1u << 20) &&
        writer.AddData(node.c_str(), kArchiveNodeSerializedFile, bytes.data(), bytes.size()) && writer.Finish(nullptr);
}

// The caller owns the object and has to destroy it once it has been added to a file.
AssetBundle* NewCheckBundleObject(const std::string& bundleName)
{
    auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    bundle->SetName(bundleName.c_str());
    bundle->m_AssetBundleName.AssignText(bundleName.c_str(), kMemString);
    return bundle;
}

// A bundle of one asset stored under `assetPath` in the container; the asset is destroyed here.
bool WriteOneAssetBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath, NamedObject* asset)
{
    SerializedFileFixture file;
    file.engineVersion = GetEngineVersionText();
    // The preload table and the container refer to the asset by instance ID, which means something
    // only in this process. This maps it to the path ID the asset has in the file.
    file.MapReference(asset->GetInstanceID(), 0, kAssetPathID);

    AssetBundle* bundle = NewCheckBundleObject(bundleName);
    ObjectReference stored;
    stored.m_InstanceID = asset->GetInstanceID();
    bundle->m_PreloadTable.push_back(stored);
    AssetInfo info;
    // Index 0 and size 1 select the one entry pushed into the preload table above.
    info.preloadIndex = 0;
    info.preloadSize = 1;
    info.asset = stored;
    bundle->m_Container.emplace(core::string(assetPath.c_str(), kMemString), info);
    file.AddObject(*bundle, kBundlePathID);
    file.AddObject(*asset, kAssetPathID);
    // Neither object is used after this point, as the write below is given only the fixture.
    DestroyObjectInstance(bundle);
    DestroyObjectInstance(asset);
    return WriteCheckArchive(path, "CAB-" + bundleName, WriteSerializedFile(file));
}
} // namespace

bool WriteCheckBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
    const std::string& text)
{
    auto* asset = static_cast<TextAsset*>(CreateObjectOfType(TextAsset::GetClassTypeRecord()));
    // The asset is named after the last part of its path, extension included. Without a slash,
    // rfind gives npos, adding one wraps to 0, and the whole path becomes the name.
    asset->SetName(assetPath.substr(assetPath.rfind('/') + 1).c_str());
    asset->SetScript(core::string(text.c_str(), text.size()));
    return WriteOneAssetBundle(path, bundleName, assetPath, asset);
}

bool WriteCheckManifestBundle(const std::string& path, const std::string& bundleName, const std::vector<CheckManifestEntry>& entries)
{
    auto* manifest = static_cast<AssetBundleManifest*>(CreateObjectOfType(AssetBundleManifest::GetClassTypeRecord()));
    manifest->SetName("AssetBundleManifest");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The entry's position is the key that ties its name, variant and info together, so all
        // three must use the same index.
        const int32_t index = static_cast<int32_t>(i);
        manifest->m_Names.emplace_back(index, ConstantString(entries[i].name.c_str()));
        if (entries[i].hasVariant)
            manifest->m_Variants.push_back(index);
        std::pair<int32_t, AssetBundleInfo> info;
        info.first = index;
        info.second.hash = entries[i].hash;
        info.second.dependencies.assign(entries[i].dependencies.begin(), entries[i].dependencies.end());
        manifest->m_Infos.push_back(info);
    }
    return WriteOneAssetBundle(path, bundleName, "assetbundlemanifest", manifest);
}

bool WriteCheckCachedVersion(const std::string& cacheFolder, const std::string& bundleName, const Hash128& hash,
    const std::string& bundlePath)
{
    // The layout is cache folder, then bundle name, then hash, so versions of one bundle lie side
    // by side.
    const std::filesystem::path version = std::filesystem::path(cacheFolder) / bundleName / Hash128ToString(hash).c_str();
    const char* kDataFile = "__data";
    std::error_code error;
    std::filesystem::create_directories(version, error);
    // An existing data file is replaced, so the same version can be written again. The info file
    // follows only once the data is in place.
    if (error || !std::filesystem::copy_file(bundlePath, version / kDataFile, std::filesystem::copy_options::overwrite_existing, error))
        return false;
    CacheFileNameList names;
    names.push_back(core::string(kDataFile));
    return WriteCacheInfoFileNow(core::string(version.c_str()), names) != 0;
}

bool WriteCheckSceneBundle(const std::string& path, const std::string& bundleName, const std::string& scenePath)
{
    SerializedFileFixture file;
    file.engineVersion = GetEngineVersionText();
    AssetBundle* bundle = NewCheckBundleObject(bundleName);
    bundle->m_IsStreamedSceneAssetBundle = true;
    // The scene is listed by path with an empty AssetInfo, since no scene object is stored in this
    // file.
    bundle->m_Container.emplace(core::string(scenePath.c_str(), kMemString), AssetInfo());
    file.AddObject(*bundle, kBundlePathID);
    DestroyObjectInstance(bundle);
    // A scene bundle's first file is the shared assets of its first scene.
    const std::string scene = scenePath.substr(scenePath.rfind('/') + 1, scenePath.rfind('.') - scenePath.rfind('/') - 1);
    // For "Assets/Scenes/Main.unity" the name between the last slash and the last dot is "Main",
    // which gives the node "BuildPlayer-Main.sharedAssets".
    return WriteCheckArchive(path, "BuildPlayer-" + scene + ".sharedAssets", WriteSerializedFile(file));
}
