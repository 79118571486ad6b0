#pragma once
// Whether a path lies in a folder, by text alone. Pure function: any thread.
/// True when the path begins with the folder text (ASCII case ignored) and then ends, continues
/// with "/", or the folder text is empty or ends with "/".
bool IsPathInFolder(const char* path, const char* folder);
