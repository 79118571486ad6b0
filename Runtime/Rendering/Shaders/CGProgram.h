#pragma once
// A stored program source asset (class 109, a TextAsset): it loads and stores exactly the text
// asset's fields, so files that hold one read in the player. Its program path and the file name
// taken from it are filled by no stored field and stay empty after loading. Main thread.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/TextAsset.h"

class CGProgram : public TextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(CGProgram, TextAsset)

public:
    /// The text asset's part, then an empty path and file name.
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CGProgram() override;

    /// Sets the path and, from it, the file name (the text after the last "/", the whole path
    /// when it has none).
    void SetProgramPath(const core::string& path);
    const core::string& GetProgramPath() const { return m_ProgramPath; }
    virtual const core::string& GetProgramFileName() const { return m_ProgramFileName; }

private:
    core::string m_ProgramPath {kMemString};
    core::string m_ProgramFileName {kMemString};
};
