#pragma once
// A stand-in for the Shader class (class 48) until the run-time shader exists: a named object that
// holds one stored shader record (its parsed form, program blob, dependencies and baked flag) and
// nothing of a run-time shader, so that whole serialized files of shaders are written, read and
// dumped through the real readers. Test programs and tools only. Main thread.
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"

class StoredShaderStandIn : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(StoredShaderStandIn, NamedObject)

public:
    StoredShaderStandIn(MemLabelIdentifier label, ObjectCreationMode mode);
    ~StoredShaderStandIn() override;

    void ApplyLoadedState(int32_t mode) override {}

    /// "m_Name", then the stored shader's fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    ShaderStoredForm m_Form;
    /// Slices a fixture writes in place of the empty arrays the engine's write stores.
    const ShaderPlatformSlices* m_WrittenSlices = nullptr;
};
