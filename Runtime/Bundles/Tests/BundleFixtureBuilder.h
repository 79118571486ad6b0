#pragma once
// Test helper: fixture asset bundles written at test time with the project's own writers, the
// serialized-file writer of Tools/ for the bundle's file and the archive writer for its container.
//
//     BundleFixtureBuilder builder("textures");             // archive node "CAB-textures"
//     int64_t hero = builder.AddTextAsset("Hero", "hello"); // path ID 2, 3, ...
//     builder.AddEntry("assets/hero.txt", hero, {builder.Local(hero)});
//     builder.AddDependency("shared");
//     std::vector<uint8_t> archive = builder.WriteArchive(BundleArchiveKind::kUncompressed);
//
// The bundle object is path ID 1 of the one serialized file. References to objects of another
// fixture bundle go through External (the other bundle's file is an external of this one), so
// cross-bundle preloads resolve as they do in a built game. MountFixtureBundle loads a written
// archive the way a finished load does (mounts it, opens its file, loads the bundle object, hands
// it the reader and registers it), for tests of what comes after a load.
//
// Main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/String.h"

class AssetBundle;
class Object;

/// How the archive's data is stored.
enum class BundleArchiveKind
{
    kUncompressed,
    /// LZ4 chunks, read in place.
    kLz4Chunks,
    /// One LZ4 stream-compressed block: must go through the converter.
    kLz4Streamed,
};

/// A stored reference: file ID (0 this file, k the k-th external) and path ID.
struct BundleFixtureReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

class BundleFixtureBuilder
{
public:
    /// A bundle named `bundleName` (its `m_AssetBundleName`) in the node "CAB-" + bundleName.
    explicit BundleFixtureBuilder(const std::string& bundleName);
    ~BundleFixtureBuilder();
    BundleFixtureBuilder(const BundleFixtureBuilder&) = delete;
    BundleFixtureBuilder& operator=(const BundleFixtureBuilder&) = delete;

    /// The archive node name of a fixture bundle ("CAB-" + name) and its file's path once mounted.
    static std::string NodeName(const std::string& bundleName);
    static std::string FilePath(const std::string& bundleName);

    /// Adds a text asset (class 49 of the bundle tests) with its name and text; its path ID.
    int64_t AddTextAsset(const std::string& name, const std::string& text);
    /// Adds a stand-in script asset (class 115 of the bundle tests); its path ID.
    int64_t AddScript(const std::string& name);
    /// Adds an object of any class, written now (the builder does not keep it); its path ID.
    int64_t AddObject(Object& object);
    /// A reference to an object of this bundle.
    BundleFixtureReference Local(int64_t pathID) const { return {0, pathID}; }
    /// A reference to an object of another fixture bundle (adds that bundle's file as an external).
    BundleFixtureReference External(const std::string& otherBundleName, int64_t pathID);

    /// Adds a container entry whose preload slice holds `preload`, appended to the preload table.
    void AddEntry(const std::string& key, int64_t assetPathID, const std::vector<BundleFixtureReference>& preload);
    /// Adds a container entry with an explicit slice (which may lie outside the table).
    void AddEntryWithSlice(const std::string& key, BundleFixtureReference asset, int32_t preloadIndex,
        int32_t preloadSize);
    /// Appends references to the preload table without an entry; the index of the first.
    int32_t AppendPreload(const std::vector<BundleFixtureReference>& preload);
    /// The main asset and its slice.
    void SetMainAsset(int64_t assetPathID, const std::vector<BundleFixtureReference>& preload);
    void AddDependency(const std::string& bundleName);
    void SetStreamedScenes(bool streamed) { m_Streamed = streamed; }
    void SetPathFlags(int32_t flags) { m_PathFlags = flags; }
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }

    /// The bundle's serialized file.
    std::vector<uint8_t> WriteSerializedFile();
    /// The bundle's archive (the serialized file and, when given, an extra plain node).
    std::vector<uint8_t> WriteArchive(BundleArchiveKind kind);
    /// WriteArchive into a file; false on failure.
    bool WriteArchiveFile(const std::string& path, BundleArchiveKind kind);

private:
    struct Entry
    {
        std::string key;
        BundleFixtureReference asset;
        int32_t preloadIndex;
        int32_t preloadSize;
    };
    struct PendingObject
    {
        int64_t pathID;
        std::vector<uint8_t> data;
        int32_t classID;
    };
    int32_t ReferenceID(BundleFixtureReference reference);

    std::string m_Name;
    std::vector<BundleFixtureReference> m_Preload;
    std::vector<Entry> m_Entries;
    Entry m_Main{};
    std::vector<std::string> m_Dependencies;
    std::vector<std::string> m_Externals;
    bool m_Streamed = false;
    int32_t m_PathFlags = 3;
    uint32_t m_RuntimeCompatibility = 1;
    int64_t m_NextPathID = 2;
    struct Impl;
    Impl* m_Impl;
};

/// Writes the archive bytes to `path`, opens it in place, mounts it under "archive:/CAB-name/",
/// opens its serialized file, loads the bundle object (path ID 1), hands it the reader and
/// registers it. Null (with a gtest failure) when any step fails.
AssetBundle* MountFixtureBundle(const std::string& path, const std::vector<uint8_t>& archive);
/// Unloads every bundle the registry lists (with their objects) and every remaining fixture file.
void UnloadAllFixtureBundles();
