#pragma once
// The shader asset (class 48): read in its stored form (the serialized shader, the executing
// device's program blob, the dependency list and the baked flag) and, when applied after loading,
// parsed once into its run-time form. A shader whose run-time form cannot be built, or has no
// sub-shader, borrows the built-in error shader's form (ErrorShader.h) and counts as unsupported;
// before the error shader exists such a shader has no form at all.
//
// A shader is supported exactly when it holds a parsed form of its own. The stored form is dropped
// by the parse whatever its outcome; a read after that (a reload) brings a fresh one and the next
// apply parses again. A shader being parsed counts as having no parsed form, so that a fallback or
// use-pass chain that comes back to it ends instead of parsing it again.
//
// Main thread, except AfterStateRead, which runs on the thread that read the object.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"

class Matrix4x4f;
class ParsedShader;
class ShaderParameterSheet;
class Texture;
class ShaderPass;
struct SerializedShader;
struct Vector4f;
/// A shader's list of the shaders it refers to (instance IDs), as its stored form holds it.
using ShaderDependencyList = dynamic_array<ShaderReference>;

class Shader : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Shader, NamedObject)

public:
    /// Empty name, empty stored form, on the error shader's parsed form (none while the error
    /// shader itself is made); the first shader of a shader-system life sets the global maximum
    /// LOD. Unless made by a loading thread, a borrowed form is set up at once.
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Forgets the error shader's cache when this is it; the forms were released before.
    ~Shader() override;

    /// Resets a script's recorded pass of this shader and frees the parsed form (unless borrowed)
    /// and the stored form; materials on this shader switch to the error shader.
    void ReleaseBeforeDestroy() override;
    /// EnsureParsed; the mode is ignored.
    void ApplyLoadedState(int32_t mode) override;
    /// See AfterStateRead.
    void ApplyLoadedStateThreaded() override { AfterStateRead(); }
    /// After a read: a shader on the borrowed form waits for its parse (no form, needs parse); a
    /// shader with its own form parses again on the next apply when the read brought new data.
    void AfterStateRead();

    /// The shader's own name (not the stored "m_Name" of the named-object part).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    const core::string& GetNameString() const { return m_ShaderName; }

    /// "m_Name", then the stored form's fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Parses when the needs-parse flag is set or no parsed form is held, then sets up the form;
    /// nothing while this shader is being parsed or once its stored form is gone. (Nested parses
    /// through a file's chains are bounded by the builder's lookups, FindShaderWhileBuilding.)
    void EnsureParsed();
    /// The parsed form's selection step with this shader, then the shadow-caster pass again.
    void PostLoad();

    /// Own parsed form, the error shader's, or null.
    ParsedShader* GetParsedForm() const { return m_ParsedForm; }
    /// A parsed form of its own.
    bool IsSupported() const;
    /// While its parse runs: a lookup that comes back to it finds it without a parsed form.
    bool IsBeingParsed() const { return m_BeingParsed; }
    bool NeedsParse() const { return m_NeedsParse; }

    /// The parsed form's active sub-shader (0 without a parsed form).
    int32_t GetActiveSubShaderIndex() const;
    /// A new sheet owned by the caller, copied from the parsed form's defaults; null without one.
    ShaderParameterSheet* CloneDefaultProperties(MemLabelIdentifier label) const;
    /// The shadow-caster pass serving sub-shader `subShaderIndex` (a valid index) and its index in
    /// its sub-shader: none when the sub-shader may not cast shadows, else its own, else the
    /// shader-wide one (the first in any sub-shader).
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& outPassIndex) const;
    /// The shader-wide shadow-caster pass and its index (0 when none).
    ShaderPass* GetShaderWideShadowCasterPass() const { return m_ShadowCasterPass; }
    int32_t GetShaderWideShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    /// The first sub-shader whose tag `tagID` holds exactly `valueID`; -1 when none.
    int32_t FindSubShaderWithTag(int32_t tagID, int32_t valueID) const;
    /// The shader filling the parsed form's dependency `name` (exact), found by its shader name.
    Shader* GetDependency(const core::string& name);

    /// -1: the global maximum LOD applies. Without a parsed form, set does nothing and get gives -1.
    void SetMaximumLOD(int32_t lod);
    int32_t GetMaximumLOD() const;

    /// Process-wide: a changed value re-runs the selection of every shader with a parsed form.
    static void SetGlobalMaximumLOD(int32_t lod);
    static int32_t GetGlobalMaximumLOD();
    /// Compared byte for byte; a changed name re-runs every shader's selection.
    static void SetGlobalRenderPipeline(const core::string& name);
    static const core::string& GetGlobalRenderPipeline();

    // The global property values every draw falls back to (ShaderGlobals.cpp). Floats and textures
    // live in the global sheet; vectors and matrices too, except under the ids of the device's
    // built-in values (tagged, 0x40000000 and up), which address the calling thread's device table
    // (nothing is stored, and zeros are read, on a thread without a device). Absent values read 0,
    // zeros, the identity matrix and null.
    static void SetGlobalFloat(int32_t nameID, float value);
    static float GetGlobalFloat(int32_t nameID);
    static void SetGlobalVector(int32_t nameID, const Vector4f& value);
    static Vector4f GetGlobalVector(int32_t nameID);
    static void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    static Matrix4x4f GetGlobalMatrix(int32_t nameID);
    /// Null stores no texture (id 0) under the name.
    static void SetGlobalTexture(int32_t nameID, const Texture* texture);
    /// The texture stored under the name, null when absent, 0 or no longer alive.
    static Texture* GetGlobalTexture(int32_t nameID);

    // What the builder and the tools read of the stored form.
    ShaderStoredForm& GetStoredForm() { return m_StoredForm; }
    const ShaderStoredForm& GetStoredForm() const { return m_StoredForm; }
    /// The serialized shader until the parse, then null.
    SerializedShader* GetSerializedForm() const { return m_StoredForm.GetParsedForm(); }
    const ShaderProgramBlob& GetProgramBlob() const { return m_StoredForm.GetProgramBlob(); }
    ShaderDependencyList& GetDependencies() { return m_StoredForm.m_Dependencies; }
    bool IsBaked() const { return m_StoredForm.m_ShaderIsBaked; }
    /// Slices a writer (fixtures, built-in resources) stores in place of the empty arrays that the
    /// engine's write stores; null restores those.
    void SetWrittenSlices(const ShaderPlatformSlices* slices) { m_WrittenSlices = slices; }

    // The end-of-frame replacement (ErrorShader.cpp).
    /// Frees an own parsed form and borrows the error shader's (no shadow-caster pass; a script's
    /// recorded pass of this shader is reset). Nothing on the borrowed form already.
    void SwitchToErrorParsedForm();
    /// Drops the sub-shaders that lost every pass on this device; the shadow-caster pass is looked
    /// up again when there was one. False when no sub-shader is left.
    bool RevalidateParsedForm();
    /// Lets go of the parsed form without freeing it (the error shader's own, freed by its owner).
    void ForgetParsedForm();

private:
    void ParseSerializedForm();
    void DestroyOwnParsedForm();
    void FindFirstShadowCasterPass();
    static void PostLoadAllShaders();

    ParsedShader* m_ParsedForm = nullptr;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName {kMemString};
    ShaderStoredForm m_StoredForm;
    bool m_NeedsParse = false;
    bool m_BeingParsed = false;
    const ShaderPlatformSlices* m_WrittenSlices = nullptr;
};
