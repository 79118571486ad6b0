// QueltNavTool: the navigation tile blobs of a build or a bundle, from the command line.
//   check <blob|data file>...            one line per tile; exit 1 when a tile is refused
//   dump <blob|data file>                header, counts, polygons with their edges and links, per tile
//   query <blob>... nearest x y z [ex ey ez]   the nearest polygon (half extents 2 4 2 by default)
//   query <blob>... path sx sy sz ex ey ez     the corridor and corners of the path between two points
//   query <blob>... ray sx sy sz ex ey ez      how far a ray along the surface gets and what it hits
//   query <blob>... wall x y z r               the nearest wall within r
//   carve <blob> <obstacles.txt> [--radius R] [--height H] [--out FILE]   cuts boxes and capsules out
//   build <scene.txt> [--manual-cell S] [--tile N] [--dump] [--out DIR]   tiles of a text scene (README.md)
//   crowd <data file> <scenario.txt> [--frames N] [--dt S] [--workers W]  agents moving over the data
// A data file is a serialized file holding navigation data objects (a scene or an asset file).
#include <cstdio>
#include <string>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Tools/NavTool/NavToolCommands.h"

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (argc < 3)
        return NavToolUsage();
    const std::string command = argv[1];
    if (command == "check")
        return NavToolCheck(argc - 2, argv + 2, stdout);
    if (command == "dump" && argc == 3)
        return NavToolDump(argv[2], stdout);
    if (command == "build")
        return NavToolBuild(argc - 2, argv + 2, stdout);
    if (command == "query")
        return NavToolQuery(argc - 2, argv + 2, stdout);
    if (command == "carve")
        return NavToolCarve(argc - 2, argv + 2, stdout);
    if (command == "crowd")
        return NavToolCrowd(argc - 2, argv + 2, stdout);
    return NavToolUsage();
}
