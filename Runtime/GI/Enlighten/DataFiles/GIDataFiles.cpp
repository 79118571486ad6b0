/*
 * Turns a scene folder, a hash and a kind's extension into a file path, and reads or writes the GI
 * data there. Each public reader hands its extension and a small function to one shared template,
 * which opens the file, wraps it in a GIFileStream, runs the function and reports a refusal.
 * Opening goes through OpenGIFile, which knows the second place to try for archives. Nothing is
 * kept between calls: accessor and stream live on the stack of one call, and the stream must end
 * before its accessor is closed.
 */
#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/GI/Enlighten/DataFiles/GIFileStream.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// Open mode read, with the options every GI read passes.
constexpr uint32_t kGIFileOpenOptions = 3;

// The folder alone decides: the relative part is appended to it, so the joined path is absolute
// when the folder is. A relative folder such as "GI/level0" resolves against the current folder at
// the time of the call.
core::string GIFileAbsolutePath(const core::string& folder, const core::string& relativePath)
{
    const core::string joined = AppendPathName(folder, relativePath);
    return IsAbsoluteFilePath(folder) ? joined : PathToAbsolutePath(joined);
}

bool OpenGIFileAt(FileAccessor& accessor, const core::string& absolutePath)
{
    // The entry is needed only for the open; the accessor goes on being used after its release.
    // The result is stored first so that the release runs on success and failure alike.
    FileEntry entry(absolutePath.c_str());
    const bool opened = accessor.Open(entry, kFileAccessRead, kGIFileOpenOptions);
    entry.Release();
    return opened;
}

void ReportGIFileReadFailure(const core::string& relativePath)
{
    ReportError(FormatString("Failed reading from: '%s'.\n", relativePath.c_str()).c_str());
}

// The steps every reader shares: the path, the open, the stream; `read` turns the stream into the
// object (null when refused).
template <class Object, class ReadFunction>
bool ReadGIDataFile(Object*& out, const core::string& folder, const Hash128& hash, const core::string& extension,
    ReadFunction read)
{
    // Kept for the whole call because the report of a refused file names this path, not the
    // absolute one.
    const core::string relativePath = GetGIFileRelativePath(hash, extension.c_str());
    FileAccessor accessor;
    // A failed open has already been reported here (quiet is false) and leaves `out` as the caller
    // set it, so callers that test the pointer must start it at null.
    if (!OpenGIFile(accessor, folder, relativePath, false))
        return false;
    Object* object = nullptr;
    {
        // The stream borrows the accessor, so this inner scope ends it before Close.
        GIFileStream stream(accessor);
        object = read(stream);
    }
    accessor.Close();
    // Assigned for a refused file too: `out` is then null and not an older pointer.
    out = object;
    if (object == nullptr)
    {
        ReportGIFileReadFailure(relativePath);
        return false;
    }
    return true;
}
} // namespace

const char* GetGISolverVariantName(int32_t variant)
{
    // Unknown numbers get a name as well, never null, so the result can go straight into a format
    // string.
    switch (variant)
    {
        case 0: return "ref";
        case 1:
        case -1: return "sse";
        case 5: return "neo";
        default: return "nil";
    }
}

core::string GetGIVariantExtension(const char* baseExtension)
{
    return FormatString("%s.%s", baseExtension, GetGISolverVariantName(kGISolverVariant));
}

core::string GetGIFileRelativePath(const Hash128& hash, const char* extension)
{
    const core::string text = Hash128ToString(hash);
    // The precision in "%.2s" cuts the first use of the text to two characters: a hash text
    // starting with 5c gives the folder "5c" and a file name that still begins with 5c.
    return FormatString("%.2s/%s.%s", text.c_str(), text.c_str(), extension);
}

bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, bool quiet)
{
    core::string absolutePath = GIFileAbsolutePath(folder, relativePath);
    if (OpenGIFileAt(accessor, absolutePath))
        return true;
    if (BeginsWith(folder.c_str(), "archive:/"))
    {
        // Data built into an archive may lie in the "Lightmaps" folder beside the scene instead.
        const core::string sceneFolder = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder));
        // For "archive:/CAB-1/GI/level0" the two cuts leave "archive:/CAB-1", so the second try is
        // below "archive:/CAB-1/Lightmaps". Reusing the variable makes the report below name this
        // path.
        absolutePath = GIFileAbsolutePath(AppendPathName(sceneFolder, "Lightmaps"), relativePath);
        if (OpenGIFileAt(accessor, absolutePath))
            return true;
    }
    if (!quiet)
    {
        ReportError(FormatString("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n",
            relativePath.c_str(), absolutePath.c_str()).c_str());
    }
    return false;
}

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash)
{
    // The variant is part of the name, so data laid out for another variant ("iws.neo") counts as
    // a missing file and is never parsed as this one.
    return ReadGIDataFile(out, folder, hash, GetGIVariantExtension("iws"),
        [](GIFileStream& stream) { return Enlighten::ReadInputWorkspace(&stream); });
}

bool ReadVisibilityDataFile(Enlighten::PrecomputedVisibility*& out, const core::string& folder, const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, "vis",
        [](GIFileStream& stream) { return Enlighten::ReadPrecomputedVisibility(&stream); });
}

bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, GetGIVariantExtension("rsc"),
        [](GIFileStream& stream) { return Enlighten::ReadRadSystemCore(&stream); });
}

bool ReadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
    const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, "caw",
        [](GIFileStream& stream) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream); });
}

bool ReadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash)
{
    // The return type is spelled out because the branches return a pointer and nullptr, from which
    // a lambda cannot deduce one type.
    return ReadGIDataFile(out, folder, hash, "rgb", [](GIFileStream& stream) -> Geo::GeoRGBXTexture* {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture != nullptr && !texture->Load(&stream, -1))
        {
            // The caller only ever sees null for a refused file, so the half-loaded texture has to
            // be released here.
            texture->Release();
            return nullptr;
        }
        return texture;
    });
}

bool ReadChartMapFile(GIChartMap*& out, const core::string& folder, const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, "ecm", [](GIFileStream& stream) -> GIChartMap* {
        // Starts as an empty 0 x 0 map; the sides come from the file.
        GIChartMap* map = CreateGIChartMap(0, 0);
        if (map != nullptr && !ReadGIChartMap(*map, stream))
        {
            DestroyGIChartMap(map);
            return nullptr;
        }
        return map;
    });
}

bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, GetGIVariantExtension("rpc"),
        [](GIFileStream& stream) { return Enlighten::ReadRadProbeSetCore(&stream); });
}

bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash)
{
    return ReadGIDataFile(out, folder, hash, "pos", [](GIFileStream& stream) -> ProbeSetPositions* {
        // A file with a count of 0 still yields an object, so an empty set differs from a failed
        // read, which yields null.
        ProbeSetPositions* positions = CreateProbeSetPositions();
        if (positions != nullptr && !ReadProbeSetPositions(*positions, stream))
        {
            DestroyProbeSetPositions(positions);
            return nullptr;
        }
        return positions;
    });
}

bool WriteGIDataFile(const core::string& folder, const Hash128& hash, const char* extension, const void* bytes,
    uint64_t size)
{
    const core::string path = GIFileAbsolutePath(folder, GetGIFileRelativePath(hash, extension));
    if (!CreateDirectoryRecursive(DeleteLastPathNameComponent(path)))
        return false;
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), kFileAccessWrite, 0))
        return false;
    bool written = true;
    {
        // Scoped so that the stream ends while the accessor is open: if Flush fails, the bytes
        // stay buffered and the destructor tries to write them once more.
        GIFileStream stream(accessor);
        // Write answers 0 for an element size of 0, which would look like a failure; skipping it
        // lets an empty file succeed.
        if (size > 0)
            written = stream.Write(bytes, size_t(size), 1) == 1;
        // Flush stands first so that it runs even after a failed Write.
        written = stream.Flush() && written && stream.IsOk();
    }
    // Close comes first for the same reason: the file is closed whatever was written, and a failed
    // close fails the call.
    return accessor.Close() && written;
}
