// An asset that makes playables: a director plays one. The engine reaches a script's asset class
// only through the two static methods below, which write their results through the pointer given.
using System;

namespace QueltEngine.Playables
{
    public abstract class PlayableAsset : ScriptableObject
    {
        /// <summary>The playable of this asset in the graph, for the owner (null without one).</summary>
        public abstract Playable CreatePlayable(PlayableGraph graph, GameObject owner);

        /// <summary>Seconds; without a duration of its own an asset lasts for ever.</summary>
        public virtual double duration { get { return double.PositiveInfinity; } }

        static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, GameObject owner, IntPtr result)
        {
            // The engine hands a live asset; a reference test keeps the engine objects' equality out.
            Playable playable = ReferenceEquals(asset, null) ? Playable.Null : asset.CreatePlayable(graph, owner);
            *(PlayableHandle*)result.ToPointer() = playable.GetHandle();
        }

        static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr duration)
        {
            *(double*)duration.ToPointer() = asset.duration;
        }
    }
}
