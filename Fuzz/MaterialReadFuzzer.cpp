// The stored forms of materials (class 21) and render settings (class 104) from untrusted bytes,
// each read by the binary read or type-checked under its current layout (a material also under
// the layout of a version-2 saved-properties sheet). Checked on every input:
// - no read runs past its bytes or leaves a field open (the readers' own promises);
// - an accepted record written back reads again, by the binary read, to the same bytes;
// - an accepted material built on the null device with the target's shader ends built, on that
//   shader, with every property the shader declares in its sheet and the saved floats it declares
//   as floats at their saved values; its first pass applies and leaves the global keywords as
//   they were.
//
// Input: byte 0 picks the class (bits 0-2, modulo the count: 0 the material, 1 the render
// settings) and the read (bit 3: type-checked; bit 4 with it, for a material: under the old sheet
// layout; bit 5 with it, for a material: under that layout altered as a hostile file could alter
// it, by the next kMaterialFuzzLayoutEditCount byte pairs); the rest is the object's bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Tests/OldSheetMaterialRecord.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeValidation.h"

namespace
{
constexpr uint8_t kMaterialFuzzClassCount = 2;
constexpr size_t kMaterialFuzzLayoutEditCount = 4;

// The shader every read material is built on: a colour, two floats, a range and a texture, and
// two grab passes (what the null device always runs).
Shader* MakeMaterialFuzzShader()
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    SerializedShader& form = *shader->GetSerializedForm();
    form.m_Name = "Test/MaterialFuzz";
    struct DeclaredProperty
    {
        const char* name;
        int32_t type;
        float value[4];
    };
    const DeclaredProperty declared[] = {
        {"_Color", kSerializedPropertyColor, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"_SrcBlend", kSerializedPropertyFloat, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"_DstBlend", kSerializedPropertyFloat, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"_Cutoff", kSerializedPropertyRange, {0.5f, 0.0f, 1.0f, 0.0f}},
        {"_MainTex", kSerializedPropertyTexture, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const DeclaredProperty& entry : declared)
    {
        SerializedProperty property;
        property.m_Name = entry.name;
        property.m_Type = entry.type;
        std::memcpy(property.m_DefValue, entry.value, sizeof(entry.value));
        if (entry.type == kSerializedPropertyTexture)
            property.m_DefTexture.m_TexDim = 2;
        form.m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    for (const char* name : {"G0", "G1"})
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassGrab;
        pass.m_Name = name;
        subShader.m_Passes.push_back(pass);
    }
    form.m_SubShaders.push_back(subShader);
    shader->GetStoredForm().m_ShaderIsBaked = true;
    shader->AfterStateRead();
    shader->ApplyLoadedState(0);
    QUELT_FUZZ_CHECK(shader->GetParsedForm() != nullptr && shader->IsSupported(), "the target's shader does not build");
    return shader;
}

struct MaterialFuzzState
{
    MaterialFuzzState()
    {
        FillGlobalManagerTableTypes();
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        shader = MakeMaterialFuzzShader();
        OldSheetMaterialRecord<> record;
        TypeTreeBuildTransfer build;
        build.Init(&oldLayout, 0, &record, int32_t(sizeof(record)));
        build.TransferRoot(record, "Material");
    }

    NullGfxDevice* device = nullptr;
    Shader* shader = nullptr;
    // Reset by the target itself: a read over a built material keeps it built (and a write of a
    // built material adds no shader defaults), so every read starts from an unbuilt one.
    FuzzObjectTarget<Material> material {"Material", FuzzObjectReset::kNever};
    FuzzObjectTarget<RenderSettings> settings {"RenderSettings", FuzzObjectReset::kBeforeEachRead};
    TypeTree oldLayout {kMemTempAlloc};
};

// No shader and nothing built: the state a loaded material is read into.
void ResetFuzzedMaterial(Material& material)
{
    material.SetShaderID(0);
    material.Reset();
}

// Alters `layout` by byte pairs (node, edit): a node takes another node's type or field name, a
// version (small, negative ones included), a byte size, or loses or gains its alignment flag.
// False when the altered tree breaks the rules every stored tree is checked against on loading
// (such a tree never reaches a read).
bool EditFuzzedLayout(TypeTree& layout, const uint8_t* edits)
{
    const size_t count = layout.NodeCount();
    for (size_t i = 0; i < kMaterialFuzzLayoutEditCount; ++i)
    {
        const uint8_t edit = edits[2 * i + 1];
        TypeTreeNode& node = layout.GetNode(TypeTreeIterator(&layout, edits[2 * i] % count));
        const TypeTreeNode& other = layout.Nodes()[(edit >> 3) % count];
        switch (edit % 5)
        {
        case 0: node.m_TypeStrOffset = other.m_TypeStrOffset; break;
        case 1: node.m_NameStrOffset = other.m_NameStrOffset; break;
        case 2: node.m_Version = int16_t(int8_t(edit) >> 3); break;
        case 3:
        {
            constexpr int32_t kSizes[] = {-1, 0, 1, 4, 8, 12, 16, 28};
            node.m_ByteSize = kSizes[(edit >> 3) % 8];
            break;
        }
        default: node.m_MetaFlag ^= 0x4000; break;
        }
    }
    return IsValidStoredTypeTree(layout.Nodes().data(), layout.NodeCount(), layout.StringBuffer().data(),
        layout.StringBuffer().size());
}

bool ReadFuzzedMaterial(MaterialFuzzState& state, bool typeChecked, bool oldLayout, bool editedLayout,
    const uint8_t* data, size_t size)
{
    Material& material = *state.material.read;
    ResetFuzzedMaterial(material);
    if (!editedLayout)
    {
        if (!oldLayout)
            return state.material.Read(material, typeChecked, data, size);
        return ReadTypeCheckedFuzzRoot(state.oldLayout, material, "Material", data, size, 0);
    }
    if (size < 2 * kMaterialFuzzLayoutEditCount)
        return false;
    TypeTree layout(oldLayout ? state.oldLayout : state.material.layout);
    if (!EditFuzzedLayout(layout, data))
        return false;
    const size_t edits = 2 * kMaterialFuzzLayoutEditCount;
    return ReadTypeCheckedFuzzRoot(layout, material, "Material", data + edits, size - edits, 0);
}

// The read material on the target's shader, built, and its first pass applied.
void BuildFuzzedMaterial(MaterialFuzzState& state, Material& material)
{
    material.SetShaderID(state.shader->GetInstanceID());
    material.ApplyLoadedState(0);
    const MaterialSharedState* built = material.GetSharedState();
    QUELT_FUZZ_CHECK(built != nullptr && built->IsBuilt(), "a built material has no built state");
    QUELT_FUZZ_CHECK(built->GetShader() == state.shader, "a material is built on another shader");
    const ShaderParameterSheet& sheet = built->GetSheet();
    const ShaderParameterSheet& defaults = *state.shader->GetParsedForm()->GetDefaultProperties();
    for (int32_t type = 0; type < kShaderParamTypeCount; ++type)
    {
        for (int32_t i = defaults.GetSectionBegin(ShaderParamType(type)); i < defaults.GetSectionEnd(ShaderParamType(type)); ++i)
            QUELT_FUZZ_CHECK(sheet.Find(ShaderParamType(type), defaults.GetNameID(i)) >= 0, "a declared property is missing from the sheet");
    }
    for (const auto& [name, value] : material.GetSavedProperties().m_Floats)
    {
        const int32_t index = sheet.Find(kShaderParamFloat, name);
        if (index < 0 || defaults.Find(kShaderParamFloat, name) < 0)
            continue;
        const float stored = sheet.GetFloatAt(index);
        QUELT_FUZZ_CHECK(std::memcmp(&stored, &value, sizeof(float)) == 0, "a saved float did not reach the sheet");
    }
    (void)sheet.GetFlatSize();
    (void)material.ComputeCRC();

    GlobalShaderState& context = GetGlobalShaderState();
    const ShaderKeywordBits before = context.GetKeywords();
    material.SetPass(0, context);
    QUELT_FUZZ_CHECK(context.GetKeywords() == before, "a pass application changed the global keywords");
}

void RunMaterial(MaterialFuzzState& state, bool typeChecked, bool oldLayout, bool editedLayout, const uint8_t* data,
    size_t size)
{
    if (!ReadFuzzedMaterial(state, typeChecked, oldLayout, editedLayout, data, size))
        return;
    Material& read = *state.material.read;
    Material& again = *state.material.again;
    const std::vector<uint8_t> written = WriteFuzzRoot(read, "Material");
    ResetFuzzedMaterial(again);
    QUELT_FUZZ_CHECK(ReadFuzzRoot(again, "Material", written.data(), written.size()), "a written material was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(again, "Material") == written, "a written material read back as another");
    BuildFuzzedMaterial(state, read);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MaterialFuzzState& state = FuzzObjectState<MaterialFuzzState>();
    if (size == 0)
        return 0;
    const uint8_t target = static_cast<uint8_t>((data[0] & 7) % kMaterialFuzzClassCount);
    const bool typeChecked = (data[0] & 8) != 0;
    const bool oldLayout = typeChecked && (data[0] & 16) != 0;
    const bool editedLayout = typeChecked && (data[0] & 32) != 0;
    if (target == 0)
        RunMaterial(state, typeChecked, oldLayout, editedLayout, data + 1, size - 1);
    else
        state.settings.RoundTrip(typeChecked, data + 1, size - 1);
    return 0;
}
