// PlayerPrefs: values keep their kind, keys are any text, Save writes the file "prefs" in the
// game's preferences folder, and DeleteAll leaves a file without entries. The run ends with one
// saved key, which the harness finds in the file.
using System;
using System.IO;
using QueltEngine;

public class PlayerPrefsChecks : CheckGroup
{
    public override string Name { get { return "PlayerPrefs"; } }

    public override void Run()
    {
        string file = Application.GetValueForARGV("checkConfigFolder") + "/Quelt Checks/Binding Checks/prefs";

        PlayerPrefs.SetInt("count", 7);
        Check.Equal(7, PlayerPrefs.GetInt("count", 1), "an int reads back");
        Check.Equal(2.5f, PlayerPrefs.GetFloat("count", 2.5f), "an int is no float");
        Check.Equal("none", PlayerPrefs.GetString("count", "none"), "an int is no string");
        Check.Equal(true, PlayerPrefs.HasKey("count"), "HasKey whatever the kind");
        PlayerPrefs.SetString("count", "seven");
        Check.Equal(-1, PlayerPrefs.GetInt("count", -1), "setting a string replaces the int");
        Check.Equal("seven", PlayerPrefs.GetString("count", ""), "the string reads back");
        PlayerPrefs.SetFloat("ratio", 0.25f);
        Check.Equal(0.25f, PlayerPrefs.GetFloat("ratio", 0f), "a float reads back");

        string longKey = new string('k', 5000);
        PlayerPrefs.SetString(longKey, "long");
        PlayerPrefs.SetInt("", 42);
        PlayerPrefs.SetString("text", "<&\"quoted\"> ünïcode");
        Check.Equal("long", PlayerPrefs.GetString(longKey, ""), "a key of several kilobytes");
        Check.Equal(42, PlayerPrefs.GetInt(null, 0), "a null key is the empty key");
        Check.Equal("", PlayerPrefs.GetString("missing", null), "a null default reads as empty");
        Check.Equal(false, PlayerPrefs.HasKey("missing"), "an absent key");
        PlayerPrefs.SetString("null value", null);
        Check.Equal("", PlayerPrefs.GetString("null value", "default"), "a null value is stored as the empty text");

        PlayerPrefs.Save();
        Check.True(File.Exists(file), "Save wrote " + file);
        string saved = File.ReadAllText(file);
        Check.True(saved.Contains("quelt_prefs") && saved.Contains("pref"), "the file holds the store: " + saved);

        // An unchanged store re-reads the file on Save: the saved values are still there.
        PlayerPrefs.Save();
        Check.Equal("<&\"quoted\"> ünïcode", PlayerPrefs.GetString("text", ""), "the text after a round trip through the file");
        Check.Equal(42, PlayerPrefs.GetInt("", 0), "the empty key after a round trip");
        // ...and a file changed by someone else since then replaces what is in memory.
        PlayerPrefs.SetInt("edited outside", 5);
        PlayerPrefs.Save();
        string before = File.ReadAllText(file);
        string edited = before.Replace("name=\"edited outside\" type=\"int\">5<", "name=\"edited outside\" type=\"int\">77<");
        Check.True(edited != before, "the saved int is in the file: " + before);
        File.WriteAllText(file, edited);
        PlayerPrefs.Save();
        Check.Equal(77, PlayerPrefs.GetInt("edited outside", 0), "an unchanged store's Save reads the edited file");
        PlayerPrefs.DeleteKey("edited outside");

        PlayerPrefs.DeleteKey("ratio");
        Check.Equal(false, PlayerPrefs.HasKey("ratio"), "DeleteKey");
        PlayerPrefs.DeleteAll();
        Check.Equal(false, PlayerPrefs.HasKey("count"), "DeleteAll");
        string cleared = File.ReadAllText(file);
        // The analytics session keeps its own ids across a script's deletion of everything.
        bool onlySession = cleared.Contains("quelt_prefs");
        foreach (string line in cleared.Split('\n'))
            if (line.Contains("<pref"))
                onlySession &= line.Contains("name=\"quelt.player_session") || line.Contains("name=\"quelt.cloud_userid\"");
        Check.True(onlySession, "DeleteAll saved a store of the session's ids alone: " + cleared);

        PlayerPrefs.SetString("saved by the checks", "yes");
        PlayerPrefs.Save();
    }
}
