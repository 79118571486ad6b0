// The connect settings' twenty calls on the check game's settings in memory: every setter's value
// reads back (a null text as the empty one), one advertising game id serves every platform, every
// platform reads as enabled whatever a script sets, and the settings are put back as they were.
using QueltEngine;
using QueltEngine.Advertisements;
using QueltEngine.Connect;

public class ConnectSettingsChecks : CheckGroup
{
    public override string Name { get { return "ConnectSettings"; } }

    public override void Run()
    {
        bool enabled = QueltConnectSettings.enabled;
        bool testMode = QueltConnectSettings.testMode;
        string eventUrl = QueltConnectSettings.testEventUrl;
        string configUrl = QueltConnectSettings.testConfigUrl;
        int initMode = QueltConnectSettings.testInitMode;
        bool adsEnabled = QueltAdsSettings.enabled;
        bool adsStartup = QueltAdsSettings.initializeOnStartup;
        bool adsTestMode = QueltAdsSettings.testMode;
        string gameId = QueltAdsSettings.GetGameId(RuntimePlatform.LinuxPlayer);
        try
        {
            foreach (bool value in new[] { true, false })
            {
                QueltConnectSettings.enabled = value;
                QueltConnectSettings.testMode = !value;
                QueltAdsSettings.enabled = value;
                QueltAdsSettings.initializeOnStartup = !value;
                QueltAdsSettings.testMode = value;
                Check.Equal(value, QueltConnectSettings.enabled, "enabled reads back");
                Check.Equal(!value, QueltConnectSettings.testMode, "the test mode reads back");
                Check.Equal(value, QueltAdsSettings.enabled, "advertising enabled reads back");
                Check.Equal(!value, QueltAdsSettings.initializeOnStartup, "advertising start-up reads back");
                Check.Equal(value, QueltAdsSettings.testMode, "the advertising test mode reads back");
            }
            QueltConnectSettings.testEventUrl = "https://127.0.0.1/\u00e9v\u00e9nements";
            QueltConnectSettings.testConfigUrl = null;
            Check.Equal("https://127.0.0.1/\u00e9v\u00e9nements", QueltConnectSettings.testEventUrl, "the event URL reads back");
            Check.Equal("", QueltConnectSettings.testConfigUrl, "a null configuration URL reads as the empty text");
            foreach (int mode in new[] { 1, -5, int.MaxValue })
            {
                QueltConnectSettings.testInitMode = mode;
                Check.Equal(mode, QueltConnectSettings.testInitMode, "any initialisation mode is kept");
            }

            QueltAdsSettings.SetGameId(RuntimePlatform.LinuxPlayer, "game-1");
            Check.Equal("game-1", QueltAdsSettings.GetGameId((RuntimePlatform)2), "one game id for every platform");
            QueltAdsSettings.SetGameId((RuntimePlatform)7, "game-2");
            Check.Equal("game-2", QueltAdsSettings.GetGameId(RuntimePlatform.LinuxPlayer), "the last game id set serves them all");
            QueltAdsSettings.SetPlatformEnabled(RuntimePlatform.LinuxPlayer, false);
            Check.True(QueltAdsSettings.IsPlatformEnabled(RuntimePlatform.LinuxPlayer), "every platform reads as enabled");
        }
        finally
        {
            QueltConnectSettings.enabled = enabled;
            QueltConnectSettings.testMode = testMode;
            QueltConnectSettings.testEventUrl = eventUrl;
            QueltConnectSettings.testConfigUrl = configUrl;
            QueltConnectSettings.testInitMode = initMode;
            QueltAdsSettings.enabled = adsEnabled;
            QueltAdsSettings.initializeOnStartup = adsStartup;
            QueltAdsSettings.testMode = adsTestMode;
            QueltAdsSettings.SetGameId(RuntimePlatform.LinuxPlayer, gameId);
        }
    }
}
