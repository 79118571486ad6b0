// Calls into the animation module's Animator API for the native tests: an Animator added the way
// a game script adds it, without a controller, and the calls the tests check one by one.
using System;
using QueltEngine;

namespace QueltTests
{
    public static class AnimatorCalls
    {
        public static Animator Add(GameObject go) { return go.AddComponent<Animator>(); }

        public static int Hash(string name) { return Animator.StringToHash(name); }

        // The controller a script assigns and takes back, and the root the avatar's skeleton finds.
        public static string ControllerAndRoot(Animator animator, RuntimeAnimatorController controller, Avatar avatar)
        {
            bool none = animator.runtimeAnimatorController == null;
            animator.runtimeAnimatorController = controller;
            bool same = ReferenceEquals(animator.runtimeAnimatorController, controller);
            animator.runtimeAnimatorController = null;
            bool cleared = animator.runtimeAnimatorController == null;
            string ownRoot = animator.avatarRoot.name;
            animator.avatar = avatar;
            return none + " " + same + " " + cleared + " " + ownRoot + " " + animator.avatarRoot.name;
        }

        // What the Animator holds after a script assigns `controller` to it.
        public static string Assign(Animator animator, RuntimeAnimatorController controller)
        {
            animator.runtimeAnimatorController = controller;
            RuntimeAnimatorController held = animator.runtimeAnimatorController;
            return held == null ? "none" : held.name;
        }

        // The graph and the behaviours of an Animator that plays no controller, and a null type.
        public static string GraphAndBehaviours(Animator animator)
        {
            System.Reflection.BindingFlags hidden = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            object graph = animator.playableGraph;
            IntPtr handle = (IntPtr)typeof(QueltEngine.Playables.PlayableGraph).GetField("m_Handle", hidden).GetValue(graph);
            uint version = (uint)typeof(QueltEngine.Playables.PlayableGraph).GetField("m_Version", hidden).GetValue(graph);
            StepBehaviour[] steps = animator.GetBehaviours<StepBehaviour>();
            StateMachineBehaviour[] ofState = animator.GetBehaviours(5, 0);
            string nullType = "returned";
            try
            {
                typeof(Animator).GetMethod("InternalGetBehaviours", hidden).Invoke(animator, new object[] {null});
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                nullType = e.InnerException.GetType().Name + ":" + e.InnerException.Message;
            }
            return (handle == IntPtr.Zero) + " " + version + " | " + steps.Length + " " + steps.GetType().GetElementType().Name + " " +
                ofState.Length + " " + (animator.GetBehaviour<StepBehaviour>() == null) + " | " + nullType;
        }

        // The statistics text (an engine-internal call), after a script assigns `controller`.
        public static string Stats(Animator animator, RuntimeAnimatorController controller)
        {
            animator.runtimeAnimatorController = controller;
            System.Reflection.BindingFlags hidden = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            return (string)typeof(Animator).GetMethod("GetStats", hidden).Invoke(animator, null);
        }

        // The hierarchy optimised with one exposed name (none for null), then restored: the
        // Animator's flag after each.
        public static string OptimizeAndRestore(Animator animator, string exposed)
        {
            AnimatorUtility.OptimizeTransformHierarchy(animator.gameObject, exposed == null ? null : new string[] {exposed});
            return animator.hasTransformHierarchy.ToString();
        }
        public static string Restore(Animator animator)
        {
            AnimatorUtility.DeoptimizeTransformHierarchy(animator.gameObject);
            return animator.hasTransformHierarchy.ToString();
        }
        public static string WithoutGameObject()
        {
            string optimized = "returned";
            string restored = "returned";
            try { AnimatorUtility.OptimizeTransformHierarchy(null, new string[] {"Spine"}); }
            catch (NullReferenceException e) { optimized = e.GetType().Name + "'" + e.Message + "'"; }
            try { AnimatorUtility.DeoptimizeTransformHierarchy(null); }
            catch (NullReferenceException e) { restored = e.GetType().Name + "'" + e.Message + "'"; }
            return optimized + " " + restored;
        }

        // A clip info's clip by the ID it holds: the clip itself, none for 0.
        public static string ClipOfInfo(AnimationClip clip)
        {
            object boxed = new AnimatorClipInfo();
            System.Reflection.FieldInfo id = typeof(AnimatorClipInfo).GetField("m_ClipInstanceID",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            bool empty = ((AnimatorClipInfo)boxed).clip == null;
            id.SetValue(boxed, clip.GetInstanceID());
            return empty + " " + ReferenceEquals(((AnimatorClipInfo)boxed).clip, clip);
        }

        // What an Animator without a controller answers, one value after another.
        public static string Neutral(Animator animator)
        {
            AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(3);
            animator.SetFloat("x", 2.5f);
            animator.SetFloat("x", 9.0f, 0.1f, 0.02f);
            animator.SetFloat(Animator.StringToHash("x"), 9.0f, 0.1f, 0.02f);
            animator.SetBool("b", true);
            animator.SetInteger(Animator.StringToHash("i"), 4);
            animator.SetTrigger("t");
            return current.fullPathHash + " " + current.shortNameHash + " " + current.normalizedTime + " " + current.length + " " +
                current.speed + " " + current.tagHash + " " + current.loop + " " + next.fullPathHash + " " + next.length + " | " +
                animator.humanScale + " " + animator.GetFloat("x") + " " + animator.GetBool("b") + " " + animator.GetInteger("i") + " " +
                animator.IsParameterControlledByCurve("x") + " | " + animator.layerCount + " " + animator.GetLayerIndex("Base Layer") + " " +
                animator.GetLayerWeight(0) + " '" + animator.GetLayerName(0) + "' " + animator.IsInTransition(0) + " " +
                animator.HasState(0, 5) + " | " + animator.parameters.Length + " " + animator.parameterCount + " | " +
                animator.isHuman + " " + animator.isInitialized + " " + (animator.avatar == null);
        }

        public static string Settings(Animator animator)
        {
            animator.speed = -1;
            float clamped = animator.speed;
            animator.speed = 0.5f;
            animator.updateMode = AnimatorUpdateMode.AnimatePhysics;
            animator.cullingMode = AnimatorCullingMode.CullCompletely;
            animator.applyRootMotion = true;
            animator.fireEvents = false;
            return clamped + " " + animator.speed + " " + animator.updateMode + " " + animator.cullingMode + " " + animator.applyRootMotion +
                " " + animator.fireEvents + " " + animator.hasTransformHierarchy;
        }

        public static float FloatOf(Animator animator, string name) { return animator.GetFloat(name); }
        public static void DampedFloat(Animator animator, string name) { animator.SetFloat(name, 1.0f, 0.1f, 0.02f); }

        static string V(Vector3 v) { return v.x + "," + v.y + "," + v.z; }
        static string Q(Quaternion q) { return q.x + "," + q.y + "," + q.z + "," + q.w; }

        // What an Animator that is not bound answers about its evaluation, after a script wrote to
        // every writable part of it: the writes leave no trace.
        public static string Unbound(Animator animator)
        {
            animator.rootPosition = new Vector3(1, 2, 3);
            animator.rootRotation = new Quaternion(0, 1, 0, 0);
            animator.bodyPosition = new Vector3(4, 5, 6);
            animator.bodyRotation = new Quaternion(1, 0, 0, 0);
            animator.stabilizeFeet = true;
            animator.feetPivotActive = 0.75f;
            animator.layersAffectMassCenter = true;
            animator.SetTarget(AvatarTarget.LeftHand, 0.5f);
            animator.SetTarget((AvatarTarget)99, 0.5f);
            AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(0);
            return V(animator.rootPosition) + " " + Q(animator.rootRotation) + " " + V(animator.bodyPosition) + " " +
                Q(animator.bodyRotation) + " | " + V(animator.deltaPosition) + " " + Q(animator.deltaRotation) + " " +
                V(animator.velocity) + " " + V(animator.angularVelocity) + " " + V(animator.pivotPosition) + " " +
                V(animator.targetPosition) + " " + Q(animator.targetRotation) + " | " + animator.stabilizeFeet + " " +
                animator.feetPivotActive + " " + animator.layersAffectMassCenter + " " + animator.gravityWeight + " " +
                animator.pivotWeight + " " + animator.leftFeetBottomHeight + " " + animator.rightFeetBottomHeight + " " +
                animator.isMatchingTarget + " " + animator.hasBoundPlayables + " | " + transition.fullPathHash + " " +
                transition.nameHash + " " + transition.userNameHash + " " + transition.normalizedTime + " " + transition.anyState +
                " | " + animator.GetCurrentAnimatorClipInfoCount(0) + " " + animator.GetNextAnimatorClipInfoCount(0) + " " +
                animator.GetCurrentAnimatorClipInfo(0).Length + " " + animator.GetNextAnimatorClipInfo(7).Length;
        }

        // An unbound Animator's IK, look-at, bone and match-target calls for `goal` (an index a script
        // may pass outside the enumerations) and `boneId`: what the reads give after the writes.
        public static string IK(Animator animator, int goal, int boneId)
        {
            var g = (AvatarIKGoal)goal;
            var h = (AvatarIKHint)goal;
            animator.SetIKPosition(g, new Vector3(1, 2, 3));
            animator.SetIKRotation(g, new Quaternion(0, 1, 0, 0));
            animator.SetIKPositionWeight(g, 0.5f);
            animator.SetIKRotationWeight(g, 0.5f);
            animator.SetIKHintPosition(h, new Vector3(4, 5, 6));
            animator.SetIKHintPositionWeight(h, 0.25f);
            animator.SetLookAtPosition(new Vector3(0, 1, 0));
            animator.SetLookAtWeight(1, 0.5f, 1, 1, 0.5f);
            animator.SetBoneLocalRotation(boneId, Quaternion.identity);
            animator.MatchTarget(Vector3.one, Quaternion.identity, AvatarTarget.LeftFoot, new MatchTargetWeightMask(Vector3.one, 1), 0, 1);
            bool matching = animator.isMatchingTarget;
            animator.InterruptMatchTarget();
            return V(animator.GetIKPosition(g)) + " " + Q(animator.GetIKRotation(g)) + " " + animator.GetIKPositionWeight(g) + " " +
                animator.GetIKRotationWeight(g) + " " + V(animator.GetIKHintPosition(h)) + " " + animator.GetIKHintPositionWeight(h) +
                " | " + (animator.GetBoneTransform(boneId) == null) + " " + animator.IsBoneTransform(null) + " " +
                animator.IsBoneTransform(animator.transform) + " " + matching + " " + animator.isMatchingTarget;
        }

        // A list of `capacity` holding `held` entries filled from the current (or next) state: its
        // count and capacity after, and whether an enumerator taken before the call saw the list change.
        public static string FillList(Animator animator, int capacity, int held, bool current)
        {
            var clips = new System.Collections.Generic.List<AnimatorClipInfo>(capacity);
            for (int i = 0; i < held; ++i)
                clips.Add(new AnimatorClipInfo());
            var before = clips.GetEnumerator();
            if (current)
                animator.GetCurrentAnimatorClipInfo(0, clips);
            else
                animator.GetNextAnimatorClipInfo(2, clips);
            string changed;
            try { before.MoveNext(); changed = "unchanged"; }
            catch (InvalidOperationException) { changed = "changed"; }
            return clips.Count + " " + clips.Capacity + " " + changed;
        }

        // Plays and cross-fades by name and hash on an Animator without controller, then reads the
        // current state.
        public static string PlayWithoutController(Animator animator)
        {
            animator.Play("Run");
            animator.Play(Animator.StringToHash("Run"), 0, 0.5f);
            animator.PlayInFixedTime("Run", 0, 1);
            animator.CrossFade("Walk", 0.25f);
            animator.CrossFadeInFixedTime("Walk", 0.25f, 3, 1);
            Vector3 before = animator.transform.localPosition;
            animator.applyRootMotion = true;
            animator.Rebind();
            animator.Update(0.5f);
            animator.ApplyBuiltinRootMotion();
            if (animator.transform.localPosition != before)
                return "moved";
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            return state.fullPathHash + " " + state.normalizedTime + " " + animator.IsInTransition(0);
        }

        // Each of the evaluation's calls on `animator`: the exceptions' class names.
        public static string EvaluationCalls(Animator animator)
        {
            var calls = new Action[] {
                () => { Vector3 v = animator.rootPosition; },
                () => animator.bodyRotation = Quaternion.identity,
                () => { Vector3 v = animator.deltaPosition; },
                () => animator.stabilizeFeet = true,
                () => { float f = animator.gravityWeight; },
                () => animator.SetTarget(AvatarTarget.Root, 0),
                () => animator.GetAnimatorTransitionInfo(0),
                () => animator.GetCurrentAnimatorClipInfo(0),
                () => { bool b = animator.hasBoundPlayables; },
                () => animator.SetIKPosition(AvatarIKGoal.LeftHand, Vector3.zero),
                () => animator.GetIKHintPositionWeight(AvatarIKHint.LeftKnee),
                () => animator.SetLookAtWeight(1),
                () => animator.GetBoneTransform(0),
                () => animator.GetCurrentAnimatorClipInfo(0, new System.Collections.Generic.List<AnimatorClipInfo>()),
                () => animator.Play("Run"),
                () => animator.CrossFadeInFixedTime("Run", 1),
                () => animator.Update(0.1f),
                () => animator.Rebind(),
                () => animator.MatchTarget(Vector3.one, Quaternion.identity, AvatarTarget.Root, new MatchTargetWeightMask(Vector3.one, 1), 0, 1),
            };
            var text = new System.Text.StringBuilder();
            foreach (Action call in calls)
            {
                try { call(); text.Append("none "); }
                catch (Exception e) { text.Append(e.GetType().Name).Append(' '); }
            }
            return text.ToString().TrimEnd();
        }

        static string Recorder(Animator animator)
        {
            return animator.recorderMode + " " + animator.playbackTime + " " + animator.recorderStartTime + " " + animator.recorderStopTime;
        }

        // The recorder calls in a row on an Animator whose evaluation is not built.
        public static string RecorderSteps(Animator animator)
        {
            var text = new System.Text.StringBuilder(Recorder(animator));
            animator.StartRecording(30);
            text.Append(" | ").Append(Recorder(animator));
            animator.StartPlayback();
            animator.playbackTime = 0.5f;
            text.Append(" | ").Append(Recorder(animator));
            animator.StartRecording(30);
            text.Append(" | ").Append(Recorder(animator));
            animator.recorderStartTime = 3;
            animator.recorderStopTime = 4;
            animator.StopPlayback();
            text.Append(" | ").Append(Recorder(animator));
            return text.ToString();
        }

        // What each recorder call raises.
        public static string RecorderCalls(Animator animator)
        {
            var calls = new Action[] {
                () => animator.StartPlayback(),
                () => animator.StopPlayback(),
                () => { float f = animator.playbackTime; },
                () => animator.playbackTime = 1,
                () => animator.StartRecording(5),
                () => animator.StopRecording(),
                () => { float f = animator.recorderStartTime; },
                () => animator.recorderStartTime = 1,
                () => { float f = animator.recorderStopTime; },
                () => animator.recorderStopTime = 1,
                () => { AnimatorRecorderMode m = animator.recorderMode; },
            };
            var text = new System.Text.StringBuilder();
            foreach (Action call in calls)
            {
                try { call(); text.Append("none "); }
                catch (Exception e) { text.Append(e.GetType().Name).Append(' '); }
            }
            return text.ToString().TrimEnd();
        }

        public static string Describe(AnimatorControllerParameter[] parameters)
        {
            var text = new System.Text.StringBuilder();
            foreach (AnimatorControllerParameter parameter in parameters)
                text.Append(parameter.name).Append(' ').Append(parameter.type).Append(' ').Append(parameter.defaultFloat).Append(' ')
                    .Append(parameter.defaultInt).Append(' ').Append(parameter.defaultBool).Append(';');
            return text.ToString();
        }
    }
}
