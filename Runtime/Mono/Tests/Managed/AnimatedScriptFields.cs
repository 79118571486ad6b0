// A script behaviour whose fields the animation binding tables take or leave: a float, a bool, a
// serializable structure holding a float and an engine object, a top-level engine object, a double,
// and a reference typed as a script class. (The test scripts have a class of their own named
// Transform: the engine's is named in full.)
using System;
using QueltEngine;

namespace QueltTests
{
    [Serializable]
    public struct AnimatedScriptPair
    {
        public float weight;
        public QueltEngine.Transform pinned;
    }

    public class AnimatedScriptBehaviour : MonoBehaviour
    {
        public float speed;
        public bool visible;
        public AnimatedScriptPair pair;
        public QueltEngine.Transform target;
        public double precise;
        public AnimatedScriptBehaviour partner;
    }
}
