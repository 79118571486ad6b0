#pragma once
// The entry points that transfer the serialized fields of a managed script object, one per
// transfer kind: each takes the class's cached command list for its kind (or builds one for the
// call when the class has no cache) and runs it over the object.
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialization/TransferKind.h"

struct MonoScriptCache;

void TransferScriptFields(BinaryStreamReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptFields(SwappedBinaryStreamReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptFields(BinaryStreamWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptFields(TypeCheckedReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptFields(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
void TransferScriptFields(PPtrRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache);
