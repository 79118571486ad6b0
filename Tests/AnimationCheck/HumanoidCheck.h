#pragma once
// The humanoid sub-command of the animation check program: rigs from files or the built-in
// procedural ones, muscle poses retargeted onto them and measured back, goals solved, errors
// printed.
#include <string>

#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"

int HumanoidCheck(int argc, char** argv);

/// A rig file's node table and the file it came from.
struct NamedRig
{
    std::string name;
    HumanoidRigNodes nodes;
};

/// Reads a rig file (one "NAME PARENT tx ty tz qx qy qz qw" line per node, parents first; "-" is
/// the root's parent; "#" starts a comment); false after a message naming `program`, the file and
/// the line.
bool ReadRig(const char* path, NamedRig& rig, const char* program);
