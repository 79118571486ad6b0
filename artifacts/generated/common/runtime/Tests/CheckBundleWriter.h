#pragma once
// Test helper: the asset bundles the player's check scripts load, written with the project's own
// writers (the serialized-file writer for the bundle's file, the archive writer around it), in
// uncompressed archives: one of a text asset in the container under a lower-case path, one of a
// manifest, and one of scenes that lists a scene path (its level files are never read by the
// checks); and a bundle stored as a cached version. The engine's classes must be registered. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Memory/Hashing/Hash128.h"

/// One bundle a manifest describes; dependencies are positions in the manifest's list.
struct CheckManifestEntry
{
    std::string name;
    Hash128 hash;
    std::vector<int32_t> dependencies;
    bool hasVariant = false;
};

/// Writes the bundle named `bundleName` to `path`; false when a writer fails.
bool WriteCheckBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
    const std::string& text);
/// Writes a bundle whose one asset, "assetbundlemanifest", is the manifest of the entries (in list
/// order, index i for entry i); false when a writer fails.
bool WriteCheckManifestBundle(const std::string& path, const std::string& bundleName, const std::vector<CheckManifestEntry>& entries);
/// Stores the bundle file at `bundlePath` as version `hash` of `bundleName` in the cache folder:
/// the version folder with the bundle as its one file and the "__info" that lists it; false when
/// a folder or file cannot be written.
bool WriteCheckCachedVersion(const std::string& cacheFolder, const std::string& bundleName, const Hash128& hash,
    const std::string& bundlePath);
/// Writes a streamed-scene bundle whose container lists `scenePath`; false when a writer fails.
bool WriteCheckSceneBundle(const std::string& path, const std::string& bundleName, const std::string& scenePath);
