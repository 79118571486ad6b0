#pragma once
// The one started behaviour-test scene (the runtime with the test assembly loaded) that every
// binding benchmark file of the program makes its objects in. A file whose ratios the program's
// reporter should print registers them with BenchmarkTimesReporter::RegisterRatio.
class BehaviourTestScene;

/// The scene, started on first request and kept to the end of the process (its teardown needs the
/// runtime, which the process ends with); null when the runtime or the scene did not start.
BehaviourTestScene* GetStartedBindingBenchmarkScene();
