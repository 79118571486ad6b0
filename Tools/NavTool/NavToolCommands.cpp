// The commands of QueltNavTool. Blobs of either byte order are read; the other order is converted
// first. A data file is a serialized file holding navigation data objects: each of their tiles is
// checked or dumped as a blob of its own would be.
#include "Tools/NavTool/NavToolCommands.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Tools/NavTool/NavBuildScene.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Carries out the tool's commands: files become blobs in memory, the navigation library works on
// them, and the answer is printed. Checking and dumping share one walk over the paths, which takes
// a path as a tile blob or as a serialized file and runs a visitor on its tiles. A query attaches
// its blobs to one temporary store and asks it a single question, while carving and building write
// new files. Results go to the stream the caller passes, wrong arguments to stderr. The commands
// return the process exit code: 0 for done, 1 for a failed file or operation, 2 for a wrong
// command line.
int NavToolUsage()
{
    std::fprintf(stderr,
        "usage: QueltNavTool check <blob|data file>...\n"
        "       QueltNavTool dump <blob|data file>\n"
        "       QueltNavTool query <blob>... nearest x y z [ex ey ez]\n"
        "       QueltNavTool query <blob>... path sx sy sz ex ey ez\n"
        "       QueltNavTool query <blob>... ray sx sy sz ex ey ez\n"
        "       QueltNavTool query <blob>... wall x y z r\n"
        "       QueltNavTool carve <blob> <obstacles.txt> [--radius R] [--height H] [--out FILE]\n"
        "         obstacle lines: box|capsule cx cy cz ex ey ez qx qy qz qw\n"
        "       QueltNavTool build <scene.txt> [--manual-cell S] [--tile N] [--dump] [--out DIR]\n"
        "       QueltNavTool crowd <data file> <scenario.txt> [--frames N] [--dt S] [--workers W]\n");
    // Main returns this value as the exit code, so a mistyped command stays apart from a refused
    // tile or an unreadable file, which give 1.
    return 2;
}

namespace
{

// A tile blob in a block of its own under "AI", in native order.
struct LoadedBlob
{
    std::string path;
    // Owned by this struct without a destructor: whoever calls LoadBlob has to call FreeBlob. Null
    // when the file could not be opened.
    uint8_t* bytes = nullptr;
    // Bytes read from the file. It can be 0 while `bytes` is not null, because an empty file still
    // gets a block.
    size_t size = 0;
    // Set once the header's conversion succeeded. It stays set even if converting the rest failed
    // and the header was turned back.
    bool swapped = false;
    // True once the file was opened, even if it was empty. It says nothing about the content,
    // which the validation judges later.
    bool readable = false;
};

// Reads the file in pieces of 64 KiB, then copies the whole into one block aligned to 16 bytes and
// converts it in place if needed. Nothing is printed here: a file that does not open comes back
// with `readable` false, and the caller reports it.
LoadedBlob LoadBlob(const char* path)
{
    LoadedBlob blob;
    blob.path = path;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return blob;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(file);
    blob.readable = true;
    blob.size = data.size();
    // An empty file asks for one byte rather than none, so a readable blob gets a block like the
    // others while `size` stays 0.
    blob.bytes = static_cast<uint8_t*>(AllocateMemory(data.empty() ? 1 : data.size(), 16, kMemAI));
    if (!data.empty())
        std::memcpy(blob.bytes, data.data(), data.size());
    if (blob.size >= sizeof(TileHeader))
    {
        int32_t magic;
        std::memcpy(&magic, blob.bytes, 4);
        // A tile already in native order is left alone. Otherwise the header is converted first,
        // and the rest is touched only when that conversion reports success; bytes that are no
        // tile at all therefore stay as they were read.
        if (magic != kNavTileMagic && NavMeshHeaderSwapEndian(blob.bytes))
        {
            blob.swapped = true;
            if (!NavMeshDataSwapEndian(blob.bytes, blob.size))
                NavMeshHeaderSwapEndian(blob.bytes); // back as it was: the check below reports it
        }
    }
    return blob;
}

void FreeBlob(LoadedBlob& blob)
{
    // The label has to be the one LoadBlob allocated under. Callers also pass blobs whose file did
    // not open, so the pointer may be null here.
    FreeMemory(blob.bytes, kMemAI);
    blob.bytes = nullptr;
}

// Puts a refusal by ValidateTileBlob or AttachTile into words. A status can carry several bits, so
// the order of the tests decides which reason is named: the magic first, then the version, then a
// bad argument, and a size mismatch for whatever is left.
std::string Describe(NavStatus status, const uint8_t* bytes, size_t size)
{
    if ((status & kNavBadMagic) != 0)
        return "not a navigation tile (wrong magic)";
    TileHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    if ((status & kNavBadVersion) != 0)
        return "tile format version " + std::to_string(header.version) + ", this player reads " +
               std::to_string(kNavTileVersion);
    if ((status & kNavBadArgument) != 0)
        return size < sizeof(TileHeader) ? "shorter than a tile header (" + std::to_string(size) + " bytes)"
                                         : "an index of the tile lies outside its array";
    // None of the named bits is set, so the size is what disagrees. `expected` is printed only if
    // the helper could add up the header's counts; it answers false for a negative one.
    uint64_t expected = 0;
    if (!TileBlobSizeFromHeader(header, expected))
        return "the header holds a negative count";
    return "size " + std::to_string(size) + " bytes, the header's counts need " + std::to_string(expected);
}

std::string Describe(NavStatus status, const LoadedBlob& blob)
{
    return Describe(status, blob.bytes, blob.size);
}

// One line for one tile; false when the store would refuse it.
bool CheckTile(const std::string& label, uint8_t* bytes, size_t size, bool swapped, FILE* out)
{
    // The validation runs before the header is copied for printing, so the counts on the "ok" line
    // belong to a tile that passed.
    TileArrays arrays;
    const NavStatus status = ValidateTileBlob(bytes, size, &arrays);
    if (NavFailed(status))
    {
        std::fprintf(out, "%s: refused (0x%08x): %s\n", label.c_str(), status, Describe(status, bytes, size).c_str());
        return false;
    }
    TileHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    std::fprintf(out, "%s: tile (%d, %d) agent type %d: ok, %d polygons, %d vertices, %d tree nodes%s\n", label.c_str(),
        header.tileX, header.tileY, header.agentTypeID, header.polygonCount, header.vertexCount, header.treeNodeCount,
        swapped ? " (other byte order)" : "");
    return true;
}

// What reading or writing a serialized file needs, made on first use; a test program has made it
// already.
void EnsureSerializedFileServices()
{
    // Each service is tested for before it is made, so the function can run again for every data
    // file read or written in one process.
    if (!FileSystemExists())
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    // A count of zero means the classes have not been registered yet. The indices are set up after
    // the registration, since they cover the types it adds. Without this step the NavMeshData type
    // could not be found or created.
    if (GetTypeRegistry()->GetRuntimeTypeCount() == 0)
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
    }
}

// What one command does with one tile: a line or a listing on `out`; false when the tile is refused.
using TileVisitor = bool (*)(const std::string& label, uint8_t* bytes, size_t size, bool swapped, FILE* out);

// The state VisitDataFileTiles passes through the `void*` context of ForEachNavMeshDataInFile,
// because its callback captures nothing. It lives on the caller's stack for the length of that one
// call.
struct TileVisit
{
    TileVisitor visit;
    // Starts at 0 and becomes 1 at the first refused tile; later tiles that pass do not set it
    // back.
    int result;
};

// Not a tile: perhaps a serialized file holding navigation data. Answers -1 when it does not open
// as one, else the command's exit code (1 when a tile is refused or the file holds no such data).
int VisitDataFileTiles(const char* path, TileVisitor visit, FILE* out)
{
    TileVisit state{visit, 0};
    auto eachData = [](NavMeshData& data, const std::string& prefix, void* context, FILE* out) {
        TileVisit& state = *static_cast<TileVisit*>(context);
        std::fprintf(out, "%s: %zu tiles, agent type %d\n", prefix.c_str(), data.GetTiles().size(),
            data.GetAgentTypeID());
        for (size_t i = 0; i < data.GetTiles().size(); ++i)
        {
            // An empty blob is listed but not handed to the visitor, so it leaves the exit code as
            // it is.
            dynamic_array<uint8_t>& blob = data.GetTiles()[i].m_MeshData;
            // For the file a.asset with object 7 named "Level", the third tile is labelled:
            // a.asset: NavMeshData 7 "Level" tile #2.
            const std::string label = prefix + " tile #" + std::to_string(i);
            // The reader has already turned a tile of the other byte order into native order.
            if (blob.empty())
                std::fprintf(out, "%s: empty (skipped when loaded)\n", label.c_str());
            else if (!state.visit(label, blob.data(), blob.size(), false, out))
                state.result = 1;
        }
        // False says the object was not kept, so ForEachNavMeshDataInFile destroys it before it
        // creates the next one.
        return false;
    };
    // A negative count means the file did not open as a serialized file. That goes back to
    // VisitFiles as -1, which then treats the path as a blob after all.
    const int found = ForEachNavMeshDataInFile(path, eachData, &state, out);
    if (found < 0)
        return -1;
    // The file opened but gave nothing to check, which counts as a failure so that a wrong file
    // does not pass with exit code 0.
    if (found == 0)
    {
        std::fprintf(out, "%s: a serialized file without navigation data\n", path);
        return 1;
    }
    return state.result;
}

// Decides whether VisitFiles tries the path as a serialized file first. A file of fewer than four
// bytes has no magic to compare and counts as a tile, so the visitor is the one to judge it.
bool LooksLikeTile(const LoadedBlob& blob)
{
    if (blob.size < 4)
        return true;
    int32_t magic;
    std::memcpy(&magic, blob.bytes, 4);
    // The swapped magic can still be met here: LoadBlob turns a header back when the rest does not
    // convert. Such a file is a tile to be refused, not a data file.
    return magic == kNavTileMagic || int32_t(__builtin_bswap32(uint32_t(magic))) == kNavTileMagic;
}

// Each path is a tile blob or a data file; `visit` runs on every tile of either.
int VisitFiles(int count, char** paths, TileVisitor visit, FILE* out)
{
    // Moves from 0 to 1 and not back. A path that fails does not stop the ones after it, so one
    // run reports on all of them.
    int result = 0;
    for (int i = 0; i < count; ++i)
    {
        LoadedBlob blob = LoadBlob(paths[i]);
        if (!blob.readable)
        {
            std::fprintf(out, "%s: cannot be read\n", paths[i]);
            result = 1;
            continue;
        }
        if (!LooksLikeTile(blob))
        {
            // With -1 the path is neither a tile nor a serialized file. Control then falls through
            // to the visitor below, which validates the raw bytes and prints why they are refused.
            const int dataResult = VisitDataFileTiles(paths[i], visit, out);
            if (dataResult >= 0)
            {
                // A failing data file sets 1, and a good one keeps the result of the paths before
                // it.
                result = dataResult != 0 ? 1 : result;
                FreeBlob(blob);
                continue;
            }
        }
        if (!visit(paths[i], blob.bytes, blob.size, blob.swapped, out))
            result = 1;
        FreeBlob(blob);
    }
    return result;
}

// The header, the counts and every polygon with its edges, as the store sees the tile once attached.
bool DumpTile(const std::string& label, uint8_t* bytes, size_t size, bool swapped, FILE* out)
{
    const NavStatus status = ValidateTileBlob(bytes, size, nullptr);
    if (NavFailed(status))
    {
        std::fprintf(out, "%s: refused (0x%08x): %s\n", label.c_str(), status, Describe(status, bytes, size).c_str());
        return false;
    }
    // A store of its own for this one tile. It is gone when the function returns, before the
    // caller frees the bytes that were attached to it.
    NavMeshTileStore store;
    TileHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    NavMeshBuildSettings settings;
    // The tree scale is the number of cells per unit, so its reciprocal is the cell size: a scale
    // of 4 gives 0.25. A scale that is not positive keeps the default and avoids dividing by zero.
    settings.cellSize = header.treeQuantScale > 0.0f ? 1.0f / header.treeQuantScale : settings.cellSize;
    // The surface sits at the origin without rotation, so the positions printed below are the
    // tile's own coordinates.
    const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    NavRef tile = 0;
    const NavStatus attached = store.AttachTile(bytes, int32_t(size), 0, surface, &tile);
    if (NavFailed(attached))
    {
        // The tile passed the checks above: only the store's own memory can fail it here.
        std::fprintf(out, "%s: not attached (0x%08x): out of memory\n", label.c_str(), attached);
        return false;
    }
    std::fprintf(out, "%s: tile (%d, %d), agent type %d, version %d%s\n", label.c_str(), header.tileX, header.tileY,
        header.agentTypeID, header.version, swapped ? ", other byte order" : "");
    std::fprintf(out, "bounds (%g, %g, %g) .. (%g, %g, %g), tree scale %g\n", header.boundsMin[0], header.boundsMin[1],
        header.boundsMin[2], header.boundsMax[0], header.boundsMax[1], header.boundsMax[2], header.treeQuantScale);
    std::fprintf(out, "polygons %d, vertices %d, detail records %d, detail vertices %d, detail triangles %d, tree nodes %d\n",
        header.polygonCount, header.vertexCount, header.detailRecordCount, header.detailVertexCount,
        header.detailTriangleCount, header.treeNodeCount);
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        // The tile's reference leaves the low bits for the polygon index, so adding the index with
        // an OR gives the polygon's reference. Polygon 5 is `tile | 5`.
        const NavRef ref = tile | NavRef(p);
        Vector3f outline[kNavMaxPolyVertices];
        const int n = store.PolyOutline(ref, outline, nullptr, 0);
        const TilePolygon* polygon = nullptr;
        store.ResolveRef(ref, nullptr, &polygon);
        std::fprintf(out, "polygon %d: area %u, flags 0x%x, %d vertices\n", p, polygon->area, polygon->flags, n);
        for (int e = 0; e < n; ++e)
        {
            // A link is one of three things: the border flag with the side in its low byte, the
            // neighbour's index plus one, or 0 for a wall. The offset of one keeps polygon 0 apart
            // from "no neighbour", so a link of 8 prints polygon 7. The border has to be tested
            // first, as a flagged link is also not zero.
            const uint16_t link = polygon->edgeLinks[e];
            std::fprintf(out, "  edge %d from (%g, %g, %g): ", e, outline[e].x, outline[e].y, outline[e].z);
            if ((link & kNavEdgeOnBorder) != 0)
                std::fprintf(out, "tile border, side %d\n", link & 0xFF);
            else if (link != 0)
                std::fprintf(out, "polygon %d\n", link - 1);
            else
                std::fprintf(out, "wall\n");
        }
    }
    return true;
}
} // namespace

int NavToolCheck(int count, char** paths, FILE* out)
{
    return VisitFiles(count, paths, CheckTile, out);
}

int NavToolDump(const char* path, FILE* out)
{
    // VisitFiles takes paths in the form of `argv`, hence the cast; the string is only read.
    char* paths[] = {const_cast<char*>(path)};
    return VisitFiles(1, paths, DumpTile, out);
}

namespace
{
struct QueryCommand
{
    // Has to match an argument exactly. The first argument that does so ends the list of blobs and
    // starts the numbers.
    const char* word;
    int numbers;      // the numbers the word takes
    int moreNumbers;  // or this many (0: no other form)
};
// The largest count here, 6, is also the size of the `values` array in NavToolQuery. A form with
// more numbers needs that array to grow with it.
const QueryCommand kQueryCommands[] = {{"nearest", 3, 6}, {"path", 6, 0}, {"ray", 6, 0}, {"wall", 4, 0}};
// This and the next constant size the buffers of RunPathQuery and are passed along as their
// limits, so a buffer and its limit have to keep using the same constant.
constexpr int kToolPathPolygons = 256;
constexpr int kToolCorners = 256;
/// The widest tile the build settings allow, in cells.
constexpr int32_t kNavToolLargestTileCells = 1024;

// One outcome word comes first, then the name of each detail bit that is set. A success whose
// result did not fit reads "Succeeded ResultTruncated". The failed bit wins over the running bit
// if both are set.
std::string StatusWords(NavStatus status)
{
    std::string words = (status & kNavFailed) != 0 ? "Failed" : ((status & kNavRunning) != 0 ? "Running" : "Succeeded");
    static const struct
    {
        NavStatus bit;
        const char* name;
    } kDetails[] = {{kNavBadMagic, "BadMagic"}, {kNavBadVersion, "BadVersion"}, {kNavNoMemory, "NoMemory"},
        {kNavBadArgument, "BadArgument"}, {kNavResultTruncated, "ResultTruncated"},
        {kNavNodesExhausted, "NodesExhausted"}, {kNavGoalNotReached, "GoalNotReached"}};
    for (const auto& detail : kDetails)
    {
        if ((status & detail.bit) != 0)
            words += std::string(" ") + detail.name;
    }
    return words;
}

// Turns a reference into text for the listings. A connection has no tile to look up, so its kind
// is tested before the store is asked. A reference whose tile the store does not hold reads
// "stale" instead of reaching through a null header.
std::string DescribeRef(const NavMeshTileStore& store, NavRef ref)
{
    if (ref == 0)
        return "none";
    // The longest text has two coordinates of eleven characters and an index of ten digits, 50
    // characters in all, so nothing is cut off.
    char text[96];
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        std::snprintf(text, sizeof(text), "connection %u", NavRefIndex(ref));
        return text;
    }
    const TileSlot* tile = store.TileOfRef(ref);
    if (tile == nullptr || tile->tileHeader == nullptr)
        return "stale";
    std::snprintf(text, sizeof(text), "tile (%d, %d) polygon %u", tile->tileHeader->tileX, tile->tileHeader->tileY,
        NavRefIndex(ref));
    return text;
}

// Each word brings its own leading space, so the result can follow the printed number directly and
// adds nothing when no flag is set.
std::string CornerFlagWords(uint8_t flags)
{
    std::string words;
    if ((flags & kNavCornerStart) != 0)
        words += " start";
    if ((flags & kNavCornerEnd) != 0)
        words += " end";
    if ((flags & kNavCornerConnection) != 0)
        words += " connection";
    return words;
}

// Finds the polygon a query starts or ends on. A return of 0 means the message has already been
// printed, so callers just give up with exit code 1. The nearest point itself is dropped: the
// queries go on with the point the user typed.
NavRef NearestOrReport(const NavQuery& query, const NavAreaFilter& filter, const Vector3f& point, const char* what,
    FILE* out)
{
    NavRef ref = 0;
    Vector3f nearest;
    query.NearestPoly(point, Vector3f(2, 4, 2), filter, &ref, &nearest);
    if (ref == 0)
        std::fprintf(out, "no polygon within (2, 4, 2) of the %s (%g, %g, %g)\n", what, point.x, point.y, point.z);
    return ref;
}

int RunPathQuery(const NavMeshTileStore& store, NavQuery& query, const NavAreaFilter& filter, const float* v, FILE* out)
{
    const Vector3f start(v[0], v[1], v[2]), end(v[3], v[4], v[5]);
    // Both ends are looked up before either is tested, so a request with two bad points reports
    // both in one run.
    const NavRef startRef = NearestOrReport(query, filter, start, "start", out);
    const NavRef endRef = NearestOrReport(query, filter, end, "end", out);
    if (startRef == 0 || endRef == 0)
        return 1;
    // The search works in slices of at most 4096 steps until the running bit is gone. If the start
    // already fails, the bit is not set and the loop does not run.
    NavStatus status = query.BeginPathSearch(startRef, endRef, start, end, filter);
    while ((status & kNavRunning) != 0)
        status = query.StepPathSearch(4096);
    int count = 0;
    // The search has to be sealed before its corridor is taken. This happens whatever the loop
    // ended with, and the status printed is the one TakeCorridor returns.
    query.SealPathSearch(&count);
    std::vector<NavRef> corridor(kToolPathPolygons);
    // `count` now holds the number of references written to `corridor`, and everything below reads
    // just that many. Detail bits are printed with the status, but only a failed status ends the
    // command here.
    status = query.TakeCorridor(corridor.data(), &count, kToolPathPolygons);
    std::fprintf(out, "status 0x%08x %s\n", status, StatusWords(status).c_str());
    if (NavFailed(status))
        return 1;
    std::fprintf(out, "corridor of %d:\n", count);
    for (int i = 0; i < count; ++i)
        std::fprintf(out, "  %s, reference 0x%016" PRIx64 "\n", DescribeRef(store, corridor[size_t(i)]).c_str(),
            corridor[size_t(i)]);
    std::vector<Vector3f> points(kToolCorners);
    std::vector<uint8_t> flags(kToolCorners);
    std::vector<NavRef> refs(kToolCorners);
    int corners = 0;
    // The corners run between the two points as typed, through the corridor found above. The three
    // arrays are filled side by side: entry i of each describes the same corner.
    const NavStatus cornerStatus = query.CornerPath(start, end, corridor.data(), count, points.data(), flags.data(),
        refs.data(), &corners, kToolCorners);
    if (NavFailed(cornerStatus))
    {
        std::fprintf(out, "corners: 0x%08x %s\n", cornerStatus, StatusWords(cornerStatus).c_str());
        return 1;
    }
    float length = 0.0f;
    std::fprintf(out, "corners of %d:\n", corners);
    for (int i = 0; i < corners; ++i)
    {
        const Vector3f& p = points[size_t(i)];
        // The length adds up the straight pieces between neighbouring corners, so the first corner
        // adds nothing. Corners at (0, 0, 0), (3, 0, 4) and (3, 0, 10) give 5 + 6 = 11.
        if (i > 0)
            length += Magnitude(p - points[size_t(i - 1)]);
        std::fprintf(out, "  (%g, %g, %g) flags %u%s, %s\n", p.x, p.y, p.z, flags[size_t(i)],
            CornerFlagWords(flags[size_t(i)]).c_str(), DescribeRef(store, refs[size_t(i)]).c_str());
    }
    std::fprintf(out, "length %g\n", length);
    return 0;
}

int RunRayQuery(const NavMeshTileStore& store, const NavQuery& query, const NavAreaFilter& filter, const float* v,
    FILE* out)
{
    const Vector3f start(v[0], v[1], v[2]), end(v[3], v[4], v[5]);
    const NavRef startRef = NearestOrReport(query, filter, start, "start", out);
    if (startRef == 0)
        return 1;
    // Cleared first, so no field is printed uninitialised if the walk leaves it alone.
    RayWalkResult hit{};
    const NavStatus status = query.WalkRay(startRef, start, end, filter, hit, nullptr, nullptr, 0);
    std::fprintf(out, "status 0x%08x %s\n", status, StatusWords(status).c_str());
    if (NavFailed(status))
        return 1;
    // `t` is the part of the way covered: from x 0 to x 10, a `t` of 0.25 is a stop at x 2.5. From
    // 1 on the end was reached, so there is no polygon behind a hit to name.
    std::fprintf(out, "t %g normal (%g, %g, %g)\nlast polygon %s\nhit polygon %s\n", hit.t, hit.normal.x, hit.normal.y,
        hit.normal.z, DescribeRef(store, hit.lastRef).c_str(),
        hit.t >= 1.0f ? "none (the end was reached)" : DescribeRef(store, hit.nextRef).c_str());
    return 0;
}

int RunWallQuery(NavQuery& query, const NavAreaFilter& filter, const float* v, FILE* out)
{
    const Vector3f centre(v[0], v[1], v[2]);
    const float reach = v[3];
    const NavRef startRef = NearestOrReport(query, filter, centre, "centre", out);
    if (startRef == 0)
        return 1;
    float distance = 0.0f;
    Vector3f point, normal;
    const NavStatus status = query.NearestWall(startRef, centre, filter, distance, point, normal, nullptr);
    std::fprintf(out, "status 0x%08x %s\n", status, StatusWords(status).c_str());
    if (NavFailed(status))
        return 1;
    // NearestWall takes no radius, so the limit is applied to its answer: with r 2 and a wall at
    // 3.5 the output is "no wall within 2". The comparison is negated so that a distance that is
    // not a number ends up here too. Finding no wall is an answer, not a failure, and gives 0.
    if (!(distance <= reach))
    {
        std::fprintf(out, "no wall within %g\n", reach);
        return 0;
    }
    std::fprintf(out, "distance %g at (%g, %g, %g) normal (%g, %g, %g)\n", distance, point.x, point.y, point.z,
        normal.x, normal.y, normal.z);
    return 0;
}
} // namespace

int NavToolQuery(int argc, char** argv, FILE* out)
{
    int commandAt = -1;
    const QueryCommand* command = nullptr;
    // Stops at the first argument that is a command word. A blob in a file named just "path" or
    // "ray" would be taken for the command; written as ./path it is not.
    for (int i = 0; i < argc && command == nullptr; ++i)
    {
        for (const QueryCommand& candidate : kQueryCommands)
        {
            if (std::strcmp(argv[i], candidate.word) == 0)
            {
                commandAt = i;
                command = &candidate;
            }
        }
    }
    const int numbers = command == nullptr ? 0 : argc - commandAt - 1;
    // `commandAt` is -1 without a command word and 0 when no blob comes before it. This test has
    // to come first: it keeps the null `command` from being read in the second half.
    if (commandAt < 1 ||
        (numbers != command->numbers && (command->moreNumbers == 0 || numbers != command->moreNumbers)))
        return NavToolUsage();
    // The last three are the default half extents of "nearest": with three numbers typed they stay
    // at 2 4 2, with six they are replaced. The other commands overwrite all the values they use.
    float values[6] = {0, 0, 0, 2, 4, 2};
    for (int i = 0; i < numbers; ++i)
    {
        char* end = nullptr;
        values[i] = std::strtof(argv[commandAt + 1 + i], &end);
        // The text must be a number from start to end: an empty argument leaves `end` at its
        // start, and "1.5m" leaves it at the "m". All numbers are parsed before the first file is
        // loaded.
        if (end == argv[commandAt + 1 + i] || *end != '\0')
        {
            std::fprintf(stderr, "query: \"%s\" is not a number\n", argv[commandAt + 1 + i]);
            return 2;
        }
    }
    std::vector<LoadedBlob> blobs;
    int result = 0;
    {
        // This block ends the store and the query before the loop below frees the blobs that were
        // attached to them.
        NavMeshTileStore store;
        int32_t surface = 0;
        for (int i = 0; i < commandAt; ++i)
        {
            blobs.push_back(LoadBlob(argv[i]));
            // Good until the next push_back, which may move the elements. The bytes themselves do
            // not move then, so the pointer the store was given stays valid.
            LoadedBlob& blob = blobs.back();
            if (!blob.readable)
            {
                std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
                result = 1;
                continue;
            }
            // Runs for the first readable blob that is long enough for a header. The blobs after
            // it join the same surface and so share its grid.
            if (surface == 0 && blob.size >= sizeof(TileHeader))
            {
                // The tile grid of the surface follows from the first tile's cell size and width.
                TileHeader header;
                std::memcpy(&header, blob.bytes, sizeof(header));
                NavMeshBuildSettings settings;
                // The header is not checked yet (the store does that when it attaches the tile):
                // only a finite cell size and a tile width the settings allow are taken from it.
                const float cellSize = 1.0f / header.treeQuantScale;
                // Tile width in cells; the added half makes the later cast to an integer round to
                // the nearest. A width of 63.99 at scale 4 is 255.96, plus 0.5 is 256.46, which
                // becomes 256.
                const float cells = (header.boundsMax[0] - header.boundsMin[0]) * header.treeQuantScale + 0.5f;
                if (header.treeQuantScale > 0.0f && std::isfinite(cellSize) && cellSize > 0.0f && std::isfinite(cells) &&
                    cells >= 1.0f && cells <= float(kNavToolLargestTileCells))
                {
                    settings.cellSize = cellSize;
                    settings.tileSize = int32_t(cells);
                }
                else
                    std::fprintf(stderr, "%s: its header gives no cell size and tile width; the surface keeps the "
                                         "default grid\n",
                        argv[i]);
                surface = store.CreateSurface(int(commandAt), settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
            }
            const NavStatus status = store.AttachTile(blob.bytes, int32_t(blob.size), 0, surface, nullptr);
            // A refused blob does not end the command. The question is still put to the tiles that
            // were attached, and the exit code remembers the refusal.
            if (NavFailed(status))
            {
                std::fprintf(out, "%s: refused (0x%08x): %s\n", argv[i], status, Describe(status, blob).c_str());
                result = 1;
            }
        }
        NavQuery query(&store, 4096);
        NavAreaFilter filter;
        filter.agentTypeID = -1;
        int answered = 0;
        if (std::strcmp(command->word, "path") == 0)
            answered = RunPathQuery(store, query, filter, values, out);
        else if (std::strcmp(command->word, "ray") == 0)
            answered = RunRayQuery(store, query, filter, values, out);
        else if (std::strcmp(command->word, "wall") == 0)
            answered = RunWallQuery(query, filter, values, out);
        else
        {
            // Of the four words only "nearest" is left here. Finding no polygon is printed as its
            // answer and leaves `answered` at 0.
            NavRef found = 0;
            Vector3f point;
            query.NearestPoly(Vector3f(values[0], values[1], values[2]), Vector3f(values[3], values[4], values[5]),
                filter, &found, &point);
            if (found == 0)
            {
                std::fprintf(out, "no polygon within (%g, %g, %g) of (%g, %g, %g)\n", values[3], values[4], values[5],
                    values[0], values[1], values[2]);
            }
            else
            {
                const TileSlot* tile = store.TileOfRef(found);
                std::fprintf(out, "tile (%d, %d) polygon %u at (%g, %g, %g), reference 0x%016" PRIx64 "\n",
                    tile->tileHeader->tileX, tile->tileHeader->tileY, NavRefIndex(found), point.x, point.y, point.z,
                    found);
            }
        }
        // A blob that could not be read or attached keeps its exit code of 1, even if the query
        // itself was answered.
        if (result == 0)
            result = answered;
    }
    for (LoadedBlob& blob : blobs)
        FreeBlob(blob);
    return result;
}

namespace
{
// One obstacle line: "box" or "capsule", centre, extents and rotation (x y z w); blank lines and
// lines starting with # are skipped. False with `error` set for anything else.
bool ParseObstacleLine(const std::string& line, bool& outSkip, ObstacleCarveData& outObstacle, std::string& error)
{
    // Reset for each line, since the caller tells "skip this line" from "an obstacle was read" by
    // this flag alone once the result is true.
    outSkip = false;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
    {
        outSkip = true;
        return true;
    }
    // Sixteen characters, because the format below reads at most fifteen and adds the terminator.
    // A longer word is cut and then fails the comparison with the two shapes.
    char kind[16] = {};
    float v[10];
    char rest = 0;
    // The trailing `%c` catches anything after the tenth number. The word and ten numbers make 11,
    // a missing number gives fewer, and one number too many gives 12, so a single comparison below
    // covers both mistakes.
    const int read = std::sscanf(line.c_str(), " %15s %f %f %f %f %f %f %f %f %f %f %c", kind, &v[0], &v[1], &v[2], &v[3],
        &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &rest);
    const std::string kindName = kind;
    if (kindName != "box" && kindName != "capsule")
    {
        error = "the shape is \"box\" or \"capsule\", not \"" + kindName + "\"";
        return false;
    }
    if (read != 11)
    {
        error = "a " + kindName + " takes ten numbers: cx cy cz ex ey ez qx qy qz qw";
        return false;
    }
    Quaternionf rotation(v[6], v[7], v[8], v[9]);
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    // Refuses a quaternion too short to divide by. The negated comparison also catches a length
    // that is not a number, and the second test an infinite one.
    if (!(length > 1e-6f) || !std::isfinite(length))
    {
        error = "the rotation is not a rotation (its length is " + std::to_string(length) + ")";
        return false;
    }
    // Scales to unit length, so the file need not be exact: 0 0 0 2 becomes 0 0 0 1. It has to
    // happen before the axes are derived, or they would come out with the wrong length.
    rotation = rotation * (1.0f / length);
    ObstacleCarveData& o = outObstacle;
    o.kind = kindName == "box" ? kObstacleCarveBox : kObstacleCarveCapsule;
    o.centre = Vector3f(v[0], v[1], v[2]);
    o.extents = Vector3f(v[3], v[4], v[5]);
    o.axisX = RotateVectorByQuat(rotation, Vector3f(1, 0, 0));
    o.axisY = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    o.axisZ = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
    // Half the size of the world-aligned box around the rotated shape. An unrotated box at (10, 0,
    // 0) with extents (1, 2, 3) reaches from (9, -2, -3) to (11, 2, 3). For a capsule the
    // direction of its own y axis is enough.
    const Vector3f world = o.kind == kObstacleCarveBox ? BoxWorldExtents(o.extents, o.axisX, o.axisY, o.axisZ)
                                                       : CapsuleWorldExtents(o.extents, o.axisY);
    o.boundsMin = o.centre - world;
    o.boundsMax = o.centre + world;
    return true;
}

// Accepts zero and refuses "", "2m", "-1" and "inf". `outValue` is overwritten even when the
// answer is false, so a caller must not go on with it then.
bool ParseNumberOption(const char* name, const char* text, float& outValue)
{
    char* end = nullptr;
    outValue = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(outValue) || outValue < 0.0f)
    {
        std::fprintf(stderr, "carve: %s takes a non-negative number, not \"%s\"\n", name, text);
        return false;
    }
    return true;
}

const char* CarveStatusName(CarveStatus status)
{
    switch (status)
    {
    case CarveStatus::Carved: return "Carved";
    case CarveStatus::NothingCarved: return "NothingCarved";
    default: return "NotBuilt";
    }
}

// Reads the header without checking it, so it is meant for a tile that passed the validation or
// one the carver has just built.
void PrintCarveCounts(const char* label, const uint8_t* blob, FILE* out)
{
    TileHeader header;
    std::memcpy(&header, blob, sizeof(header));
    std::fprintf(out, "%s: %d polygons, %d vertices, %d detail vertices, %d detail triangles, %d tree nodes\n", label,
        header.polygonCount, header.vertexCount, header.detailVertexCount, header.detailTriangleCount, header.treeNodeCount);
}
} // namespace

// Works in a fixed order: options, obstacle list, tile, cut, output. A mistake in the options or
// the list therefore ends the command before the tile is loaded. A file is written only if
// something was carved; a tile no obstacle touches gives no file and exit code 0.
int NavToolCarve(int argc, char** argv, FILE* out)
{
    if (argc < 2)
        return NavToolUsage();
    NavMeshBuildSettings defaults;
    float radius = defaults.agentRadius;
    float height = defaults.agentHeight;
    // The default puts the result next to the input: a.tile becomes a.tile.carved, and the input
    // stays unchanged.
    std::string outPath = std::string(argv[0]) + ".carved";
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        // All three options take a value, so one at the very end of the line is a usage mistake,
        // just like an unknown word.
        if (i + 1 >= argc || (option != "--radius" && option != "--height" && option != "--out"))
            return NavToolUsage();
        const char* value = argv[++i];
        if (option == "--out")
            outPath = value;
        else if (!ParseNumberOption(option.c_str(), value, option == "--radius" ? radius : height))
            return 2;
    }

    FILE* list = std::fopen(argv[1], "r");
    if (list == nullptr)
    {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::vector<ObstacleCarveData> obstacles;
    std::string line;
    int lineNumber = 0;
    int result = 0;
    // Ends at the first bad line or at the end of the file. `c` is kept as an int, so that EOF
    // stays distinct from every character.
    for (int c = 0; result == 0;)
    {
        line.clear();
        while ((c = std::fgetc(list)) != EOF && c != '\n')
            line.push_back(char(c));
        // A last line without a newline ends with EOF but is not empty, so it is still parsed; the
        // next round then reads nothing and stops here.
        if (c == EOF && line.empty())
            break;
        // Counted before the parse and for skipped lines too, so the number in a message is the
        // line's place in the file.
        ++lineNumber;
        bool skip = false;
        ObstacleCarveData obstacle = {};
        std::string error;
        if (!ParseObstacleLine(line, skip, obstacle, error))
        {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineNumber, error.c_str());
            result = 1;
        }
        else if (!skip)
        {
            obstacles.push_back(obstacle);
        }
    }
    std::fclose(list);
    if (result != 0)
        return result;
    // The carve jobs hand the obstacles over in this order.
    std::sort(obstacles.begin(), obstacles.end(), CompareObstaclesForCarve);

    LoadedBlob blob = LoadBlob(argv[0]);
    if (!blob.readable)
    {
        std::fprintf(stderr, "%s: cannot be read\n", argv[0]);
        FreeBlob(blob);
        return 1;
    }
    TileArrays arrays;
    const NavStatus valid = ValidateTileBlob(blob.bytes, blob.size, &arrays);
    if (NavFailed(valid))
    {
        std::fprintf(out, "%s: refused (0x%08x): %s\n", argv[0], valid, Describe(valid, blob).c_str());
        std::fprintf(out, "carve: NotBuilt\n");
        FreeBlob(blob);
        return 1;
    }
    TileHeader header;
    std::memcpy(&header, blob.bytes, sizeof(header));
    // The weld tolerance is the surface's cell size / 64; a tile knows its cell size through its
    // tree's quantisation.
    const float cellSize = header.treeQuantScale > 0.0f ? 1.0f / header.treeQuantScale : defaults.cellSize;
    uint8_t* carved = nullptr;
    uint32_t carvedSize = 0;
    // The last two arguments are a position of zero and no rotation, so the obstacles are read in
    // the tile's own coordinates. A tree scale of 4 gives a cell size of 0.25 and a weld tolerance
    // of 0.25 / 64 = 0.00390625.
    const CarveStatus status = BuildCarvedTile(carved, carvedSize, blob.bytes, blob.size, obstacles.data(),
        int(obstacles.size()), height, radius, cellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    std::fprintf(out, "carve: %s (%zu obstacles, radius %g, height %g)\n", CarveStatusName(status), obstacles.size(),
        radius, height);
    PrintCarveCounts("before", blob.bytes, out);
    if (status == CarveStatus::Carved)
    {
        PrintCarveCounts("after", carved, out);
        FILE* file = std::fopen(outPath.c_str(), "wb");
        // A null file ends the test before the write. A short write counts as a failure just like
        // a file that could not be opened.
        if (file == nullptr || std::fwrite(carved, 1, carvedSize, file) != carvedSize)
        {
            std::fprintf(stderr, "%s: cannot be written\n", outPath.c_str());
            result = 1;
        }
        else
        {
            std::fprintf(out, "wrote %s (%u bytes)\n", outPath.c_str(), carvedSize);
        }
        // Buffered bytes may reach the disk only on closing, so a full disk can show up here
        // first. The test of `result` keeps the same message from being printed twice.
        if (file != nullptr && std::fclose(file) != 0 && result == 0)
        {
            std::fprintf(stderr, "%s: cannot be written\n", outPath.c_str());
            result = 1;
        }
    }
    else if (status == CarveStatus::NotBuilt)
    {
        result = 1;
    }
    // The carved tile belongs to this function and is released under the navigation label. The
    // pointer is still null if the carver made no tile.
    FreeMemory(carved, kMemAI);
    FreeBlob(blob);
    return result;
}

namespace
{
// Drops the scene's geometry references however the build ends.
struct SceneSources
{
    NavBuild::NavMeshBuildState& state;
    ~SceneSources() { NavBuild::ReleaseSources(state); }
};

// The scene's navigation data as the runtime builder makes it (tile hashes included), written as a
// serialized file of one navigation data object.
bool WriteNavMeshDataFile(const NavBuild::NavMeshBuildState& scene, const NavBuildScene& bounds, const std::string& stem,
    const std::string& path)
{
    EnsureSerializedFileServices();
    auto* asset = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
    asset->SetName(stem.c_str());
    asset->SetAgentTypeID(scene.settings.agentTypeID);
    // The runtime builder gets a state of its own with a copy of the prepared sources. The
    // caller's state, with its grid and results, is left for the tile loop in NavToolBuild.
    NavBuild::NavMeshBuildState* state = NavBuild::CreateBuildState();
    NavBuild::CopyPreparedSources(scene, *state);
    bool written = NavBuild::BuildNavMeshData(asset->GetTiles(), *state, scene.settings, bounds.boundsCentre, bounds.boundsExtent);
    if (written)
    {
        const AABB box(Vector3f(bounds.boundsCentre[0], bounds.boundsCentre[1], bounds.boundsCentre[2]),
            Vector3f(bounds.boundsExtent[0], bounds.boundsExtent[1], bounds.boundsExtent[2]));
        // Moves the outcome of the build into the object, so it has to come before the object is
        // added to the file.
        NavBuild::ApplyBuildResults(*asset, *state, box, nullptr);
        SerializedFileFixture fixture;
        fixture.AddObject(*asset, 1);
        written = WriteSerializedFileToPath(fixture, core::string(path.c_str()));
    }
    // Reached whether or not the build or the write succeeded, so both the copied state and the
    // object are released on either way out.
    NavBuild::FreeBuildState(state);
    DestroyObjectInstance(asset);
    return written;
}

std::string TileFileName(const std::string& folder, const std::string& stem, int32_t x, int32_t z)
{
    // For folder "out", stem "level" and tile (-1, 2) this is out/level_-1_2.tile.
    return folder + "/" + stem + "_" + std::to_string(x) + "_" + std::to_string(z) + ".tile";
}
} // namespace

int NavToolBuild(int argc, char** argv, FILE* out)
{
    if (argc < 1)
        return NavToolUsage();
    const std::string scenePath = argv[0];
    std::string folder;
    bool dataFile = false;
    bool dump = false;
    float manualCell = 0.0f;
    long manualTile = 0;
    bool cellGiven = false, tileGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Set by the number parsers in the conditions below, which also step `i` on to the value.
        // If the value is not a whole number text, the condition is false, no later branch matches
        // the option, and the usage is printed.
        char* end = nullptr;
        if (option == "--dump")
            dump = true;
        else if (option == "--out" && i + 1 < argc)
        {
            folder = argv[++i];
            // Only a named folder asks for the combined data file; without one the command writes
            // just the tile files, next to the scene.
            dataFile = true;
        }
        else if (option == "--manual-cell" && i + 1 < argc && (manualCell = std::strtof(argv[++i], &end), end != argv[i] && *end == '\0'))
            cellGiven = true;
        else if (option == "--tile" && i + 1 < argc && (manualTile = std::strtol(argv[++i], &end, 10), end != argv[i] && *end == '\0'))
            tileGiven = true;
        else
            return NavToolUsage();
    }
    const size_t slash = scenePath.find_last_of('/');
    // The scene maps/level.txt gives the folder "maps" and the stem "level"; a bare level.txt
    // gives the folder ".".
    if (folder.empty())
        folder = slash == std::string::npos ? "." : scenePath.substr(0, slash);
    std::string stem = slash == std::string::npos ? scenePath : scenePath.substr(slash + 1);
    // The length test leaves a file named just ".txt" alone, as its stem would otherwise be empty.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".txt") == 0)
        stem.resize(stem.size() - 4);

    NavBuild::InstallEngineBuildAllocator();
    NavBuild::NavMeshBuildState state;
    // Declared after `state`, so it is destroyed before it and can still reach the sources. It
    // also covers the return just below, where a scene with a mistake may have left some sources
    // in the state.
    SceneSources release{state};
    NavBuildScene scene;
    std::string error;
    if (!ReadNavBuildScene(scenePath.c_str(), state, scene, error))
    {
        std::fprintf(out, "%s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    // The command line is applied after the scene was read, so it wins over the scene's settings,
    // and before the validation, so its values are checked in the same way.
    if (cellGiven)
    {
        state.settings.manualCellSize = 1;
        state.settings.cellSize = manualCell;
    }
    if (tileGiven)
    {
        state.settings.manualTileSize = 1;
        // Limits the value to the range of an int before the cast, which would otherwise change
        // it: 5000000000 becomes 2147483647 and not some smaller number.
        state.settings.tileSize = int32_t(std::max(std::min(manualTile, long(INT_MAX)), long(INT_MIN)));
    }
    dynamic_array<core::string> messages;
    NavMeshBuildSettings validated;
    const AABB box(Vector3f(scene.boundsCentre[0], scene.boundsCentre[1], scene.boundsCentre[2]),
        Vector3f(scene.boundsExtent[0], scene.boundsExtent[1], scene.boundsExtent[2]));
    ValidateNavMeshBuildSettings(validated, &messages, state.settings, box);
    for (const core::string& message : messages)
        std::fprintf(out, "%s\n", message.c_str());
    // The grid and the tiles have to be built with the corrected values, so the validated settings
    // replace the ones read before PrepareBuildGrid sees them.
    state.settings = validated;

    const NavBuild::BuildGridOutcome outcome = NavBuild::PrepareBuildGrid(state, scene.boundsCentre, scene.boundsExtent);
    if (outcome == NavBuild::BuildGridOutcome::kRefused)
    {
        std::fprintf(out, "%s: the build bounds were refused\n", scenePath.c_str());
        return 1;
    }
    // An empty build area is reported but is no error: no file is written and the exit code is 0.
    if (outcome == NavBuild::BuildGridOutcome::kNothing)
    {
        std::fprintf(out, "%s: no source lies in the build bounds\n", scenePath.c_str());
        return 0;
    }
    if (dataFile)
    {
        const std::string dataPath = folder + "/" + stem + ".navmesh";
        // Runs before the tile loop, so if the data file cannot be made the command ends without
        // having written a tile file.
        if (!WriteNavMeshDataFile(state, scene, stem, dataPath))
        {
            std::fprintf(out, "%s: cannot be written\n", dataPath.c_str());
            return 1;
        }
        std::fprintf(out, "navigation data -> %s\n", dataPath.c_str());
    }
    const NavBuild::BuildConfig& config = state.config;
    std::fprintf(out, "cell %.4f height %.4f, tiles of %d cells: %d tile(s)\n", config.cellSize, config.cellHeight, config.tileSize,
        int32_t(state.tiles.size()));
    int exitCode = 0;
    for (uint32_t i = 0; i < uint32_t(state.tiles.size()); ++i)
    {
        NavBuild::TileBuildStats stats;
        // Puts the finished tile into `state.results[i]`, so the blob below may be read only after
        // this call.
        NavBuild::BuildNavMeshTileCounted(&state, i, &stats);
        const NavBuild::TileCoordinate tile = state.tiles[i];
        const dynamic_array<uint8_t>& blob = state.results[i].blob;
        const std::string name = TileFileName(folder, stem, tile.x, tile.z);
        // A blob of exactly one header holds no polygons. It is marked as empty here but still
        // written like the others.
        std::fprintf(out, "tile %d %d: %zu bytes%s -> %s\n", tile.x, tile.z, blob.size(), blob.size() == sizeof(TileHeader) ? " (empty)" : "",
            name.c_str());
        if (dump)
            std::fprintf(out, "  spans %d, compact spans %d, regions %d, contours %d, polygons %d, detail vertices %d, detail triangles %d\n",
                stats.spans, stats.compactSpans, stats.regions, stats.contours, stats.polygons, stats.detailVertices, stats.detailTriangles);
        FILE* file = std::fopen(name.c_str(), "wb");
        if (file == nullptr || std::fwrite(blob.data(), 1, blob.size(), file) != blob.size())
        {
            std::fprintf(out, "%s: cannot be written\n", name.c_str());
            // The loop goes on, so the remaining tiles are still written and one bad file name
            // does not lose them.
            exitCode = 1;
        }
        if (file != nullptr)
            std::fclose(file);
    }
    return exitCode;
}

// Creates each navigation data object of a serialized file in turn and hands it to `visit`.
// Answers the number of objects found, which may be 0, or -1 if the path does not resolve or the
// file does not open; callers have to tell these two apart.
int ForEachNavMeshDataInFile(const char* path, NavMeshDataVisitor visit, void* context, FILE* out)
{
    EnsureSerializedFileServices();
    char absolute[PATH_MAX];
    // Opening goes by the absolute path. A file that does not exist already fails here, before
    // anything is allocated.
    if (realpath(path, absolute) == nullptr)
        return -1;
    // Built by hand in a block under the serialization label and given up through Release at the
    // end, not with `delete`.
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization);
    auto* file = new (memory) SerializedFile(kMemSerialization);
    int found = -1;
    if (file->Open(core::string(absolute), ResourceImageGroup(), 7168, false, 0, 0, -1) == kSerializedFileOpened)
    {
        found = 0;
        for (const ObjectTableEntry& entry : file->GetObjects())
        {
            // The type is taken from the file's own table, so objects of other types are passed
            // over without being created or read.
            if (file->GetTypeOfKnownObject(entry.pathID) != NavMeshData::GetClassTypeRecord())
                continue;
            auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
            if (data == nullptr)
            {
                std::fprintf(out, "%s: out of memory\n", path);
                // Stops the walk but not the function: the file is still released, and the objects
                // visited so far are counted in the answer.
                break;
            }
            ++found;
            file->ReadObject(entry.pathID, 0, false, nullptr, nullptr, *data);
            const std::string prefix = std::string(path) + ": NavMeshData " + std::to_string(entry.pathID) + " \"" +
                                       data->GetName() + "\"";
            // The answer of `visit` decides who owns the object. True means the visitor keeps it
            // and has to destroy it later; false leaves that to this loop.
            if (!visit(*data, prefix, context, out))
                DestroyObjectInstance(data);
        }
    }
    // Reached after a failed open as well, so the block is given up on either path.
    file->Release();
    return found;
}
