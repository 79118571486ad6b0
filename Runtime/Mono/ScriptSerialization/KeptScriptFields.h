#pragma once
// The script-field bytes of a behaviour read on the loading thread. There the behaviour has no
// managed instance yet (instances are made on the main thread, when the loaded state is applied),
// so the read keeps what is left of the object's byte range, with the file its stored references
// belong to, and the main thread reads it into the instance once that exists.
//
//     // loading thread, inside the object's binary read:
//     KeptScriptFields* kept = KeepScriptFieldBytes(transfer.GetCache(), transfer.GetOptions(), false);
//     // or inside its type-checked read (another stored layout, or the other byte order):
//     KeptScriptFields* kept = KeepTypeCheckedScriptFields(transfer);
//     // main thread, after the instance was made:
//     ReadKeptScriptFields(*kept, instance, klass, cache);
//     DestroyKeptScriptFields(kept);
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class BlockCacheReader;
class TypeCheckedReadTransfer;
struct MonoScriptCache;
struct KeptScriptFields;

/// Takes the rest of the reader's range (the object's script fields: they come last) and the file
/// being read; null when nothing is left or the reader is out of range. `swapped`: the bytes are
/// in the other byte order.
KeptScriptFields* KeepScriptFieldBytes(BlockCacheReader& reader, uint32_t options, bool swapped);
/// Takes the object's bytes and a copy of the stored layout of the transfer's open field (the
/// object's root: the script fields are looked up among its stored children again later), with the
/// transfer's options and the file being read; null when the transfer's reader is out of range.
KeptScriptFields* KeepTypeCheckedScriptFields(TypeCheckedReadTransfer& transfer);
/// Reads the kept bytes into the instance, stored references resolving against the file they came
/// from; false (reported by the reader) when the bytes do not hold the class's fields. Main thread.
bool ReadKeptScriptFields(const KeptScriptFields& kept, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
/// Frees kept bytes (null accepted).
void DestroyKeptScriptFields(KeptScriptFields* kept);
