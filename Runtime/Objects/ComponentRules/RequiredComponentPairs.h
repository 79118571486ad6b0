#pragma once
// The static table of required-component pairs: each row names a component class and a class that
// must be present before it. The rows are filled during static initialisation, before main; rows
// of classes this player never registers stay in the table and are dropped when the rules are
// built (their records never get a runtime index).
#include <cstddef>

struct TypeRecord;

/// One row: `component` requires `required`.
struct RequiredComponentPair
{
    const TypeRecord* component;
    const TypeRecord* required;
};

/// The number of rows of the table.
constexpr size_t kRequiredComponentPairCount = 95;

/// The table's rows; `count` receives kRequiredComponentPairCount.
const RequiredComponentPair* GetRequiredComponentPairTable(size_t& count);
