#pragma once
// The script component benchmarks whose ratios the benchmark program's reporter prints: each name
// stands for a pair, NAME_PlayerLoop measured against its peer NAME_Runtime.

inline constexpr const char* kBehaviourBenchmarkPairs[] = {"BM_BehaviourUpdate", "BM_CoroutineResume", "BM_TransformMove"};
