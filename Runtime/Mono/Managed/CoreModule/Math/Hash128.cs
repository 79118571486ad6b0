// A 128-bit hash as the engine stores it (four 32-bit words in memory order) and its text form of
// 32 lower-case hexadecimal digits.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        /// The hash of up to 32 hexadecimal digits; other characters read as 0, missing bytes stay 0.
        public static Hash128 Parse(string hashString)
        {
            Hash128 value;
            INTERNAL_CALL_Parse(hashString, out value);
            return value;
        }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        public override bool Equals(object other)
        {
            if (!(other is Hash128))
                return false;
            Hash128 hash = (Hash128)other;
            return m_u32_0 == hash.m_u32_0 && m_u32_1 == hash.m_u32_1 && m_u32_2 == hash.m_u32_2 && m_u32_3 == hash.m_u32_3;
        }

        public override int GetHashCode() { return (int)(m_u32_0 ^ m_u32_1 ^ m_u32_2 ^ m_u32_3); }
    }
}
