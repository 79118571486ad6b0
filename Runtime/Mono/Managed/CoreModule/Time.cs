// The game clock as scripts read it.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public static partial class Time
    {
        /// Seconds since the start of the game at the beginning of this frame.
        public static float time { get { return GetTime(); } }
        /// Frames begun since the start of the game.
        public static int frameCount { get { return GetFrameCount(); } }
    }
}
