#pragma once
// The physics game's scene as a plain table, as its writer exports it for the references that
// rebuild the scene by their own means (the Bullet-driven reference among them), and read back.
// One record per line, fields separated by single spaces, '#' lines are comments, numbers as
// printf's %.9g prints them (a float read back is the float written), a NAME last (it may hold
// spaces):
//
//   settings GX GY GZ TIMESTEP STEPS
//   floor CELLS CELL_SIZE FRICTION BOUNCINESS FRICTION_COMBINE BOUNCE_COMBINE
//   body INDEX ROLE SHAPE SX SY SZ PX PY PZ QX QY QZ QW MASS VX VY VZ FRICTION BOUNCINESS
//        FRICTION_COMBINE BOUNCE_COMBINE NAME
//   joint KIND BODY AX AY AZ NX NY NZ LIMIT TARGET SPRING DAMPER
//   trigger PX PY PZ SX SY SZ NAME
//   stair PX PY PZ SX SY SZ
//   controller PX PY PZ HEIGHT RADIUS STEP_OFFSET SPEED DX DY DZ NAME
//   car PX PY PZ YAW MASS CSX CSY CSZ COX COY COZ CMX CMY CMZ RADIUS SPRING DAMPER TORQUE FROM_STEP NAME
//   wheel INDEX X Y Z
//
// ROLE is "compared", "probe", "ball" or "slider"; SHAPE "box", "sphere" or "capsule"; KIND
// "hinge" or "configurable"; combine modes as scripts number them (0-3). "settings", "floor",
// "trigger", "controller" and "car" come once each, the bodies numbered 0, 1, ... in order, a
// joint after the body it names, the car's four wheels 0-3 once each. The table is untrusted: every
// field is checked (counts, numbers, finiteness, ranges, names) and a bad table gives a message
// naming its line.
#include <string>

#include "Tests/PhysicsGame/PhysicsGameScene.h"

/// False with the reason in `error` (when given) when the file cannot be written.
bool WritePhysicsGameTable(const PhysicsGameScene& scene, const std::string& path, std::string* error);
/// The game's own scene (GetPhysicsGameScene) at `path`.
bool WritePhysicsGameTable(const std::string& path, std::string* error);

/// False with the reason ("line N: ...") in `error` when the file cannot be read or is not a
/// complete, valid table; `scene` is then unspecified.
bool ReadPhysicsGameTable(const std::string& path, PhysicsGameScene& scene, std::string& error);
