// The stream a script's OnSerializeNetworkView writes its state to or reads it from: one
// Serialize per value serves both directions. It reaches the engine's stream only during that
// call; kept and used later, it raises a NullReferenceException.
namespace QueltEngine
{
    public sealed partial class BitStream
    {
        // The engine's stream while a script serializes with it; zero before and after.
        internal System.IntPtr m_Ptr;

        public void Serialize(ref bool value)
        {
            int flag = value ? 1 : 0;
            Serializeb(ref flag);
            value = flag != 0;
        }

        public void Serialize(ref char value) { Serializec(ref value); }

        public void Serialize(ref short value) { Serializes(ref value); }

        public void Serialize(ref int value) { Serializei(ref value); }

        public void Serialize(ref float value) { Serialize(ref value, 0.00001F); }

        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }

        public void Serialize(ref Quaternion value) { Serialize(ref value, 0.00001F); }

        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }

        public void Serialize(ref Vector3 value) { Serialize(ref value, 0.00001F); }

        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }

        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(this, ref viewID); }
    }
}
