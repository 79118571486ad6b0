#include "Tests/NavigationGame/Tests/NavigationGamePathReference.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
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
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

bool Same(const NavigationTablePoint& a, const NavigationTablePoint& b)
{
    return FlatDistance(a, b) < 1e-6f;
}

NavigationTablePoint Midpoint(const NavigationTablePoint& a, const NavigationTablePoint& b)
{
    return NavigationTablePoint{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
}
} // namespace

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
            fields >> area >> count;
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
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                out.tile.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        if (!fields && kind != "tile")
        {
            error = "malformed record: " + line;
            return false;
        }
    }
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
    std::vector<NavigationTablePoint> at(count);
    std::vector<bool> done(count, false);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[size_t(first)] = 0.0f;
    at[size_t(first)] = start;
    open.push({0.0f, first});
    float best = std::numeric_limits<float>::infinity();
    while (!open.empty())
    {
        const auto [reached, polygon] = open.top();
        open.pop();
        if (done[size_t(polygon)])
            continue;
        done[size_t(polygon)] = true;
        if (polygon == last)
        {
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
        if (Cross(apex, right, newRight) <= 0.0f)
        {
            if (Same(apex, right) || Cross(apex, left, newRight) > 0.0f)
            {
                right = newRight;
                rightIndex = i;
            }
            else
            {
                apex = left;
                apexIndex = leftIndex;
                if (!Same(path.corners.back(), apex))
                    path.corners.push_back(apex);
                left = right = apex;
                leftIndex = rightIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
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
    if (!Same(path.corners.back(), end))
        path.corners.push_back(end);
    else
        path.corners.back() = end;
    return path;
}
