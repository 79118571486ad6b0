#pragma once
// One pass of a sub-shader: a normal pass with its render state and stage programs, a grab pass
// that copies the current target into a texture, or a use pass whose name was not resolved. A
// pass may be shared by several sub-shaders (a shader's own and the clones made for fallbacks),
// each holding one reference; references are taken and dropped on the main thread only.
// ApplyPass runs on the thread that records rendering.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h" // PropertyNameSet
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"

class GrabPassMap;

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    kShaderPassUse = 1,
    kShaderPassGrab = 2,
};

enum ShaderPassFlags : uint32_t
{
    /// "REQUIREOPTIONS" asks for "SOFTVEGETATION".
    kShaderPassFlagSoftVegetation = 1u << 0,
    /// "PASSFLAGS" contains "ONLYDIRECTIONAL".
    kShaderPassFlagOnlyDirectional = 1u << 1,
};

class ShaderPass
{
public:
    /// Reference count 1, pass type 0, no flags, no tags, grab texture name -1.
    explicit ShaderPass(int32_t kind);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    /// Passes live under the label "Shader".
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void AddRef() { ++m_RefCount; }
    /// Destroys the pass at the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    /// Pass type from "LIGHTMODE", flags from "REQUIREOPTIONS" and "PASSFLAGS".
    void ReadTags();
    /// Grab passes need non-power-of-two textures, use passes never are; a normal pass needs a
    /// vertex and a fragment program (printing why not) and a blend state the device can do.
    bool IsSupported(const char* shaderName) const;

    /// Counts one set-pass call, then applies a normal pass's state (ShaderState::Apply) and
    /// returns the vertex program's channel mask; other kinds clear `outPrograms` (6 or null) and
    /// return kShaderStateNoProgramMask. `grabMap` is the render loop's grab textures or null.
    uint32_t ApplyPass(int32_t key, const ShaderParameterSheet* materialSheet, GlobalShaderState& context, Shader* shader,
        GrabPassMap* grabMap, ShaderProgram** outPrograms, const RenderStateOverride* override);

    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    int32_t GetPassType() const { return m_PassType; }
    int32_t GetKind() const { return m_Kind; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    core::string& GetName() { return m_Name; }
    const core::string& GetName() const { return m_Name; }
    /// Tag id to value id.
    std::map<int32_t, int32_t>& GetTags() { return m_Tags; }
    const std::map<int32_t, int32_t>& GetTags() const { return m_Tags; }
    /// -1: "_GrabTexture".
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int32_t nameID) { m_GrabTextureName = nameID; }
    /// The names the pass's programs read, and the stencil reference's property.
    PropertyNameSet& GetUsedPropertyNames() { return m_UsedPropertyNames; }
    const PropertyNameSet& GetUsedPropertyNames() const { return m_UsedPropertyNames; }
    bool HasInstancingVariant() const { return m_HasInstancingVariant; }
    void SetHasInstancingVariant(bool has) { m_HasInstancingVariant = has; }

private:
    ~ShaderPass() = default;

    ShaderState m_State;
    int32_t m_PassType = 0;
    core::string m_Name;
    int32_t m_Kind;
    int32_t m_RefCount = 1;
    uint32_t m_PassFlags = 0;
    std::map<int32_t, int32_t> m_Tags;
    int32_t m_GrabTextureName = -1;
    PropertyNameSet m_UsedPropertyNames;
    bool m_HasInstancingVariant = false;
};
