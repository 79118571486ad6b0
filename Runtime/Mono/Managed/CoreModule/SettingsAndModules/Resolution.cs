// One display mode: its size in pixels and its refresh rate.
using System;

namespace QueltEngine
{
    public struct Resolution
    {
        // The layout the screen bindings fill: three ints in this order.
        private int m_Width;
        private int m_Height;
        private int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }

        public override string ToString() { return m_Width + " x " + m_Height + " @ " + m_RefreshRate + "Hz"; }
    }
}
