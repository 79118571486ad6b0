#pragma once
// The attributes an Animator drives itself rather than through a bound field: the root motion
// and root pose components. A float curve of class Animator on one of them binds to its index.
#include <cstdint>

struct TypeRecord;

/// Persistent class ID of Animator.
constexpr int32_t kAnimatorPersistentID = 95;

/// Number of built-in attributes the table knows.
int32_t GetBuiltinAnimatorAttributeCount();
/// The index of the built-in attribute whose name's CRC-32 is `attributeHash`; -1 for none.
int32_t GetBuiltinAnimatorAttributeIndex(uint32_t attributeHash);
/// The name of built-in attribute `index`; null outside the table.
const char* GetBuiltinAnimatorAttributeName(int32_t index);
/// True for the Animator class.
bool IsAnimatorType(const TypeRecord& type);
