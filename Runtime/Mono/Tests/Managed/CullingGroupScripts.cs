// A plain managed object standing in for a script's culling group: what reaches its
// "SendEvents" is written into BehaviourLog as "[index:previous:state ...]", one entry per call.
using System;
using System.Text;

namespace QueltTests
{
    public class CullingGroupEventProbe
    {
        public unsafe void SendEvents(IntPtr events, int count)
        {
            byte* records = (byte*)events.ToPointer();
            StringBuilder entry = new StringBuilder("[");
            for (int i = 0; i < count; ++i)
            {
                byte* record = records + 8 * i;
                if (i != 0)
                    entry.Append(' ');
                entry.Append(*(int*)record).Append(':').Append(record[4]).Append(':').Append(record[5]);
            }
            BehaviourLog.Add(entry.Append(']').ToString());
        }
    }
}
