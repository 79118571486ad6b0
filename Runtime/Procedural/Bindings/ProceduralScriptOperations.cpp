// The script bindings' view of ProceduralMaterial and ProceduralTexture, installed at runtime
// start-up and withdrawn at clean-up. The bindings only ever hand in objects this file answered
// for (AsProceduralMaterial / AsProceduralTexture), so each operation casts without checking.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialScriptOperations.h"

namespace
{
// Forwards each script operation on a Material or Texture to the procedural class behind it. A
// call enters through s_Operations, is downcast by AsMaterial or AsTexture, and ends in a method
// of the object or, for settings that belong to no single material, in the SubstanceSystem. The
// downcasts are unchecked, so an object must first have passed AsProceduralMaterial or
// AsProceduralTexture. The operations object holds no state of its own. Two start-up and clean-up
// callbacks put it in place and take it away again.
ProceduralMaterial& AsMaterial(Material& material)
{
    return static_cast<ProceduralMaterial&>(material);
}

// Unchecked like AsMaterial: a texture of another class here is undefined behaviour, so the
// reference must come from an object AsProceduralTexture accepted.
ProceduralTexture& AsTexture(Texture& texture)
{
    return static_cast<ProceduralTexture&>(texture);
}

// Finds the material through the id stored in the texture and gives null when there is none. Id 0
// means no owner. The DereferencePPtr test comes first, so the lookup by class is made only for an
// id that already leads to an object.
ProceduralMaterial* OwnerOf(const ProceduralTexture& texture)
{
    const int32_t owner = texture.GetOwnerMaterialID();
    if (owner == 0 || DereferencePPtr(owner) == nullptr)
        return nullptr;
    return static_cast<ProceduralMaterial*>(ResolveReferenceOfClass(owner, ProceduralMaterial::GetClassTypeRecord()));
}

// Takes the base types Material and Texture throughout, so callers need only the interface and not
// the procedural classes. Most operations are plain forwards; those with logic of their own deal
// with a missing system, unresolved ids or baked textures.
class ProceduralScriptOperations final : public ProceduralMaterialScriptOperations
{
public:
    // The gate for every Material operation below: null and objects of other classes give null,
    // while classes derived from ProceduralMaterial pass as well.
    Material* AsProceduralMaterial(Object* object) override
    {
        return object != nullptr && object->IsDerivedFrom(*ProceduralMaterial::GetClassTypeRecord())
            ? static_cast<ProceduralMaterial*>(object)
            : nullptr;
    }

    // The same gate for the Texture operations.
    Texture* AsProceduralTexture(Object* object) override
    {
        return object != nullptr && object->IsDerivedFrom(*ProceduralTexture::GetClassTypeRecord())
            ? static_cast<ProceduralTexture*>(object)
            : nullptr;
    }

    void CheckNotFrozen(Material& material, const char* operation) override { AsMaterial(material).CheckNotFrozen(operation); }

    // Rewrites the caller's array so that description i belongs to input i of the material. A
    // material without inputs leaves it empty.
    void GetDescriptions(Material& material, dynamic_array<ProceduralInputDescription>& descriptions) override
    {
        const dynamic_array<SubstanceInput>& inputs = AsMaterial(material).GetData().m_Inputs;
        descriptions.resize_initialized(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const SubstanceInput& input = inputs[i];
            ProceduralInputDescription& description = descriptions[i];
            description.name = input.name.c_str();
            description.label = input.label.c_str();
            description.group = input.group.c_str();
            description.type = input.type;
            // The clamp flag alone decides whether a range is reported; the minimum and maximum
            // below are copied either way, so a reader has to look at hasRange first.
            description.hasRange = (input.flags & kSubstanceInputClamp) != 0;
            description.minimum = input.minimum;
            description.maximum = input.maximum;
            description.step = input.step;
            // The array may come back from an earlier call with its elements still filled. Both
            // nested lists are emptied before they are appended to, or old options and labels
            // would stay in front of the new ones.
            description.enumOptions.clear();
            // Only the text of each item is handed on, in the order of enumValues.
            for (const SubstanceEnumItem& item : input.enumValues)
                description.enumOptions.push_back(core::string(item.text.c_str()));
            description.componentLabels.clear();
            for (const core::string& label : input.componentLabels)
                description.componentLabels.push_back(core::string(label.c_str()));
        }
    }

    bool HasProperty(Material& material, const char* name) override { return AsMaterial(material).HasProceduralProperty(name); }
    bool IsPropertyVisible(Material& material, const char* name) override
    {
        return AsMaterial(material).IsProceduralPropertyVisible(name);
    }
    bool GetBoolean(Material& material, const char* name) override { return AsMaterial(material).GetProceduralBoolean(name); }
    void SetBoolean(Material& material, const char* name, bool value) override { AsMaterial(material).SetProceduralBoolean(name, value); }
    float GetFloat(Material& material, const char* name) override { return AsMaterial(material).GetProceduralFloat(name); }
    void SetFloat(Material& material, const char* name, float value) override { AsMaterial(material).SetProceduralFloat(name, value); }
    // The reference to an array of four fixes the length at compile time, so a shorter buffer does
    // not compile.
    void GetVector(Material& material, const char* name, float (&components)[4]) override
    {
        AsMaterial(material).GetProceduralVector(name, components);
    }
    // Unlike the other setters this one also takes the name of the calling operation and passes it
    // through to the material.
    void SetVector(Material& material, const char* name, const float (&components)[4], const char* operation) override
    {
        AsMaterial(material).SetProceduralVector(name, components, operation);
    }
    int32_t GetEnum(Material& material, const char* name) override { return AsMaterial(material).GetProceduralEnum(name); }
    void SetEnum(Material& material, const char* name, int32_t index) override { AsMaterial(material).SetProceduralEnum(name, index); }
    Texture* GetTexture(Material& material, const char* name) override { return AsMaterial(material).GetProceduralTexture(name); }
    void SetTexture(Material& material, const char* name, Texture* texture) override
    {
        AsMaterial(material).SetProceduralTexture(name, texture);
    }
    core::string GetString(Material& material, const char* name) override { return AsMaterial(material).GetProceduralString(name); }
    void SetString(Material& material, const char* name, const char* value) override
    {
        AsMaterial(material).SetProceduralString(name, value);
    }
    bool IsPropertyCached(Material& material, const char* name) override
    {
        return AsMaterial(material).IsProceduralPropertyCached(name);
    }
    void CacheProperty(Material& material, const char* name, bool cached) override
    {
        AsMaterial(material).CacheProceduralProperty(name, cached);
    }
    void ClearCache(Material& material) override { AsMaterial(material).ClearCache(); }

    int32_t GetCacheSize(Material& material) override { return AsMaterial(material).GetCacheSize(); }
    void SetCacheSize(Material& material, int32_t size) override { AsMaterial(material).SetCacheSize(size); }
    int32_t GetAnimationUpdateRate(Material& material) override { return AsMaterial(material).GetAnimationUpdateRate(); }
    void SetAnimationUpdateRate(Material& material, int32_t rate) override { AsMaterial(material).SetAnimationUpdateRate(rate); }
    void RebuildTextures(Material& material) override { AsMaterial(material).RebuildTextures(); }
    void RebuildTexturesImmediately(Material& material) override { AsMaterial(material).RebuildTexturesImmediately(); }
    bool IsProcessing(Material& material) override { return AsMaterial(material).IsProcessing(); }
    // The answer comes from the system, which is given the material's data; without a system it is
    // false.
    bool IsCachedDataAvailable(Material& material) override
    {
        const SubstanceSystem* system = GetSubstanceSystem();
        return system != nullptr && system->IsCachedDataAvailable(AsMaterial(material).GetData());
    }
    bool IsLoadTimeGenerated(Material& material) override { return AsMaterial(material).IsLoadTimeGenerated(); }
    void SetLoadTimeGenerated(Material& material, bool generated) override { AsMaterial(material).SetLoadTimeGenerated(generated); }
    int32_t GetLoadingBehavior(Material& material) override { return AsMaterial(material).GetData().m_LoadingBehavior; }
    core::string GetPreset(Material& material) override { return AsMaterial(material).GetPreset(); }
    void SetPreset(Material& material, const char* preset) override { AsMaterial(material).SetPreset(preset); }
    // Keeps one entry per output, in the material's order, and writes 0 for an id that is empty or
    // leads to no object. With ids 12, 0 and 15, where 15 no longer resolves, the result is 12, 0,
    // 0. Dropping such entries instead would shift the positions of the rest.
    void GetGeneratedTextures(Material& material, dynamic_array<int32_t>& textures) override
    {
        textures.clear();
        for (int32_t id : AsMaterial(material).GetTextureIDs())
            textures.push_back(id != 0 && DereferencePPtr(id) != nullptr ? id : 0);
    }
    Texture* GetGeneratedTexture(Material& material, const char* name) override
    {
        return AsMaterial(material).GetGeneratedTexture(name);
    }
    bool IsReadable(Material& material) override { return AsMaterial(material).IsReadable(); }
    void SetReadable(Material& material, bool readable) override { AsMaterial(material).SetReadable(readable); }
    void FreezeAndReleaseSourceData(Material& material) override { AsMaterial(material).FreezeAndReleaseSourceData(); }
    bool IsFrozen(Material& material) override { return AsMaterial(material).IsFrozen(); }

    // A setting of the whole system rather than of a material, hence no Material parameter.
    // Without a system it reads as 0.
    int32_t GetProcessorUsage() override
    {
        const SubstanceSystem* system = GetSubstanceSystem();
        return system != nullptr ? system->GetProcessorUsage() : 0;
    }
    // Without a system the value is dropped, not kept for later.
    void SetProcessorUsage(int32_t usage) override
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->SetProcessorUsage(usage);
    }
    // Clears the queue of the whole system, not that of one material, and does nothing when there
    // is no system.
    void StopRebuilds() override
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->ClearProcessingQueue();
    }

    int32_t GetOutputType(Texture& texture) override { return AsTexture(texture).GetOutputType(); }
    // Null when the texture has no owner or the owner's id leads to no object.
    Material* GetOwnerMaterial(Texture& texture) override { return OwnerOf(AsTexture(texture)); }
    bool HasAlpha(Texture& texture) override { return AsTexture(texture).HasAlpha(); }
    bool HasBeenGenerated(Texture& texture) override { return AsTexture(texture).HasBeenGenerated(); }
    // A baked material's textures keep the format their pixels were baked in.
    int32_t GetFormat(Texture& texture) override
    {
        const ProceduralTexture& procedural = AsTexture(texture);
        const ProceduralMaterial* owner = OwnerOf(procedural);
        // The -1 stands for a missing owner, so the test below needs no null check of its own.
        const int32_t behaviour = owner != nullptr ? owner->GetData().m_LoadingBehavior : -1;
        // The baked format is used only if the owner's loading behaviour is one of these two and a
        // baked width is recorded. A texture with width 0 falls through to the engine format even
        // under such an owner.
        if ((behaviour == 2 || behaviour == kProceduralBakeAndDiscard) && procedural.GetBakedParameters().width > 0)
            return procedural.GetBakedParameters().textureFormat;
        return procedural.GetEngineFormat();
    }
    // Works from the baked size, and counts each side as at least 1, so a texture with no baked
    // size (0 x 0) gives 1 and never 0. A 512 x 256 texture gives 131072. The sides are widened to
    // 64 bits before the product, which therefore cannot overflow 32 bits.
    size_t GetPixelCount(Texture& texture) override
    {
        const ProceduralTextureParameters& baked = AsTexture(texture).GetBakedParameters();
        const int64_t width = baked.width > 1 ? baked.width : 1;
        const int64_t height = baked.height > 1 ? baked.height : 1;
        return size_t(width * height);
    }
    bool GetPixels32(Texture& texture, ColorRGBA32* destination, size_t count) override
    {
        return AsTexture(texture).GetPixels32(destination, count);
    }
};

// The single instance the bindings call. It has static storage, so the pointer handed out at
// start-up stays valid until clean-up, and its address is what the withdrawal compares against.
ProceduralScriptOperations s_Operations;

void InstallProceduralScriptOperations(void*)
{
    SetProceduralMaterialScriptOperations(&s_Operations);
}

// Clears the pointer only while it still points at this instance, so operations that someone else
// installed in the meantime stay in place.
void WithdrawProceduralScriptOperations(void*)
{
    if (GetProceduralMaterialScriptOperations() == &s_Operations)
        SetProceduralMaterialScriptOperations(nullptr);
}

// Constructing this object during static initialisation registers the two callbacks. It stands
// after s_Operations, which is therefore already constructed, since objects within one source file
// are initialised in order of definition.
RegisterRuntimeInitializeAndCleanup s_ProceduralScriptOperationsInit(&InstallProceduralScriptOperations,
    &WithdrawProceduralScriptOperations, 0);
} // namespace
