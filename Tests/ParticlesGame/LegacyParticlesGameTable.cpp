/*
 * Holds the numbers of level1's emitter and moves them to and from a text table. The writer lets
 * WriteParticlesGameTable create the file, then appends a section that opens with a "legacy" line
 * and closes with "end". FloatKeys gives writer and reader one shared list of names and addresses,
 * so a float field added there is handled by both; the rotation flag and the colour keys have code
 * of their own on each side. The reader skips to the section, takes its lines in whatever order
 * they come, and succeeds only at "end" with every value seen once.
 */
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "Tests/ParticlesGame/ParticlesGameTable.h"

LegacyParticlesGameEmitter GetLegacyParticlesGameEmitter()
{
    // A flat ellipsoid above a floor, turned so that its own axes differ from the world's: the
    // particles rise, fall back under the force, spread by the random force, and bounce on the
    // floor until they run out of energy or slow below the kill speed.
    LegacyParticlesGameEmitter e;
    // Fields not set here keep the struct's defaults: x and z stay 0 and the emitter velocity
    // scale stays 0.05.
    e.position[1] = 2.0f;
    e.turnDegrees = 30.0f;
    e.ellipsoid[0] = 1.5f;
    e.ellipsoid[1] = 0.5f;
    e.ellipsoid[2] = 1.0f;
    // The oracle takes the cube root of a draw between this and 1, so particles start no nearer
    // the centre than 0.2^(1/3) = 0.585 of the ellipsoid's radius.
    e.minEmitterRange = 0.2f;
    e.minSize = 0.2f;
    e.maxSize = 0.35f;
    e.minEnergy = 1.5f;
    e.maxEnergy = 2.5f;
    e.minEmission = 30.0f;
    // The rate and the longest energy together bound the particles alive: 45 * 2.5 = 112.5, which
    // the oracle turns into room for 113.
    e.maxEmission = 45.0f;
    e.worldVelocity[1] = 1.0f;
    e.localVelocity[0] = 0.8f;
    e.rndVelocity[0] = 0.5f;
    e.rndVelocity[1] = 0.3f;
    e.rndVelocity[2] = 0.5f;
    e.tangentVelocity[0] = 0.3f;
    e.tangentVelocity[1] = 0.2f;
    e.tangentVelocity[2] = 0.1f;
    e.rndRotation = true;
    e.angularVelocity = 45.0f;
    // A spread to both sides: the spin lies between 45 - 30 = 15 and 45 + 30 = 75 degrees a
    // second.
    e.rndAngularVelocity = 30.0f;

    // Opaque keys from warm to cold, so that every span of the colour animation differs.
    const uint8_t keys[5][4] = {{255, 80, 40, 255}, {255, 160, 40, 255}, {200, 220, 60, 255}, {80, 160, 255, 255}, {40, 60, 200, 255}};
    for (int k = 0; k < 5; ++k)
    {
        for (int c = 0; c < 4; ++c)
            e.colorKeys[k][c] = keys[k][c];
    }
    e.worldRotationAxis[1] = 0.4f;
    e.localRotationAxis[0] = 0.2f;
    e.rndForce[0] = 1.5f;
    e.rndForce[1] = 0.5f;
    e.rndForce[2] = 1.5f;
    e.force[1] = -6.0f;
    // A factor per second, not per frame: after one second without forces 70 % of the velocity is
    // left.
    e.damping = 0.7f;
    // Growth per second as well: a size of 0.2 is 0.26 one second later.
    e.sizeGrow = 0.3f;

    e.bounceFactor = 0.6f;
    e.collisionEnergyLoss = 0.3f;
    e.minKillVelocity = 0.4f;
    // Half of the 0.5 height, which puts the floor's top at y = 0.5. The emitter at y = 2 with a
    // vertical half axis of 0.5 has its lowest point a full unit above that.
    e.floorCentre[1] = 0.25f;
    e.floorSize[0] = 8.0f;
    e.floorSize[1] = 0.5f;
    e.floorSize[2] = 8.0f;
    return e;
}

namespace
{
// Returns false in every case, so that a caller can report and leave in one statement; a null
// `error` drops the reason.
bool Fail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

// One line of the table: its name, how many floats follow, and where they live. `values` points
// into an emitter and owns nothing.
struct LegacyFloatKey
{
    const char* key;
    size_t count;
    float* values;
};

// The pointers reach into `e`, which must outlive the list and stay in place. The order is the
// order of the written lines; names must be unique, since the reader looks lines up by name.
std::vector<LegacyFloatKey> FloatKeys(LegacyParticlesGameEmitter& e)
{
    return {{"position", 3, e.position}, {"turn", 1, &e.turnDegrees}, {"ellipsoid", 3, e.ellipsoid},
        {"minEmitterRange", 1, &e.minEmitterRange}, {"minSize", 1, &e.minSize}, {"maxSize", 1, &e.maxSize}, {"minEnergy", 1, &e.minEnergy},
        {"maxEnergy", 1, &e.maxEnergy}, {"minEmission", 1, &e.minEmission}, {"maxEmission", 1, &e.maxEmission},
        {"emitterVelocityScale", 1, &e.emitterVelocityScale}, {"worldVelocity", 3, e.worldVelocity},
        {"localVelocity", 3, e.localVelocity}, {"rndVelocity", 3, e.rndVelocity}, {"tangentVelocity", 3, e.tangentVelocity},
        {"angularVelocity", 1, &e.angularVelocity}, {"rndAngularVelocity", 1, &e.rndAngularVelocity},
        {"worldRotationAxis", 3, e.worldRotationAxis}, {"localRotationAxis", 3, e.localRotationAxis}, {"rndForce", 3, e.rndForce},
        {"force", 3, e.force}, {"damping", 1, &e.damping}, {"sizeGrow", 1, &e.sizeGrow}, {"bounce", 1, &e.bounceFactor},
        {"energyLoss", 1, &e.collisionEnergyLoss}, {"minKillVelocity", 1, &e.minKillVelocity}, {"floorCentre", 3, e.floorCentre},
        {"floorSize", 3, e.floorSize}};
}
} // namespace

bool WriteParticlesGameTables(const std::string& path, std::string* error)
{
    if (!WriteParticlesGameTable(path, error))
        return false;
    // Append mode keeps level0's systems, which the call above has just written; opening without
    // it would empty the file.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file)
        return Fail(error, "cannot write " + path);
    // A named, non-const copy, because FloatKeys needs addresses that stay valid through the loop.
    LegacyParticlesGameEmitter e = GetLegacyParticlesGameEmitter();
    file << "legacy " << kLegacyParticlesGameSystem << "\n";
    char number[32];
    for (const LegacyFloatKey& key : FloatKeys(e))
    {
        file << key.key;
        for (size_t i = 0; i < key.count; ++i)
        {
            // Nine significant digits bring any float back to the same bits: 0.7f is written as
            // 0.699999988 and reads back as 0.7f.
            std::snprintf(number, sizeof(number), " %.9g", double(key.values[i]));
            file << number;
        }
        file << "\n";
    }
    file << "rndRotation " << (e.rndRotation ? 1 : 0) << "\n";
    for (int k = 0; k < 5; ++k)
        file << "colorKey " << k << " " << int(e.colorKeys[k][0]) << " " << int(e.colorKeys[k][1]) << " " << int(e.colorKeys[k][2])
             << " " << int(e.colorKeys[k][3]) << "\n";
    file << "end\n";
    // Closing flushes the buffer, so a write that fails late, as on a full disk, shows in the
    // check after it.
    file.close();
    if (!file)
        return Fail(error, "cannot write " + path);
    return true;
}

bool ReadLegacyParticlesGameTable(const std::string& path, LegacyParticlesGameEmitter& emitter, std::string* error)
{
    // Starts from the defaults, and values are then stored as their lines are read. After a
    // failure the emitter therefore holds part of the table and is not to be used.
    emitter = LegacyParticlesGameEmitter();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail(error, "cannot read " + path);
    const std::vector<LegacyFloatKey> keys = FloatKeys(emitter);
    std::set<std::string> seen;
    bool inSection = false;
    int number = 0;
    for (std::string text; std::getline(file, text);)
    {
        ++number;
        std::istringstream line(text);
        std::string key;
        if (!(line >> key))
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!inSection)
        {
            // Level0's systems come first; the section starts at its own line.
            inSection = key == "legacy";
            // The rest of the opening line, the system's name, is not compared.
            continue;
        }
        if (key == "end")
        {
            // Every value is needed: a table that lost a line would play another game.
            const size_t expected = keys.size() + 1 + 5;
            // Unknown names and repeats have been refused by now, so the count alone shows that
            // nothing is missing: 28 float lines, one rotation flag and five colour keys make 34.
            if (seen.size() != expected)
                return Fail(error, where + "the legacy section lacks " + std::to_string(expected - seen.size()) + " of its lines");
            return true;
        }
        bool read = true;
        std::string name = key;
        if (key == "rndRotation")
        {
            int flag = 0;
            read = bool(line >> flag) && (flag == 0 || flag == 1);
            emitter.rndRotation = flag != 0;
        }
        else if (key == "colorKey")
        {
            int k = -1, c[4] = {};
            // The index is checked here, before it is used to reach into colorKeys; -1 stands for
            // a line without one.
            read = bool(line >> k >> c[0] >> c[1] >> c[2] >> c[3]) && k >= 0 && k < 5;
            for (int i = 0; i < 4 && read; ++i)
            {
                read = c[i] >= 0 && c[i] <= 255;
                emitter.colorKeys[k][i] = uint8_t(c[i]);
            }
            // The index becomes part of the name, so that five colour lines count as five and a
            // second "colorKey 2" is a repeat.
            name += " " + std::to_string(k);
        }
        else
        {
            const LegacyFloatKey* found = nullptr;
            for (const LegacyFloatKey& candidate : keys)
            {
                if (key == candidate.key)
                    found = &candidate;
            }
            if (found == nullptr)
                return Fail(error, where + "unknown key '" + key + "'");
            for (size_t i = 0; i < found->count && read; ++i)
                read = bool(line >> found->values[i]);
        }
        std::string extra;
        // A word left over means more values than the key takes, which is refused like a missing
        // or malformed one.
        if (!read || (line >> extra))
            return Fail(error, where + "bad value for '" + key + "'");
        if (!seen.insert(name).second)
            return Fail(error, where + "'" + name + "' twice");
    }
    // Reached when the lines run out before "end", as in a table cut short, or when the section
    // never began.
    return Fail(error, path + (inSection ? ": the legacy section has no end" : ": no legacy section"));
}
