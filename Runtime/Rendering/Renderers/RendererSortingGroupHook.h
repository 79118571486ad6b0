#pragma once
// How a renderer tells the sorting groups (a subsystem above rendering) that it may have to move
// among them: its sorting key changed while it belonged to a group, or its Transform was
// re-parented. The sprites subsystem installs the hook when its sorting group class starts;
// without one no renderer belongs to a group and nothing is told. Main thread.
class Renderer;

using RendererSortingGroupHook = void (*)(Renderer& renderer);

/// Installs the hook (null removes it).
void SetRendererSortingGroupHook(RendererSortingGroupHook hook);
/// The installed hook, or null.
RendererSortingGroupHook GetRendererSortingGroupHook();
