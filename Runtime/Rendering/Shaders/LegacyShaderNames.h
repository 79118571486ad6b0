#pragma once
// The names shaders carried in older versions and the names they carry now ("Diffuse" is now
// "Legacy Shaders/Diffuse"). Names with a leading blank (" Glossy") are old names as they were,
// blank included. Any thread: the table is constant.
#include <cstddef>

#include "Runtime/Memory/Containers/StringFwd.h"

/// One rename.
struct LegacyShaderName
{
    const char* oldName;
    const char* currentName;
};

/// The renames, in the order they are searched.
extern const LegacyShaderName kLegacyShaderNames[];
extern const size_t kLegacyShaderNameCount;

/// The current name of a legacy shader name (exact bytes, the first matching row), or null when
/// `name` is no legacy name.
const char* FindLegacyShaderName(const core::string& name);
