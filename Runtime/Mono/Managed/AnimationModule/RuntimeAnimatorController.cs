namespace QueltEngine
{
    // Everything an Animator plays as a controller: its externs come from the controller family's table.
    public partial class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController() {}
    }

    // A controller that plays another one with some of its clips swapped: its externs come from
    // the override controller family's table.
    public partial class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimatorOverrideController(this, null); }
        public AnimatorOverrideController(RuntimeAnimatorController controller) { Internal_CreateAnimatorOverrideController(this, controller); }

        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }

        // The original clip at an index and its override (null when there is none).
        public AnimationClip GetOriginalClip(int index) { return Internal_GetOriginalClip(index); }
        public AnimationClip GetOverrideClip(AnimationClip originalClip) { return Internal_GetOverrideClip(originalClip); }
        public AnimationClip GetClip(AnimationClip originalClip, bool returnEffectiveClip) { return Internal_GetClip(originalClip, returnEffectiveClip); }
    }
}
