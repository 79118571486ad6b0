// The scripts' analytics: a handle on the engine's analytics service and the custom events a
// script builds. Every call answers an AnalyticsResult; Ok means the event was taken.
using System;

namespace QueltEngine.Analytics
{
    public enum AnalyticsResult
    {
        Ok = 0,
        NotInitialized = 1,
        AnalyticsDisabled = 2,
        TooManyItems = 3,
        SizeLimitReached = 4,
        TooManyRequests = 5,
        InvalidData = 6,
    }

    public enum Gender
    {
        Male = 0,
        Female = 1,
        Unknown = 2,
    }

    public partial class QueltAnalyticsHandler : IDisposable
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        public QueltAnalyticsHandler()
        {
            InternalCreate();
        }

        ~QueltAnalyticsHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public AnalyticsResult Transaction(string productId, decimal amount, string currency)
        {
            return Transaction(productId, Convert.ToDouble(amount), currency);
        }
    }

    public partial class CustomEventData : IDisposable
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        public CustomEventData(string name)
        {
            InternalCreate(name);
        }

        ~CustomEventData()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }
    }
}
