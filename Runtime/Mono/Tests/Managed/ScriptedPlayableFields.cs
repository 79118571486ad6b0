// A scripted playable's object whose fields a clip drives: the three kinds a clip may write, an int
// it may not, and a structure holding a float (a dotted path leads into it).
namespace QueltTests
{
    public struct ScriptedPlayableInner
    {
        public int before;
        public float weight;
    }

    public class ScriptedPlayableBase
    {
        public float inherited;
    }

    public class ScriptedPlayableFields : ScriptedPlayableBase
    {
        public float speed;
        public bool visible;
        public int count;
        public double precise;
        public ScriptedPlayableInner inner;
    }
}
