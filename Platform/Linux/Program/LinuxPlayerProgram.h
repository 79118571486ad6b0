#pragma once
// The player program's body: the Linux platform services, the managed runtime and the graphics
// device layer installed around the player's own main. The program's main is this alone; a test
// program that runs the player's start-up with a setting of its own installs that first. Main
// thread, once a process (the managed runtime starts once).

/// Installs the program's services and hooks, runs PlayerMain and uninstalls them; answers
/// PlayerMain's exit status.
int RunLinuxPlayerProgram(int argc, char** argv);
