#pragma once
// Whether the XR benchmark program opened its offscreen GL context, which the eye-copy
// benchmarks draw on; set by the program's main before any benchmark runs.

bool& XRBenchmarkHasGL();
