#pragma once
// The base of named assets (meshes, textures, materials, scripts ...): the name is the object's
// own, stored as "m_Name". Abstract: its factory makes nothing. Main thread.
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class NamedObject : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)

public:
    /// An empty name.
    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the name.
    ~NamedObject() override;

    /// The name's characters.
    const char* GetName() const override { return m_Name.c_str(); }
    /// Assigns a text that differs from the current name (byte comparison) under the object's own
    /// label; the current name changes nothing.
    void SetName(const char* name) override;

    /// "m_Name" ("string", meta flags 1), read under the label String.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The name handle itself (tests compare whether it was reassigned).
    const ConstantString& GetNameString() const { return m_Name; }

private:
    ConstantString m_Name;
};
