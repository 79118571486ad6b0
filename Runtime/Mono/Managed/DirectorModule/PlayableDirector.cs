// The director as scripts see it: its asset, graph and exposed references over the internal
// calls, whose declarations the build generates from the director module's table.
namespace QueltEngine.Playables
{
    public partial class PlayableDirector : Behaviour
    {
        /// <summary>The asset whose graph the director plays; setting it lets the current graph go.</summary>
        public PlayableAsset playableAsset
        {
            get { return GetPlayableAssetInternal() as PlayableAsset; }
            set { SetPlayableAssetInternal(value); }
        }

        /// <summary>The graph being played; not valid while the director has none.</summary>
        public PlayableGraph playableGraph
        {
            get
            {
                PlayableGraph graph;
                INTERNAL_CALL_InternalGetCurrentGraph(this, out graph);
                return graph;
            }
        }

        public void SetReferenceValue(PropertyName id, Object value)
        {
            INTERNAL_CALL_SetReferenceValue(this, ref id, value);
        }

        /// <summary>The object of the id; idValid tells an id set to null from one never set.</summary>
        public Object GetReferenceValue(PropertyName id, out bool idValid)
        {
            return INTERNAL_CALL_GetReferenceValue(this, ref id, out idValid);
        }

        public void ClearReferenceValue(PropertyName id)
        {
            INTERNAL_CALL_ClearReferenceValue(this, ref id);
        }

        public void Play(PlayableAsset asset)
        {
            playableAsset = asset;
            Play();
        }

        public void Play(PlayableAsset asset, DirectorWrapMode mode)
        {
            playableAsset = asset;
            extrapolationMode = mode;
            Play();
        }
    }
}
