// The base of a script's playable behaviours: the engine calls the overrides of these methods, and
// looks for them only below this class, so a behaviour that overrides none costs no calls.
namespace QueltEngine.Playables
{
    public abstract class PlayableBehaviour
    {
        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void OnBehaviourPlay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPause(Playable playable, FrameData info) {}
        public virtual void PrepareFrame(Playable playable, FrameData info) {}
        public virtual void ProcessFrame(Playable playable, FrameData info, object playerData) {}
    }
}
