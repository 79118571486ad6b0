#pragma once
// Taking path names apart and putting them together. '/' is the only separator here: '\' is an
// ordinary character except in ConvertSeparatorsToForwardSlashes (and the canonicalisation of
// PathCanonicalization.h). Results are new strings under label String, except that a result equal
// to the input is a copy of it (its label; a reference stays shared) and a prefix cut by
// TrimAfterLastSeparator keeps the input's label. Pure functions: any thread.
#include <cstddef>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// The non-empty parts of a split path, in order, each under label String.
using PathNameComponentList = std::vector<core::string, stl_allocator<core::string, kMemString>>;

/// The separator set of this platform: primary and alternative separator are both '/'.
constexpr const char* kPlatformPathSeparators = "//";

/// The path without its last component and the separators before it; "/" when only separators
/// precede that component; empty for a single name, an empty path or an empty set.
core::string TrimAfterLastSeparator(const core::string& path, const char* separators);
/// TrimAfterLastSeparator with the set "/".
core::string DeleteLastPathNameComponent(const core::string& path);
/// TrimAfterLastSeparator with both platform separators (the same as the "/" form here).
core::string DeleteLastPathNameComponentAnySeparator(const core::string& path);

/// The text after the last '/' (empty when the path ends with '/'); the whole path when it has none.
core::string GetLastPathNameComponent(const core::string& path);
/// As GetLastPathNameComponent, but a path without '/' comes back as a copy sharing its storage rules.
core::string GetLastPathNameComponentOrPath(const core::string& path);
/// Just past the last '/' among the first length characters, or text itself when there is none.
const char* FindLastPathNameComponent(const char* text, size_t length);
/// The text after the first '/'; empty when there is none.
core::string DeleteFirstPathNameComponent(const core::string& path);

/// The extension of the last component without its '.'; empty when the component has no '.'.
core::string GetPathNameExtension(const core::string& path);
/// The extension inside the text: it runs from the result to text + length (an empty range at
/// text + length when there is none).
const char* FindPathNameExtension(const char* text, size_t length);
/// The path without the extension of its last component and that extension's '.'.
core::string DeletePathNameExtension(const core::string& path);

/// False for an empty path and when any component begins with '.' ('.' and '..' included).
bool HasNoHiddenPathComponent(const core::string& path);
/// True when one of the path's components equals the name, ignoring ASCII case.
bool PathContainsComponent(const core::string& path, const core::string& name);

/// Writes base and name joined by exactly one '/' into output (which keeps its label and may be
/// base or name itself).
void AppendPathName(const core::string& base, const core::string& name, core::string& output);
/// Base and name joined by exactly one '/', as a new string under label String.
core::string AppendPathName(const core::string& base, const core::string& name);
/// path + "." + extension; the path unchanged when the extension is empty.
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
/// AppendPathNameExtension unless either is empty or the path's extension already equals it
/// (ignoring ASCII case).
core::string AppendPathNameExtensionIfMissing(const core::string& path, const core::string& extension);
/// The new prefix joined with what is left of the path after as many characters as the old
/// prefix has (they are not compared); '\' in all three is read as '/'.
core::string ReplacePathNamePrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix);

/// Replaces every '\' by '/' up to the terminating NUL, in place.
void ConvertSeparatorsToForwardSlashes(char* text);
/// Replaces every '\' by '/' in place (the string first owns its text).
void ConvertSeparatorsToForwardSlashes(core::string& path);
/// True for '/' only.
bool IsPathSeparator(char c);
/// The path without one leading '/' when it begins with exactly one; otherwise unchanged.
core::string StripLeadingSlash(const core::string& path);

/// With mustBeginWith: past the prefix and any '/' after it when the path begins with the prefix,
/// else the path. Without: past the first occurrence of the prefix (or at the start when there
/// is none), then past any '/' there.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustBeginWith);
/// SkipPathPrefix comparing and searching with ASCII case folded.
const char* SkipPathPrefixCaseInsensitive(const char* path, const char* prefix, size_t prefixLength, bool mustBeginWith);

/// Each maximal run of characters other than separator, in order; empty runs give nothing.
PathNameComponentList SplitTextAtCharacter(const char* text, size_t length, char separator);
/// SplitTextAtCharacter with '/'.
PathNameComponentList SplitPathNameComponents(const char* text, size_t length);
