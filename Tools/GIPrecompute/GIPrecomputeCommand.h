#pragma once
// QueltGIPrecompute's command line, apart from its main so the tests run it:
//   <scene.txt> --out DIR [--cluster-size S] [--rays N] [--seed N]
// Prints one line per system ("system NAME HASH CLUSTERS WxH") and per probe set
// ("probes NAME HASH") to `out`; answers 0, 1 with the reason on `err` for a scene or a run that
// failed, 2 with the usage for a command line it does not take.
#include <cstdio>

int RunGIPrecomputeCommand(int argc, const char* const* argv, FILE* out, FILE* err);
