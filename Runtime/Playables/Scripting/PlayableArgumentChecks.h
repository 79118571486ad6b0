#pragma once
// The checks every script binding of graphs, playables and outputs runs on the handles it is
// given, before it touches anything: a value scripts never created (version 0), a null handle and
// a stale one each raise their own managed exception (the check does not return then). Shared
// with the animation and audio playable bindings. Main thread.
#include "Runtime/Playables/Graph/PlayableHandle.h"

/// The graph of a valid handle; raises for the three kinds of bad handle.
PlayableGraph& CheckPlayableGraphArgument(const PlayableGraphHandle& graph);
PlayableOutput& CheckPlayableOutputArgument(const PlayableOutputHandle& output);
/// The playable of a valid handle; null for a null handle when `allowNull`, else raises.
Playable* CheckPlayableHandleArgument(const PlayableHandle& playable, bool allowNull = false);
/// Whether the playable belongs to the graph; raises when either handle is not valid.
bool CheckPlayableInGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable);
