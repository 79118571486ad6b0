#pragma once
// Testing and repairing a single file name against the strictest file system a project may meet
// (reserved device names, characters no file system accepts). Pure functions: any thread.
#include "Runtime/Memory/Containers/String.h"

/// Outcome of CheckFileName.
enum FileNameCheckResult
{
    kFileNameValid = 0,
    /// A separator, a reserved device name, or a trailing '.' or ' '.
    kFileNameInvalidName = 1,
    /// A leading ' ' or a character of GetInvalidFileNameCharacters.
    kFileNameInvalidCharacter = 2,
};

/// The nine characters no file name may hold, as one C text.
const char* GetInvalidFileNameCharacters();
/// True when the character is not one of GetInvalidFileNameCharacters.
bool IsValidFileNameCharacter(char c);
/// Checks one name; the first failing rule decides. The empty name is valid.
FileNameCheckResult CheckFileName(const core::string& name);
/// True when CheckFileName gives kFileNameValid.
bool IsValidFileName(const core::string& name);
/// The name without leading spaces, a trailing ' ' or '.' and every invalid character replaced
/// by '_' (the input's label); the empty string under label String for a reserved device name.
core::string MakeValidFileName(const core::string& name);
