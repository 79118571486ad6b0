#pragma once
// The process-wide cache of instance methods found by name in a class or its bases, for the calls
// by name (SendMessage, animation events): one open-addressing table keyed by the class and the
// 32-bit hash of the name. A hit is taken only when the stored method's own name equals the name
// asked for, so two names of one class whose hashes collide never answer each other's method;
// the second of them is then looked up without the cache. Absent methods are cached too.
//
// Created at engine initialisation and emptied after every load of the script assemblies (so no
// method of an unloaded assembly survives). Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// The cached instance method of that name in the class or its bases, or null.
ScriptingMethodPtr FindScriptingMethodCached(ScriptingClassPtr klass, const char* name);
/// The hash of a method name in the cache's key: xxHash32 of its bytes, seed 0x8F37154B.
uint32_t HashScriptingMethodName(const char* name, size_t length);
/// Empties the table back to 32 buckets.
void ClearScriptingMethodCache();
/// Entries and buckets of the table (for tests of its growth).
size_t GetScriptingMethodCacheEntryCount();
size_t GetScriptingMethodCacheBucketCount();
