/*
 * Pins down the answers of a device without sensors, and that setters leave them unchanged.
 * Console and log are captured separately, so the tests can tell a printed notice from a reported
 * error. Audio support is checked by registering small audio modules with a chosen number of
 * output drivers.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Device/DeviceSensors.h"

namespace
{
// Always present, so the driver count alone decides what SupportsAudio answers.
class TestAudioModule final : public AudioModuleInterface
{
public:
    explicit TestAudioModule(int drivers) : m_Drivers(drivers) {}
    bool IsModulePresent() const override { return true; }
    int GetOutputDriverCount() const override { return m_Drivers; }

private:
    int m_Drivers;
};
} // namespace

TEST(DeviceSensors, TheCompassAndGyroscopeReadZeroWhateverIsSet)
{
    SetCompassEnabled(true);
    EXPECT_FALSE(IsCompassEnabled());
    const CompassReading& first = GetCompassReading();
    const CompassReading& second = GetCompassReading();
    // Equal addresses show that both calls return the one shared record, not equal copies.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.magneticHeading, 0.0f);
    EXPECT_EQ(first.trueHeading, 0.0f);
    EXPECT_EQ(first.headingAccuracy, 0.0f);
    EXPECT_EQ(first.rawVector.z, 0.0f);
    EXPECT_EQ(first.timestamp, 0.0);

    SetGyroEnabled(0, true);
    SetGyroUpdateInterval(0, 0.5f);
    EXPECT_FALSE(IsGyroAvailable());
    EXPECT_FALSE(IsGyroEnabled(0));
    EXPECT_EQ(GetGyroUpdateInterval(0), 0.0f);
    EXPECT_EQ(GetMainGyroIndex(), 0);
    // The braced list holds its four vectors for the whole loop, so the reference stays valid.
    for (const Vector3f& vector : {GetGyroRotationRate(0), GetGyroRotationRateUnbiased(0), GetGyroGravity(0), GetGyroUserAcceleration(0)})
    {
        EXPECT_EQ(vector.x, 0.0f);
        EXPECT_EQ(vector.y, 0.0f);
        EXPECT_EQ(vector.z, 0.0f);
    }
    const Quaternionf attitude = GetGyroAttitude(0);
    EXPECT_EQ(attitude.x, 0.0f);
    EXPECT_EQ(attitude.y, 0.0f);
    EXPECT_EQ(attitude.z, 0.0f);
    EXPECT_EQ(attitude.w, 1.0f);
}

TEST(DeviceSensors, TheLastLocationIsZeroAndEveryReadSaysUpdatesAreOff)
{
    // Starting comes first to show that the status stays stopped and the reads below still print
    // the notice.
    StartLocationService(10.0f, 10.0f);
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceStopped);
    EXPECT_TRUE(IsLocationServiceEnabledByUser());
    ConsoleCapture console;
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        const LocationReading reading = GetLastLocationReading();
        EXPECT_EQ(reading.timestamp, 0.0);
        EXPECT_EQ(reading.latitude, 0.0f);
        EXPECT_EQ(reading.verticalAccuracy, 0.0f);
    }
    const std::string message =
        "Location service updates are not enabled. Check LocationService.status before querying last location.\n";
    // Two reads must give the message twice, so a notice printed only once per process would fail
    // here.
    EXPECT_EQ(console.Text(), message + message);
    // The notice goes to the console alone; nothing may reach the log.
    EXPECT_TRUE(log.Empty());
    StopLocationService();
}

TEST(DeviceSensors, AccelerationEventsAreCountedAsNoneAndEveryIndexIsRefused)
{
    LogCapture log;
    EXPECT_EQ(GetAccelerationEventCount(), 0);
    EXPECT_TRUE(log.Empty());
    AccelerationEvent event;
    // 3 differs from the default 0, so a refused call that reset the event would be noticed.
    event.deltaTime = 3.0f;
    EXPECT_FALSE(GetAccelerationEvent(0, event));
    EXPECT_EQ(event.deltaTime, 3.0f);
    EXPECT_EQ(log.CountContaining("Index out of bounds."), 1u);
}

TEST(DeviceSensors, TheDeviceHasNoSensorsTouchOrBattery)
{
    SetCompensateSensors(true);
    SetBackButtonLeavesApp(true);
    EXPECT_FALSE(GetCompensateSensors());
    EXPECT_FALSE(GetBackButtonLeavesApp());
    EXPECT_EQ(GetDeviceOrientation(), 0);
    EXPECT_FALSE(IsTouchSupported());
    EXPECT_FALSE(SupportsAccelerometer());
    EXPECT_FALSE(SupportsGyroscope());
    EXPECT_FALSE(SupportsLocationService());
    EXPECT_FALSE(SupportsVibration());
    EXPECT_EQ(GetBatteryLevel(), -1.0f);
    EXPECT_EQ(GetBatteryStatus(), 0);
}

TEST(DeviceSensors, AudioIsSupportedWhenTheModuleHasAnOutputDriver)
{
    // Expects that no audio module has been registered before this test runs.
    EXPECT_FALSE(SupportsAudio());
    // A module that is present but has 0 drivers must still count as no audio.
    TestAudioModule silent(0);
    SetAudioModuleInterface(&silent);
    EXPECT_FALSE(SupportsAudio());
    TestAudioModule speakers(2);
    SetAudioModuleInterface(&speakers);
    EXPECT_TRUE(SupportsAudio());
    // The registered modules are locals of this test, so the registration is cleared before they
    // go out of scope; support must then be false again.
    SetAudioModuleInterface(nullptr);
    EXPECT_FALSE(SupportsAudio());
}
