// Scene "navigation" (GL core and Vulkan): the independent reference of the navigation game's
// frame, drawn from its writer's table (--table FILE: QueltNavigationGameWriter --export-table)
// without the engine. The table's "frame" records hold the drawn level in the sample game's table
// form (GfxSceneSampleGameTable.h); "place NAME X Y Z" records, which a test appends from what the
// player logged, move each agent's node there. The level so placed is drawn, rasterized on the
// CPU and masked exactly as scene "sample-game" draws its table: frame.png, reference.png,
// edges.png and checks.txt in --out, and beside them "outline.png", the CPU's picture with the
// baked navigation polygons of the table's "vertex" and "poly" records drawn over it as one-pixel
// outlines (for looking at; nothing compares it).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

extern const GfxScene kSceneSampleGame;

namespace
{
struct NavigationPolygons
{
    std::vector<double> vertices; // x y z each
    std::vector<std::vector<int>> polygons;
};

// The table's frame records with the agents placed, written as a sample-game table into `out`
// with the textures the records name copied beside it; false with the reason in `error`.
bool ComposeNavigationFrameTable(const std::string& tablePath, const std::string& out, NavigationPolygons& polygons, std::string& error)
{
    std::ifstream in(tablePath);
    if (!in)
    {
        error = "cannot read " + tablePath;
        return false;
    }
    std::vector<std::string> frame;
    std::map<std::string, std::string> places;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "frame")
            frame.push_back(line.substr(6));
        else if (kind == "place")
        {
            std::string name;
            double x = 0, y = 0, z = 0;
            if (!(fields >> name >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            {
                error = "place wants NAME X Y Z: " + line;
                return false;
            }
            std::ostringstream position;
            position.precision(9);
            position << x << " " << y << " " << z;
            places[name] = position.str();
        }
        else if (kind == "vertex")
        {
            double value[3] = {};
            if (fields >> value[0] >> value[1] >> value[2])
                polygons.vertices.insert(polygons.vertices.end(), value, value + 3);
        }
        else if (kind == "poly")
        {
            int area = 0, count = 0;
            fields >> area >> count;
            std::vector<int> outline(size_t(count > 0 && count <= 6 ? count : 0));
            for (int& vertex : outline)
                fields >> vertex;
            if (fields && !outline.empty())
                polygons.polygons.push_back(outline);
        }
    }
    if (frame.empty())
    {
        error = "the table holds no frame records";
        return false;
    }
    std::ofstream composed(out + "/navigation-frame.table", std::ios::trunc);
    const std::filesystem::path folder = std::filesystem::path(tablePath).parent_path();
    for (std::string record : frame)
    {
        std::istringstream fields(record);
        std::string kind, index, name, parent;
        fields >> kind >> index >> name >> parent;
        const auto place = places.find(name);
        if (kind == "node" && parent == "-1" && place != places.end())
            record = "node " + index + " " + name + " -1 " + place->second + " 0 0 0 1";
        if (kind == "texture")
        {
            std::string width, height, file;
            fields.str(record);
            fields.clear();
            fields >> kind >> name >> width >> height >> file;
            std::error_code failure;
            std::filesystem::copy_file(folder / file, std::filesystem::path(out) / file, std::filesystem::copy_options::overwrite_existing,
                failure);
            if (failure)
            {
                error = "cannot copy the texture file " + (folder / file).string();
                return false;
            }
        }
        composed << record << "\n";
    }
    composed.close();
    if (composed.fail())
    {
        error = "cannot write the composed table into " + out;
        return false;
    }
    return true;
}

NavigationPolygons g_NavigationPolygons;

bool RunNavigation(GfxSceneContext& context)
{
    g_NavigationPolygons = NavigationPolygons();
    if (context.tablePath.empty())
    {
        context.Log("navigation: --table FILE names the navigation game's exported table\n");
        return false;
    }
    std::string error;
    if (!ComposeNavigationFrameTable(context.tablePath, context.outFolder, g_NavigationPolygons, error))
    {
        context.Log("navigation: %s\n", error.c_str());
        return false;
    }
    context.tablePath = context.outFolder + "/navigation-frame.table";
    return kSceneSampleGame.run(context);
}

bool DrawNavigationGL(GfxSceneContext& context, ComparedImage& image)
{
    return kSceneSampleGame.readResult(context, image);
}

bool DrawNavigationVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return kSceneSampleGame.drawVulkanReference(context, image);
}

// The CPU's picture, and the outline picture beside it.
bool RasterizedNavigation(GfxSceneContext& context, ComparedImage& image)
{
    if (!kSceneSampleGame.drawReference(context, image))
        return false;
    SampleGameTable table;
    std::string error;
    if (!ReadSampleGameTable(context.tablePath, table, error))
        return false;
    // The camera's view: a point in the camera's axes is the transposed rotation of its offset
    // from the camera; the camera looks down its +z with +y up.
    const SampleGameWorldPose camera = SampleGameNodeWorldPose(table, int32_t(table.nodes[table.cameraNode].index));
    const double focal = 1.0 / std::tan(0.5 * table.fieldOfView * M_PI / 180.0);
    const double aspect = double(context.width) / double(context.height);
    ComparedImage outline = image;
    const auto project = [&](size_t vertex, double& column, double& row) {
        const double* p = &g_NavigationPolygons.vertices[3 * vertex];
        const double offset[3] = {p[0] - camera.t[0], p[1] - camera.t[1], p[2] - camera.t[2]};
        double view[3];
        for (int axis = 0; axis < 3; ++axis)
            view[axis] = camera.r[0][axis] * offset[0] + camera.r[1][axis] * offset[1] + camera.r[2][axis] * offset[2];
        if (!(view[2] > table.nearClip))
            return false;
        column = (focal * view[0] / (aspect * view[2]) * 0.5 + 0.5) * context.width;
        row = (0.5 - focal * view[1] / view[2] * 0.5) * context.height;
        return true;
    };
    const size_t vertexCount = g_NavigationPolygons.vertices.size() / 3;
    for (const std::vector<int>& polygon : g_NavigationPolygons.polygons)
        for (size_t i = 0; i < polygon.size(); ++i)
        {
            const size_t a = size_t(polygon[i]), b = size_t(polygon[(i + 1) % polygon.size()]);
            double x0, y0, x1, y1;
            if (a >= vertexCount || b >= vertexCount || !project(a, x0, y0) || !project(b, x1, y1))
                continue;
            const int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
            for (int s = 0; s <= steps; ++s)
            {
                const double t = double(s) / steps;
                const long x = std::lround(x0 + t * (x1 - x0)), y = std::lround(y0 + t * (y1 - y0));
                if (x < 0 || y < 0 || x >= long(outline.width) || y >= long(outline.height))
                    continue;
                uint8_t* pixel = &outline.rgba[4 * (size_t(y) * outline.width + size_t(x))];
                pixel[0] = 255;
                pixel[1] = 255;
                pixel[2] = 0;
                pixel[3] = 255;
            }
        }
    if (!WriteSceneImage(context.outFolder + "/outline.png", outline))
        context.Log("navigation: cannot write outline.png into %s\n", context.outFolder.c_str());
    return true;
}
} // namespace

extern const GfxScene kSceneNavigation;
const GfxScene kSceneNavigation = {"navigation",
    "the navigation game's frame drawn from its writer's exported table (--table FILE, agents placed by its place records) "
    "as sample-game draws its table, with the baked polygons' outlines over the CPU's picture in outline.png",
    &RunNavigation, &DrawNavigationGL, &RasterizedNavigation, nullptr, &RasterizedNavigation, false, false, &DrawNavigationVulkan};
