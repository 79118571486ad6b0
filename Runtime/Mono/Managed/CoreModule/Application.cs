// What scripts ask of the running player itself.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class Application
    {
        /// Asks the player to quit at the end of this frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
    }
}
