#pragma once
// What the texture benchmarks share: the engine core, the classes and the devices they run on,
// started on first use and kept for the program.
class GfxDeviceGLES;

void StartUploadBenchmarks();
/// The GL device on llvmpipe's offscreen context, or null without one.
GfxDeviceGLES* GetUploadBenchmarkGLDevice();
