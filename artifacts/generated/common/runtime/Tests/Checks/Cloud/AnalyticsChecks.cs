// The analytics handler and custom event data in the player, through the connect module's 30
// calls (and the crash report handler's and the performance reports' switches): the check game has the analytics manager, so a handler holds a live service whose result
// codes follow the events' limits; a disposed handler holds none and answers NotInitialized; a
// missing argument raises its own message before the service is looked at, and destroyed event
// data raises whatever the handler holds.
using System;
using QueltEngine.Analytics;

public class AnalyticsChecks : CheckGroup
{
    public override string Name { get { return "Analytics"; } }

    public override void Run()
    {
        var handler = new QueltAnalyticsHandler();
        Check.True(handler.enabled, "a new handler's service is enabled");
        Check.Equal(AnalyticsResult.Ok, handler.SendCustomEventName("checks.plain"), "a named event is taken");
        Check.Equal(AnalyticsResult.SizeLimitReached, handler.SendCustomEventName(new string('n', 101)), "a name of 101 bytes");
        Check.Equal(AnalyticsResult.InvalidData, handler.Transaction("gem", 1.0, ""), "a transaction without currency");
        Check.Equal(AnalyticsResult.Ok, handler.InternalTransaction("gem", 1.0, "EUR", null, null, false),
            "null receipt and signature count as empty");
        Check.Equal(AnalyticsResult.Ok, handler.SetUserGender(Gender.Unknown), "a gender");
        Check.Equal(AnalyticsResult.Ok, handler.SetUserBirthYear(1990), "a birth year");

        using (var data = new CustomEventData("checks.typed"))
        {
            Check.True(data.AddString("s", "x"), "a text parameter");
            Check.True(data.AddBool("b", true), "a bool parameter");
            Check.True(data.AddChar("c", '\uffff'), "a char parameter");
            Check.True(data.AddByte("y", 255), "a byte parameter");
            Check.True(data.AddSByte("sy", -1), "an sbyte parameter");
            Check.True(data.AddInt16("i16", short.MinValue), "a short parameter");
            Check.True(data.AddUInt16("u16", ushort.MaxValue), "a ushort parameter");
            Check.True(data.AddInt32("i32", int.MinValue), "an int parameter");
            Check.True(data.AddUInt32("u32", uint.MaxValue), "a uint parameter");
            Check.True(data.AddInt64("i64", -1L), "a long parameter");
            Check.True(!data.AddUInt64("i64", 1UL), "a key given twice keeps its first value");
            Check.True(data.AddString(null, "first"), "a null key is the empty key");
            Check.True(!data.AddString("", "second"), "held once");
            Check.Equal(AnalyticsResult.TooManyItems, handler.SendCustomEvent(data), "eleven parameters");
        }
        using (var data = new CustomEventData(null))
        {
            Check.True(data.AddDouble("d", 0.5), "a double parameter");
            Check.Equal(AnalyticsResult.Ok, handler.SendCustomEvent(data), "the same data may be sent twice");
            Check.Equal(AnalyticsResult.Ok, handler.SendCustomEvent(data), "and again");
        }
        using (var data = new CustomEventData("checks.nan"))
        {
            Check.True(data.AddDouble("d", double.NaN), "a NaN parameter is held");
            Check.Equal(AnalyticsResult.InvalidData, handler.SendCustomEvent(data), "but the event is refused whole");
        }
        Check.Equal(AnalyticsResult.InvalidData, handler.Transaction("gem", double.PositiveInfinity, "EUR"), "an infinite amount");

        // The check game reports no crashes: without a reporter the switch reads false and keeps
        // nothing.
        QueltEngine.CrashReportHandler.CrashReportHandler.enableCaptureExceptions = true;
        Check.True(!QueltEngine.CrashReportHandler.CrashReportHandler.enableCaptureExceptions, "no crash reporter to switch");

        // The check game has the performance report manager, whose scripts' switch starts on.
        Check.True(PerformanceReporting.enabled, "performance reporting starts switched on");
        PerformanceReporting.enabled = false;
        Check.True(!PerformanceReporting.enabled, "performance reporting switched off");
        PerformanceReporting.enabled = true;
        Check.True(PerformanceReporting.enabled, "and on again");

        handler.enabled = false;
        Check.True(!handler.enabled, "the service switched off");
        Check.Equal(AnalyticsResult.AnalyticsDisabled, handler.SendCustomEventName("checks.off"), "a switched-off service");
        Check.Equal(AnalyticsResult.AnalyticsDisabled, handler.Transaction("gem", 1.0, ""), "switched off before the arguments");
        handler.enabled = true;

        bool limit = QueltAnalyticsHandler.limitUserTracking;
        QueltAnalyticsHandler.limitUserTracking = !limit;
        Check.Equal(!limit, QueltAnalyticsHandler.limitUserTracking, "the tracking limit is written");
        QueltAnalyticsHandler.limitUserTracking = limit;

        CheckNullArguments(handler);
        handler.Dispose();
        handler.Dispose();
        Check.True(!handler.enabled, "a disposed handler has no service");
        handler.enabled = true;
        Check.True(!handler.enabled, "and enabling it does nothing");
        Check.Equal(AnalyticsResult.NotInitialized, handler.SendCustomEventName("checks.none"), "no service");
        Check.Equal(AnalyticsResult.NotInitialized, handler.SetUserGender(Gender.Male), "no service for the gender");
        Check.Equal(AnalyticsResult.NotInitialized, handler.FlushEvents(), "no service to flush");
        CheckNullArguments(handler);

        var destroyed = new CustomEventData("checks.gone");
        destroyed.Dispose();
        destroyed.Dispose();
        Check.Throws<NullReferenceException>(() => destroyed.AddInt32("k", 1), "UserCustomEvent has already been destroyed",
            "an add to destroyed data");
        Check.Throws<NullReferenceException>(() => handler.SendCustomEvent(destroyed), "UserCustomEvent is null",
            "destroyed data, also without a service");
        Check.Throws<NullReferenceException>(() => handler.SendCustomEvent(null), "UserCustomEvent is null", "no data");
    }

    // The argument errors come first, whether or not the handler holds a service.
    static void CheckNullArguments(QueltAnalyticsHandler handler)
    {
        Check.Throws<NullReferenceException>(() => handler.SetUserId(null), "userId is null", "a null user id");
        Check.Throws<NullReferenceException>(() => handler.Transaction(null, 1.0, null), "productId is null", "both null");
        Check.Throws<NullReferenceException>(() => handler.Transaction("gem", 1.0, null), "currency is null", "a null currency");
        Check.Throws<NullReferenceException>(() => handler.InternalTransaction(null, 1.0, "EUR", "r", "s", true), "productId is null",
            "a store transaction without product");
        Check.Throws<NullReferenceException>(() => handler.SendCustomEventName(null), "customEventName is null", "a null event name");
    }
}
