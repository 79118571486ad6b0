// Playable behaviours for the native tests of the callback cache, the callbacks and the field
// binding: each callback writes one line into a journal the tests take.
using System;
using System.Collections.Generic;
using QueltEngine.Playables;

namespace QueltTests
{
    public static class PlayableJournal
    {
        static readonly List<string> s_Lines = new List<string>();

        public static void Write(string line)
        {
            s_Lines.Add(line);
        }

        // The lines since the last take, one per line.
        public static string Take()
        {
            string text = string.Join("\n", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }

        // A new behaviour of a class the native side cannot name: the generic instantiations.
        public static object Make(string name)
        {
            switch (name)
            {
            case "SharedInt": return new SharedProcessBehaviour<int>();
            case "SharedString": return new SharedProcessBehaviour<string>();
            case "DirectInt": return new DirectGenericBehaviour<int>();
            default: return null;
            }
        }
    }

    public class ProbeBehaviour : PlayableBehaviour
    {
        // Behaviours are made without running a constructor: no field initialisers.
        const string label = "probe";

        // Floating-point text needs native helpers the test folder lacks: values in millionths.
        static string Describe(FrameData info)
        {
            return " id=" + info.frameId + " flags=" + info.flags + " dt=" + Millionths(info.deltaTime)
                + " w=" + Millionths(info.weight) + " ew=" + Millionths(info.effectiveWeight)
                + " es=" + Millionths(info.effectiveSpeed);
        }

        static long Millionths(double value)
        {
            return (long)Math.Round(value * 1000000.0);
        }

        public override void OnPlayableCreate(Playable playable) { PlayableJournal.Write(label + " OnPlayableCreate"); }
        public override void OnGraphStart(Playable playable) { PlayableJournal.Write(label + " OnGraphStart"); }
        public override void OnGraphStop(Playable playable) { PlayableJournal.Write(label + " OnGraphStop"); }
        public override void OnPlayableDestroy(Playable playable) { PlayableJournal.Write(label + " OnPlayableDestroy"); }
        public override void OnBehaviourPlay(Playable playable, FrameData info)
        {
            PlayableJournal.Write(label + " OnBehaviourPlay" + Describe(info));
        }
        public override void OnBehaviourPause(Playable playable, FrameData info)
        {
            PlayableJournal.Write(label + " OnBehaviourPause" + Describe(info));
        }
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            PlayableJournal.Write(label + " PrepareFrame" + Describe(info));
        }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData)
        {
            PlayableJournal.Write(label + " ProcessFrame" + Describe(info) + " data=" + (playerData == null ? "null" : playerData.ToString()));
        }
    }

    public class ProcessOnlyBehaviour : PlayableBehaviour
    {
        public override void ProcessFrame(Playable playable, FrameData info, object playerData)
        {
            PlayableJournal.Write("ProcessOnly ProcessFrame");
        }
    }

    // Inherits its one method: the table of its base's class is the same as its own.
    public class InheritingBehaviour : ProcessOnlyBehaviour
    {
    }

    public class SilentBehaviour : PlayableBehaviour
    {
        public void Update() {}
    }

    public class SharedProcessBehaviour<T> : ProcessOnlyBehaviour
    {
        public T value;
    }

    public class DirectGenericBehaviour<T> : PlayableBehaviour
    {
        public T value;
    }

    public class ThrowingBehaviour : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            PlayableJournal.Write("Throwing PrepareFrame");
            throw new InvalidOperationException("prepare failed on purpose");
        }
    }

    // A method of a callback's name but another shape is never called with the callback's arguments.
    public class MisshapenBehaviour : PlayableBehaviour
    {
        public void OnGraphStart(string text) { PlayableJournal.Write("Misshapen OnGraphStart " + text.Length); }
    }

    public struct AnimatedInner
    {
        public int skip;
        public float x;
        public double d;
        public bool b;
    }

    public struct AnimatedOuter
    {
        public byte pad;
        public AnimatedInner inner;
    }

    public class AnimatedHolder
    {
        public float y;
    }

    public class AnimatedFieldBehaviour : PlayableBehaviour
    {
        public int count;
        public float speed;
        public double precise;
        public bool active;
        public AnimatedInner inner;
        public AnimatedOuter outer;
        public AnimatedHolder holder = new AnimatedHolder();
        public static float shared;
        public string text;
    }

    public class DerivedAnimatedFieldBehaviour : AnimatedFieldBehaviour
    {
        public new float speed;
    }
}

namespace QueltTests
{
    // Playable assets for the native tests of the asset calls.
    public class LastingAsset : PlayableAsset
    {
        public static Playable Next;
        public static object LastOwner = "unset";
        public static int Creates;

        public override Playable CreatePlayable(PlayableGraph graph, QueltEngine.GameObject owner)
        {
            ++Creates;
            LastOwner = owner;
            return Next;
        }

        public override double duration { get { return 2.5; } }

        // The playable the next CreatePlayable answers.
        public static void SetNext(Playable playable) { Next = playable; }
    }

    public class EndlessAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, QueltEngine.GameObject owner) { return new Playable(); }
    }

    public class ThrowingAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, QueltEngine.GameObject owner)
        {
            throw new InvalidOperationException("no playable on purpose");
        }

        public override double duration { get { throw new InvalidOperationException("no duration on purpose"); } }
    }

    public class PlainScriptAsset : QueltEngine.ScriptableObject
    {
    }
}

namespace QueltTests
{
    // Playable assets for the director's native tests: each makes its playable in the graph it is
    // handed, as an asset of a game does.
    public class GraphAsset : PlayableAsset
    {
        public static double Duration = 2.0;

        public override Playable CreatePlayable(PlayableGraph graph, QueltEngine.GameObject owner)
        {
            return Playable.Create(graph);
        }

        public override double duration { get { return Duration; } }

        public static void SetDuration(double value) { Duration = value; }
    }

    // Makes one script output of its own, "track", fed by its playable and named after the asset.
    public class TrackAsset : PlayableAsset
    {
        public override Playable CreatePlayable(PlayableGraph graph, QueltEngine.GameObject owner)
        {
            Playable playable = Playable.Create(graph);
            PlayableOutput output = ScriptPlayableOutput.Create(graph, "track");
            output.SetSourcePlayable(playable);
            output.SetReferenceObject(this);
            return playable;
        }
    }
}

namespace QueltTests
{
    // The playables' callback benchmark: a PrepareFrame that does nothing.
    public class EmptyPrepareBehaviour : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info) {}
    }
}
