/*
 * Collects a fixture bundle's contents, writes them as a serialized file inside an archive, and
 * mounts such an archive for tests. Assets are handed to the file fixture as they are added, while
 * entries, preloads and dependencies wait in members until WriteSerializedFile builds the bundle
 * object from them. WriteArchiveFile wraps that file in a single node, and WriteArchive returns
 * the same archive as bytes. MountFixtureBundle takes those bytes the other way, and its node and
 * path names must agree with FilePath for references between bundles to resolve.
 */
#include "Runtime/Bundles/Tests/BundleFixtureBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Stand-in instance IDs for stored references while the bundle object is written: odd, so no
// live object (run-time IDs are negative even, stored ones positive even) can have them.
constexpr int32_t kFirstReferenceID = 1000001;
} // namespace

// Keeps the file writer's types out of the header. The file member gathers objects, externals and
// the reference map across calls.
struct BundleFixtureBuilder::Impl
{
    SerializedFileFixture file;
    int32_t nextReferenceID = kFirstReferenceID;
};

BundleFixtureBuilder::BundleFixtureBuilder(const std::string& bundleName)
    : m_Name(bundleName)
    , m_Impl(new Impl)
{
}

BundleFixtureBuilder::~BundleFixtureBuilder()
{
    delete m_Impl;
}

std::string BundleFixtureBuilder::NodeName(const std::string& bundleName)
{
    return "CAB-" + bundleName;
}

std::string BundleFixtureBuilder::FilePath(const std::string& bundleName)
{
    return "archive:/" + NodeName(bundleName) + "/" + NodeName(bundleName);
}

int32_t BundleFixtureBuilder::ReferenceID(BundleFixtureReference reference)
{
    if (reference.fileID == 0 && reference.pathID == 0)
        return 0;
    for (const auto& [id, location] : m_Impl->file.references)
    {
        if (location.first == reference.fileID && location.second == reference.pathID)
            return id;
    }
    const int32_t id = m_Impl->nextReferenceID;
    m_Impl->nextReferenceID += 2;
    m_Impl->file.MapReference(id, reference.fileID, reference.pathID);
    return id;
}

int64_t BundleFixtureBuilder::AddObject(Object& object)
{
    // Counting starts at 2 because path ID 1 belongs to the bundle object, which
    // WriteSerializedFile adds last but puts first.
    const int64_t pathID = m_NextPathID++;
    m_Impl->file.AddObject(object, pathID);
    return pathID;
}

int64_t BundleFixtureBuilder::AddTextAsset(const std::string& name, const std::string& text)
{
    auto* asset = static_cast<BundleTestTextAsset*>(CreateObjectOfType(BundleTestTextAsset::GetClassTypeRecord()));
    asset->SetName(name.c_str());
    asset->m_Script = core::string(text.c_str(), text.size(), kMemString);
    const int64_t pathID = AddObject(*asset);
    DestroyObjectInstance(asset);
    return pathID;
}

int64_t BundleFixtureBuilder::AddScript(const std::string& name)
{
    auto* script = static_cast<BundleTestScript*>(CreateObjectOfType(BundleTestScript::GetClassTypeRecord()));
    script->SetName(name.c_str());
    const int64_t pathID = AddObject(*script);
    DestroyObjectInstance(script);
    return pathID;
}

// File IDs are one-based because 0 means this file: the first other bundle gets 1, the second 2,
// and asking for the first again gives 1.
BundleFixtureReference BundleFixtureBuilder::External(const std::string& otherBundleName, int64_t pathID)
{
    const std::string path = FilePath(otherBundleName);
    for (size_t i = 0; i < m_Externals.size(); ++i)
    {
        if (m_Externals[i] == path)
            return {int32_t(i + 1), pathID};
    }
    m_Externals.push_back(path);
    // Must grow in step with m_Externals, since the position there is what callers receive as the
    // file ID.
    m_Impl->file.externals.push_back(FixtureExternal{path, GUID(), 0});
    return {int32_t(m_Externals.size()), pathID};
}

// Returns the table size from before the append, so with three references stored, adding two gives
// index 3 and the slice (3, 2). Duplicates are kept, which leaves the indices of earlier slices
// valid.
int32_t BundleFixtureBuilder::AppendPreload(const std::vector<BundleFixtureReference>& preload)
{
    const int32_t first = int32_t(m_Preload.size());
    m_Preload.insert(m_Preload.end(), preload.begin(), preload.end());
    return first;
}

void BundleFixtureBuilder::AddEntry(const std::string& key, int64_t assetPathID,
    const std::vector<BundleFixtureReference>& preload)
{
    const int32_t first = AppendPreload(preload);
    m_Entries.push_back(Entry{key, Local(assetPathID), first, int32_t(preload.size())});
}

// Takes a whole reference rather than a path ID, so the entry's asset may also lie in an external
// file.
void BundleFixtureBuilder::AddEntryWithSlice(const std::string& key, BundleFixtureReference asset, int32_t preloadIndex,
    int32_t preloadSize)
{
    m_Entries.push_back(Entry{key, asset, preloadIndex, preloadSize});
}

// A second call replaces the main asset, but the references appended by the first stay in the
// preload table.
void BundleFixtureBuilder::SetMainAsset(int64_t assetPathID, const std::vector<BundleFixtureReference>& preload)
{
    const int32_t first = AppendPreload(preload);
    m_Main = Entry{"", Local(assetPathID), first, int32_t(preload.size())};
}

void BundleFixtureBuilder::AddDependency(const std::string& bundleName)
{
    m_Dependencies.push_back(bundleName);
}

std::vector<uint8_t> BundleFixtureBuilder::WriteSerializedFile()
{
    auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    bundle->SetName(m_Name.c_str());
    bundle->m_AssetBundleName.AssignText(m_Name.c_str(), kMemString);
    for (const BundleFixtureReference& reference : m_Preload)
    {
        ObjectReference stored;
        stored.m_InstanceID = ReferenceID(reference);
        bundle->m_PreloadTable.push_back(stored);
    }
    for (const Entry& entry : m_Entries)
    {
        AssetInfo info;
        info.preloadIndex = entry.preloadIndex;
        info.preloadSize = entry.preloadSize;
        info.asset.m_InstanceID = ReferenceID(entry.asset);
        bundle->m_Container.emplace(core::string(entry.key.c_str(), kMemString), info);
    }
    // Without a SetMainAsset call, m_Main is all zeros, which stores a null reference and an empty
    // slice.
    bundle->m_MainAsset.preloadIndex = m_Main.preloadIndex;
    bundle->m_MainAsset.preloadSize = m_Main.preloadSize;
    bundle->m_MainAsset.asset.m_InstanceID = ReferenceID(m_Main.asset);
    for (const std::string& dependency : m_Dependencies)
        bundle->m_Dependencies.emplace_back(dependency.c_str());
    bundle->m_IsStreamedSceneAssetBundle = m_Streamed;
    bundle->m_PathFlags = m_PathFlags;
    bundle->m_RuntimeCompatibility = m_RuntimeCompatibility;

    // The bundle object is the file's first object, as the loader looks for it.
    SerializedFileFixture file = m_Impl->file;
    // Only the copy is emptied and refilled. The builder's own object list stays as it was, so the
    // bundle can be written more than once.
    file.objects.clear();
    file.AddObject(*bundle, 1);
    for (const FixtureObject& object : m_Impl->file.objects)
        file.objects.push_back(object);
    DestroyObjectInstance(bundle);
    // The leading :: picks the free function; without it the name would find this member function.
    return ::WriteSerializedFile(file);
}

bool BundleFixtureBuilder::WriteArchiveFile(const std::string& path, BundleArchiveKind kind)
{
    const std::vector<uint8_t> file = WriteSerializedFile();
    ArchiveWriter writer;
    if (!writer.Create(path.c_str(), false))
        return false;
    // Stays false for a kind outside the enum, so no node is added and the caller gets false.
    bool begun = false;
    switch (kind)
    {
    case BundleArchiveKind::kUncompressed:
        begun = writer.BeginChunkedBlock(kCompressionNone, 0, 1u << 20);
        break;
    case BundleArchiveKind::kLz4Chunks:
        begun = writer.BeginChunkedBlock(kCompressionLz4, 1, 4096);
        break;
    case BundleArchiveKind::kLz4Streamed:
        begun = writer.BeginStreamedBlock(kCompressionLz4, 1);
        break;
    }
    return begun &&
        writer.AddData(NodeName(m_Name).c_str(), kArchiveNodeSerializedFile, file.data(), file.size()) &&
        writer.Finish(nullptr);
}

// Returns an empty vector when the temporary file cannot be made or the archive cannot be written.
std::vector<uint8_t> BundleFixtureBuilder::WriteArchive(BundleArchiveKind kind)
{
    // A writable array, because mkstemp replaces the X characters in place. It also creates the
    // file, so the descriptor is closed and the path alone is used from then on.
    char path[] = "/tmp/quelt-bundle-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return {};
    close(descriptor);
    std::vector<uint8_t> bytes;
    if (WriteArchiveFile(path, kind))
    {
        std::ifstream input(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }
    // Runs whether or not writing succeeded, so no temporary file is left.
    std::remove(path);
    return bytes;
}

// Each failure path undoes the steps already taken, latest first: the stream, then the mount, then
// the reader.
AssetBundle* MountFixtureBundle(const std::string& path, const std::vector<uint8_t>& archive)
{
    {
        // The enclosing braces close the stream, which flushes the bytes to disk before the reader
        // opens the same path.
        std::ofstream output(path, std::ios::binary);
        output.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    if (reader->OpenAndReadHeader(path.c_str(), 0) != kArchiveReadSuccess || !reader->IsDirectoryRead() ||
        reader->GetNodes().empty())
    {
        ADD_FAILURE() << "the fixture archive " << path << " cannot be opened in place";
        reader->Release();
        return nullptr;
    }
    // The first node must be the bundle's serialized file. For a node "CAB-textures" the prefix is
    // "CAB-textures/" and the file path below is "archive:/CAB-textures/CAB-textures", the same
    // string FilePath gives.
    const std::string node(reader->GetNodes()[0].path.c_str());
    reader->GetMountPrefix() = core::string((node + "/").c_str(), kMemFile);
    if (!GetArchiveRedirectHandler()->MountArchive(reader))
    {
        ADD_FAILURE() << "the fixture archive " << path << " cannot be mounted";
        reader->Release();
        return nullptr;
    }
    StoredObjectManager& manager = *GetStoredObjectManager();
    const core::string filePath(("archive:/" + node + "/" + node).c_str(), kMemString);
    if (!manager.LoadStream(filePath, filePath, 0, 0, -1))
    {
        ADD_FAILURE() << "the fixture bundle's file " << filePath.c_str() << " cannot be opened";
        GetArchiveRedirectHandler()->UnmountArchive(reader);
        reader->Release();
        return nullptr;
    }
    Object* object = LoadObjectForInstanceID(manager.GetInstanceIDForPathAndLocalID(filePath, 1));
    if (object == nullptr || !object->IsDerivedFrom(*AssetBundle::GetClassTypeRecord()))
    {
        ADD_FAILURE() << "the fixture bundle's file holds no bundle object";
        manager.UnloadStream(filePath, true);
        GetArchiveRedirectHandler()->UnmountArchive(reader);
        reader->Release();
        return nullptr;
    }
    auto* bundle = static_cast<AssetBundle*>(object);
    // Closes the reader's file but does not release the reader: it stays mounted, and the bundle
    // holds the pointer from the next line on.
    reader->CloseFile();
    bundle->m_ArchiveReader = reader;
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    return bundle;
}

void UnloadAllFixtureBundles()
{
    UnloadAllAssetBundles(true);
}
