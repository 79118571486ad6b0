/*
 * Builds in memory a serialized file of the shader fixture's objects, four materials and a
 * texture, and writes it out whole or cut into fuzz seeds. Both writers start from an empty
 * fixture, run the same build and stop at its first error. Most objects are created live, stored
 * under a fixed path ID and destroyed; the old-sheet material comes from a plain record with a
 * type tree of its own. References go through instance IDs mapped to path IDs, so a mapping is
 * registered before the object naming it is stored, and objects are added in ascending path ID
 * order.
 */
#include "Tests/ShaderFixtures/MaterialFixtureFile.h"

#include <fstream>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Tests/OldSheetMaterialRecord.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Stands for a shader of the file while a material naming it is written: mapped to its path ID.
constexpr int32_t kMaterialFixtureShaderInstanceIDBase = 0x3e000000;
constexpr int32_t kMaterialFixtureTextureFormatRGBA32 = 4;
constexpr int32_t kMaterialFixtureTextureSize = 4;
// Needed only for the old-sheet material, whose type record is filled in by hand; the live
// materials bring their own class record.
constexpr int32_t kMaterialFixtureClassID = 21;

// Gives a material an instance ID to name a shader by, without a live shader object. For path ID 4
// it returns 0x3e000004, mapped to path ID 4 in file 0, the fixture file itself.
int32_t FixtureShaderStandIn(SerializedFileFixture& fixture, int64_t shaderPathID)
{
    const int32_t standIn = kMaterialFixtureShaderInstanceIDBase + int32_t(shaderPathID);
    fixture.MapReference(standIn, 0, shaderPathID);
    return standIn;
}

// The caller owns the returned material until AddFixtureMaterial destroys it. A shaderID of 0
// gives a material without a shader.
Material* MakeFixtureMaterial(const char* name, int32_t shaderID)
{
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    material->SetName(name);
    material->SetShaderID(shaderID);
    return material;
}

// Writes straight into the saved properties, keyed by the name's ID, so a second call with the
// same name replaces the value.
void SaveFloat(Material& material, const char* name, float value)
{
    material.GetSavedProperties().m_Floats[PropertyNameToId(name)] = value;
}

void SaveColor(Material& material, const char* name, float r, float g, float b, float a)
{
    material.GetSavedProperties().m_Colors[PropertyNameToId(name)] = QueltSavedColor {r, g, b, a};
}

// Stores the material, then destroys the live object: finish every edit before this call and do
// not use the pointer after it.
void AddFixtureMaterial(SerializedFileFixture& fixture, Material* material, int64_t pathID)
{
    fixture.AddObject(*material, pathID);
    DestroyObjectInstance(material);
}

// "Mat/OldSheet": its own type record, the saved properties a version-2 sheet.
void AddOldSheetMaterial(SerializedFileFixture& fixture)
{
    OldSheetMaterialRecord<OldSheetNamelessName> record;
    record.m_Name = "Mat/OldSheet";
    record.m_Shader.pathID = kShaderFixturePass;
    OldSheetTexEnv texture;
    texture.m_Scale = Vector2f(3.0f, 3.0f);
    texture.m_Offset = Vector2f(0.25f, 0.5f);
    record.m_SavedProperties.m_TexEnvs.emplace(OldSheetName {0, core::string("_MainTex")}, texture);
    // The two name records differ only in their number and carry no name string, which gives the
    // reader two unnamed elements to cope with.
    record.m_SavedProperties.m_Floats.emplace(OldSheetNamelessName {0}, 0.25f);
    record.m_SavedProperties.m_Floats.emplace(OldSheetNamelessName {1}, 0.75f);
    record.m_SavedProperties.m_Colors.emplace(OldSheetName {0, core::string("_Color")}, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));

    FixtureType type;
    type.typeID = kMaterialFixtureClassID;
    type.hasTree = true;
    // The tree is built from the same record that is written below, so the stored layout and the
    // stored bytes describe the same fields.
    TypeTreeBuildTransfer build;
    build.Init(&type.tree, 0, &record, int32_t(sizeof(record)));
    build.TransferRoot(record, "Material");
    fixture.types.push_back(type);
    FixtureObject object;
    object.pathID = kMaterialFixtureOldSheet;
    // The index of the type pushed just above; another type pushed in between would make this
    // object point at the wrong layout.
    object.type = uint32_t(fixture.types.size() - 1);
    object.data = WriteStoredBytes<BinaryStreamWriteTransfer>(record);
    fixture.objects.push_back(object);
}

// A 4 x 4 brick pattern: dark mortar lines on the first row and column, red elsewhere.
Texture2D* MakeBrickTexture()
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->SetName("Brick");
    if (!texture->CreatePixelStorage(kMaterialFixtureTextureSize, kMaterialFixtureTextureSize,
            kMaterialFixtureTextureFormatRGBA32, 0, 1, -1, 0))
        return texture;
    // Relies on the pixel storage created above, which is why a failed creation returns before
    // this dereference.
    SharedPixelData& pixels = *texture->GetPixelData();
    for (int32_t y = 0; y < kMaterialFixtureTextureSize; ++y)
    {
        for (int32_t x = 0; x < kMaterialFixtureTextureSize; ++x)
        {
            // Rows of four texels at four bytes each: x 2, y 1 starts at byte 4 * (1 * 4 + 2) = 24
            // and is red (170, 50, 40, 255). Seven of the 16 texels are mortar.
            uint8_t* texel = pixels.GetBytes() + 4 * (y * kMaterialFixtureTextureSize + x);
            const bool mortar = x == 0 || y == 0;
            texel[0] = mortar ? 60 : 170;
            texel[1] = mortar ? 60 : 50;
            texel[2] = mortar ? 60 : 40;
            texel[3] = 255;
        }
    }
    return texture;
}
} // namespace

// Adds the shaders first, then path IDs 100 to 103 and 120. When the shader step fails, no
// material or texture has been created yet, so there is nothing to clean up.
bool BuildMaterialFixture(SerializedFileFixture& fixture, std::string& error)
{
    if (!BuildShaderFixture(fixture, error))
        return false;

    // Created before the materials because "Brick" refers to it by instance ID, but stored last
    // because its path ID is the highest. It therefore has to stay alive until the end of the
    // build.
    Texture2D* texture = MakeBrickTexture();
    fixture.MapReference(texture->GetInstanceID(), 0, kMaterialFixtureBrickTexture);

    Material* gray = MakeFixtureMaterial("Mat/Gray", FixtureShaderStandIn(fixture, kShaderFixturePass));
    SaveColor(*gray, "_Color", 0.6f, 0.6f, 0.6f, 1.0f);
    SaveFloat(*gray, "_Cutoff", 0.5f);
    SaveFloat(*gray, "_SrcBlend", 1.0f);
    SaveFloat(*gray, "_DstBlend", 0.0f);
    AddFixtureMaterial(fixture, gray, kMaterialFixtureGray);

    Material* brick = MakeFixtureMaterial("Brick", FixtureShaderStandIn(fixture, kShaderFixtureColor));
    QueltTexEnv brickTexture;
    brickTexture.m_Texture = texture->GetInstanceID();
    brickTexture.m_Scale[0] = brickTexture.m_Scale[1] = 2.0f;
    // Only the x offset is set; the y offset keeps the default of the record.
    brickTexture.m_Offset[0] = 0.5f;
    brick->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = brickTexture;
    SaveColor(*brick, "_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SaveFloat(*brick, "_Intensity", 0.75f);
    brick->SetKeywordString(core::string("RED_ON"));
    MaterialSharedState& brickState = brick->EnsureSharedState();
    brickState.SetTagOverride(GetShaderTagID("RenderType"), GetShaderTagID("Transparent"));
    brickState.SetTagOverride(GetShaderTagID("IgnoreProjector"), GetShaderTagID("True"));
    brickState.DisablePass(GetShaderTagID("COLOR"));
    brickState.DisablePass(GetShaderTagID("MotionVectors"));
    AddFixtureMaterial(fixture, brick, kMaterialFixtureBrick);

    // Placed between 101 and 103 to keep the path IDs ascending.
    AddOldSheetMaterial(fixture);

    Material* noShader = MakeFixtureMaterial("Mat/NoShader", 0);
    SaveFloat(*noShader, "_Glossiness", 0.3f);
    AddFixtureMaterial(fixture, noShader, kMaterialFixtureNoShader);

    fixture.AddObject(*texture, kMaterialFixtureBrickTexture);
    DestroyObjectInstance(texture);

    // The reader looks objects up by ascending path ID: a shader fixture that grows into the
    // materials' path IDs must move them.
    for (size_t i = 1; i < fixture.objects.size(); ++i)
    {
        // Equal IDs are refused as well as descending ones, so a duplicate path ID also fails the
        // build.
        if (fixture.objects[i].pathID <= fixture.objects[i - 1].pathID)
        {
            error = "material fixture: path ID " + std::to_string(fixture.objects[i].pathID) + " is not above the one before it";
            return false;
        }
    }
    return true;
}

bool WriteMaterialFixtureFile(const std::string& path, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildMaterialFixture(fixture, error))
        return false;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The folder must already exist, since opening an output stream does not create it. Files written
// before a failure stay there.
bool WriteMaterialFixtureFuzzSeeds(const std::string& folder, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildMaterialFixture(fixture, error))
        return false;
    struct Seed
    {
        int64_t pathID;
        const char* name;
        uint8_t selector;
    };
    // The selector flags combine by bits: "gray-edited" is 0x08 | 0x20 = 0x28 and
    // "oldsheet-edited" is 0x18 | 0x20 = 0x38.
    const Seed seeds[] = {
        {kMaterialFixtureGray, "gray-binary", kMaterialFuzzBinaryRead},
        {kMaterialFixtureGray, "gray-typechecked", kMaterialFuzzTypeCheckedRead},
        {kMaterialFixtureBrick, "brick-binary", kMaterialFuzzBinaryRead},
        {kMaterialFixtureBrick, "brick-typechecked", kMaterialFuzzTypeCheckedRead},
        {kMaterialFixtureOldSheet, "oldsheet-typechecked", kMaterialFuzzOldSheetRead},
        {kMaterialFixtureNoShader, "noshader-binary", kMaterialFuzzBinaryRead},
        {kMaterialFixtureNoShader, "noshader-typechecked", kMaterialFuzzTypeCheckedRead},
        {kMaterialFixtureGray, "gray-edited", kMaterialFuzzTypeCheckedRead | kMaterialFuzzEditedLayout},
        {kMaterialFixtureOldSheet, "oldsheet-edited", kMaterialFuzzOldSheetRead | kMaterialFuzzEditedLayout},
    };
    // Four edits of the root that toggle its alignment flag, so the layout is the unaltered one.
    const uint8_t kNeutralLayoutEdits[] = {0, 4, 0, 4, 0, 4, 0, 4};
    // Lays a seed out as the selector byte, the eight edit bytes if the selector asks for them,
    // then the object's bytes. A failed open leaves the stream failed, so the writes do nothing
    // and the test after them reports it.
    const auto writeSeed = [&](const char* name, uint8_t selector, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.put(char(selector));
        if ((selector & kMaterialFuzzEditedLayout) != 0)
            file.write(reinterpret_cast<const char*>(kNeutralLayoutEdits), sizeof(kNeutralLayoutEdits));
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            error = "cannot write " + path;
        return bool(file);
    };
    for (const Seed& seed : seeds)
    {
        for (const FixtureObject& object : fixture.objects)
        {
            // The stored bytes are reused as they are, so the three "Mat/Gray" seeds differ only
            // in what precedes the same data.
            if (object.pathID == seed.pathID && !writeSeed(seed.name, seed.selector, object.data))
                return false;
        }
    }
    // The render settings the target reads too, at their defaults.
    RenderSettings* settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    settings->Reset();
    // The bytes are held in a vector of their own, so the settings object can go before the seeds
    // are written.
    const std::vector<uint8_t> settingsBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    DestroyObjectInstance(settings);
    return writeSeed("settings-binary", kMaterialFuzzRenderSettings | kMaterialFuzzBinaryRead, settingsBytes)
        && writeSeed("settings-typechecked", kMaterialFuzzRenderSettings | kMaterialFuzzTypeCheckedRead, settingsBytes);
}
