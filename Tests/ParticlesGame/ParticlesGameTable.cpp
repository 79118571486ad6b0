#include "Tests/ParticlesGame/ParticlesGameTable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

std::vector<ParticlesGameSystem> GetParticlesGameSystems()
{
    std::vector<ParticlesGameSystem> systems;

    // Emitted upwards out of a flat box, limited to 2 from a start speed of 5: colour by speed
    // over 0..2.5 puts the limited particles at 0.8 of the gradient.
    ParticlesGameSystem box;
    box.name = "Box";
    box.shape = ParticlesGameShape::kBox;
    box.position[0] = -4.5f;
    box.position[1] = 0.5f;
    box.seed = 4242;
    box.rate = 20.0f;
    box.lifetime = 5.0f;
    box.speed = 5.0f;
    box.size = 0.3f;
    box.boxScale[0] = 2.0f;
    box.boxScale[1] = 1.0f;
    box.boxScale[2] = 0.5f;
    box.colorBySpeed = true;
    box.speedRange[0] = 0.0f;
    box.speedRange[1] = 2.5f;
    box.limit = 2.0f;
    box.dampen = 1.0f;
    systems.push_back(box);

    // Particles leaving a line upwards, each drawing a trail.
    ParticlesGameSystem line;
    line.name = "Line";
    line.shape = ParticlesGameShape::kLine;
    line.position[0] = 4.5f;
    line.position[1] = 0.2f;
    line.seed = 777;
    line.rate = 10.0f;
    line.lifetime = 5.0f;
    line.speed = 1.5f;
    line.size = 0.2f;
    line.radius = 1.5f;
    line.trails = true;
    line.trailLifetime = 0.5f;
    line.trailMinVertexDistance = 0.1f;
    line.trailWidth = 1.0f;
    systems.push_back(line);

    // A sphere of sparks flying out of its surface, some carrying lights, each showing the cells
    // of its own random row of a 4 x 2 sheet texture.
    ParticlesGameSystem sparks;
    sparks.name = "Sparks";
    sparks.shape = ParticlesGameShape::kSphere;
    sparks.position[1] = 1.5f;
    sparks.seed = 31337;
    // More than one a step: the shape's four lanes all place particles.
    sparks.rate = 120.0f;
    sparks.lifetime = 5.0f;
    sparks.speed = 0.5f;
    sparks.size = 0.25f;
    sparks.radius = 1.0f;
    sparks.lightRatio = 0.25f;
    sparks.maxLights = 8;
    sparks.sheetTilesX = 4;
    sparks.sheetTilesY = 2;
    sparks.sheetSingleRow = true;
    sparks.sheetRandomRow = true;
    sparks.sheetTextured = true;
    // A floor plane under the sphere that the lower sparks bounce off, losing half their fall.
    sparks.collides = true;
    sparks.planeHeight = 0.0f;
    sparks.bounce = 0.5f;
    systems.push_back(sparks);

    // A fountain: a cone whose particles rise by a velocity over their lifetime, shrink, turn,
    // take a colour over their lifetime and are blown about by the noise field.
    ParticlesGameSystem fountain;
    fountain.name = "Fountain";
    fountain.shape = ParticlesGameShape::kCone;
    fountain.position[1] = -2.5f;
    fountain.position[2] = 2.0f;
    fountain.seed = 2024;
    fountain.rate = 80.0f;
    fountain.lifetime = 5.0f;
    fountain.speed = 0.5f;
    fountain.size = 0.3f;
    fountain.radius = 1.0f;
    fountain.coneAngle = 30.0f;
    fountain.overLifetime = true;
    fountain.lifetimeVelocity[1] = 0.25f;
    fountain.lifetimeSize = 0.5f;
    fountain.lifetimeTurn = 0.5f;
    fountain.lifetimeColor[0] = 0.2f;
    fountain.lifetimeColor[1] = 0.4f;
    fountain.lifetimeColor[2] = 0.6f;
    // Two octaves of the field blow the rising particles about.
    fountain.noiseOctaves = 2;
    fountain.noiseStrength = 0.6f;
    fountain.noiseFrequency = 0.7f;
    // The upper particles rise against the floor's underside and fall back from it.
    for (int k = 0; k < 3; ++k)
    {
        fountain.worldBoxCentre[k] = kParticlesGameFloorCentre[k];
        fountain.worldBoxSize[k] = kParticlesGameFloorSize[k];
    }
    fountain.worldBounce = 0.5f;
    // The falling sphere drops through the fountain's spray.
    for (int k = 0; k < 3; ++k)
        fountain.worldSphereStart[k] = kParticlesGameBallStart[k];
    fountain.worldSphereRadius = kParticlesGameBallRadius;
    fountain.worldGravity = kParticlesGameGravity;
    // Short lives, so that the fountain's particles die before the last check and its bursts
    // mark where they did.
    fountain.lifetime = 1.5f;
    systems.push_back(fountain);

    // Three still particles left where each of the fountain's particles dies.
    ParticlesGameSystem burst;
    burst.name = "Burst";
    burst.parent = fountain.name;
    burst.burst = 3;
    for (int k = 0; k < 3; ++k)
        burst.position[k] = fountain.position[k];
    burst.seed = 5150;
    burst.lifetime = 2.0f;
    burst.speed = 0.0f;
    burst.size = 0.12f;
    systems.push_back(burst);

    // Particles rising from a line through a trigger zone that spans part of it, calling back as
    // they enter and as they leave.
    ParticlesGameSystem trigger;
    trigger.name = "Trigger";
    trigger.shape = ParticlesGameShape::kLine;
    trigger.position[0] = 4.5f;
    trigger.position[1] = -3.3f;
    trigger.seed = 99;
    trigger.rate = 25.0f;
    trigger.lifetime = 5.0f;
    trigger.speed = 1.5f;
    trigger.size = 0.2f;
    trigger.radius = 1.5f;
    trigger.triggerCentre[0] = 4.5f;
    // Off the grid of places the particles step through, so that no sphere just touches a face.
    trigger.triggerCentre[1] = -2.2137f;
    trigger.triggerSize[0] = 1.0f;
    trigger.triggerSize[1] = 0.5f;
    trigger.triggerSize[2] = 1.0f;
    systems.push_back(trigger);

    // A ring of particles flying out over the 2D area in its plane: those heading down meet the
    // box on the left and the circle on the right and bounce back by half.
    ParticlesGameSystem ring;
    ring.name = "Ring";
    ring.shape = ParticlesGameShape::kCircle;
    ring.position[0] = kParticlesGameArea2DPosition[0];
    ring.position[1] = kParticlesGameArea2DPosition[1] + 1.2f;
    ring.position[2] = kParticlesGameArea2DPosition[2];
    ring.seed = 6502;
    ring.rate = 150.0f;
    ring.lifetime = 5.0f;
    ring.speed = 1.0f;
    ring.size = 0.1f;
    ring.radius = 0.3f;
    for (int k = 0; k < 2; ++k)
    {
        ring.box2DCentre[k] = kParticlesGameArea2DPosition[k] + kParticlesGameBox2DOffset[k];
        ring.box2DSize[k] = kParticlesGameBox2DSize[k];
        ring.circle2DCentre[k] = kParticlesGameArea2DPosition[k] + kParticlesGameCircle2DOffset[k];
    }
    ring.box2DSkin = kParticlesGame2DContactOffset;
    ring.circle2DRadius = kParticlesGameCircle2DRadius;
    ring.bounce2D = 0.5f;
    systems.push_back(ring);

    // Particles leaving the vertices of a small skinned mesh below the view along their baked
    // normals, up into it. Its three triangles differ in area, so that their order by area is one.
    ParticlesGameSystem skin;
    skin.name = "Skin";
    skin.shape = ParticlesGameShape::kSkinnedMesh;
    skin.position[0] = -2.0f;
    skin.position[1] = -6.5f;
    skin.seed = 8086;
    // Several a step: the shape's four lanes all place particles.
    skin.rate = 160.0f;
    skin.lifetime = 5.0f;
    skin.speed = 1.5f;
    skin.size = 0.2f;
    const float vertices[5][6] = {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.6f, 0.0f, 1.0f, 0.3f}, {1.0f, 0.0f, 0.9f, 0.3f, 1.0f, 0.3f}, {-0.5f, 0.0f, 0.3f, -0.3f, 1.0f, 0.0f}};
    for (const float* v : vertices)
    {
        ParticlesGameSkinVertex vertex;
        for (int k = 0; k < 3; ++k)
        {
            vertex.position[k] = v[k];
            vertex.normal[k] = v[3 + k];
        }
        skin.skinVertices.push_back(vertex);
    }
    skin.skinTriangles = {0, 2, 1, 1, 2, 3, 0, 4, 2};
    skin.skinBoneAngle = 20.0f;
    skin.skinBoneOffset[0] = 0.2f;
    skin.skinBoneOffset[1] = 0.1f;
    BakeParticlesGameSkin(skin);
    systems.push_back(skin);

    // Large still particles in the view's empty upper left, each showing the cell of the 4 x 4
    // sheet texture its age reaches: the whole sheet twice over a life from a quarter of the way
    // in, so that the particles alive at the screenshot show every cell between them.
    ParticlesGameSystem sheet;
    sheet.name = "Sheet";
    sheet.shape = ParticlesGameShape::kBox;
    sheet.position[0] = -4.7f;
    sheet.position[1] = 3.9f;
    sheet.seed = 1616;
    sheet.rate = 6.0f;
    sheet.lifetime = 4.0f;
    sheet.speed = 0.0f;
    sheet.size = 0.8f;
    sheet.boxScale[0] = 4.4f;
    sheet.boxScale[1] = 1.8f;
    sheet.boxScale[2] = 0.01f;
    sheet.sheetTilesX = kParticlesGameSheetCells;
    sheet.sheetTilesY = kParticlesGameSheetCells;
    sheet.sheetCycles = 2.0f;
    sheet.sheetStartFrame = 0.25f;
    sheet.sheetTextured = true;
    systems.push_back(sheet);
    MarkParticlesGameParents(systems);
    return systems;
}

void ParticlesGameSheetCellColor(int column, int row, uint8_t (&rgba)[4])
{
    // Red by column, green by row and blue falling along the diagonal: no two cells alike, and
    // each neighbour differs from a cell by at least 60 in some channel.
    rgba[0] = uint8_t(40 + 70 * column);
    rgba[1] = uint8_t(40 + 70 * row);
    rgba[2] = uint8_t(250 - 30 * (column + row));
    rgba[3] = 255;
}

void BakeParticlesGameSkin(ParticlesGameSystem& system)
{
    // The bone turns the mesh about z and moves it; its bind pose is the identity.
    const double angle = double(system.skinBoneAngle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    system.skinBaked.clear();
    for (const ParticlesGameSkinVertex& vertex : system.skinVertices)
    {
        ParticlesGameSkinVertex baked;
        baked.position[0] = float(c * vertex.position[0] - s * vertex.position[1] + system.skinBoneOffset[0]);
        baked.position[1] = float(s * vertex.position[0] + c * vertex.position[1] + system.skinBoneOffset[1]);
        baked.position[2] = float(vertex.position[2] + system.skinBoneOffset[2]);
        baked.normal[0] = float(c * vertex.normal[0] - s * vertex.normal[1]);
        baked.normal[1] = float(s * vertex.normal[0] + c * vertex.normal[1]);
        baked.normal[2] = vertex.normal[2];
        system.skinBaked.push_back(baked);
    }
}

void MarkParticlesGameParents(std::vector<ParticlesGameSystem>& systems)
{
    for (ParticlesGameSystem& system : systems)
    {
        system.deathChildren = false;
        for (const ParticlesGameSystem& child : systems)
            system.deathChildren = system.deathChildren || child.parent == system.name;
    }
}

const ParticlesGameSystem* FindParticlesGameParent(const std::vector<ParticlesGameSystem>& systems, const ParticlesGameSystem& system)
{
    if (system.parent.empty())
        return nullptr;
    for (const ParticlesGameSystem& other : systems)
    {
        if (other.name == system.parent)
            return &other;
    }
    return nullptr;
}

namespace
{
bool Fail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}
} // namespace

bool WriteParticlesGameTable(const std::string& path, std::string* error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return Fail(error, "cannot write " + path);
    char line[768];
    for (const ParticlesGameSystem& s : GetParticlesGameSystems())
    {
        file << "system " << s.name << "\n";
        std::snprintf(line, sizeof(line),
            "shape %d\nposition %.9g %.9g %.9g\nseed %u\nrate %.9g\nlifetime %.9g\nspeed %.9g\nsize %.9g\nradius %.9g\ncone %.9g\n"
            "overLifetime %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n"
            "box %.9g %.9g %.9g\ncolorBySpeed %d %.9g %.9g\nlimit %.9g %.9g\ntrails %d %.9g %.9g %.9g\nplane %d %.9g %.9g\nlights %.9g %d\nsheet %d %d %d %d %.9g %.9g %d\ntrigger %.9g %.9g %.9g %.9g %.9g %.9g\n",
            int(s.shape), s.position[0], s.position[1], s.position[2], s.seed, s.rate, s.lifetime, s.speed, s.size, s.radius,
            s.coneAngle, s.overLifetime ? 1 : 0, s.lifetimeVelocity[0], s.lifetimeVelocity[1], s.lifetimeVelocity[2], s.lifetimeSize,
            s.lifetimeTurn, s.lifetimeColor[0], s.lifetimeColor[1], s.lifetimeColor[2],
            s.boxScale[0], s.boxScale[1], s.boxScale[2], s.colorBySpeed ? 1 : 0, s.speedRange[0], s.speedRange[1], s.limit, s.dampen,
            s.trails ? 1 : 0, s.trailLifetime, s.trailMinVertexDistance, s.trailWidth, s.collides ? 1 : 0, s.planeHeight, s.bounce, s.lightRatio, s.maxLights, s.sheetTilesX, s.sheetTilesY,
            s.sheetSingleRow ? 1 : 0, s.sheetRandomRow ? 1 : 0, s.sheetCycles, s.sheetStartFrame, s.sheetTextured ? 1 : 0,
            s.triggerCentre[0], s.triggerCentre[1], s.triggerCentre[2], s.triggerSize[0], s.triggerSize[1], s.triggerSize[2]);
        file << line;
        std::snprintf(line, sizeof(line), "noise %d %.9g %.9g\n", s.noiseOctaves, s.noiseStrength, s.noiseFrequency);
        file << line;
        std::snprintf(line, sizeof(line), "world %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.worldBoxCentre[0], s.worldBoxCentre[1],
            s.worldBoxCentre[2], s.worldBoxSize[0], s.worldBoxSize[1], s.worldBoxSize[2], s.worldBounce);
        file << line;
        std::snprintf(line, sizeof(line), "worldSphere %.9g %.9g %.9g %.9g %.9g\n", s.worldSphereStart[0], s.worldSphereStart[1],
            s.worldSphereStart[2], s.worldSphereRadius, s.worldGravity);
        file << line << "parent " << (s.parent.empty() ? "-" : s.parent) << " " << s.burst << "\n";
        for (const ParticlesGameSkinVertex& v : s.skinVertices)
        {
            std::snprintf(line, sizeof(line), "skinVertex %.9g %.9g %.9g %.9g %.9g %.9g\n", v.position[0], v.position[1], v.position[2],
                v.normal[0], v.normal[1], v.normal[2]);
            file << line;
        }
        for (const ParticlesGameSkinVertex& v : s.skinBaked)
        {
            std::snprintf(line, sizeof(line), "skinBaked %.9g %.9g %.9g %.9g %.9g %.9g\n", v.position[0], v.position[1], v.position[2],
                v.normal[0], v.normal[1], v.normal[2]);
            file << line;
        }
        for (size_t t = 0; t + 2 < s.skinTriangles.size(); t += 3)
            file << "skinTriangle " << s.skinTriangles[t] << " " << s.skinTriangles[t + 1] << " " << s.skinTriangles[t + 2] << "\n";
        std::snprintf(line, sizeof(line), "world2D %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.box2DCentre[0], s.box2DCentre[1],
            s.box2DSize[0], s.box2DSize[1], s.box2DSkin, s.circle2DCentre[0], s.circle2DCentre[1], s.circle2DRadius, s.bounce2D);
        file << line;
        std::snprintf(line, sizeof(line), "skinBone %.9g %.9g %.9g %.9g\n", s.skinBoneAngle, s.skinBoneOffset[0], s.skinBoneOffset[1],
            s.skinBoneOffset[2]);
        file << line << "end\n";
    }
    file.close();
    if (!file)
        return Fail(error, "cannot write " + path);
    return true;
}

bool ReadParticlesGameTable(const std::string& path, std::vector<ParticlesGameSystem>& systems, std::string* error)
{
    systems.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail(error, "cannot read " + path);
    ParticlesGameSystem* current = nullptr;
    int number = 0;
    for (std::string text; std::getline(file, text);)
    {
        ++number;
        std::istringstream line(text);
        std::string key;
        if (!(line >> key))
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Level1's emitter follows level0's systems (LegacyParticlesGameTable.h reads it).
        if (key == "legacy" && current == nullptr)
            break;
        if (key == "system")
        {
            systems.emplace_back();
            current = &systems.back();
            if (!(line >> current->name))
                return Fail(error, where + "a system without a name");
            continue;
        }
        if (current == nullptr)
            return Fail(error, where + "'" + key + "' before any system");
        ParticlesGameSystem& s = *current;
        int flag = 0, shape = 0;
        bool read = true;
        if (key == "shape")
        {
            read = bool(line >> shape) && (shape == 0 || shape == 4 || shape == 5 || shape == 10 || shape == 12 || shape == 14);
            s.shape = ParticlesGameShape(shape);
        }
        else if (key == "position")
            read = bool(line >> s.position[0] >> s.position[1] >> s.position[2]);
        else if (key == "seed")
            read = bool(line >> s.seed);
        else if (key == "rate")
            read = bool(line >> s.rate);
        else if (key == "lifetime")
            read = bool(line >> s.lifetime) && s.lifetime > 0.0f;
        else if (key == "speed")
            read = bool(line >> s.speed);
        else if (key == "size")
            read = bool(line >> s.size);
        else if (key == "radius")
            read = bool(line >> s.radius);
        else if (key == "cone")
            read = bool(line >> s.coneAngle);
        else if (key == "overLifetime")
        {
            read = bool(line >> flag >> s.lifetimeVelocity[0] >> s.lifetimeVelocity[1] >> s.lifetimeVelocity[2] >> s.lifetimeSize >>
                s.lifetimeTurn >> s.lifetimeColor[0] >> s.lifetimeColor[1] >> s.lifetimeColor[2]);
            s.overLifetime = flag != 0;
        }
        else if (key == "box")
            read = bool(line >> s.boxScale[0] >> s.boxScale[1] >> s.boxScale[2]);
        else if (key == "colorBySpeed")
        {
            read = bool(line >> flag >> s.speedRange[0] >> s.speedRange[1]) && s.speedRange[1] > s.speedRange[0];
            s.colorBySpeed = flag != 0;
        }
        else if (key == "limit")
            read = bool(line >> s.limit >> s.dampen);
        else if (key == "trails")
        {
            read = bool(line >> flag >> s.trailLifetime >> s.trailMinVertexDistance >> s.trailWidth);
            s.trails = flag != 0;
        }
        else if (key == "plane")
        {
            read = bool(line >> flag >> s.planeHeight >> s.bounce) && s.bounce >= 0.0f && s.bounce <= 1.0f;
            s.collides = flag != 0;
        }
        else if (key == "lights")
            read = bool(line >> s.lightRatio >> s.maxLights);
        else if (key == "trigger")
            read = bool(line >> s.triggerCentre[0] >> s.triggerCentre[1] >> s.triggerCentre[2] >> s.triggerSize[0] >> s.triggerSize[1] >>
                s.triggerSize[2]);
        else if (key == "sheet")
        {
            int singleRow = 0, randomRow = 0, textured = 0;
            read = bool(line >> s.sheetTilesX >> s.sheetTilesY >> singleRow >> randomRow >> s.sheetCycles >> s.sheetStartFrame >> textured) &&
                s.sheetTilesX >= 0 && s.sheetTilesX <= 4095 && s.sheetTilesY >= 0 && s.sheetTilesY <= 4095 && s.sheetCycles >= 1.0f &&
                s.sheetStartFrame >= 0.0f && s.sheetStartFrame <= 0.9999f &&
                (textured == 0 || (s.sheetTilesX >= 1 && s.sheetTilesX <= kParticlesGameSheetCells && s.sheetTilesY >= 1 &&
                                      s.sheetTilesY <= kParticlesGameSheetCells));
            s.sheetSingleRow = singleRow != 0;
            s.sheetRandomRow = randomRow != 0;
            s.sheetTextured = textured != 0;
        }
        else if (key == "noise")
            read = bool(line >> s.noiseOctaves >> s.noiseStrength >> s.noiseFrequency) && s.noiseOctaves >= 0 && s.noiseOctaves <= 4 &&
                s.noiseFrequency > 0.0f;
        else if (key == "world")
            read = bool(line >> s.worldBoxCentre[0] >> s.worldBoxCentre[1] >> s.worldBoxCentre[2] >> s.worldBoxSize[0] >>
                s.worldBoxSize[1] >> s.worldBoxSize[2] >> s.worldBounce) && s.worldBounce >= 0.0f && s.worldBounce <= 1.0f &&
                s.worldBoxSize[0] >= 0.0f && s.worldBoxSize[1] >= 0.0f && s.worldBoxSize[2] >= 0.0f;
        else if (key == "worldSphere")
            read = bool(line >> s.worldSphereStart[0] >> s.worldSphereStart[1] >> s.worldSphereStart[2] >> s.worldSphereRadius >>
                s.worldGravity) && s.worldSphereRadius >= 0.0f;
        else if (key == "skinVertex" || key == "skinBaked")
        {
            ParticlesGameSkinVertex v;
            read = bool(line >> v.position[0] >> v.position[1] >> v.position[2] >> v.normal[0] >> v.normal[1] >> v.normal[2]);
            (key == "skinVertex" ? s.skinVertices : s.skinBaked).push_back(v);
        }
        else if (key == "skinTriangle")
        {
            int32_t corners[3] = {};
            read = bool(line >> corners[0] >> corners[1] >> corners[2]);
            s.skinTriangles.insert(s.skinTriangles.end(), corners, corners + 3);
        }
        else if (key == "world2D")
            read = bool(line >> s.box2DCentre[0] >> s.box2DCentre[1] >> s.box2DSize[0] >> s.box2DSize[1] >> s.box2DSkin >> s.circle2DCentre[0] >>
                s.circle2DCentre[1] >> s.circle2DRadius >> s.bounce2D) && s.box2DSize[0] >= 0.0f && s.box2DSize[1] >= 0.0f &&
                s.circle2DRadius >= 0.0f && s.box2DSkin >= 0.0f && s.bounce2D >= 0.0f && s.bounce2D <= 1.0f;
        else if (key == "skinBone")
            read = bool(line >> s.skinBoneAngle >> s.skinBoneOffset[0] >> s.skinBoneOffset[1] >> s.skinBoneOffset[2]);
        else if (key == "parent")
        {
            read = bool(line >> s.parent >> s.burst) && s.burst >= 0 && s.parent != s.name;
            if (s.parent == "-")
                s.parent.clear();
        }
        else if (key == "end")
            current = nullptr;
        else
            return Fail(error, where + "unknown key '" + key + "'");
        if (!read)
            return Fail(error, where + "bad value for '" + key + "'");
    }
    if (current != nullptr)
        return Fail(error, path + ": the last system has no end");
    for (size_t i = 0; i < systems.size(); ++i)
    {
        const ParticlesGameSystem* parent = FindParticlesGameParent(systems, systems[i]);
        if (!systems[i].parent.empty() && (parent == nullptr || parent > &systems[i]))
            return Fail(error, path + ": system " + systems[i].name + " names no parent before it");
        // Every corner names a vertex, and a skinned mesh has one baked vertex for each of its own.
        const ParticlesGameSystem& t = systems[i];
        bool corners = t.skinBaked.size() == t.skinVertices.size();
        for (const int32_t corner : t.skinTriangles)
            corners = corners && corner >= 0 && size_t(corner) < t.skinVertices.size();
        if (!corners || (t.shape == ParticlesGameShape::kSkinnedMesh && t.skinTriangles.empty()))
            return Fail(error, path + ": system " + t.name + " has a damaged skinned mesh");
    }
    MarkParticlesGameParents(systems);
    return true;
}
