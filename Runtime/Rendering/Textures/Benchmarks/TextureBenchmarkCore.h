#pragma once
// The engine core of the texture benchmark program (memory manager, run-time initialisation, the
// classes, the null device and the GL device on an offscreen llvmpipe context), started on first
// use and kept for the program.

void StartUploadBenchmarks();
