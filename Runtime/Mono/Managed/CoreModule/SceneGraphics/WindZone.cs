// A wind zone as scripts see it: its six settings, read and written on the component itself.
namespace QueltEngine
{
    public enum WindZoneMode
    {
        Directional = 0,
        Spherical = 1,
    }

    public sealed partial class WindZone : Behaviour
    {
    }
}
