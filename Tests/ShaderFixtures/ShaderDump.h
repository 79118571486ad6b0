#pragma once
// What a serialized file of shaders holds, as text: for each shader its name, properties with
// their defaults, sub-shaders with LOD and tags, passes with kind, tags and program counts, and
// for each stored platform slice the number of programs it unpacks to. Read through the real file
// reader and the stored shader records; main thread, engine core started, classes registered.
#include <string>

/// The text, or false with `error` set when the file does not open.
bool DumpShaderFile(const std::string& path, std::string& text, std::string& error);
