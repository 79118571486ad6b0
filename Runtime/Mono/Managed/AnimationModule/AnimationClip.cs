namespace QueltEngine
{
    // An animation clip made or read by scripts: its externs come from the clip family's table.
    public partial class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }

        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }

        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }

        public AnimationEvent[] events
        {
            get { return (AnimationEvent[])GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }
    }
}
