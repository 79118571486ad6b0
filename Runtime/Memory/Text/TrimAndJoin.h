#pragma once
// Trimming a set of characters off both ends of a string, and joining two strings with a
// separator that appears only between two non-empty parts. Pure functions: any thread.
#include "Runtime/Memory/Containers/String.h"

/// The text between the first and the last byte not in the set (C text), under the text's label;
/// the empty string under label String when every byte is in the set. An empty set keeps the text.
core::string TrimCharacters(const core::string& text, const char* set);
/// A copy of first (its label) + separator when both parts are non-empty + second.
core::string JoinWithSeparator(const core::string& first, const core::string& separator, const core::string& second);
