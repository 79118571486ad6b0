#pragma once
// The commands of QueltNavTool, for its main and for tests: each writes its report to `out` and
// answers the program's exit code (0, 1 when a tile is refused or a file cannot be read, 2 for a
// malformed command line).
#include <cstdio>
#include <string>

class NavMeshData;

/// Prints the command lines the tool takes on stderr; answers 2.
int NavToolUsage();

/// One line per tile of each path: a tile blob or a serialized file holding navigation data.
int NavToolCheck(int count, char** paths, FILE* out);

/// Header, counts and polygons with their edges of a tile blob, or of every tile of the navigation
/// data objects in a serialized file.
int NavToolDump(const char* path, FILE* out);

/// `scene.txt [--manual-cell S] [--tile N] [--dump] [--out DIR]`: builds every tile of a text scene
/// (README.md), prints the settings' validation messages and one line per tile (with the steps'
/// counts under --dump) and writes each tile's blob beside the scene or into DIR; with --out also
/// DIR/<scene>.navmesh, the scene's navigation data object.
int NavToolBuild(int argc, char** argv, FILE* out);

/// `blob... nearest x y z [ex ey ez]`: the nearest polygon over the given tiles; `path sx sy sz ex
/// ey ez`: the status word with its detail names, the corridor and the corners with their flags and
/// the path's length; `ray sx sy sz ex ey ez`: t, the wall normal and the polygon hit; `wall x y z
/// r`: the nearest wall within r. Points are matched to polygons within (2, 4, 2).
int NavToolQuery(int argc, char** argv, FILE* out);

/// `blob obstacles.txt [--radius R] [--height H] [--out FILE]`: carves the obstacles (lines "box"
/// or "capsule" cx cy cz ex ey ez qx qy qz qw) out of the tile, prints the status and the counts
/// before and after, and writes a carved tile to FILE (the blob's path + ".carved" by default).
int NavToolCarve(int argc, char** argv, FILE* out);

/// `data file scenario.txt [--frames N] [--dt S] [--workers W]`: loads the navigation data of a
/// serialized file into a bare tile store and crowd, runs the scenario (README.md) and prints every
/// agent's position, velocity, move state and link state per frame; the same for every W.
int NavToolCrowd(int argc, char** argv, FILE* out);

/// Receives one navigation data object read from a file, with a label naming the file and the
/// object; answers true when it keeps the object (and destroys it itself), false to have it destroyed.
using NavMeshDataVisitor = bool (*)(NavMeshData& data, const std::string& label, void* context, FILE* out);
/// Reads every navigation data object of a serialized file: -1 when the file does not open as
/// one, else the number of objects handed over.
int ForEachNavMeshDataInFile(const char* path, NavMeshDataVisitor visit, void* context, FILE* out);
