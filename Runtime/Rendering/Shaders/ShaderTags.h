#pragma once
// Shader tags: every tag name and value ("RenderType", "Opaque", "LIGHTMODE", "FORWARDBASE", ...)
// becomes a 32-bit id, compared without regard to ASCII letter case ("Vertex" and "VERTEX" are one
// tag, read back as first spelled). 0 is no tag: the empty name, and "<invalid>", registered first.
// The well-known tags take ids 1 to 17 and the pass types' light-mode values 18 to 26 (the ones
// that are not already well-known) when the registry is created. Any thread; the registry has
// its own reader-writer spin lock.
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Memory/Containers/String.h"

/// The ids every registry gives its well-known names.
enum WellKnownShaderTag : int32_t
{
    kShaderTagInvalid = 0,
    kShaderTagLightMode = 1,
    kShaderTagShadowCaster = 2,
    kShaderTagShadowCollector = 3,
    kShaderTagVertex = 4,
    kShaderTagVertexLM = 5,
    kShaderTagVertexLMRGBM = 6,
    kShaderTagTrue = 7,
    kShaderTagQueue = 8,
    kShaderTagRequireOptions = 9,
    kShaderTagForceNoShadowCasting = 10,
    kShaderTagIgnoreProjector = 11,
    kShaderTagShadowSupport = 12,
    kShaderTagPassFlags = 13,
    kShaderTagRenderType = 14,
    kShaderTagDisableBatching = 15,
    kShaderTagLodFading = 16,
    kShaderTagRenderPipeline = 17,
    kWellKnownShaderTagCount = 18,
};

/// Pass types: the light-mode values the render loops know, by index.
constexpr int32_t kShaderPassTypeCount = 14;

class ShaderTagRegistry
{
public:
    constexpr ShaderTagRegistry() = default;
    ShaderTagRegistry(const ShaderTagRegistry&) = delete;
    ShaderTagRegistry& operator=(const ShaderTagRegistry&) = delete;

    /// Creates the registry with the well-known names and the pass types. Single-threaded.
    void Create();
    void Destroy();
    bool IsCreated() const { return m_Names != nullptr; }

    /// The id of `name`, registering it when new; 0 for "" (nothing registered), null or before
    /// creation.
    int32_t GetID(const char* name);
    /// The same without the test for "".
    int32_t Register(const char* name);
    /// "" for 0, the name as first registered, or "<unknown tag>" for an id never handed out.
    core::string GetName(int32_t id);
    /// The tag id of pass type `passType` (0 to 13), 0 outside.
    int32_t GetPassTypeTagID(int32_t passType) const;

private:
    struct Names;
    Names* m_Names = nullptr;
    ReadWriteSpinLock m_Lock;
    int32_t m_PassTypes[kShaderPassTypeCount] = {};
};

/// The process-wide registry, created at runtime initialisation after the keyword registry.
ShaderTagRegistry& GetShaderTagRegistry();
void CreateShaderTagRegistry();
void DestroyShaderTagRegistry();
int32_t GetShaderTagID(const char* name);
core::string GetShaderTagName(int32_t id);
int32_t GetShaderPassTypeTagID(int32_t passType);
