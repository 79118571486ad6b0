#pragma once
// The command buffer execution cases run on a real device after a scene's frame: each case logs
// "cmdbuf-case NAME: ok" or "cmdbuf-case NAME: FAILED detail" on the harness's status output.
struct GfxSceneContext;

/// Runs every case on the scene's device; true when all of them passed.
bool RunCommandBufferExecutionCases(GfxSceneContext& context);
