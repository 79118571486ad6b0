/*
 * Writes nine seed files, three groups of shaders times three flag bytes, from a shader fixture
 * built once in memory. A file holds the flag byte, then per shader a 32-bit little-endian length
 * and the record, then the mapper record, which has no length and runs to the end.
 */
#include "Tests/ShaderFixtures/ShaderBuildFuzzSeeds.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The two lists run in parallel: name i is registered for the shader at path ID i, so they need
// the same length and order.
struct BuildSeedGroup
{
    // Start of the file name; "color" with flag 3 gives "color-3".
    const char* name;
    // Path IDs of the fixture's shaders, in input order. A stored reference names the input's
    // shader (file ID) mod (count): the fixture's same-file references (file ID 0) name the first.
    std::vector<int64_t> pathIDs;
    std::vector<const char*> registeredNames;
};

// The mapper's bytes: each input shader registered under its name, references as (index, index).
std::vector<uint8_t> WriteMapperRecord(const std::vector<const char*>& names)
{
    SerializedFileFixture fixture;
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    std::vector<Shader*> stand;
    for (size_t i = 0; i < names.size(); ++i)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        stand.push_back(shader);
        // The empty shaders lend the mapper their instance IDs, which this maps to stored
        // references: shader 0 becomes file ID 0 and path ID 1, shader 2 becomes 2 and 3.
        fixture.MapReference(shader->GetInstanceID(), int32_t(i), int64_t(i) + 1);
        mapper->GetShaders().Add(shader->GetInstanceID(), core::string(names[i]));
    }
    // Serializes the mapper while the shaders it refers to still exist; they are destroyed
    // afterwards.
    fixture.AddObject(*mapper, 1);
    DestroyObjectInstance(mapper);
    for (Shader* shader : stand)
        DestroyObjectInstance(shader);
    return fixture.objects.at(0).data;
}

// Lowest byte first whatever the host's order: 258 becomes 2, 1, 0, 0.
void AppendLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}
} // namespace

bool WriteShaderBuildFuzzSeeds(const std::string& folder, std::string& error)
{
    SerializedFileFixture shaders;
    if (!BuildShaderFixture(shaders, error))
        return false;
    // The pointer leads into the fixture's object list, so it holds as long as that list is not
    // changed.
    const auto recordOf = [&](int64_t pathID) -> const std::vector<uint8_t>* {
        for (const FixtureObject& object : shaders.objects)
        {
            if (object.pathID == pathID)
                return &object.data;
        }
        return nullptr;
    };
    const BuildSeedGroup groups[] = {
        {"fallbacks", {kShaderFixtureFallbackB, kShaderFixtureFallbackA}, {"Test/FallbackB", "Test/FallbackA"}},
        {"color", {kShaderFixtureColor, kShaderFixtureGLOnly, kShaderFixtureOldState},
            {"Test/Color", "Legacy Shaders/Diffuse", "Test/OldState"}},
        {"pass", {kShaderFixturePass, kShaderFixtureVulkanOnly}, {"Test/Pass", "Test/VulkanOnly"}},
    };
    for (const BuildSeedGroup& group : groups)
    {
        std::vector<uint8_t> body;
        for (const int64_t pathID : group.pathIDs)
        {
            const std::vector<uint8_t>* record = recordOf(pathID);
            if (record == nullptr)
            {
                error = "the fixture has no shader at path ID " + std::to_string(pathID);
                return false;
            }
            AppendLittleEndian32(body, uint32_t(record->size()));
            body.insert(body.end(), record->begin(), record->end());
        }
        const std::vector<uint8_t> mapper = WriteMapperRecord(group.registeredNames);
        body.insert(body.end(), mapper.begin(), mapper.end());
        for (const uint8_t flags : {uint8_t(1), uint8_t(3), uint8_t(0)})
        {
            const std::string path = folder + "/" + group.name + "-" + std::to_string(flags);
            std::ofstream file(path, std::ios::binary);
            file.put(char(flags));
            file.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
            // One test covers opening as well, since writing to a stream that failed to open
            // leaves it in a failed state.
            if (!file)
            {
                error = "cannot write " + path;
                return false;
            }
        }
    }
    return true;
}
