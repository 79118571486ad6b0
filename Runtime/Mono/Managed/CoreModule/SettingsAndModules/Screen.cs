// The game's screen as scripts see it: the window's size, the desktop's modes, and requests for a
// new resolution, fullscreen or orientation, which the screen manager applies at its next update.
using System;

namespace QueltEngine
{
    public sealed partial class Screen
    {
        public static Resolution currentResolution
        {
            get { Resolution value; INTERNAL_get_currentResolution(out value); return value; }
        }

        public static void SetResolution(int width, int height, bool fullscreen) { SetResolution(width, height, fullscreen, 0); }
    }
}
