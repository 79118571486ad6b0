#pragma once
// Where a bundle's archive is mounted below "archive:/": the folder follows from the name of the
// archive's first node, so the serialized files of a bundle keep their names across loads and a
// scene bundle's level files can be found from the scene's name. Any thread.
#include "Runtime/Memory/Containers/StringFwd.h"

/// "CustomAssetBundle…" and "CAB…" names: the whole name and "/"; "BuildPlayer…" names: the last
/// path component without its extension and "/"; any other name: empty.
core::string GetArchiveMountFolder(const core::string& nodeName);
/// "archive:/" followed by GetArchiveMountFolder of the name.
core::string GetArchiveMountPath(const core::string& nodeName);
