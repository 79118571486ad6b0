// The stored forms of the graphics settings (class 30) and of shader variant collections
// (class 200) from untrusted bytes, read by the binary read or type-checked under the class's
// current layout, in either byte order, then warmed up on the null device. Checked on every input:
// - no read runs past its bytes or leaves a field open (the readers' own promises);
// - accepted settings written back read again to the same bytes; every built-in shader kind, tier
//   and define lookup, in range or not, stays inside the manager's records; selecting the null
//   device's defines and warming up the preloaded collections complete;
// - an accepted collection written back reads again to the same bytes; its shader keys, pointed by
//   their low two bits at nothing, the target's shader, the collection itself or their read value
//   and remapped, keep each shader's variant list strictly ascending in the lookup order (sorted,
//   no duplicates) and Contains finds every variant listed for the shader whose pass type is in
//   range and none other; warming it up leaves it warmed up.
//
// Input: byte 0 picks the class (bit 0: 0 the settings, 1 a collection), the read (bit 1:
// type-checked) and the byte order (bit 2: swapped); the rest is the object's bytes.
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
struct GraphicsSettingsFuzzState
{
    GraphicsSettingsFuzzState()
    {
        FillGlobalManagerTableTypes();
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(shader != nullptr, "the target's shader could not be made");
        TypeTreeBuildTransfer settingsBuild;
        GraphicsSettings* settings = MakeSettings();
        settingsBuild.Init(&settingsLayout, 0, settings, 256);
        settingsBuild.TransferRoot(*settings, "GraphicsSettings");
        DestroyObjectInstance(settings);
        ShaderVariantCollection* collection = MakeCollection();
        TypeTreeBuildTransfer collectionBuild;
        collectionBuild.Init(&collectionLayout, 0, collection, 256);
        collectionBuild.TransferRoot(*collection, "ShaderVariantCollection");
        DestroyObjectInstance(collection);
    }

    // Each read goes into a new object: a read keeps what the bytes leave out, and nothing an
    // earlier input left may be read again.
    static GraphicsSettings* MakeSettings()
    {
        auto* made = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(made != nullptr, "no graphics settings could be made");
        return made;
    }
    static ShaderVariantCollection* MakeCollection()
    {
        auto* made = static_cast<ShaderVariantCollection*>(
            CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(made != nullptr, "no collection could be made");
        return made;
    }

    NullGfxDevice* device = nullptr;
    Shader* shader = nullptr;
    TypeTree settingsLayout {kMemTempAlloc};
    TypeTree collectionLayout {kMemTempAlloc};
};

template<class T>
bool ReadFuzzedObject(const TypeTree& layout, T& object, const char* rootName, bool typeChecked, bool swapped,
    const uint8_t* data, size_t size)
{
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(layout, object, rootName, data, size, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    if (swapped)
        return ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(object, rootName, data, size);
    return ReadFuzzRoot(object, rootName, data, size);
}

template<class T, class Make>
void CheckFuzzedRoundTrip(T& read, const char* rootName, Make make)
{
    const std::vector<uint8_t> written = WriteFuzzRoot(read, rootName);
    T* again = make();
    QUELT_FUZZ_CHECK(ReadFuzzRoot(*again, rootName, written.data(), written.size()), "a written record was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*again, rootName) == written, "a written record read back as another");
    DestroyObjectInstance(again);
}

bool IsInside(const void* address, const void* begin, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(address);
    const auto* start = static_cast<const uint8_t*>(begin);
    return at >= start && at < start + size;
}

void RunSettings(GraphicsSettingsFuzzState& state, bool typeChecked, bool swapped, const uint8_t* data, size_t size)
{
    GraphicsSettings* settings = GraphicsSettingsFuzzState::MakeSettings();
    if (ReadFuzzedObject(state.settingsLayout, *settings, "GraphicsSettings", typeChecked, swapped, data, size))
    {
        CheckFuzzedRoundTrip(*settings, "GraphicsSettings", &GraphicsSettingsFuzzState::MakeSettings);
        for (int32_t kind = -2; kind <= kBuiltinShaderKindCount + 1; ++kind)
        {
            const BuiltinShaderSettings& record = settings->GetBuiltinShaderSettings(kind);
            QUELT_FUZZ_CHECK(IsInside(&record, settings, sizeof(GraphicsSettings)), "a kind's record lies outside the manager");
            (void)record.mode;
        }
        for (int32_t tier = -2; tier <= GraphicsSettings::kTierCount + 1; ++tier)
        {
            const TierGraphicsSettings& record = settings->GetTierSettings(tier);
            QUELT_FUZZ_CHECK(IsInside(&record, settings, sizeof(GraphicsSettings)), "a tier's record lies outside the manager");
        }
        settings->SelectPlatformShaderDefines();
        for (int32_t tier = -1; tier <= GraphicsSettings::kTierCount; ++tier)
        {
            for (int32_t define = -1; define <= ShaderDefineBits::kBitCount; ++define)
            {
                const bool set = settings->HasShaderDefine(tier, define);
                const bool inRange = tier >= 0 && tier < GraphicsSettings::kTierCount && define >= 0
                    && define < ShaderDefineBits::kBitCount;
                QUELT_FUZZ_CHECK(inRange || !set, "a define outside the ranges answered true");
            }
        }
        (void)settings->GetSpritesDefaultMaterial(0);
        settings->WarmUpPreloadedShaders();
    }
    DestroyObjectInstance(settings);
}

// The read keys name no object of this process: the low bits pick one of the target's instead.
class CollectionFuzzKeyRemap : public RemapFunctor
{
public:
    CollectionFuzzKeyRemap(int32_t shaderID, int32_t collectionID)
        : m_ShaderID(shaderID)
        , m_CollectionID(collectionID)
    {
    }
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        const int32_t named[] = {0, m_ShaderID, m_CollectionID, instanceID};
        return named[uint32_t(instanceID) & 3u];
    }

private:
    int32_t m_ShaderID;
    int32_t m_CollectionID;
};

void RunCollection(GraphicsSettingsFuzzState& state, bool typeChecked, bool swapped, const uint8_t* data, size_t size)
{
    ShaderVariantCollection* collection = GraphicsSettingsFuzzState::MakeCollection();
    if (ReadFuzzedObject(
            state.collectionLayout, *collection, "ShaderVariantCollection", typeChecked, swapped, data, size))
    {
        CheckFuzzedRoundTrip(*collection, "ShaderVariantCollection", &GraphicsSettingsFuzzState::MakeCollection);
        CollectionFuzzKeyRemap remap(state.shader->GetInstanceID(), collection->GetInstanceID());
        PPtrRemapTransfer remapTransfer;
        remapTransfer.Init(0, true);
        remapTransfer.SetRemapFunctor(&remap);
        collection->TransferReferenceRemap(remapTransfer);
        for (const auto& [shaderID, variants] : collection->GetShaders())
        {
            for (size_t i = 1; i < variants.size(); ++i)
                QUELT_FUZZ_CHECK(ShaderVariantLess(variants[i - 1], variants[i]), "a variant list is unsorted or repeats");
            Shader* shader = static_cast<Shader*>(ResolveReferenceOfClass(shaderID, Shader::GetClassTypeRecord()));
            if (shader == nullptr)
                continue;
            // A stored pass type outside the range is kept as read, and no lookup takes it.
            for (const ShaderVariant& variant : variants)
            {
                const bool valid = variant.passType >= 0 && variant.passType <= kShaderVariantMaxPassType;
                QUELT_FUZZ_CHECK(collection->Contains(shader, variant.passType, variant.keywords) == valid,
                    "a listed variant is not found, or one of no pass type is");
            }
        }
        collection->WarmUp();
        QUELT_FUZZ_CHECK(collection->IsWarmedUp(), "a warmed-up collection is not marked so");
    }
    DestroyObjectInstance(collection);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GraphicsSettingsFuzzState& state = FuzzObjectState<GraphicsSettingsFuzzState>();
    if (size == 0)
        return 0;
    const bool collection = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    const bool swapped = (data[0] & 4) != 0;
    if (collection)
        RunCollection(state, typeChecked, swapped, data + 1, size - 1);
    else
        RunSettings(state, typeChecked, swapped, data + 1, size - 1);
    return 0;
}
