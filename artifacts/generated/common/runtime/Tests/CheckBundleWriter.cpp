#include "artifacts/generated/common/runtime/Tests/CheckBundleWriter.h"

#include <cstdint>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The bundle object is the file's first object, as the loader looks for it; its asset the second.
constexpr int64_t kBundlePathID = 1;
constexpr int64_t kAssetPathID = 2;
} // namespace

bool WriteCheckBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
    const std::string& text)
{
    SerializedFileFixture file;
    file.engineVersion = GetEngineVersionText();
    auto* asset = static_cast<TextAsset*>(CreateObjectOfType(TextAsset::GetClassTypeRecord()));
    auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    asset->SetName(assetPath.substr(assetPath.rfind('/') + 1).c_str());
    asset->SetScript(core::string(text.c_str(), text.size()));
    file.MapReference(asset->GetInstanceID(), 0, kAssetPathID);

    bundle->SetName(bundleName.c_str());
    bundle->m_AssetBundleName.AssignText(bundleName.c_str(), kMemString);
    ObjectReference stored;
    stored.m_InstanceID = asset->GetInstanceID();
    bundle->m_PreloadTable.push_back(stored);
    AssetInfo info;
    info.preloadIndex = 0;
    info.preloadSize = 1;
    info.asset = stored;
    bundle->m_Container.emplace(core::string(assetPath.c_str(), kMemString), info);
    file.AddObject(*bundle, kBundlePathID);
    file.AddObject(*asset, kAssetPathID);
    DestroyObjectInstance(bundle);
    DestroyObjectInstance(asset);
    const std::vector<uint8_t> bytes = WriteSerializedFile(file);

    ArchiveWriter writer;
    const std::string node = "CAB-" + bundleName;
    return writer.Create(path.c_str(), false) && writer.BeginChunkedBlock(kCompressionNone, 0, 1u << 20) &&
        writer.AddData(node.c_str(), kArchiveNodeSerializedFile, bytes.data(), bytes.size()) && writer.Finish(nullptr);
}
