#pragma once
// The humanoid sub-command of the animation check program: rigs from files or the built-in
// procedural ones, muscle poses retargeted onto them and measured back, goals solved, errors
// printed.
int HumanoidCheck(int argc, char** argv);
