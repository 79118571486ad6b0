/*
 * Registers a text asset class that also keeps a program path and the file name derived from it.
 */
#include "Runtime/Rendering/Shaders/CGProgram.h"

#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CGProgram, 109)

CGProgram::CGProgram(MemLabelIdentifier label, ObjectCreationMode mode)
    : TextAsset(label, mode)
{
}

CGProgram::~CGProgram() = default;

void CGProgram::SetProgramPath(const core::string& path)
{
    m_ProgramPath = path;
    // Derived here, so path and name change together.
    m_ProgramFileName = GetLastPathNameComponent(m_ProgramPath);
}
