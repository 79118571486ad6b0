// Names what a rendering command draws into or reads from: a built-in target kind, a shader
// property name (a temporary) or a texture's instance ID. It crosses into the engine as 40 bytes,
// of which the engine reads the first three integers.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Rendering
{
    [StructLayout(LayoutKind.Sequential, Size = 40)]
    public partial struct RenderTargetIdentifier
    {
        // The kind of a texture named by its instance ID (and of no target, with instance ID 0).
        internal const int kObjectKind = 20;

        internal int m_Type;
        internal int m_NameID;
        internal int m_InstanceID;
        internal IntPtr m_BufferPointer;
        internal int m_MipLevel;
        internal int m_CubeFace;
        internal int m_DepthSlice;

        // A built-in target kind.
        public RenderTargetIdentifier(int builtinType)
        {
            m_Type = builtinType;
            m_NameID = -1;
            m_InstanceID = 0;
            m_BufferPointer = IntPtr.Zero;
            m_MipLevel = 0;
            m_CubeFace = -1;
            m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(BuiltinRenderTextureType type) : this((int)type) {}

        // A temporary or global texture named by its shader property name ID.
        public static RenderTargetIdentifier FromNameID(int nameID)
        {
            RenderTargetIdentifier identifier = new RenderTargetIdentifier(0);
            identifier.m_NameID = nameID;
            return identifier;
        }

        public RenderTargetIdentifier(string name) : this(0)
        {
            m_NameID = Shader.PropertyToID(name);
        }

        public RenderTargetIdentifier(Texture texture) : this(kObjectKind)
        {
            m_InstanceID = texture != null ? texture.GetInstanceID() : 0;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return FromNameID(nameID); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(Texture texture) { return new RenderTargetIdentifier(texture); }

        public override string ToString()
        {
            return "Type " + m_Type + " NameID " + m_NameID + " InstanceID " + m_InstanceID;
        }
    }
}
