/*
 * Loads a text table of polygons, or builds one from loose triangles, and answers reachability,
 * point location and shortest-path queries on it in the x-z plane. Polygons refer to vertices and
 * to each other by index, and the queries index without bounds checks, so they rely on the range
 * checks made while a table is read or built. A path query locates both end points, runs Dijkstra
 * from polygon to polygon, turns the corridor into portals and pulls a funnel through them. That
 * last step also relies on the winding of the outlines, which is why triangles are rewound when a
 * table is built.
 */
#include "Tests/NavigationGame/Tests/NavigationGamePathReference.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <sstream>
#include <utility>

namespace
{
float FlatDistance(const NavigationTablePoint& a, const NavigationTablePoint& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Twice the signed area of (a, b, c) in the x-z plane, the funnel's turn test: its sign tells on
// which side of a->b the point c lies.
float Cross(const NavigationTablePoint& a, const NavigationTablePoint& b, const NavigationTablePoint& c)
{
    // Positive means c lies towards +x when a->b heads towards +z: a (0, 0), b (0, 1), c (1, 0.5)
    // gives 1 * 1 - 0 * 0.5 = 1. The funnel treats that side as the right. When a and b coincide
    // the result is 0 for any c.
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

// Height is ignored, so two points one above the other count as the same corner.
bool Same(const NavigationTablePoint& a, const NavigationTablePoint& b)
{
    return FlatDistance(a, b) < 1e-6f;
}

NavigationTablePoint Midpoint(const NavigationTablePoint& a, const NavigationTablePoint& b)
{
    return NavigationTablePoint{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
}
} // namespace

// A file that does not open leaves `out` untouched; a failure after that leaves the records read
// so far in it, so callers should use `out` only on true.
bool ReadNavigationTable(const std::string& file, NavigationTable& out, std::string& error)
{
    std::ifstream in(file);
    if (!in)
    {
        error = "cannot open " + file;
        return false;
    }
    out = NavigationTable();
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "vertex")
        {
            NavigationTablePoint point;
            fields >> point.x >> point.y >> point.z;
            out.vertices.push_back(point);
        }
        else if (kind == "poly")
        {
            int area = 0, count = 0;
            // The area is read only to step past it. For example "poly 0 3 0 1 2 -1 4 -1" is a
            // triangle on vertices 0, 1, 2 with polygon 4 across its edge from 1 to 2.
            fields >> area >> count;
            // The count is checked before it sizes the two arrays, which get equal lengths so that
            // neighbour i always belongs to edge i.
            if (!fields || count < 3 || count > 6)
            {
                error = "malformed polygon: " + line;
                return false;
            }
            NavigationTable::Polygon polygon;
            polygon.vertices.resize(size_t(count));
            polygon.neighbours.resize(size_t(count));
            for (int& vertex : polygon.vertices)
                fields >> vertex;
            for (int& neighbour : polygon.neighbours)
                fields >> neighbour;
            out.polygons.push_back(polygon);
        }
        else if (kind == "data")
            fields >> out.dataPosition.x >> out.dataPosition.y >> out.dataPosition.z >> out.cellSize >> out.cellHeight >> out.climb;
        else if (kind == "tile")
        {
            std::string hex;
            fields >> hex;
            // Two hex digits make one byte: "0aff" appends 10 and 255. An odd last digit is
            // dropped, and a further tile line would append to the same blob.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                out.tile.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        // Catches missing or non-numeric fields of the kinds above. A blank line fails here too,
        // since no kind could be read, while a line with an unknown kind passes and is ignored. A
        // tile record is exempt, so one without digits just adds no bytes.
        if (!fields && kind != "tile")
        {
            error = "malformed record: " + line;
            return false;
        }
    }
    // Indices are checked only once the whole file is in, because a polygon may name a vertex or a
    // neighbour whose record comes later.
    for (const NavigationTable::Polygon& polygon : out.polygons)
        for (size_t i = 0; i < polygon.vertices.size(); ++i)
            if (polygon.vertices[i] < 0 || size_t(polygon.vertices[i]) >= out.vertices.size() || polygon.neighbours[i] < -1 ||
                polygon.neighbours[i] >= int(out.polygons.size()))
            {
                error = "a polygon names a vertex or neighbour the table does not hold";
                return false;
            }
    return true;
}

namespace
{
// Twice the signed area of a polygon's outline in the x-z plane.
float OutlineArea(const NavigationTable& table, const std::vector<int>& outline)
{
    // The shoelace sum: (0, 0), (0, 1), (1, 0) gives 0 - 1 + 0 = -1, so an outline clockwise with
    // x to the right and z up is negative.
    float area = 0.0f;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const NavigationTablePoint& a = table.vertices[size_t(outline[i])];
        const NavigationTablePoint& b = table.vertices[size_t(outline[(i + 1) % outline.size()])];
        area += a.x * b.z - b.x * a.z;
    }
    return area;
}
} // namespace

NavigationTable NavigationTableFromTriangles(const std::vector<NavigationTablePoint>& vertices, const std::vector<int>& indices,
    const NavigationTable& like)
{
    NavigationTable table;
    // Maps each input vertex to its index in the table. Joining goes by index, so without the weld
    // two triangles with their own copies of a corner would share no edge.
    std::vector<int> welded(vertices.size(), -1);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        // Each vertex is compared per axis with the vertices already kept, not with welded ones,
        // so tolerances do not chain: x = 0, 0.00009, 0.00018 keeps the first and the third. The
        // search is quadratic in the vertex count.
        for (size_t j = 0; j < table.vertices.size() && welded[i] < 0; ++j)
            if (std::fabs(vertices[i].x - table.vertices[j].x) < 1e-4f && std::fabs(vertices[i].y - table.vertices[j].y) < 1e-4f &&
                std::fabs(vertices[i].z - table.vertices[j].z) < 1e-4f)
                welded[i] = int(j);
        if (welded[i] < 0)
        {
            welded[i] = int(table.vertices.size());
            table.vertices.push_back(vertices[i]);
        }
    }
    // With no polygon in `like` the sign is false, which winds the triangles clockwise, the order
    // the funnel expects.
    const bool likeSign = !like.polygons.empty() && OutlineArea(like, like.polygons[0].vertices) > 0.0f;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        NavigationTable::Polygon triangle;
        for (size_t k = 0; k < 3; ++k)
        {
            if (indices[t + k] < 0 || size_t(indices[t + k]) >= vertices.size())
                return NavigationTable();
            triangle.vertices.push_back(welded[size_t(indices[t + k])]);
        }
        // Swapping two vertices reverses the winding. This has to come before the edges are
        // joined, because neighbour slots follow the vertex order.
        if ((OutlineArea(table, triangle.vertices) > 0.0f) != likeSign)
            std::swap(triangle.vertices[1], triangle.vertices[2]);
        triangle.neighbours.assign(3, -1);
        table.polygons.push_back(triangle);
    }
    // Each edge, keyed by its two vertices in either order, joins the triangles that hold it.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;
    for (size_t p = 0; p < table.polygons.size(); ++p)
        for (int k = 0; k < 3; ++k)
        {
            const int a = table.polygons[p].vertices[size_t(k)], b = table.polygons[p].vertices[size_t((k + 1) % 3)];
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto found = edges.find(key);
            if (found == edges.end())
                edges.emplace(key, std::make_pair(int(p), k));
            else
            {
                table.polygons[p].neighbours[size_t(k)] = found->second.first;
                table.polygons[size_t(found->second.first)].neighbours[size_t(found->second.second)] = int(p);
            }
        }
    return table;
}

std::vector<bool> NavigationTableReachable(const NavigationTable& table, int from)
{
    std::vector<bool> reached(table.polygons.size(), false);
    if (from < 0 || size_t(from) >= table.polygons.size())
        return reached;
    std::vector<int> open{from};
    // Polygons are marked when pushed, not when popped, so each enters the stack at most once and
    // cycles end.
    reached[size_t(from)] = true;
    while (!open.empty())
    {
        const int polygon = open.back();
        open.pop_back();
        for (int next : table.polygons[size_t(polygon)].neighbours)
            if (next >= 0 && !reached[size_t(next)])
            {
                reached[size_t(next)] = true;
                open.push_back(next);
            }
    }
    return reached;
}

// Tests outlines as convex: a point is outside once it lies on different sides of two edges,
// whichever way the outline is wound. A point on a shared edge fits both polygons and the lower
// index wins; height plays no part.
int NavigationTablePolygonAt(const NavigationTable& table, const NavigationTablePoint& point)
{
    for (size_t p = 0; p < table.polygons.size(); ++p)
    {
        const std::vector<int>& vertices = table.polygons[p].vertices;
        bool left = false, right = false;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const float side =
                Cross(table.vertices[size_t(vertices[i])], table.vertices[size_t(vertices[(i + 1) % vertices.size()])], point);
            // The tolerance applies to twice a triangle's area, not to a distance; it lets points
            // on an edge count as inside despite rounding.
            left = left || side > 1e-6f;
            right = right || side < -1e-6f;
        }
        if (!(left && right))
            return int(p);
    }
    return -1;
}

NavigationReferencePath FindNavigationReferencePath(const NavigationTable& table, const NavigationTablePoint& start,
    const NavigationTablePoint& end)
{
    NavigationReferencePath path;
    const int first = NavigationTablePolygonAt(table, start), last = NavigationTablePolygonAt(table, end);
    if (first < 0 || last < 0)
        return path;

    // Dijkstra over polygons, each reached at the midpoint of the edge it was entered through.
    const size_t count = table.polygons.size();
    std::vector<float> cost(count, std::numeric_limits<float>::infinity());
    std::vector<int> parent(count, -1);
    // The point where a polygon was entered, from which its onward steps are measured. It must
    // change together with cost and parent, or later totals would start from the wrong place.
    std::vector<NavigationTablePoint> at(count);
    std::vector<bool> done(count, false);
    using Entry = std::pair<float, int>;
    // std::greater puts the cheapest entry on top; equal costs go to the lower polygon index.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[size_t(first)] = 0.0f;
    at[size_t(first)] = start;
    open.push({0.0f, first});
    float best = std::numeric_limits<float>::infinity();
    while (!open.empty())
    {
        const auto [reached, polygon] = open.top();
        open.pop();
        // A cheaper way pushes a second entry instead of updating the first, so outdated entries
        // surface later and are skipped here.
        if (done[size_t(polygon)])
            continue;
        done[size_t(polygon)] = true;
        if (polygon == last)
        {
            // The leg to `end` is added only after the last polygon is settled, so it does not
            // influence which edge that polygon is entered through. The sum then serves only to
            // tell that a path was found.
            best = reached + FlatDistance(at[size_t(polygon)], end);
            break;
        }
        const NavigationTable::Polygon& record = table.polygons[size_t(polygon)];
        for (size_t i = 0; i < record.vertices.size(); ++i)
        {
            const int next = record.neighbours[i];
            if (next < 0 || done[size_t(next)])
                continue;
            const NavigationTablePoint crossing = Midpoint(table.vertices[size_t(record.vertices[i])],
                table.vertices[size_t(record.vertices[(i + 1) % record.vertices.size()])]);
            const float total = reached + FlatDistance(at[size_t(polygon)], crossing);
            if (total < cost[size_t(next)])
            {
                cost[size_t(next)] = total;
                parent[size_t(next)] = polygon;
                at[size_t(next)] = crossing;
                open.push({total, next});
            }
        }
    }
    if (!std::isfinite(best))
        return path;
    // Follows the parents back from the last polygon and inserts at the front, which gives
    // start-to-end order. The first polygon is settled before any other, so its parent stays -1
    // and ends the loop.
    for (int polygon = last; polygon >= 0; polygon = parent[size_t(polygon)])
        path.corridor.insert(path.corridor.begin(), polygon);

    // The portals: each shared edge as (left, right) seen walking the corridor, then the end.
    std::vector<std::pair<NavigationTablePoint, NavigationTablePoint>> portals{{start, start}};
    for (size_t k = 0; k + 1 < path.corridor.size(); ++k)
    {
        const NavigationTable::Polygon& record = table.polygons[size_t(path.corridor[k])];
        for (size_t i = 0; i < record.vertices.size(); ++i)
            if (record.neighbours[i] == path.corridor[k + 1])
            {
                // The outlines run clockwise seen from above: walking out through edge (i, i + 1)
                // its first vertex is on the left.
                portals.emplace_back(table.vertices[size_t(record.vertices[i])],
                    table.vertices[size_t(record.vertices[(i + 1) % record.vertices.size()])]);
                break;
            }
    }
    // A portal of zero width closes the funnel on the end point, as the first one opens it on the
    // start.
    portals.emplace_back(end, end);

    // The funnel: the apex and the two sides narrow portal by portal; a side crossing the other
    // makes the other side's point a corner and restarts from it.
    NavigationTablePoint apex = start, left = portals[0].first, right = portals[0].second;
    size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    path.corners.push_back(start);
    for (size_t i = 1; i < portals.size(); ++i)
    {
        const NavigationTablePoint& newLeft = portals[i].first;
        const NavigationTablePoint& newRight = portals[i].second;
        // The new right point is not outside the current right side, so the funnel may narrow.
        // Right after a restart both sides equal the apex, the cross product is 0 and the point is
        // taken through the Same test.
        if (Cross(apex, right, newRight) <= 0.0f)
        {
            if (Same(apex, right) || Cross(apex, left, newRight) > 0.0f)
            {
                right = newRight;
                rightIndex = i;
            }
            else
            {
                // The right side has reached or crossed the left, so the path bends at the left
                // point. With apex (0, 0), left (-1, 2), right (1, 2) and a new right of (-3, 3),
                // the tests give -9 and -3, and (-1, 2) becomes the corner.
                apex = left;
                apexIndex = leftIndex;
                // Neighbouring portals often share a vertex, so a restart can arrive at the same
                // corner again; it is stored once.
                if (!Same(path.corners.back(), apex))
                    path.corners.push_back(apex);
                left = right = apex;
                leftIndex = rightIndex = apexIndex;
                // Goes back to the portal the corner came from; the loop's increment then resumes
                // with the one after it, since portals already passed must be tested again from
                // the new apex.
                i = apexIndex;
                continue;
            }
        }
        // The mirror image for the left side, with the signs reversed. It runs after the right
        // side may have moved, so it tests against the updated right point.
        if (Cross(apex, left, newLeft) >= 0.0f)
        {
            if (Same(apex, left) || Cross(apex, right, newLeft) < 0.0f)
            {
                left = newLeft;
                leftIndex = i;
            }
            else
            {
                apex = right;
                apexIndex = rightIndex;
                if (!Same(path.corners.back(), apex))
                    path.corners.push_back(apex);
                left = right = apex;
                leftIndex = rightIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    // The closing portal may already have made the end a corner. Overwriting that corner keeps the
    // end's exact coordinates and its own y; when start and end coincide, a single corner remains.
    if (!Same(path.corners.back(), end))
        path.corners.push_back(end);
    else
        path.corners.back() = end;
    return path;
}
