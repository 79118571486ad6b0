/*
 * Writes the built-in font, its glyph texture and its material into a fixture file, and separately
 * copies the font's licence beside the data. Four table lookups and the read of the font file come
 * first, so nothing is added to the fixture when one of them fails. Texture and material are made
 * as live objects, added and destroyed again, their links going through the fixture's reference
 * map. The font has no live object: it is a stored record with its own type tree, naming the other
 * two by path ID.
 */
#include "Tests/ShaderFixtures/BuiltinFont.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Text/Fonts/Tests/StoredFont.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/TestPaths.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The font class; the writer links no text module, so the font is spelled field by field as a
// version-5 font stores it.
constexpr int32_t kFontClassID = 128;
// Stands for the font shader while the material naming it is written (mapped to its identifier).
constexpr int32_t kFontShaderStandIn = 0x3d000000;
// A dynamic font's case-conversion value.
constexpr int32_t kDynamicFontConvertCase = -2;

// Replaces `bytes` with the whole file. An empty file counts as a failure, as does one that cannot
// be opened, so a caller given true has at least one byte.
bool ReadFileBytes(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && !bytes.empty();
}
} // namespace

bool AddBuiltinFont(SerializedFileFixture& fixture, std::string& error)
{
    // Material, texture and font share the name "Arial.ttf", so the class passed with it picks the
    // row; 0 means there is no such row.
    const int64_t materialIdentifier = BuiltinTableLocalIdentifier(kBuiltinFontName, error, Material::GetClassTypeRecord());
    const int64_t shaderIdentifier = BuiltinTableLocalIdentifier(kBuiltinFontShaderName, error, Shader::GetClassTypeRecord());
    const int64_t textureIdentifier = BuiltinTableLocalIdentifier(kBuiltinFontName, error, Texture2D::GetClassTypeRecord());
    if (materialIdentifier == 0 || shaderIdentifier == 0 || textureIdentifier == 0)
        return false;
    // The font class is a catalogue record here: the writer links no text module.
    const TypeRecord* fontType = FindTypeByPersistentID(kFontClassID);
    // A null type would drop the class filter and let the name alone match the material's or
    // texture's row, so the lookup runs only with a type in hand.
    const int64_t fontIdentifier = fontType != nullptr ? BuiltinTableLocalIdentifier(kBuiltinFontName, error, fontType) : 0;
    if (fontIdentifier == 0)
    {
        error = std::string("the built-in table has no font row for ") + kBuiltinFontName;
        return false;
    }
    const std::string source = TestFontPath(kBuiltinFontSourceFile);
    std::vector<char> fontBytes;
    if (source.empty() || !ReadFileBytes(source, fontBytes))
    {
        error = std::string("cannot read the installed font ") + kBuiltinFontSourceFile + " (fonts-dejavu-core)";
        return false;
    }

    // The glyph texture: empty until the font is loaded, when its atlas storage is made.
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->SetName("Font Texture");
    // The material holds the texture's instance ID; this mapping gives the fixture the path ID to
    // store for it, so it is made before the material is added.
    fixture.MapReference(texture->GetInstanceID(), 0, textureIdentifier);

    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    material->SetName("Font Material");
    // No shader object is made here: the material carries only an ID, which this mapping ties to
    // the shader's row.
    fixture.MapReference(kFontShaderStandIn, 0, shaderIdentifier);
    material->SetShaderID(kFontShaderStandIn);
    QueltTexEnv mainTexture;
    mainTexture.m_Texture = texture->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = mainTexture;
    fixture.AddObject(*material, materialIdentifier);
    fixture.AddObject(*texture, textureIdentifier);
    DestroyObjectInstance(material);
    DestroyObjectInstance(texture);

    // Ascent and line spacing stay 0: the loaded font takes them from its embedded face.
    StoredFont font;
    font.name = core::string(kBuiltinFontName);
    font.lineSpacing = 0.0f;
    font.ascent = 0.0f;
    font.descent = 0.0f;
    font.fontSize = float(kBuiltinFontSize);
    // These links are path IDs already, so they need no reference mapping.
    font.material.pathID = materialIdentifier;
    font.texture.pathID = textureIdentifier;
    font.convertCase = kDynamicFontConvertCase;
    // The resized bytes are indeterminate until the copy below fills all of them.
    font.fontData.resize_uninitialized(fontBytes.size());
    std::memcpy(font.fontData.data(), fontBytes.data(), fontBytes.size());
    font.fontNames.push_back(core::string(kBuiltinFontFamily));
    TypeTree tree;
    TypeTreeBuildTransfer build;
    // Tree and bytes are both produced from StoredFont, which keeps the described layout and the
    // stored data in step.
    build.Init(&tree, 0, &font, int32_t(sizeof(font)));
    build.TransferRoot(font, StoredFont::GetTypeString());
    fixture.AddStoredObject(kFontClassID, tree, WriteStoredBytes<BinaryStreamWriteTransfer>(font), fontIdentifier);
    return true;
}

// Safe to repeat, since an existing copy is overwritten. For the folder "Data" the target is
// "Data/Resources/DejaVuSans-LICENSE.txt".
bool WriteBuiltinFontLicence(const std::string& dataFolder, std::string& error)
{
    const std::filesystem::path target = std::filesystem::path(dataFolder) / kBuiltinFontLicenceInDataFolder;
    std::error_code failure;
    std::filesystem::create_directories(target.parent_path(), failure);
    // Both calls report through the same error code instead of throwing. It is tested rather than
    // the result of create_directories, which is also false when the folder already exists.
    if (!failure)
        std::filesystem::copy_file(kBuiltinFontLicenceSource, target, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure)
    {
        error = std::string("cannot copy the built-in font's licence ") + kBuiltinFontLicenceSource + " to " + target.string();
        return false;
    }
    return true;
}
