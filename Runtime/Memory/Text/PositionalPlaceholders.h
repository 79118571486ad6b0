#pragma once
// Expansion of the placeholders {0} to {9} in message templates. Callers measure first (null
// output), allocate m_ExpandedLength bytes, then expand again into the buffer. Any thread.
#include <cstddef>
#include <cstdint>

/// Maximum number of arguments a template can refer to.
constexpr int32_t kMaxPositionalArguments = 10;

/// The arguments of one expansion; the caller fills the first three fields.
struct PositionalArguments
{
    /// Argument texts; only the first m_Count are read, each for exactly its length in bytes.
    const char* m_Texts[kMaxPositionalArguments] = {};
    /// Byte length of each argument text.
    uint64_t m_Lengths[kMaxPositionalArguments] = {};
    /// Number of arguments, 0 to 10.
    int32_t m_Count = 0;
    /// Written by the expansion: characters written including the terminating NUL.
    uint64_t m_ExpandedLength = 0;
};

/// Expands the template into output (when not null; it must hold m_ExpandedLength bytes) and
/// stores the expanded length in the record. '{{' and '}}' write one brace; '{d}' with d below
/// the count writes argument d; '{d...}' with d not below the count is written as it stands
/// (closed or not);
/// any other '{...}' vanishes.
void ExpandPositionalPlaceholders(const char* templateText, PositionalArguments& arguments, char* output);
