#pragma once
// The GI data files beside each scene: one file per kind of data of each GI system or probe set,
// named "hh/hash.ext" below the scene's GI folder (the first two hex digits of the hash, the
// hash's 32 digits, the kind's extension). Each reader opens its file, reads it through a
// GIFileStream into the object of its kind and hands that object to the caller, who owns it from
// then on and frees it with that kind's release. Main thread (each read uses its own accessor and
// stream; nothing is shared).
//
// A missing file: "Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n"; a file
// the kind's reader refuses: "Failed reading from: '%s'.\n"; both errors, and the out pointer holds
// nothing kept.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class FileAccessor;
struct GIChartMap;
struct ProbeSetPositions;
namespace Geo
{
class GeoRGBXTexture;
}
namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibility;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
} // namespace Enlighten

/// The kit's solver data variant the player reads: the suffix of "iws", "rsc" and "rpc".
constexpr int32_t kGISolverVariant = -1;
/// "ref" (0), "sse" (1 and -1), "neo" (5), "nil" otherwise.
const char* GetGISolverVariantName(int32_t variant);
/// A base extension followed by "." and the player's variant name ("rsc.sse").
core::string GetGIVariantExtension(const char* baseExtension);
/// "hh/hash.extension" of the hash.
core::string GetGIFileRelativePath(const Hash128& hash, const char* extension);
/// Opens folder/relativePath for reading into the accessor; a folder inside a mounted archive
/// ("archive:/...") whose file is missing is tried again in "Lightmaps" beside the scene (the
/// folder without its last two components). Unless quiet, a failure reports the message naming
/// the last absolute path tried.
bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, bool quiet);

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash);
bool ReadVisibilityDataFile(Enlighten::PrecomputedVisibility*& out, const core::string& folder, const Hash128& hash);
bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash);
bool ReadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
    const Hash128& hash);
bool ReadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash);
bool ReadChartMapFile(GIChartMap*& out, const core::string& folder, const Hash128& hash);
bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash);
bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash);

/// Writes `size` bytes as the file of the hash and extension below the folder (creating its "hh"
/// folder) through a GIFileStream: how the precompute tool and the tests lay out a GI folder.
/// False when the folder or the file cannot be made or a write falls short.
bool WriteGIDataFile(const core::string& folder, const Hash128& hash, const char* extension, const void* bytes,
    uint64_t size);
