// The reverb zone: its stored form and ranges, when a preset is copied and which values the kit
// hears, its kit reverb over the zone's life and the manager's list, and a source inside a zone
// rendered offline against the clip through the SFX reverb unit driven here on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Reverb.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestFaults.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioReverbZone.h"
#include "Modules/Audio/Public/Tests/AudioTestMessageHandlers.h"
#include "Modules/Audio/Public/Tests/TwoToneClipTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Offers two kinds of zone. A loose one has no GameObject, joins no list and is destroyed by
// TearDown; it serves the tests of stored values and ranges. A placed one is a real component that
// gets a kit reverb when audio runs, and the test that makes it destroys its GameObject.
class AudioReverbZoneTest : public TwoToneClipTest
{
protected:
    void SetUp() override
    {
        RegisterAudioTestMessageHandlers();
        TwoToneClipTest::SetUp();
    }
    void TearDown() override
    {
        // Only loose zones are listed here. A placed zone belongs to its GameObject and goes with
        // it, so adding it to this list would destroy it twice.
        for (Object* zone : m_Loose)
            DestroyObjectInstance(zone);
        m_Loose.clear();
        TwoToneClipTest::TearDown();
    }

    // A zone without a GameObject (it joins no list).
    AudioReverbZone* MakeLoose()
    {
        auto* zone = static_cast<AudioReverbZone*>(CreateObjectOfType(AudioReverbZone::GetClassTypeRecord()));
        EXPECT_NE(zone, nullptr);
        // Reset brings the zone to preset 1 with distances 10 and 15, the state the range tests
        // start from.
        zone->Reset();
        m_Loose.push_back(zone);
        return zone;
    }

    // A zone on an active GameObject at `position`.
    AudioReverbZone* MakePlaced(const char* name, const Vector3f& position)
    {
        GameObject& owner = CreateGameObject(name, {"Transform"});
        // The position is set before the zone is added, so a reverb made while the component is
        // added already starts in the right place and no manager update is needed first.
        owner.GetTransform()->SetPosition(position);
        core::string error;
        auto* zone = static_cast<AudioReverbZone*>(owner.AddComponentByName("AudioReverbZone", &error));
        EXPECT_NE(zone, nullptr) << error.c_str();
        return zone;
    }

    // Returns what the kit reverb holds, which can differ from the zone's stored values while a
    // table preset is selected. A function that returns a value cannot use the ASSERT macros, so a
    // missing reverb is recorded as a failure and an all-zero record comes back.
    static FMOD_REVERB_PROPERTIES Heard(const AudioReverbZone& zone)
    {
        FMOD_REVERB_PROPERTIES heard{};
        EXPECT_NE(zone.GetKitReverb(), nullptr);
        if (zone.GetKitReverb() != nullptr)
        {
            EXPECT_EQ(zone.GetKitReverb()->getProperties(&heard), FMOD_OK);
        }
        return heard;
    }

    std::vector<Object*> m_Loose;
};

// The thirteen values a preset copies, as the zone stores them.
struct UserValues
{
    // The declaration order matters: both Of functions fill the struct by position, so a new value
    // must go into the same place in each of them and in PrintTo.
    int32_t room, roomHF, roomLF;
    float decayTime, decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay, hfReference, lfReference, diffusion, density;

    // Reads the zone's stored values, whatever preset is selected.
    static UserValues Of(const AudioReverbZone& zone)
    {
        return {zone.GetRoom(), zone.GetRoomHF(), zone.GetRoomLF(), zone.GetDecayTime(), zone.GetDecayHFRatio(),
            zone.GetReflections(), zone.GetReflectionsDelay(), zone.GetReverb(), zone.GetReverbDelay(), zone.GetHFReference(),
            zone.GetLFReference(), zone.GetDiffusion(), zone.GetDensity()};
    }
    // Takes the same thirteen values out of a kit record, so a zone, a preset row and the kit's
    // answer can be compared with one ==. The record's other fields, such as Environment and
    // Flags, are left out and checked separately.
    static UserValues Of(const FMOD_REVERB_PROPERTIES& p)
    {
        return {p.Room, p.RoomHF, p.RoomLF, p.DecayTime, p.DecayHFRatio, p.Reflections, p.ReflectionsDelay, p.Reverb,
            p.ReverbDelay, p.HFReference, p.LFReference, p.Diffusion, p.Density};
    }
    // Compares member by member, floats without a tolerance. That works because the values are
    // copied and not computed on their way.
    bool operator==(const UserValues&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UserValues. Without it a failed comparison would print raw bytes.
void PrintTo(const UserValues& v, std::ostream* out)
{
    *out << v.room << " " << v.roomHF << " " << v.roomLF << " " << v.decayTime << " " << v.decayHFRatio << " " << v.reflections
         << " " << v.reflectionsDelay << " " << v.reverb << " " << v.reverbDelay << " " << v.hfReference << " " << v.lfReference
         << " " << v.diffusion << " " << v.density;
}

// A zone's stored distances alone, as a file would hold them.
struct StoredZoneDistances
{
    float minDistance;
    float maxDistance;

    // The type name and the two field names are those of the real zone, so that the form can be
    // read back into an AudioReverbZone.
    static const char* GetTypeString() { return "AudioReverbZone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(minDistance, "m_MinDistance");
        transfer.Transfer(maxDistance, "m_MaxDistance");
    }
};
} // namespace

TEST_F(AudioReverbZoneTest, StoresItsFieldsInTheirOwnOrderAndHoldsReadDistancesToTheirRanges)
{
    TypeTree tree;
    // The tree comes from the zone's own transfer code, so the list shows the order in which the
    // fields are stored. The low-frequency pair comes last, and the reference before the room
    // level.
    BuildStoredTree(tree, *MakeLoose(), "AudioReverbZone");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + child.Type());
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_MinDistance:float",
        "m_MaxDistance:float", "m_ReverbPreset:int", "m_Room:int", "m_RoomHF:int", "m_DecayTime:float",
        "m_DecayHFRatio:float", "m_Reflections:int", "m_ReflectionsDelay:float", "m_Reverb:int", "m_ReverbDelay:float",
        "m_HFReference:float", "m_Diffusion:float", "m_Density:float", "m_LFReference:float", "m_RoomLF:int"};
    EXPECT_EQ(names, expected);

    struct Row
    {
        float storedMin, storedMax, min, max;
    };
    // A negative minimum rises to 0 and leaves the maximum of 2 alone. In the second row the
    // maximum gives way: 15 is below the minimum of 20 and is lifted to 20. The third row is valid
    // and must not change.
    for (const Row& row : {Row{-5.0f, 2.0f, 0.0f, 2.0f}, Row{20.0f, 15.0f, 20.0f, 20.0f}, Row{3.0f, 4.0f, 3.0f, 4.0f}})
    {
        StoredZoneDistances distances{row.storedMin, row.storedMax};
        const StoredObject stored = StoreObject(distances);
        AudioReverbZone* zone = MakeLoose();
        ReadTypeChecked(stored.tree, stored.bytes, *zone, 0, nullptr, "AudioReverbZone");
        // Reading applies no range, so the -5 is still there at this point; the correction comes
        // from CheckConsistency alone.
        ASSERT_EQ(zone->GetMinDistance(), row.storedMin);
        zone->CheckConsistency();
        EXPECT_EQ(zone->GetMinDistance(), row.min) << row.storedMin;
        EXPECT_EQ(zone->GetMaxDistance(), row.max) << row.storedMin;
    }
}

TEST_F(AudioReverbZoneTest, StartsOnPresetOneAndHoldsEverySetValueToItsRange)
{
    AudioReverbZone* zone = MakeLoose();
    EXPECT_EQ(zone->GetMinDistance(), 10.0f);
    EXPECT_EQ(zone->GetMaxDistance(), 15.0f);
    EXPECT_EQ(zone->GetReverbPreset(), 1);
    // After Reset the stored values are already those of preset 1, although no call here has
    // selected it.
    EXPECT_EQ(UserValues::Of(*zone),
        (UserValues{-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 5000.0f, 250.0f, 100.0f, 100.0f}));

    struct Row
    {
        const char* what;
        // Plain function pointers are enough because the lambdas below capture nothing. Integer
        // values are read as float so that one column fits both kinds; numbers of this size are
        // exact in a float.
        void (*set)(AudioReverbZone&);
        float (*read)(const AudioReverbZone&);
        float expected;
    };
    // Here the setters themselves hold the range, with no CheckConsistency call. NaN goes to the
    // lower bound: 0.1 for the decay time and, for the maximum distance, the zone's current
    // minimum of 10.
    const Row rows[] = {
        {"reverb 5000", [](AudioReverbZone& z) { z.SetReverb(5000); }, [](const AudioReverbZone& z) { return float(z.GetReverb()); }, 2000.0f},
        {"reverb -20000", [](AudioReverbZone& z) { z.SetReverb(-20000); }, [](const AudioReverbZone& z) { return float(z.GetReverb()); }, -10000.0f},
        {"HF reference 500", [](AudioReverbZone& z) { z.SetHFReference(500.0f); }, [](const AudioReverbZone& z) { return z.GetHFReference(); }, 1000.0f},
        {"HF reference 30000", [](AudioReverbZone& z) { z.SetHFReference(30000.0f); }, [](const AudioReverbZone& z) { return z.GetHFReference(); }, 20000.0f},
        {"LF reference 5000", [](AudioReverbZone& z) { z.SetLFReference(5000.0f); }, [](const AudioReverbZone& z) { return z.GetLFReference(); }, 1000.0f},
        {"decay time 50", [](AudioReverbZone& z) { z.SetDecayTime(50.0f); }, [](const AudioReverbZone& z) { return z.GetDecayTime(); }, 20.0f},
        {"decay time NaN", [](AudioReverbZone& z) { z.SetDecayTime(NAN); }, [](const AudioReverbZone& z) { return z.GetDecayTime(); }, 0.1f},
        {"decay HF ratio 0", [](AudioReverbZone& z) { z.SetDecayHFRatio(0.0f); }, [](const AudioReverbZone& z) { return z.GetDecayHFRatio(); }, 0.1f},
        {"room 100", [](AudioReverbZone& z) { z.SetRoom(100); }, [](const AudioReverbZone& z) { return float(z.GetRoom()); }, 0.0f},
        {"room HF -20000", [](AudioReverbZone& z) { z.SetRoomHF(-20000); }, [](const AudioReverbZone& z) { return float(z.GetRoomHF()); }, -10000.0f},
        {"room LF 5", [](AudioReverbZone& z) { z.SetRoomLF(5); }, [](const AudioReverbZone& z) { return float(z.GetRoomLF()); }, 0.0f},
        {"reflections 2000", [](AudioReverbZone& z) { z.SetReflections(2000); }, [](const AudioReverbZone& z) { return float(z.GetReflections()); }, 1000.0f},
        {"reflections delay 1", [](AudioReverbZone& z) { z.SetReflectionsDelay(1.0f); }, [](const AudioReverbZone& z) { return z.GetReflectionsDelay(); }, 0.3f},
        {"reverb delay -1", [](AudioReverbZone& z) { z.SetReverbDelay(-1.0f); }, [](const AudioReverbZone& z) { return z.GetReverbDelay(); }, 0.0f},
        {"diffusion 150", [](AudioReverbZone& z) { z.SetDiffusion(150.0f); }, [](const AudioReverbZone& z) { return z.GetDiffusion(); }, 100.0f},
        {"density -3", [](AudioReverbZone& z) { z.SetDensity(-3.0f); }, [](const AudioReverbZone& z) { return z.GetDensity(); }, 0.0f},
        {"minimum -1", [](AudioReverbZone& z) { z.SetMinDistance(-1.0f); }, [](const AudioReverbZone& z) { return z.GetMinDistance(); }, 0.0f},
        {"maximum 5 under a minimum of 10", [](AudioReverbZone& z) { z.SetMaxDistance(5.0f); }, [](const AudioReverbZone& z) { return z.GetMaxDistance(); }, 10.0f},
        {"maximum NaN", [](AudioReverbZone& z) { z.SetMaxDistance(NAN); }, [](const AudioReverbZone& z) { return z.GetMaxDistance(); }, 10.0f},
    };
    for (const Row& row : rows)
    {
        // A new zone for each row keeps one setting from affecting the next. The last two rows
        // depend on it, since they expect the default minimum distance of 10.
        AudioReverbZone* fresh = MakeLoose();
        row.set(*fresh);
        EXPECT_EQ(row.read(*fresh), row.expected) << row.what;
        // Changing a single value does not move the zone to the user preset; it stays on preset 1
        // with a stored value that is no longer the row's.
        EXPECT_EQ(fresh->GetReverbPreset(), 1) << row.what;
    }
}

TEST_F(AudioReverbZoneTest, APresetIsCopiedOnlyWhenItChangesAndItsRecordsAreTheTablesRows)
{
    AudioReverbZone* zone = MakeLoose();
    // Preset 1 is already selected, so selecting it again copies nothing and the room keeps -500
    // where a copy would have put back -1000.
    zone->SetRoom(-500);
    zone->SetReverbPreset(1);
    EXPECT_EQ(zone->GetRoom(), -500);

    // Moving to the user preset is a change but has no row to copy, so the current values become
    // the starting point for later edits.
    zone->SetReverbPreset(AudioReverbZone::kUserPreset);
    EXPECT_EQ(zone->GetRoom(), -500);
    zone->SetRoomHF(-50);
    zone->SetDecayTime(3.0f);
    // This change does copy: the -50 and 3 just set give way to the row's -6000 and 0.5, along
    // with the other values.
    zone->SetReverbPreset(5);
    EXPECT_EQ(UserValues::Of(*zone),
        (UserValues{-1000, -6000, 0, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 5000.0f, 250.0f, 100.0f, 100.0f}));

    const FMOD_REVERB_PROPERTIES off = zone->GetReverbProperties(0);
    EXPECT_EQ(off.Diffusion, 0.0f);
    EXPECT_EQ(off.Density, 0.0f);
    EXPECT_EQ(off.Room, -10000);
    EXPECT_EQ(off.RoomHF, -10000);
    EXPECT_EQ(off.Flags, 0x33Fu);
    for (int32_t preset = 0; preset < AudioReverbZone::kPresetCount; ++preset)
    {
        const FMOD_REVERB_PROPERTIES row = zone->GetReverbProperties(preset);
        // A row's environment number is one below its index: preset 0 gives -1 and preset 25 gives
        // 24.
        EXPECT_EQ(row.Environment, preset - 1) << preset;
        EXPECT_EQ(row.Instance, 0);
        EXPECT_EQ(row.RoomLF, 0);
        EXPECT_EQ(row.DecayLFRatio, 1.0f);
        EXPECT_EQ(row.HFReference, 5000.0f);
        EXPECT_EQ(row.LFReference, 250.0f);
    }
    // This row has a modulation depth, flags and environment diffusion other than the user
    // record's 0, 0x33F and 1, which shows that those fields come from the table too.
    const FMOD_REVERB_PROPERTIES padded = zone->GetReverbProperties(25);
    EXPECT_EQ(padded.DecayTime, 17.23f);
    EXPECT_EQ(padded.ModulationDepth, 0.31f);
    EXPECT_EQ(padded.Flags, 0x1Fu);
    EXPECT_EQ(padded.EnvDiffusion, 0.6f);

    // Any value outside 0 to 26 gives the stored values with the user record's fixed fields.
    zone->SetRoomLF(-7);
    for (const int32_t user : {27, -1, 1000})
    {
        // The argument decides and not the zone's own preset, which is still 5. The room LF of -7
        // tells the two sources apart, because the table's rows have 0 there.
        const FMOD_REVERB_PROPERTIES record = zone->GetReverbProperties(user);
        EXPECT_EQ(UserValues::Of(record), UserValues::Of(*zone)) << user;
        EXPECT_EQ(record.Environment, -1);
        EXPECT_EQ(record.EnvDiffusion, 1.0f);
        EXPECT_EQ(record.DecayLFRatio, 1.0f);
        EXPECT_EQ(record.ModulationTime, 0.25f);
        EXPECT_EQ(record.ModulationDepth, 0.0f);
        EXPECT_EQ(record.Flags, 0x33Fu);
    }
}

TEST_F(AudioReverbZoneTest, TheKitHearsThePresetRowUntilTheUserPresetAndFollowsTheZone)
{
    Start();
    // Adding the component to an active GameObject is enough: the reverb exists, is active and is
    // in the manager's list before any update runs.
    AudioReverbZone* zone = MakePlaced("Zone", Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(zone->GetKitReverb(), nullptr);
    ASSERT_EQ(manager->GetAudioReverbZoneCount(), 1u);
    EXPECT_EQ(manager->GetAudioReverbZone(0), zone);
    bool active = false;
    zone->GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);
    FMOD_VECTOR position{};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    zone->GetKitReverb()->get3DAttributes(&position, &minDistance, &maxDistance);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(minDistance, 10.0f);
    EXPECT_EQ(maxDistance, 15.0f);
    // On a table preset the kit gets the row itself, compared here with the record that
    // GetReverbProperties(1) returns.
    EXPECT_EQ(UserValues::Of(Heard(*zone)), UserValues::Of(zone->GetReverbProperties(1)));

    // With preset 1 selected the setter changes only the stored room. The kit goes on with the
    // row's -1000 until the user preset is chosen, which sends the stored -200 at once.
    zone->SetRoom(-200);
    EXPECT_EQ(zone->GetRoom(), -200);
    EXPECT_EQ(Heard(*zone).Room, -1000);
    zone->SetReverbPreset(AudioReverbZone::kUserPreset);
    EXPECT_EQ(Heard(*zone).Room, -200);
    EXPECT_EQ(Heard(*zone).Flags, 0x33Fu);
    zone->SetMaxDistance(40.0f);

    // The frame's update moves the reverb with the zone.
    zone->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    manager->Update();
    zone->GetKitReverb()->get3DAttributes(&position, &minDistance, &maxDistance);
    EXPECT_EQ(position.x, -4.0f);
    EXPECT_EQ(maxDistance, 40.0f);

    // Disabled, it keeps an inactive reverb and leaves the list; enabled again, it joins the head.
    AudioReverbZone* second = MakePlaced("Second", Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(manager->GetAudioReverbZone(0), second);
    // Kept to show that disabling and enabling reuse one reverb and only switch its activity.
    FMOD::Reverb* kept = zone->GetKitReverb();
    zone->SetEnabled(false);
    EXPECT_EQ(zone->GetKitReverb(), kept);
    kept->getActive(&active);
    EXPECT_FALSE(active);
    // The one zone left in the list is the second; the first keeps its reverb but is no longer
    // listed.
    ASSERT_EQ(manager->GetAudioReverbZoneCount(), 1u);
    zone->SetEnabled(true);
    kept->getActive(&active);
    EXPECT_TRUE(active);
    ASSERT_EQ(manager->GetAudioReverbZoneCount(), 2u);
    EXPECT_EQ(manager->GetAudioReverbZone(0), zone);

    // A reload gives the listed zones new reverbs with their values; a disabled zone has none.
    second->SetEnabled(false);
    // Pointers taken before the reload, such as the one kept above, must not be used after it,
    // since the reverbs are made anew.
    manager->ReloadFMOD();
    // A disabled zone normally keeps its inactive reverb, as the first one did above. The reload
    // is what takes it away, and an unlisted zone is given no new one.
    EXPECT_EQ(second->GetKitReverb(), nullptr);
    ASSERT_NE(zone->GetKitReverb(), nullptr);
    zone->GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);
    // The new reverb has the user values, the position and the distance at once, with no manager
    // update after the reload.
    EXPECT_EQ(Heard(*zone).Room, -200);
    zone->GetKitReverb()->get3DAttributes(&position, &minDistance, &maxDistance);
    EXPECT_EQ(position.x, -4.0f);
    EXPECT_EQ(maxDistance, 40.0f);

    // The second zone is disabled and already out of the list, so destroying it must work without
    // a listing; destroying the first then empties the list.
    DestroyObject(second->GetGameObjectPtr());
    DestroyObject(zone->GetGameObjectPtr());
    EXPECT_EQ(manager->GetAudioReverbZoneCount(), 0u);
}

TEST_F(AudioReverbZoneTest, AReverbTheKitRefusesIsLoggedAndTheZoneGoesOnWithoutOne)
{
    Start();
    AudioReverbZone* zone = nullptr;
    std::vector<std::string> messages;
    {
        // createReverb fails only while this object lives. The block ends both the failure and the
        // log capture, so the messages are copied out before the closing brace.
        AudioKitTestFaults fault("createReverb", FMOD_ERR_MEMORY);
        LogCapture capture;
        zone = MakePlaced("Refused", Vector3f(0.0f, 0.0f, 0.0f));
        messages = capture.Messages();
    }
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetKitReverb(), nullptr);
    // Exactly one message is expected, the kit's error text, so a zone that tried twice or logged
    // a second line would fail here.
    EXPECT_EQ(messages, std::vector<std::string>{AudioKitErrorText(FMOD_ERR_MEMORY)});
    // Joining the list does not depend on having a reverb, so the list may hold zones whose kit
    // reverb is null.
    EXPECT_EQ(manager->GetAudioReverbZoneCount(), 1u);
    // The setters and the manager's update now work on a zone without a reverb: values must still
    // be stored and nothing may go through the null pointer.
    zone->SetRoom(-300);
    zone->SetMinDistance(2.0f);
    manager->Update();
    EXPECT_EQ(zone->GetRoom(), -300);
    // The next enable asks again.
    zone->SetEnabled(false);
    // The kit no longer refuses, so the request made by this enable succeeds.
    zone->SetEnabled(true);
    EXPECT_NE(zone->GetKitReverb(), nullptr);
    DestroyObject(zone->GetGameObjectPtr());
}

TEST_F(AudioReverbZoneTest, WithAudioOffAZoneStoresAndChecksButMakesNoReverb)
{
    manager->SetDisableAudio(true);
    AudioReverbZone* zone = MakePlaced("Quiet", Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetKitReverb(), nullptr);
    // Ranges do not depend on the kit: 9000 is still cut to 2000.
    zone->SetReverb(9000);
    EXPECT_EQ(zone->GetReverb(), 2000);
    // Called directly, these two must do nothing while audio is off; the zone is left without a
    // reverb.
    zone->CreateReverb();
    zone->UpdatePosition();
    EXPECT_EQ(zone->GetKitReverb(), nullptr);
    DestroyObject(zone->GetGameObjectPtr());
    EXPECT_EQ(manager->GetAudioReverbZoneCount(), 0u);
}

TEST_F(AudioReverbZoneTest, ASourceInsideAZonesMinimumDistanceIsHeardWithTheZonesWholeReverb)
{
    // The kit's output goes into this file, which is read back once the kit is closed.
    const std::string wav = UseWavOutput("zone.wav");
    Start();
    // A failed ASSERT inside the helper only leaves the helper; this wrapper also stops the test,
    // which needs the clip and its reference samples.
    ASSERT_NO_FATAL_FAILURE(MakeTwoToneClip());

    // The listener at the origin, a 2D source beside it with the default mix of 1 (a send at 0 mB),
    // and a zone 2 away whose minimum distance is 10: the listener hears its whole reverb.
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    GameObject& speaker = CreateGameObject("Speaker", {"Transform"});
    core::string error;
    auto* source = static_cast<AudioSource*>(speaker.AddComponentByName("AudioSource", &error));
    ASSERT_NE(source, nullptr) << error.c_str();
    source->SetClipInstanceID(m_Clip->GetInstanceID());
    // With a blend of 0 the source is 2D, so its distance to the listener does not change the dry
    // level.
    source->SetSpatialBlend(0.0f);
    EXPECT_EQ(source->GetReverbZoneMix(), 1.0f);
    AudioReverbZone* zone = MakePlaced("Zone", Vector3f(0.0f, 0.0f, 2.0f));
    ASSERT_NE(zone, nullptr);
    // The user preset is selected first, so the values set below are the ones the kit hears; under
    // a table preset they would only be stored.
    zone->SetReverbPreset(AudioReverbZone::kUserPreset);
    zone->SetRoom(0);
    zone->SetReflections(-600);
    zone->SetReverb(-300);
    zone->SetDecayTime(0.6f);
    const FMOD_REVERB_PROPERTIES heard = zone->GetReverbProperties(AudioReverbZone::kUserPreset);

    Blocks(2);
    const double at = 0.25;
    source->Play(at);
    // 48000 * 0.25 = 12000, the frame at which the clip begins. It lies 736 frames into a block of
    // 1024 (11 * 1024 = 11264), so the start inside a block is tested as well.
    const size_t start = static_cast<size_t>(std::floor(48000.0 * at));
    // 24000 frames after the clip, half a second, leave room for the reverb's tail; the loop then
    // runs until at least one block beyond that.
    const size_t frames = m_Reference.size() + 24000;
    while (manager->GetDSPClock() < start + frames + 1024)
        Blocks(1);

    // The reverb unit driven here on the dry signal the source hands its group (the clip at the
    // centre of the constant-power pan law), in the mixer's blocks.
    FMOD::DSP* unit = nullptr;
    // Made on the same system but connected to nothing, so it adds nothing to what the mixer puts
    // out.
    ASSERT_EQ(manager->GetFMODSystem()->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &unit), FMOD_OK);
    // In the order of the unit's parameter indices, which is not the order of the record's fields.
    // The dry level comes first, at -10000, so the unit returns the reverb alone and the dry
    // signal can be added separately at the end.
    const float values[14] = {-10000.0f, float(heard.Room), float(heard.RoomHF), heard.DecayTime, heard.DecayHFRatio,
        float(heard.Reflections), heard.ReflectionsDelay, float(heard.Reverb), heard.ReverbDelay, heard.Diffusion,
        heard.Density, heard.HFReference, float(heard.RoomLF), heard.LFReference};
    for (int index = 0; index < 14; ++index)
        ASSERT_EQ(unit->setParameter(index, values[index]), FMOD_OK) << index;
    std::vector<float> dry(2 * (start + frames + 1024), 0.0f);
    // The buffer is interleaved, so frame f sits at 2f and 2f + 1. The clip goes equally to both
    // sides from the start frame on, and the frames around it stay at zero.
    for (size_t frame = 0; frame < m_Reference.size(); ++frame)
        dry[2 * (start + frame)] = dry[2 * (start + frame) + 1] = m_Reference[frame] * kAudioKitCentreGain;
    std::vector<float> wet(dry.size(), 0.0f);
    {
        // Held while the unit is processed from the test's own thread, so that it does not run
        // beside the kit's own DSP work.
        AudioKitDSPLock lock(*manager->GetFMODSystem());
        // Blocks are fed in order because the reverb carries its tail from one into the next. A
        // last partial block is skipped; the buffer is 1024 frames longer than the compared range,
        // so what is skipped lies beyond it.
        for (size_t first = 0; first + 1024 <= dry.size() / 2; first += 1024)
        {
            std::vector<float> block(dry.begin() + 2 * first, dry.begin() + 2 * (first + 1024));
            // 1024 frames of two channels make the 2048 floats that are copied out before the next
            // block is processed.
            const float* out = unit->ProcessBlock(block.data(), 1024, 2);
            std::copy(out, out + 2048, wet.begin() + 2 * first);
        }
    }
    // The unit is released while its system still runs; CloseFMOD comes last, after the objects
    // are destroyed and the clip is unloaded.
    unit->release();
    DestroyObject(zone->GetGameObjectPtr());
    DestroyObject(&speaker);
    DestroyObject(&ears);
    m_Clip->UnloadAudioData();
    manager->CloseFMOD();

    const std::vector<float> stereo = ReadAudioKitTestFloats(wav, 44);
    // The render advances in whole blocks, so the file may be longer than the range to compare but
    // not shorter.
    ASSERT_GE(stereo.size(), 2 * (start + frames));
    double wetEnergy = 0.0;
    // Sums only the samples after the clip's end, where the dry signal is zero. Without this check
    // a reverb that is silent on both sides would pass the comparison below.
    for (size_t n = 2 * (start + m_Reference.size()); n < 2 * (start + frames); ++n)
        wetEnergy += static_cast<double>(wet[n]) * wet[n];
    ASSERT_GT(wetEnergy, 1e-3) << "the tail after the clip is the reverb's alone";
    // The file must be the dry signal plus the reverb, sample by sample, including the silence
    // before the clip. On a mismatch n / 2 gives the frame and n % 2 the channel.
    for (size_t n = 0; n < 2 * (start + frames); ++n)
        ASSERT_NEAR(stereo[n], dry[n] + wet[n], 1e-4) << n / 2 << " " << n % 2;
}
