#pragma once
// The navigation game's paths computed without the engine, from the level's table: the baked
// tile's polygons as a graph, searched by a plain Dijkstra whose steps cost the distance between
// the points where the search crosses the polygons' shared edges (their midpoints), and the
// corridor it finds pulled taut by a funnel over the shared edges, in the x-z plane.
#include <cstdint>
#include <string>
#include <vector>

struct NavigationTablePoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct NavigationTable
{
    std::vector<NavigationTablePoint> vertices; // world space
    struct Polygon
    {
        std::vector<int> vertices;
        std::vector<int> neighbours; // across the edge from vertex i to i + 1, -1 for none
    };
    std::vector<Polygon> polygons;
    NavigationTablePoint dataPosition;
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    float climb = 0.0f;
    std::vector<uint8_t> tile; // the blob, in the data's own frame
};

/// False with the reason in `error` when the file cannot be read or holds a malformed record.
bool ReadNavigationTable(const std::string& file, NavigationTable& out, std::string& error);

/// A table of triangles (three indices each into `vertices`), the vertices welded where they lie
/// within 1e-4 m of each other and the triangles joined across the edges they share, each wound
/// the way `like`'s polygons are. Empty when an index is out of range.
NavigationTable NavigationTableFromTriangles(const std::vector<NavigationTablePoint>& vertices, const std::vector<int>& indices,
    const NavigationTable& like);

/// The polygons reached from `from` across shared edges (`from` included; none for -1).
std::vector<bool> NavigationTableReachable(const NavigationTable& table, int from);

/// The polygon whose outline holds (x, z), -1 for none.
int NavigationTablePolygonAt(const NavigationTable& table, const NavigationTablePoint& point);

/// The reference path from `start` to `end`: the corridor of polygons and the corners of the
/// taut path, start and end included (both empty when either point is off the mesh or no
/// corridor joins them). Corners take the y of the polygon vertices they stand on (start and end
/// their own).
struct NavigationReferencePath
{
    std::vector<int> corridor;
    std::vector<NavigationTablePoint> corners;
};
NavigationReferencePath FindNavigationReferencePath(const NavigationTable& table, const NavigationTablePoint& start,
    const NavigationTablePoint& end);
