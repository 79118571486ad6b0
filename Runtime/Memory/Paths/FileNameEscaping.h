#pragma once
// Turning a URL-like path into one flat, lower-case file name and decoding the '_' escapes
// again. Pure functions: any thread.
#include "Runtime/Memory/Containers/String.h"

/// Letters, digits and spaces are kept (lower-cased); runs of '/' become '-'; "%XX" is decoded
/// and re-escaped; '?' ends the name; every other byte becomes "_xx" (two lower-case hex
/// digits). The result has label String.
core::string EscapeToFileName(const core::string& text);
/// Decodes each '_' and the up to two characters after it as one hex byte (a space when no hex
/// digit follows). The '-' written for '/' is not turned back. The result has label String.
core::string UnescapeFileName(const core::string& text);
