#pragma once
// What the script bindings of ProceduralMaterial and ProceduralTexture ask of those classes (185 and
// 186), which live in the procedural-material module above this one. That module installs these
// operations at start-up; until then none are installed, no object is a procedural material or
// texture to the bindings (an instance call meets a null reference) and the static calls answer
// neutral values. Setters raise the frozen material's InvalidOperationException themselves, so a
// binding calls them with the operation's own name. Main thread only.
#include <cstddef>
#include <cstdint>
#include <type_traits>  // the descriptions relocate by bytes

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Object;
class Material;
class Texture;
struct ColorRGBA32;

/// What a script's ProceduralPropertyDescription shows of one input.
struct ProceduralInputDescription
{
    core::string name;
    core::string label;
    core::string group;
    int32_t type = 0;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    dynamic_array<core::string> enumOptions{kMemTempAlloc};
    dynamic_array<core::string> componentLabels{kMemTempAlloc};
};

template<>
struct IsByteRelocatable<ProceduralInputDescription> : std::true_type
{
};

class ProceduralMaterialScriptOperations
{
public:
    virtual ~ProceduralMaterialScriptOperations();

    /// `object` as a procedural material or texture; null when it is none.
    virtual Material* AsProceduralMaterial(Object* object) = 0;
    virtual Texture* AsProceduralTexture(Object* object) = 0;

    /// Raises InvalidOperationException naming `operation` when the material is frozen.
    virtual void CheckNotFrozen(Material& material, const char* operation) = 0;

    virtual void GetDescriptions(Material& material, dynamic_array<ProceduralInputDescription>& descriptions) = 0;
    virtual bool HasProperty(Material& material, const char* name) = 0;
    virtual bool IsPropertyVisible(Material& material, const char* name) = 0;
    virtual bool GetBoolean(Material& material, const char* name) = 0;
    virtual void SetBoolean(Material& material, const char* name, bool value) = 0;
    virtual float GetFloat(Material& material, const char* name) = 0;
    virtual void SetFloat(Material& material, const char* name, float value) = 0;
    /// A vector's or a colour's four components.
    virtual void GetVector(Material& material, const char* name, float (&components)[4]) = 0;
    /// `operation` names the setter ("SetProceduralVector" or "SetProceduralColor").
    virtual void SetVector(Material& material, const char* name, const float (&components)[4], const char* operation) = 0;
    virtual int32_t GetEnum(Material& material, const char* name) = 0;
    virtual void SetEnum(Material& material, const char* name, int32_t index) = 0;
    virtual Texture* GetTexture(Material& material, const char* name) = 0;
    virtual void SetTexture(Material& material, const char* name, Texture* texture) = 0;
    virtual core::string GetString(Material& material, const char* name) = 0;
    virtual void SetString(Material& material, const char* name, const char* value) = 0;
    virtual bool IsPropertyCached(Material& material, const char* name) = 0;
    virtual void CacheProperty(Material& material, const char* name, bool cached) = 0;
    virtual void ClearCache(Material& material) = 0;

    virtual int32_t GetCacheSize(Material& material) = 0;
    virtual void SetCacheSize(Material& material, int32_t size) = 0;
    virtual int32_t GetAnimationUpdateRate(Material& material) = 0;
    virtual void SetAnimationUpdateRate(Material& material, int32_t rate) = 0;
    virtual void RebuildTextures(Material& material) = 0;
    virtual void RebuildTexturesImmediately(Material& material) = 0;
    virtual bool IsProcessing(Material& material) = 0;
    virtual bool IsCachedDataAvailable(Material& material) = 0;
    virtual bool IsLoadTimeGenerated(Material& material) = 0;
    virtual void SetLoadTimeGenerated(Material& material, bool generated) = 0;
    virtual int32_t GetLoadingBehavior(Material& material) = 0;
    virtual core::string GetPreset(Material& material) = 0;
    virtual void SetPreset(Material& material, const char* preset) = 0;
    /// One instance ID per output texture in order, 0 where the texture does not resolve.
    virtual void GetGeneratedTextures(Material& material, dynamic_array<int32_t>& textures) = 0;
    virtual Texture* GetGeneratedTexture(Material& material, const char* name) = 0;
    virtual bool IsReadable(Material& material) = 0;
    virtual void SetReadable(Material& material, bool readable) = 0;
    virtual void FreezeAndReleaseSourceData(Material& material) = 0;
    virtual bool IsFrozen(Material& material) = 0;

    /// The processing system's settings; neutral without one.
    virtual int32_t GetProcessorUsage() = 0;
    virtual void SetProcessorUsage(int32_t usage) = 0;
    virtual void StopRebuilds() = 0;

    virtual int32_t GetOutputType(Texture& texture) = 0;
    virtual Material* GetOwnerMaterial(Texture& texture) = 0;
    virtual bool HasAlpha(Texture& texture) = 0;
    virtual bool HasBeenGenerated(Texture& texture) = 0;
    /// The engine format the script sees.
    virtual int32_t GetFormat(Texture& texture) = 0;
    /// The pixel count GetPixels32 fills: the kept level 0's width times height, at least 1.
    virtual size_t GetPixelCount(Texture& texture) = 0;
    /// The whole level 0 into `destination`; false, with the texture's warning or error, when the
    /// pixels are not kept or do not fit.
    virtual bool GetPixels32(Texture& texture, ColorRGBA32* destination, size_t count) = 0;
};

/// The installed operations, or null.
ProceduralMaterialScriptOperations* GetProceduralMaterialScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetProceduralMaterialScriptOperations(ProceduralMaterialScriptOperations* operations);
