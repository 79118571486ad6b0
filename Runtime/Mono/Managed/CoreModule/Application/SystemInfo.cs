// What the player reports about the machine, the operating system and the graphics device, and
// the enumerations of those answers. Every member is an internal call.
using System;

namespace QueltEngine
{
    public enum BatteryStatus
    {
        Unknown = 0,
    }

    public enum OperatingSystemFamily
    {
        Other = 0,
        Linux = 3,
    }

    public enum DeviceType
    {
        Unknown = 0,
        Desktop = 3,
    }

    public enum NPOTSupport
    {
        None = 0,
        Restricted = 1,
        Full = 2,
    }
}

namespace QueltEngine.Rendering
{
    [Flags]
    public enum CopyTextureSupport
    {
        None = 0,
        Basic = 1,
        Copy3D = 2,
        DifferentTypes = 4,
        TextureToRT = 8,
        RTToTexture = 16,
    }
}
