// The displays a player can render to: display 0 is the main window, the others are activated by
// scripts. A display is known by its index in the platform's display table.
using System;

namespace QueltEngine
{
    public partial class Display
    {
        internal int m_DisplayIndex;

        internal Display(int displayIndex) { m_DisplayIndex = displayIndex; }

        public static Display main { get { return new Display(0); } }

        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(m_DisplayIndex, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(m_DisplayIndex, out w, out h); return h; } }
        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(m_DisplayIndex, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(m_DisplayIndex, out w, out h); return h; } }
        public bool active { get { return GetActiveImp(m_DisplayIndex); } }

        public void Activate() { ActivateDisplayImpl(m_DisplayIndex, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(m_DisplayIndex, width, height, refreshRate); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(m_DisplayIndex, w, h); }
    }
}
