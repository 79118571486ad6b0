/*
 * Fills a fixture with the shader fixture's shaders, one more keyword shader and two variant
 * collections, and can then write the result to a path. The collections don't use the shader
 * objects added before them: they are built over short-lived empty shaders whose instance IDs are
 * mapped to the wanted path IDs. Filling and writing are separate steps, so a caller can have the
 * same content in memory without a file.
 */
#include "Tests/ShaderFixtures/VariantFixtureFile.h"

#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The pass type of the fixture passes' "LIGHTMODE" "Always".
constexpr int32_t kVariantFixturePassType = 0;

// Unused places are null and come last, since the number of names is read from which places are
// filled. The rows make up each collection's size: 8 rows times 3 shaders is the 24 of
// kVariantFixtureVariantCount, so a new row changes that constant too.
const char* const kVariantFixtureKeywords[][2] = {{nullptr, nullptr}, {"RED_ON", nullptr}, {"FOG_LINEAR", nullptr},
    {"FOG_EXP", nullptr}, {"RED_ON", "FOG_LINEAR"}, {"RED_ON", "FOG_EXP"}, {"QW_SCENE_A", nullptr},
    {"QW_SCENE_A", "QW_SCENE_B"}};

// A collection over the shaders of `shaderPathIDs`: each named by an empty shader object standing
// in for it while the collection is written, mapped to its path ID in this file.
void AddFixtureCollection(SerializedFileFixture& fixture, const char* name, std::vector<int64_t> shaderPathIDs,
    int64_t pathID)
{
    auto* collection = static_cast<ShaderVariantCollection*>(CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    collection->SetName(name);
    std::vector<Shader*> standIns;
    for (int64_t shaderPathID : shaderPathIDs)
    {
        Shader* standIn = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        fixture.MapReference(standIn->GetInstanceID(), 0, shaderPathID);
        standIns.push_back(standIn);
        for (const auto& names : kVariantFixtureKeywords)
        {
            // {"RED_ON", nullptr} gives 1 and the row of two nulls gives 0, the variant without
            // keywords.
            const int32_t count = names[1] != nullptr ? 2 : names[0] != nullptr ? 1 : 0;
            collection->AddVariant(standIn, kVariantFixturePassType, KeywordNamesToBits(names, count));
        }
    }
    fixture.AddObject(*collection, pathID);
    DestroyObjectInstance(collection);
    for (Shader* standIn : standIns)
        DestroyObjectInstance(standIn);
}
} // namespace

bool BuildVariantFixture(SerializedFileFixture& fixture, std::string& error)
{
    if (!BuildShaderFixture(fixture, error))
        return false;
    AddKeywordColorShader(fixture, kVariantFixtureKeywordShader, "Test/WarmupKeywords", "RED_ON");
    AddFixtureCollection(fixture, "Variants/GL", {kShaderFixtureColor, kShaderFixtureGLOnly, kVariantFixtureKeywordShader},
        kVariantFixtureGL);
    AddFixtureCollection(fixture, "Variants/Vulkan", {kShaderFixtureColor, kShaderFixtureVulkanOnly, kShaderFixtureFallbackB},
        kVariantFixtureVulkan);
    return true;
}

bool WriteVariantFixtureFile(const std::string& path, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildVariantFixture(fixture, error))
        return false;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
