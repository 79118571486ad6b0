/*
 * Reads a line-based text scene into the settings and sources of a navigation mesh build. Each
 * line starts with a keyword; shapes become one prepared source at once, while a mesh collects v
 * and f lines until its end line turns them into one. Reading stops at the first bad line with its
 * number in the error, and what earlier lines added to the state stays there. If no line gave
 * bounds, they are computed at the end from all sources.
 */
#include "Tools/NavTool/NavBuildScene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"

namespace
{
// Turns degrees into radians.
constexpr float kSceneDegrees = 3.14159265f / 180.0f;

// Fails on a missing, malformed or infinite number. The values before it have already been written
// to out, so callers must not use out after a false.
bool ReadFloats(std::istringstream& words, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(words >> out[i]) || !std::isfinite(out[i]))
            return false;
    return true;
}

// The optional "area A" and "yaw D" words after a shape.
bool ReadShapeOptions(std::istringstream& words, int32_t& area, float& yaw, std::string& problem)
{
    std::string word;
    while (words >> word)
    {
        if (word == "area")
        {
            // The range check is also what makes the later narrowing to uint8_t lossless.
            if (!(words >> area) || area < 0 || area > 31)
            {
                problem = "an area is 0..31";
                return false;
            }
        }
        else if (word == "yaw")
        {
            if (!ReadFloats(words, &yaw, 1))
            {
                problem = "yaw needs degrees";
                return false;
            }
        }
        else
        {
            problem = "unknown word \"" + word + "\"";
            return false;
        }
    }
    return true;
}

// Fills the matrix four numbers at a time: where the local x, y and z axes go, then the centre. At
// a yaw of 90 degrees c is 0 and s is 1, so local x turns to -z and local z to +x. The bounds must
// be computed after this.
void PlaceSource(NavBuild::PreparedSource& source, const float* centre, float yawDegrees)
{
    const float c = std::cos(yawDegrees * kSceneDegrees), s = std::sin(yawDegrees * kSceneDegrees);
    const float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, centre[0], centre[1], centre[2], 1};
    std::memcpy(source.matrix.m_Data, m, sizeof(m));
}

// Looks the key up by name and writes through a member pointer. Returns false for an unknown key
// and leaves the settings alone.
bool SetSetting(NavMeshBuildSettings& settings, const std::string& key, float value)
{
    // Exactly one of the two pointers is set in each row, and it decides whether the value is
    // stored as a float or an integer. A new setting needs just a new row.
    struct Field
    {
        const char* name;
        float NavMeshBuildSettings::*floatField;
        int32_t NavMeshBuildSettings::*intField;
    };
    static const Field kFields[] = {
        {"agentTypeID", nullptr, &NavMeshBuildSettings::agentTypeID},
        {"agentRadius", &NavMeshBuildSettings::agentRadius, nullptr},
        {"agentHeight", &NavMeshBuildSettings::agentHeight, nullptr},
        {"agentSlope", &NavMeshBuildSettings::agentSlope, nullptr},
        {"agentClimb", &NavMeshBuildSettings::agentClimb, nullptr},
        {"minRegionArea", &NavMeshBuildSettings::minRegionArea, nullptr},
        {"manualCellSize", nullptr, &NavMeshBuildSettings::manualCellSize},
        {"cellSize", &NavMeshBuildSettings::cellSize, nullptr},
        {"manualTileSize", nullptr, &NavMeshBuildSettings::manualTileSize},
        {"tileSize", nullptr, &NavMeshBuildSettings::tileSize},
    };
    for (const Field& field : kFields)
    {
        if (key != field.name)
            continue;
        if (field.floatField != nullptr)
            settings.*field.floatField = value;
        else
            settings.*field.intField = int32_t(std::fmax(std::fmin(value, 2147483520.0f), -2147483520.0f));
        return true;
    }
    return false;
}
} // namespace

// Adds to state.sources and does not clear it, nor does it reset scene.hasBounds, so the caller
// decides what they start with.
bool ReadNavBuildScene(const char* path, NavBuild::NavMeshBuildState& state, NavBuildScene& scene, std::string& error)
{
    std::ifstream file(path);
    if (!file)
    {
        error = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    int lineNumber = 0;
    std::vector<float> meshVertices;
    std::vector<uint16_t> meshIndices;
    // While set, lines are read as mesh data. The variables around it carry the mesh's header and
    // contents from one line to the next.
    bool inMesh = false;
    int32_t meshArea = 0;
    float meshCentre[3] = {};
    float meshYaw = 0.0f;
    // Always returns false, so a caller can report and leave in one statement.
    auto fail = [&](const std::string& problem) {
        error = "line " + std::to_string(lineNumber) + ": " + problem;
        return false;
    };
    while (std::getline(file, line))
    {
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        if (inMesh)
        {
            if (keyword == "v")
            {
                float v[3];
                if (!ReadFloats(words, v, 3))
                    return fail("a vertex needs three numbers");
                // Indices are 16 bits wide, so the last usable vertex number is 65535. This check
                // is what keeps the cast for the faces from cutting a number short.
                if (meshVertices.size() / 3 >= 65536)
                    return fail("a mesh holds at most 65536 vertices");
                meshVertices.insert(meshVertices.end(), v, v + 3);
            }
            else if (keyword == "f")
            {
                long corner[3];
                if (!(words >> corner[0] >> corner[1] >> corner[2]))
                    return fail("a face needs three vertex numbers");
                for (long index : corner)
                {
                    if (index < 0 || size_t(index) >= meshVertices.size() / 3)
                        return fail("a face names a vertex the mesh does not have yet");
                    meshIndices.push_back(uint16_t(index));
                }
            }
            else if (keyword == "end")
            {
                SharedMeshGeometry* geometry = NavBuild::CreateTriangleMeshGeometry(meshVertices.data(),
                    uint32_t(meshVertices.size() / 3), meshIndices.data(), uint32_t(meshIndices.size()));
                if (geometry == nullptr)
                    return fail("the mesh cannot be made");
                NavBuild::PreparedSource source;
                source.kind = NavBuild::kPreparedSourceMesh;
                source.area = uint8_t(meshArea);
                PlaceSource(source, meshCentre, meshYaw);
                float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
                for (size_t i = 0; i < meshVertices.size(); ++i)
                {
                    // The coordinates are one flat list, so i % 3 is the axis, and the first three
                    // values start the range. Without that the zeros would count as a point:
                    // vertices at x = 4 and x = 6 would give 0 to 6 instead of 4 to 6. A mesh with
                    // no vertices keeps zeros.
                    low[i % 3] = i < 3 ? meshVertices[i] : std::fmin(low[i % 3], meshVertices[i]);
                    high[i % 3] = i < 3 ? meshVertices[i] : std::fmax(high[i % 3], meshVertices[i]);
                }
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Centre and half size in the mesh's own space, before yaw and position. For x
                    // from 4 to 6 they are 5 and 1.
                    source.geometryCentre[axis] = (low[axis] + high[axis]) * 0.5f;
                    source.geometryExtent[axis] = (high[axis] - low[axis]) * 0.5f;
                }
                source.geometry = geometry;
                // Comes after the matrix and the geometry fields are filled in. The pass at the
                // end of the reader takes boundsMin and boundsMax from here.
                NavBuild::ComputePreparedSourceBounds(source);
                state.sources.push_back(source);
                // The next mesh must start empty, as its faces count from its own first vertex.
                meshVertices.clear();
                meshIndices.clear();
                inMesh = false;
            }
            else
            {
                return fail("inside a mesh only v, f and end");
            }
            // Keeps mesh lines away from the keywords below; a shape cannot be given before the
            // mesh has ended.
            continue;
        }
        if (keyword == "settings")
        {
            std::string key;
            float value = 0.0f;
            // Takes any number of key and value pairs. Those before a bad one have already been
            // applied when the line fails.
            while (words >> key)
            {
                if (!(words >> value))
                    return fail("setting " + key + " needs a value");
                if (!SetSetting(state.settings, key, value))
                    return fail("unknown setting \"" + key + "\"");
            }
        }
        else if (keyword == "bounds")
        {
            if (!ReadFloats(words, scene.boundsCentre, 3) || !ReadFloats(words, scene.boundsExtent, 3))
                return fail("bounds needs a centre and an extent (six numbers)");
            scene.hasBounds = true;
        }
        else if (keyword == "box" || keyword == "modifier" || keyword == "sphere" || keyword == "capsule")
        {
            float centre[3], size[3];
            if (!ReadFloats(words, centre, 3) || !ReadFloats(words, size, 3))
                return fail(keyword + " needs a centre and a size (six numbers)");
            int32_t area = 0;
            float yaw = 0.0f;
            std::string problem;
            if (!ReadShapeOptions(words, area, yaw, problem))
                return fail(problem);
            NavBuild::PreparedSource source;
            // The last case needs no test of its own, because the branch lets in just these four
            // keywords.
            source.kind = keyword == "box" ? NavBuild::kPreparedSourceBox
                : keyword == "modifier"    ? NavBuild::kPreparedSourceModifierBox
                : keyword == "sphere"      ? NavBuild::kPreparedSourceSphere
                                           : NavBuild::kPreparedSourceCapsule;
            source.area = uint8_t(area);
            std::memcpy(source.size, size, sizeof(size));
            PlaceSource(source, centre, yaw);
            NavBuild::ComputePreparedSourceBounds(source);
            state.sources.push_back(source);
        }
        else if (keyword == "mesh")
        {
            if (!ReadFloats(words, meshCentre, 3))
                return fail("mesh needs a position (three numbers)");
            std::string problem;
            // Reset because area and yaw are optional; otherwise a mesh without them would inherit
            // those of the mesh before.
            meshArea = 0;
            meshYaw = 0.0f;
            if (!ReadShapeOptions(words, meshArea, meshYaw, problem))
                return fail(problem);
            inMesh = true;
        }
        else
        {
            return fail("unknown line \"" + keyword + "\"");
        }
    }
    // The number in this message is that of the last line in the file, not of the mesh line.
    if (inMesh)
        return fail("the last mesh has no end");
    // hasBounds stays false for computed bounds, so the caller can tell them from given ones. With
    // neither bounds nor sources the scene's values are left untouched.
    if (!scene.hasBounds && !state.sources.empty())
    {
        float low[3], high[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Starting from the first source keeps the origin out of the box when no source
            // reaches it.
            low[axis] = state.sources[0].boundsMin[axis];
            high[axis] = state.sources[0].boundsMax[axis];
        }
        for (const NavBuild::PreparedSource& source : state.sources)
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::fmin(low[axis], source.boundsMin[axis]);
                high[axis] = std::fmax(high[axis], source.boundsMax[axis]);
            }
        for (int axis = 0; axis < 3; ++axis)
        {
            // Stored like the numbers of a bounds line, as centre and half size: a range of -2 to
            // 6 becomes 2 and 4.
            scene.boundsCentre[axis] = (low[axis] + high[axis]) * 0.5f;
            scene.boundsExtent[axis] = (high[axis] - low[axis]) * 0.5f;
        }
    }
    return true;
}
