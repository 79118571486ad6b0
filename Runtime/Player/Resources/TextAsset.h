#pragma once
// TextAsset (class 49): a named asset holding text, stored as "m_Script". Its text and its bytes
// are the same data, embedded NULs included. Main thread.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

class TextAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextAsset() override;

    /// "m_Name", "m_Script".
    QUELT_DECLARE_OBJECT_TRANSFERS

    const core::string& GetText() const { return m_Script; }
    void SetText(const char* bytes, size_t length) { m_Script.assign(bytes, length); }

private:
    core::string m_Script;
};
