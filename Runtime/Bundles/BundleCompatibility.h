#pragma once
// The checks a bundle passes before it is registered: the bundle object must confirm that it was
// built for this runtime, and a serialized file without type trees must store exactly the class
// and script hashes the build settings record, since its objects are read without a description of
// their fields. The checks do not log: a refusal comes back with its text, which the load records.
// Main thread, under the stored-object manager's lock (the load holds it).
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class AssetBundle;

/// True when the bundle's m_RuntimeCompatibility is not 0; else the newer-version text.
bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* bundleName, core::string& error);
/// True when the open serialized file of the path stores type trees, or when each stored type's
/// hash equals the build settings' hash for its class (scripts: for its script); else the text.
bool CheckSerializedFileCompatibility(const core::string& path, const char* bundleName, core::string& error);
/// Closes each file through the stored-object manager, forgetting its destroyed objects.
void UnloadSerializedFiles(const dynamic_array<core::string>& paths);
