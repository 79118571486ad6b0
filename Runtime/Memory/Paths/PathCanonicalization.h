#pragma once
// Reducing paths to a canonical form and removing the root of a path written in the long-path,
// device, network-share or drive-letter notations. Unlike PathNames.h these read '\' as a
// separator (it is converted to '/' first). Results keep the input's memory label.
// Pure functions: any thread.
#include "Runtime/Memory/Containers/String.h"

/// The path with '\' read as '/', runs of '/' collapsed, '.' components removed and each '..'
/// removed together with the component before it; a leading '..' is dropped when relative and
/// kept otherwise, and relative also drops the leading '/'. A path left without components gives
/// the empty string; a trailing '/' is kept.
/// This is not a confinement check: a '..' that survives, or one that removes an earlier kept
/// '..', can still name a place outside any base folder, so no caller may use the result to decide
/// whether a path stays inside a folder.
core::string CanonicalizePath(const core::string& path, bool relative);
/// CanonicalizePath of StripPathRoot of the path.
core::string CanonicalizePathWithoutRoot(const core::string& path, bool relative);
/// The path with '\' read as '/' and its "//?/" long-path, "//./" device, "//server/share"
/// and drive-letter roots removed, in that order (the first '/' after a root stays).
core::string StripPathRoot(const core::string& path);
