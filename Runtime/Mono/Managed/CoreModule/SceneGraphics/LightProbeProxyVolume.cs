// A light probe proxy volume as scripts see it, with the enums its settings take; its bounds, box
// size and origin cross by reference.
namespace QueltEngine
{
    public sealed partial class LightProbeProxyVolume : Behaviour
    {
        public enum BoundingBoxMode
        {
            AutomaticLocal = 0,
            AutomaticWorld = 1,
            Custom = 2,
        }

        public enum ResolutionMode
        {
            Automatic = 0,
            Custom = 1,
        }

        public enum ProbePositionMode
        {
            CellCorner = 0,
            CellCenter = 1,
        }

        public enum RefreshMode
        {
            Automatic = 0,
            EveryFrame = 1,
            ViaScripting = 2,
        }

        public Bounds boundsGlobal
        {
            get
            {
                Bounds value;
                INTERNAL_get_boundsGlobal(out value);
                return value;
            }
        }

        public Vector3 sizeCustom
        {
            get
            {
                Vector3 value;
                INTERNAL_get_sizeCustom(out value);
                return value;
            }
            set { INTERNAL_set_sizeCustom(ref value); }
        }

        public Vector3 originCustom
        {
            get
            {
                Vector3 value;
                INTERNAL_get_originCustom(out value);
                return value;
            }
            set { INTERNAL_set_originCustom(ref value); }
        }
    }
}
