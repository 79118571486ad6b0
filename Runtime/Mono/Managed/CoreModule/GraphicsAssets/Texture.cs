// The base of every texture as scripts see it: its size and dimension, its sampler settings and
// the process-wide texture settings; the natives come with the texture bindings.
using System;

namespace QueltEngine
{
    public partial class Texture
    {
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
            set { throw new QueltException("not implemented"); }
        }

        public virtual int height
        {
            get { return Internal_GetHeight(this); }
            set { throw new QueltException("not implemented"); }
        }

        public virtual QueltEngine.Rendering.TextureDimension dimension
        {
            get { return Internal_GetDimension(this); }
            set { throw new QueltException("not implemented"); }
        }

        public Vector2 texelSize
        {
            get
            {
                Vector2 value;
                INTERNAL_get_texelSize(out value);
                return value;
            }
        }

        public IntPtr GetNativeTexturePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeTexturePtr(this, out value);
            return value;
        }
    }
}
