#pragma once
// The text scene QueltNavTool builds from (the format is in README.md): settings, an optional
// build box, and boxes, modifier boxes and triangle meshes with areas, read into the prepared
// sources of a build. The file is the user's: every line is checked and a mistake names its line.
#include <cstdio>
#include <string>

namespace NavBuild
{
struct NavMeshBuildState;
}

struct NavBuildScene
{
    float boundsCentre[3] = {};
    float boundsExtent[3] = {};
    bool hasBounds = false; // without a bounds line: the sources' union
};

/// Reads the scene at `path` into the state's settings and sources (mesh geometry holds one
/// reference per source). False with `error` ("line N: ...") on the first mistake; the sources
/// read so far stay in the state for the caller to release.
bool ReadNavBuildScene(const char* path, NavBuild::NavMeshBuildState& state, NavBuildScene& scene, std::string& error);
