#pragma once
// A written game's scripts: its script classes, all in one assembly, stored as script assets in
// the scripts file beside the global managers, and the references the other files write to them.
// The files of a game are written by this engine's version.
//
//     const GameScriptSet scripts{"Assembly-CSharp.dll", {"Probe", "Mover"}};
//     fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
//     MapGameScripts(fixture, 1, scripts);     // then objects.AddScript(node, 1) runs "Mover"
//     std::vector<uint8_t> assets = WriteGameScriptAssets(scripts);
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

/// The file that holds the script assets, as the files that point at them name it.
constexpr const char* kGameScriptsFile = "globalgamemanagers.assets";

struct GameScriptSet
{
    /// The assembly under "Managed" that holds every class.
    std::string assembly;
    /// The classes, in the order of their script assets (a script's index in this list is the one
    /// GameFileObjects::AddScript takes).
    std::vector<std::string> classes;
};

/// Path ID of a script asset in the scripts file (its preload data is at 1).
constexpr int64_t GameScriptPathID(size_t script)
{
    return static_cast<int64_t>(script) + 2;
}
/// The instance ID written for a reference to a script asset: odd numbers that belong to no live
/// object, each mapped to the asset's stored reference.
constexpr int32_t GameScriptWriteID(size_t script)
{
    return 1900000001 - 2 * static_cast<int32_t>(script);
}
/// Maps every script's write ID to its asset in the file `fileID` of `fixture`.
void MapGameScripts(SerializedFileFixture& fixture, int32_t fileID, const GameScriptSet& scripts);

/// An empty file of this engine's version.
SerializedFileFixture GameFileFixture();

/// The scripts file: the script assets, listed in its preload data.
std::vector<uint8_t> WriteGameScriptAssets(const GameScriptSet& scripts);
