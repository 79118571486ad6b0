#pragma once
// What a stored Shader (class 48) holds after its name, in stored order: "m_ParsedForm", the five
// arrays of its per-platform program slices ("platforms", "offsets", "compressedLengths",
// "decompressedLengths", "compressedBlob"), "m_Dependencies" ("vector" of "PPtr<Shader>") and
// "m_ShaderIsBaked". The slice arrays are never kept: a read unpacks the executing device's slice
// into the program blob and drops them, and the engine's write stores them empty (and the baked
// flag as 1).
//
// Every read makes a new parsed form (an earlier one is destroyed first), so that a shader read
// again after its parsed form was released never writes through a freed record. A write of a
// shader that holds no parsed form writes a newly made, empty one; the type-tree build describes
// a newly made one. A read the reader refuses as corrupt leaves the shader without sub-shaders and
// without a program blob. Main thread (a loading thread for the object it reads).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"

struct SerializedShader;

struct ShaderReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Shader>";
};
/// A reference to a shader, held as its instance ID.
using ShaderReference = StoredReference<ShaderReferenceNames>;

class ShaderStoredForm
{
public:
    ShaderStoredForm();
    ~ShaderStoredForm();
    ShaderStoredForm(const ShaderStoredForm&) = delete;
    ShaderStoredForm& operator=(const ShaderStoredForm&) = delete;

    /// The fields after the name. `writtenSlices`, when given, is written in place of the empty
    /// slice arrays (writing kinds only).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer, const ShaderPlatformSlices* writtenSlices = nullptr);

    /// The parsed form, null once released.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    /// Takes over `parsedForm` (made by SerializedShader::Create), destroying the one held.
    void SetParsedForm(SerializedShader* parsedForm);
    /// Destroys the parsed form (after the run-time form was built from it).
    void ReleaseParsedForm() { SetParsedForm(nullptr); }

    ShaderProgramBlob& GetProgramBlob() { return m_ProgramBlob; }
    const ShaderProgramBlob& GetProgramBlob() const { return m_ProgramBlob; }

    dynamic_array<ShaderReference> m_Dependencies {kMemShader};
    bool m_ShaderIsBaked = false;

private:
    SerializedShader* m_ParsedForm = nullptr;
    ShaderProgramBlob m_ProgramBlob {kMemShader};
};
