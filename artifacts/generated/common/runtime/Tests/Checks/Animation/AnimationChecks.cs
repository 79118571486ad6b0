// The animation module's clip, legacy component and state calls as a game script makes them: a
// run-time clip's curves and events with their refusals, a component added with AddComponent
// whose clips become states, played and stopped, the state accessors' bounds, and the exceptions
// of a state whose component let it go and of a destroyed component; an Animator without a
// controller (its bare hierarchy built), its recorder modes and its name hashes; an avatar mask made with `new`, its parts and
// its paths; an override controller made with `new` while no module installs its operations; the
// animation playables made with their Create methods, and a controller playable without a
// controller answering neutrally.
using System;
using QueltEngine;
using QueltEngine.Animations;
using QueltEngine.Playables;
using Object = QueltEngine.Object;

// The fields a clip may drive in a script playable's behaviour, and one it may not.
public class AnimatedFieldsProbe : PlayableBehaviour
{
    public struct Inner
    {
        public int before;
        public float weight;
    }

    public float speed;
    public bool active;
    public double precise;
    public int count;
    public Inner inner;
}

public class AnimationChecks : CheckGroup
{
    public override string Name { get { return "Animation"; } }

    public override void Run()
    {
        CheckClip();
        CheckEvents();
        CheckComponent();
        CheckDestroyed();
        CheckAnimator();
        CheckAvatarMask();
        CheckOverrideController();
        CheckPlayables();
        CheckAnimatedProperties();
        CheckEveryCallOnAGoneTarget();
    }

    static AnimationClip NewClip(string name)
    {
        var clip = new AnimationClip();
        clip.name = name;
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(2, 2, 1, 1)));
        return clip;
    }

    static void CheckClip()
    {
        AnimationClip clip = NewClip("clip check");
        Check.Equal(2.0f, clip.length, "the curve's last key is the length");
        Check.Equal(false, clip.isAnimatorMotion, "a clip is never an Animator motion here");
        var holder = new GameObject("Clip Check");
        clip.SampleAnimation(holder, 0.5f);
        Check.Equal(0.5f, holder.transform.localPosition.x, "sampled at 0.5");
        Check.Throws<NullReferenceException>(() => clip.SetCurve("", null, "localPosition.x", null), "(null)", "a null type");
        Check.Throws<NullReferenceException>(() => clip.SampleAnimation(null, 0), "", "a null game object");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(clip);
    }

    static void CheckEvents()
    {
        AnimationClip clip = NewClip("event check");
        var late = new AnimationEvent();
        late.time = 1.5f;
        late.functionName = "Late";
        late.intParameter = 7;
        var early = new AnimationEvent();
        early.time = 0.25f;
        early.functionName = "Early";
        early.stringParameter = "text";
        early.objectReferenceParameter = clip;
        clip.AddEvent(late);
        clip.AddEvent(early);
        AnimationEvent[] events = clip.events;
        Check.Equal(2, events.Length, "two events");
        Check.Equal("Early", events[0].functionName, "kept in time order");
        Check.Equal("text", events[0].stringParameter, "the text parameter");
        Check.True(events[0].objectReferenceParameter == clip, "the object parameter");
        Check.Equal(7, events[1].intParameter, "the int parameter");
        Check.Equal(false, events[0].isFiredByLegacy || events[0].isFiredByAnimator, "an event set from a script has no sender");
        Check.Throws<NullReferenceException>(() => clip.events = new AnimationEvent[] { late, early, null }, "Element 2 is null",
            "a null element");
        Check.Equal(2, clip.events.Length, "a refused array changes nothing");
        Check.Throws<NullReferenceException>(() => clip.AddEvent(null), null, "a null event");
        clip.events = null;
        Check.Equal(0, clip.events.Length, "a null array clears the events");
        Object.DestroyImmediate(clip);
    }

    static void CheckComponent()
    {
        var holder = new GameObject("Animation Check");
        Animation animation = holder.AddComponent<Animation>();
        AnimationClip walk = NewClip("walk");
        AnimationClip run = NewClip("run");
        animation.AddClip(walk, "walk");
        animation.AddClip(run, "run");
        Check.Equal(2, animation.GetClipCount(), "two clips");
        int states = 0;
        foreach (AnimationState state in animation)
            states++;
        Check.Equal(2, states, "one state per clip");
        Check.Equal("run", animation["run"].name, "a state by name");
        Check.Equal(null, animation["missing"], "no such state");
        Check.Throws<QueltException>(() => { var all = animation.GetEnumerator(); object past = all.Current; }, "Animation State out of bounds!",
            "the state before the first");
        Check.Equal(true, animation.Play("walk"), "a state plays");
        Check.Equal(true, animation.isPlaying, "something plays");
        Check.Equal(true, animation.IsPlaying("walk"), "walk plays");
        Check.Equal(1.0f, animation["walk"].weight, "at full weight");
        animation["walk"].normalizedSpeed = 1.0f;
        Check.Equal(2.0f, animation["walk"].speed, "normalized speed 1 on a 2 s clip");
        animation.Stop();
        Check.Equal(false, animation.isPlaying, "stopped");
        animation.localBounds = new Bounds(Vector3.one, Vector3.one);
        Check.Equal(Vector3.zero, animation.localBounds.extents, "the component keeps no bounds");
        animation.cullingType = (AnimationCullingType)3;
        Check.Equal(AnimationCullingType.BasedOnRenderers, animation.cullingType, "culling types above 1 are kept as 1");

        AnimationState gone = animation["walk"];
        animation.RemoveClip(walk);
        Check.Throws<NullReferenceException>(() => { float t = gone.time; }, "GetRef", "a state its component let go");
        Object.DestroyImmediate(walk);
        Object.DestroyImmediate(run);
        Object.DestroyImmediate(holder);
    }

    static void CheckAnimator()
    {
        var unbound = new GameObject("Unbound Animator").AddComponent<Animator>();
        Check.Equal(-1.0f, unbound.playbackTime, "offline there is no playback time");
        Check.Equal(1.0f, unbound.rootRotation.w, "its root turns by the identity");
        // The bare hierarchy is built: the root keeps what a script writes, the body stays empty.
        unbound.rootPosition = new Vector3(1, 2, 3);
        Check.Equal(new Vector3(1, 2, 3), unbound.rootPosition, "the built root keeps a write");
        Check.Equal(new Quaternion(0, 0, 0, 0), unbound.bodyRotation, "no human: the all-zero body rotation");
        Check.Equal(0, unbound.GetCurrentAnimatorClipInfo(0).Length, "no clips play");
        Check.Equal(false, unbound.GetAnimatorTransitionInfo(0).anyState, "no transition");
        unbound.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1);
        Check.Equal(0.0f, unbound.GetIKPositionWeight(AvatarIKGoal.LeftHand), "an unbound Animator keeps no IK weight");
        Check.True(unbound.GetBoneTransform(55) == null, "a bone id outside the bones names no transform");
        var clips = new System.Collections.Generic.List<AnimatorClipInfo>(4);
        clips.Add(new AnimatorClipInfo());
        unbound.GetCurrentAnimatorClipInfo(0, clips);
        Check.Equal(0, clips.Count, "the list holds the state's clips: none");
        Check.ThrowsArgumentNull(() => unbound.GetNextAnimatorClipInfo(0, null), "clips", "a null list");
        unbound.Play("Run");
        Check.Equal(0, unbound.GetCurrentAnimatorStateInfo(0).fullPathHash, "playing without a controller changes nothing");
        unbound.StartRecording(20);
        Check.Equal(AnimatorRecorderMode.Record, unbound.recorderMode, "the built record is recorded");
        Check.Equal(-1.0f, unbound.recorderStopTime, "no frame before an update");
        unbound.StartPlayback();
        Check.Equal(AnimatorRecorderMode.Record, unbound.recorderMode, "no playback while recording");
        unbound.StopRecording();
        unbound.StartPlayback();
        Check.Equal(AnimatorRecorderMode.Playback, unbound.recorderMode, "playback starts");
        Check.Equal(0.0f, unbound.playbackTime, "at its start");
        unbound.StopPlayback();
        Check.Equal(-1.0f, unbound.playbackTime, "and stops");
        Object.DestroyImmediate(unbound.gameObject);
        unbound.recorderStartTime = 1;
        Check.Throws<NullReferenceException>(() => { Vector3 v = unbound.deltaPosition; }, "", "a destroyed Animator");
        Check.Equal(891568578, Animator.StringToHash("abc"), "the name hash of abc");
        Check.Equal(-823668238, Animator.StringToHash("Speed"), "the name hash of Speed");
        Check.Equal(-823668238, AnimatorControllerPlayable.StringToHash("Speed"), "the playable's hash of Speed");
        Check.Equal(0, Animator.StringToHash(""), "the name hash of nothing");
        var holder = new GameObject("Animator Check");
        Animator animator = holder.AddComponent<Animator>();
        AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
        Check.Equal(0, state.fullPathHash, "no controller, no state");
        Check.Equal(0.0f, state.length, "no controller, no state length");
        Check.Equal(1.0f, animator.humanScale, "no avatar, human scale 1");
        animator.SetFloat("x", 3.0f);
        Check.Equal(0.0f, animator.GetFloat("x"), "no controller, no parameter");
        Check.Equal(0, animator.parameters.Length, "no controller, no parameters");
        Check.Equal(-1, animator.GetLayerIndex("Base Layer"), "no controller, no layers");
        Check.Equal(true, animator.runtimeAnimatorController == null, "no controller assigned");
        Check.Equal(holder.transform, animator.avatarRoot, "no avatar: the GameObject's own transform is the root");
        Check.Equal(0, animator.GetBehaviours<StateMachineBehaviour>().Length, "no controller, no behaviours");
        Check.Equal(true, animator.GetBehaviour<StateMachineBehaviour>() == null, "no controller, no behaviour");
        AnimatorUtility.OptimizeTransformHierarchy(holder, null);
        Check.Equal(true, animator.hasTransformHierarchy, "no avatar, nothing to optimise");
        Object.DestroyImmediate(animator);
        Check.Throws<NullReferenceException>(() => { Transform t = animator.avatarRoot; }, "", "a destroyed Animator's root");
        Check.Throws<NullReferenceException>(() => animator.GetFloat("x"), "", "a destroyed Animator");
        Object.DestroyImmediate(holder);
    }

    static void CheckDestroyed()
    {
        var holder = new GameObject("Destroyed Animation Check");
        Animation animation = holder.AddComponent<Animation>();
        Object.DestroyImmediate(animation);
        Check.Throws<NullReferenceException>(() => animation.GetClipCount(), "", "a destroyed component");
        Check.Throws<NullReferenceException>(() => animation.Stop(), "", "a destroyed component's stop");
        Object.DestroyImmediate(holder);
    }

    static void CheckAvatarMask()
    {
        var mask = new AvatarMask();
        Check.Equal(true, mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.Head), "a new mask has every part");
        mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftArm, false);
        Check.Equal(false, mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftArm), "a part switched off");
        var root = new GameObject("Mask Root");
        var arm = new GameObject("Arm");
        arm.transform.SetParent(root.transform, false);
        mask.AddTransformPath(root.transform);
        Check.Equal(2, mask.transformCount, "the root and its child");
        Check.Equal("Arm", mask.GetTransformPath(1), "the child's path below the root");
        Check.Equal(true, mask.GetTransformActive(1), "entered active");
        mask.SetTransformActive(1, false);
        Check.Equal(false, mask.GetTransformActive(1), "switched off");
        Check.Equal("", mask.GetTransformPath(5), "an index outside the entries reads the empty path");
        mask.RemoveTransformPath(root.transform);
        Check.Equal(0, mask.transformCount, "removed the same way");
        Check.Throws<NullReferenceException>(() => mask.AddTransformPath(null), "", "a null transform");
        Object.DestroyImmediate(mask);
        Check.Throws<NullReferenceException>(() => { int n = mask.transformCount; }, "", "a destroyed mask");
        Object.DestroyImmediate(root);
    }

    // What a script makes with `new` is a real override controller with no controller under it:
    // it overrides nothing and knows no clip by name; once destroyed, every call raises.
    static void CheckOverrideController()
    {
        var overrides = new AnimatorOverrideController();
        Check.Equal(0, overrides.overridesCount, "a new override controller");
        Check.True(overrides["Walk"] == null, "a clip name it does not know");
        overrides["Walk"] = null;
        Check.Equal(0, overrides.overridesCount, "an unknown name changes nothing");
        Object.DestroyImmediate(overrides);
        Check.Throws<NullReferenceException>(() => { int n = overrides.overridesCount; }, "", "a destroyed override controller");
    }

    // A clip's curves reach the behaviour's fields by their attribute paths in each prepare pass, at
    // the playable's time; an int field is left alone, and a null clip stops the writes.
    static void CheckAnimatedProperties()
    {
        var clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(GameObject), "speed", new AnimationCurve(new Keyframe(0, 0, 2, 2), new Keyframe(1, 2, 2, 2)));
        clip.SetCurve("", typeof(GameObject), "active", new AnimationCurve(new Keyframe(0, 0.0015f)));
        clip.SetCurve("", typeof(GameObject), "precise", new AnimationCurve(new Keyframe(0, 0.5f), new Keyframe(1, 0.5f)));
        clip.SetCurve("", typeof(GameObject), "count", new AnimationCurve(new Keyframe(0, 7), new Keyframe(1, 7)));
        clip.SetCurve("", typeof(GameObject), "inner.weight", new AnimationCurve(new Keyframe(0, 4), new Keyframe(1, 4)));

        PlayableGraph graph = PlayableGraph.Create();
        graph.SetTimeUpdateMode(3);
        ScriptPlayable<AnimatedFieldsProbe> playable = ScriptPlayable<AnimatedFieldsProbe>.Create(graph);
        ScriptPlayableOutput.Create(graph, "fields");
        graph.GetOutput(0).SetSourcePlayable(playable);
        playable.SetAnimatedProperties(clip);
        AnimatedFieldsProbe fields = playable.GetBehaviour();
        Check.Equal(0.0f, fields.speed, "nothing written before the first pass");

        graph.Evaluate(0.25f);
        Check.Equal(0.5f, fields.speed, "a float field at the playable's time");
        Check.Equal(true, fields.active, "a boolean of one key just above the threshold");
        Check.Equal(0.5, fields.precise, "a double field");
        Check.Equal(0, fields.count, "an int field is not driven");
        Check.Equal(4.0f, fields.inner.weight, "a field inside a value-type field");
        Check.Equal(0, fields.inner.before, "the value type's other field");

        playable.SetAnimatedProperties(null);
        fields.speed = 9.0f;
        graph.Evaluate(0.25f);
        Check.Equal(9.0f, fields.speed, "a null clip drops the driven fields");

        // A playable without a behaviour has nothing to drive.
        Playable plain = Playable.Create(graph);
        plain.SetAnimatedProperties(clip);
        playable.SetAnimatedProperties(clip);
        graph.Destroy();
        Object.Destroy(clip);
    }

    static void CheckPlayables()
    {
        PlayableGraph graph = PlayableGraph.Create();
        AnimationMixerPlayable mixer = AnimationMixerPlayable.Create(graph, 2);
        Check.Equal(2, mixer.GetHandle().GetInputCount(), "a mixer made with its inputs");
        AnimationLayerMixerPlayable layers = AnimationLayerMixerPlayable.Create(graph, 3);
        Check.Equal(3, layers.GetHandle().GetInputCount(), "a layer mixer made with its inputs");
        layers.SetLayerAdditive(1, true);
        Check.True(layers.IsLayerAdditive(1) && !layers.IsLayerAdditive(0), "an additive layer by index");
        AnimationOffsetPlayable offset = AnimationOffsetPlayable.Create(graph, new Vector3(1, 2, 3), new Quaternion(0, 0, 0, 2), 1);
        Check.Equal(1.0f, offset.GetRotation().w, "an offset's rotation reads back normalised");
        Check.Equal(2.0f, offset.GetPosition().y, "an offset's position");
        AnimationClipPlayable clip = AnimationClipPlayable.Create(graph, null);
        Check.True(clip.GetHandle().IsValid() && clip.GetAnimationClip() == null, "a clip playable without a clip");

        AnimatorControllerPlayable controller = AnimatorControllerPlayable.Create(graph, null);
        Check.True(controller.GetHandle().IsValid(), "a controller playable without a controller");
        Check.Equal(0, controller.GetLayerCount(), "its layers");
        Check.Equal(1.0f, controller.GetLayerWeight(0), "layer 0's weight on an invalid playable");
        Check.Equal(0.0f, controller.GetFloat("Speed"), "a parameter of an uninitialised playable");
        Check.True(!controller.IsInTransition(0) && !controller.HasState(0, 123), "its states");
        Check.Equal(0, controller.GetCurrentAnimatorStateInfo(0).fullPathHash, "its state info");
        Check.Equal(0, controller.GetParameters().Length, "its parameters");
        Check.Equal(0, controller.parameterCount, "its parameter count");
        Check.Equal(-1, controller.GetLayerIndex("Base Layer"), "a layer by name");
        Check.Equal("", controller.GetLayerName(0), "a layer's name");
        Check.Equal(0, controller.GetAnimatorTransitionInfo(0).fullPathHash, "its transition");
        Check.Equal(0, controller.GetCurrentAnimatorClipInfoCount(0), "its clips");
        controller.Play(123);
        controller.SetTrigger("Jump");
        Check.True(controller.GetAnimatorController() == null, "its controller");
        Check.Equal(0, controller.GetCurrentAnimatorClipInfo(0).Length, "its current clips");
        Check.Equal(0, controller.GetNextAnimatorClipInfo(7).Length, "a layer it does not have");
        var clips = new System.Collections.Generic.List<AnimatorClipInfo>();
        clips.Add(new AnimatorClipInfo());
        controller.GetCurrentAnimatorClipInfo(0, clips);
        Check.Equal(0, clips.Count, "a caller's list emptied to the clip count");
        Check.Equal("", (string)Call(typeof(AnimatorControllerPlayable), "INTERNAL_CALL_ResolveHashInternal", controller.GetHandle(), 123),
            "a hash it does not know");
        Check.Equal(891568578, AnimatorControllerPlayable.StringToHash("abc"), "the name hash");
        Check.Throws<ArgumentNullException>(() => controller.GetNextAnimatorClipInfo(0, null), null, "a null list");
        graph.Destroy();
        CheckOutputs();
    }

    // Runs a non-public call as the module's own wrappers do, giving back what it raises as it raised it.
    static object Call(Type type, string name, params object[] arguments)
    {
        var method = type.GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Public
            | System.Reflection.BindingFlags.Static);
        if (method == null)
            throw new CheckFailure("no call " + type.Name + "." + name);
        try
        {
            return method.Invoke(null, arguments);
        }
        catch (System.Reflection.TargetInvocationException exception)
        {
            throw exception.InnerException;
        }
    }

    // The animation output's target, the graph's animation outputs by index, their destruction and
    // the graph taking the Animator's update mode.
    static void CheckOutputs()
    {
        PlayableGraph graph = PlayableGraph.Create();
        Type extensions = typeof(AnimationPlayableGraphExtensions);
        var holder = new GameObject("Output Check");
        Animator animator = holder.AddComponent<Animator>();
        AnimationPlayableOutput output = AnimationPlayableOutput.Create(graph, "abc", animator);
        Check.True(output.GetTarget() == animator, "the output's target");
        ScriptPlayableOutput.Create(graph, "script");
        Check.Equal(1, (int)Call(extensions, "INTERNAL_CALL_InternalAnimationOutputCount", graph), "only the animation output counts");
        object[] found = { graph, 0, PlayableOutputHandle.Null };
        Check.True((bool)Call(extensions, "INTERNAL_CALL_InternalGetAnimationOutput", found), "the first animation output");
        Check.True(((PlayableOutputHandle)found[2]).Equals(output.GetHandle()), "its handle");
        object[] past = { graph, 1, PlayableOutputHandle.Null };
        Check.True(!(bool)Call(extensions, "INTERNAL_CALL_InternalGetAnimationOutput", past), "past the last animation output");
        Check.True(!(bool)Call(extensions, "INTERNAL_CALL_InternalGetAnimationOutput", new object[] { graph, -1, PlayableOutputHandle.Null }),
            "a negative index");

        int[][] modes = { new[] { 0, 1 }, new[] { 1, 1 }, new[] { 2, 2 } };
        foreach (int[] mode in modes)
        {
            animator.updateMode = (AnimatorUpdateMode)mode[0];
            Call(extensions, "INTERNAL_CALL_InternalSyncUpdateAndTimeMode", graph, animator);
            Check.Equal(mode[1], graph.GetTimeUpdateMode(), "the graph's mode for the Animator's mode " + mode[0]);
        }

        output.SetTarget(null);
        Check.True(output.GetTarget() == null, "a null target");
        output.SetTarget(animator);
        Object.DestroyImmediate(animator);
        Check.True(output.GetTarget() == null, "a destroyed target");
        Check.Throws<NullReferenceException>(() => Call(extensions, "INTERNAL_CALL_InternalSyncUpdateAndTimeMode", graph, animator), "",
            "a destroyed Animator");
        Check.Throws<NullReferenceException>(() => Call(extensions, "INTERNAL_CALL_InternalSyncUpdateAndTimeMode", graph, null), "",
            "a null Animator");

        PlayableOutputHandle handle = output.GetHandle();
        Call(extensions, "INTERNAL_CALL_InternalDestroyOutput", graph, handle);
        Check.Equal(0, (int)Call(extensions, "INTERNAL_CALL_InternalAnimationOutputCount", graph), "the output destroyed");
        Check.True(!handle.IsValid(), "its handle is stale");
        Object.DestroyImmediate(holder);
        graph.Destroy();
    }

    // Every internal call of the module that takes an engine object, a state or a playable handle
    // as its target, reached through reflection with that target destroyed or let go: an object
    // raises the plain NullReferenceException before it reads anything, a state its component let
    // go raises "GetRef", a handle of a destroyed graph its kind's InvalidOperationException. The creators that bind a new native object to a fresh wrapper are left out: on a
    // gone wrapper there is nothing for them to refuse. The exceptions are the calls that test a
    // (here null) argument before their target, and those that never look at the target at all.
    static readonly System.Collections.Generic.Dictionary<string, string> s_GoneTargetExceptions =
        new System.Collections.Generic.Dictionary<string, string>
    {
        { "AnimationState.AddMixingTransform", "" },
        { "AnimationState.RemoveMixingTransform", "" },
        { "AnimationClip.SetCurve", "(null)" },
        { "Animator.IsControlled", null },
        { "Animator.set_recorderStartTime", null },
        { "Animator.set_recorderStopTime", null },
        { "Motion.ValidateIfRetargetable", null },
        { "Motion.get_isAnimatorMotion", null },
    };

    static void CheckEveryCallOnAGoneTarget()
    {
        var holder = new GameObject("Gone Targets");
        var targets = new System.Collections.Generic.Dictionary<Type, object>();
        Animation animation = holder.AddComponent<Animation>();
        AnimationClip clip = NewClip("gone");
        animation.AddClip(clip, "gone");
        AnimationState state = animation["gone"];
        animation.RemoveClip(clip);
        targets[typeof(AnimationState)] = state;
        targets[typeof(Animation)] = animation;
        targets[typeof(Animator)] = holder.AddComponent<Animator>();
        targets[typeof(AnimationClip)] = clip;
        targets[typeof(Motion)] = clip;
        targets[typeof(AvatarMask)] = new AvatarMask();
        targets[typeof(RuntimeAnimatorController)] = new AnimatorOverrideController();
        Avatar avatar = AvatarBuilder.BuildGenericAvatar(holder, "");
        Check.True(avatar != null, "a generic avatar to destroy");
        targets[typeof(Avatar)] = avatar;
        foreach (object target in targets.Values)
            if (target is Object)
                Object.DestroyImmediate((Object)target);

        // Destroyed handles: each kind raises its own "may have been deleted" text. A playable goes
        // when its graph next runs its pending destroys, which any call with the graph does.
        PlayableGraph graph = PlayableGraph.Create();
        PlayableHandle playable = AnimationMixerPlayable.Create(graph, 1).GetHandle();
        PlayableOutputHandle output = AnimationPlayableOutput.Create(graph, "gone", null).GetHandle();
        graph.DestroyPlayable(graph.GetRootPlayable(0));
        graph.DestroyOutput(graph.GetOutput(0));
        Check.Equal(0, graph.GetPlayableCount(), "the playable destroyed");
        Check.True(!playable.IsValid() && !output.IsValid(), "the destroyed handles");
        PlayableGraph gone = PlayableGraph.Create();
        gone.Destroy();
        var handles = new System.Collections.Generic.Dictionary<Type, object[]>
        {
            { typeof(PlayableGraph), new object[] { gone, "This PlayableGraph is invalid. It may have been deleted." } },
            { typeof(PlayableHandle), new object[] { playable, "The playable passed as an argument is invalid. It may have been deleted." } },
            { typeof(PlayableOutputHandle), new object[] { output, "This PlayableOutput is invalid. It may have been deleted." } },
        };

        var failures = new System.Text.StringBuilder();
        const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic
            | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.DeclaredOnly;
        foreach (Type type in typeof(Animator).Assembly.GetTypes())
            foreach (var method in type.GetMethods(all))
            {
                if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) == 0
                    || method.Name.StartsWith("Internal_Create"))
                    continue;
                var parameters = method.GetParameters();
                var arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; i++)
                {
                    Type p = parameters[i].ParameterType.IsByRef ? parameters[i].ParameterType.GetElementType() : parameters[i].ParameterType;
                    arguments[i] = p.IsValueType ? Activator.CreateInstance(p) : null;
                }
                Type first = parameters.Length > 0
                    ? (parameters[0].ParameterType.IsByRef ? parameters[0].ParameterType.GetElementType() : parameters[0].ParameterType) : null;
                string name = type.Name + "." + method.Name;
                object target = null;
                object[] handle;
                Type raises = typeof(NullReferenceException);
                string expected;
                if (method.IsStatic && first != null && handles.TryGetValue(first, out handle))
                {
                    arguments[0] = handle[0];
                    raises = typeof(InvalidOperationException);
                    expected = (string)handle[1];
                }
                else
                {
                    bool selfFirst = method.IsStatic && first == type;
                    if ((method.IsStatic && !selfFirst) || !targets.TryGetValue(type, out target))
                        continue;
                    if (selfFirst)
                        arguments[0] = target;
                    if (!s_GoneTargetExceptions.TryGetValue(name, out expected))
                        expected = type == typeof(AnimationState) ? "GetRef" : "";
                }
                try
                {
                    method.Invoke(method.IsStatic ? null : target, arguments);
                    if (expected != null)
                        failures.Append(" " + name + " raised nothing;");
                }
                catch (System.Reflection.TargetInvocationException thrown)
                {
                    Exception inner = thrown.InnerException;
                    if (expected == null || inner == null || inner.GetType() != raises || inner.Message != expected)
                        failures.Append(" " + name + " raised " + (inner == null ? "?" : inner.GetType().Name
                            + " \"" + inner.Message + "\"") + ";");
                }
            }
        Check.Equal("", failures.ToString(), "calls on a gone target");
        graph.Destroy();
        Object.DestroyImmediate(holder);
        Check.Throws<NullReferenceException>(() => AvatarBuilder.BuildGenericAvatar(null, ""), "go is null", "a generic avatar of no object");
        Check.Throws<NullReferenceException>(() => AvatarBuilder.BuildGenericAvatar(holder, "Root"), "go is null",
            "a generic avatar of a destroyed object");
        Check.Throws<NullReferenceException>(() => AvatarBuilder.BuildHumanAvatar(holder, new HumanDescription()), null,
            "a humanoid avatar of a destroyed object, refused before the build");
    }
}
