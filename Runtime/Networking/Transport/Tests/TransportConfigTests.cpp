/*
 * Pins the defaults, limits and derived values of the transport's configuration records. A
 * ConnectionConfig collects channels and timings, a HostTopology joins one default configuration
 * with numbered special ones, and the compile functions turn both into normalised copies with a
 * hash and totals. Most expectations sit on either side of a limit, so an off-by-one shows up.
 * Where a rejected or corrected value is also logged, a LogCapture has to exist before the call
 * that logs, and its message is checked along with the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"

// The expected numbers are spelled out instead of being taken from shared constants, so changing a
// default breaks this test until the new value is entered here as well.
TEST(TransportConfig, NewRecordsHoldTheDefaults)
{
    const GlobalConfig global;
    EXPECT_EQ(global.m_ThreadAwakeTimeout, 10u);
    EXPECT_EQ(global.m_ReactorModel, 0);
    EXPECT_EQ(global.m_ReactorMaximumReceivedMessages, 1024);
    EXPECT_EQ(global.m_ReactorMaximumSentMessages, 1024);
    EXPECT_EQ(global.m_MaxPacketSize, 2000);
    EXPECT_EQ(global.m_MaxHosts, 16);
    EXPECT_EQ(global.m_ThreadPoolSize, 1);
    EXPECT_EQ(global.m_MinTimerTimeout, 1u);
    EXPECT_EQ(global.m_MaxTimerTimeout, 12000u);
    EXPECT_EQ(global.m_MinNetSimulatorTimeout, 1u);
    EXPECT_EQ(global.m_MaxNetSimulatorTimeout, 12000u);
    // ASSERT rather than EXPECT, because the two calls below go through these pointers and a null
    // one would crash the whole test program instead of failing this test.
    ASSERT_NE(global.m_EventAvailable, nullptr);
    ASSERT_NE(global.m_ReadyForSend, nullptr);
    // The default callbacks have to be callable as they are, even with a null second argument;
    // returning normally is the whole check.
    global.m_EventAvailable(0, nullptr);
    global.m_ReadyForSend(0, 1, 0, 0);

    const ConnectionConfig config;
    EXPECT_EQ(config.m_PacketSize, 1500);
    EXPECT_EQ(config.m_FragmentSize, 500);
    EXPECT_EQ(config.m_ResendTimeout, 1200u);
    EXPECT_EQ(config.m_DisconnectTimeout, 2000u);
    EXPECT_EQ(config.m_ConnectTimeout, 2000u);
    EXPECT_EQ(config.m_PingTimeout, 500u);
    EXPECT_EQ(config.m_ReducedPingTimeout, 100u);
    EXPECT_EQ(config.m_RelayRetryInterval, 5000u);
    EXPECT_EQ(config.m_RelayKeepAliveInterval, 5000u);
    EXPECT_EQ(config.m_AllCostTimeout, 20u);
    EXPECT_EQ(config.m_AcksType, 0u);
    EXPECT_FALSE(config.m_HasReliableChannel);
    EXPECT_FALSE(config.m_UsePlatformSpecificProtocols);
    EXPECT_EQ(config.m_NetworkDropThreshold, 5);
    EXPECT_EQ(config.m_OverflowDropThreshold, 5);
    EXPECT_EQ(config.m_MaxConnectionAttempt, 10);
    EXPECT_EQ(config.m_AckDelay, 33u);
    EXPECT_EQ(config.m_SendDelay, 10u);
    EXPECT_EQ(config.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(config.m_MaxCombinedReliableMessageSize, 100);
    EXPECT_EQ(config.m_MaxCombinedReliableMessageCount, 10);
    EXPECT_EQ(config.m_MaxSentMessageQueueSize, 1024);
    EXPECT_EQ(config.m_InitialBandwidth, 150000u);
    EXPECT_FLOAT_EQ(config.m_BandwidthPeakFactor, 2.0f);
    EXPECT_EQ(config.m_WebSocketReceiveBufferMaxSize, 0);
    EXPECT_EQ(config.m_UdpSocketReceiveBufferMaxSize, 0u);
    EXPECT_STREQ(config.m_SSLCertFilePath, "");
    EXPECT_STREQ(config.m_SSLPrivateKeyFilePath, "");
    EXPECT_STREQ(config.m_SSLCAFilePath, "");
    EXPECT_EQ(config.ChannelCount(), 0);

    // A configuration without channels is enough to build a topology; the 7 must come back as the
    // number of default connections.
    const HostTopology topology(config, 7);
    EXPECT_EQ(topology.m_MaxDefaultConnections, 7);
    EXPECT_EQ(topology.m_ReceivedPoolSize, 1024);
    EXPECT_EQ(topology.m_SentMessagePoolSize, 1024);
    EXPECT_FLOAT_EQ(topology.m_MessagePoolSizeGrowthFactor, 0.75f);
    EXPECT_EQ(topology.GetSpecialConnectionConfigCount(), 0);
}

TEST(TransportConfig, QosTableHasElevenRowsAndReadsUnknownTypesAsUnreliable)
{
    struct Row
    {
        uint8_t type;
        uint8_t kind;
        uint64_t overhead;
    };
    // Columns are type, kind and overhead. A kind is a set of bits, so type 4's 3 combines type
    // 3's 1 with type 1's 2, and reliability is tested below with a mask, not by equality.
    const Row rows[] = {
        {0, 0, 3}, {1, 2, 6}, {2, 8, 4}, {3, 1, 5}, {4, 3, 8}, {5, 9, 6}, {6, 4, 4}, {7, 5, 6}, {8, 17, 5}, {9, 10, 6}, {10, 11, 8},
    };
    LogCapture capture;
    for (const Row& row : rows)
    {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(GetQosRow(row.type).kind, row.kind);
        EXPECT_EQ(GetQosRow(row.type).overhead, row.overhead);
        EXPECT_EQ(IsReliableQosType(row.type), (row.kind & kQosReliable) != 0);
    }
    // Has to come before the lookup of type 11, which logs an error: up to here each lookup was of
    // a known type and must have been silent.
    EXPECT_TRUE(capture.Empty());
    // 11 is the first value past the last row. Comparing addresses shows that the fallback is row
    // 0 itself, not a row with equal contents.
    EXPECT_EQ(&GetQosRow(11), &GetQosRow(0));
    EXPECT_TRUE(capture.Contains("Error: wrong qos type: {11} Unreliable will use instead"));
    EXPECT_FALSE(IsReliableQosType(200));
}

TEST(TransportConfig, AckWindowSizeCountsOtherAcksTypesAsZero)
{
    // Indexed by acks type: 1 to 4 give 32 times the type, while 5 gives 0 and not 160.
    const uint32_t expected[] = {0, 32, 64, 96, 128, 0, 0};
    for (uint32_t type = 0; type < 7; ++type)
        EXPECT_EQ(GetAckWindowSize(type), expected[type]) << type;
    // The largest value guards against a plain multiplication: 0xFFFFFFFF * 32 wraps to
    // 0xFFFFFFE0, which is not 0.
    EXPECT_EQ(GetAckWindowSize(0xFFFFFFFFu), 0u);
}

TEST(TransportConfig, PacketSizeBelowTheMinimumMtuIsRefused)
{
    ConnectionConfig config;
    LogCapture capture;
    EXPECT_FALSE(config.SetPacketSize(37));
    // A refused size leaves the previous one in place; it is not raised to the minimum.
    EXPECT_EQ(config.m_PacketSize, 1500);
    // The braces are part of the logged text, around the values, and not placeholders to be filled
    // in.
    EXPECT_TRUE(capture.Contains("Packet size {37} is too small, min MTU {38}"));
    EXPECT_TRUE(config.SetPacketSize(38));
    EXPECT_EQ(config.m_PacketSize, 38);
}

TEST(TransportConfig, AddChannelStopsAt255AndRaisesAcksTypeForReliableChannels)
{
    ConnectionConfig config;
    // The result is the new channel's index, counted from 0. A refusal returns 0 as well, so a
    // caller cannot tell a full configuration from a first channel by the result alone.
    EXPECT_EQ(config.AddChannel(kQosTypeUnreliable), 0);
    EXPECT_EQ(config.m_AcksType, 0u) << "unreliable channels need no acknowledgements";
    EXPECT_EQ(config.AddChannel(kQosTypeReliable), 1);
    EXPECT_EQ(config.m_AcksType, 1u);

    ConnectionConfig wide;
    // Set before the reliable channel is added: AddChannel raises the type from 0 to 1, but must
    // not lower a 3 to 1.
    wide.m_AcksType = 3;
    wide.AddChannel(kQosTypeAllCostDelivery);
    EXPECT_EQ(wide.m_AcksType, 3u) << "a chosen window is kept";
    // One channel exists already and the loop adds 253, which fills indices 0 to 253; the next one
    // gets 254.
    for (int i = 1; i < 254; ++i)
        wide.AddChannel(kQosTypeUnreliable);
    EXPECT_EQ(wide.AddChannel(kQosTypeStateUpdate), 254) << "the 255th channel";
    LogCapture capture;
    EXPECT_EQ(wide.AddChannel(kQosTypeReliable), 0);
    EXPECT_EQ(wide.ChannelCount(), 255);
    EXPECT_TRUE(capture.Contains("exceeded channel limit, maximum allowed channels is 255"));
    // The last slot still holds its own type, so the refused reliable channel was not written over
    // it.
    EXPECT_EQ(wide.GetChannel(254), kQosTypeStateUpdate);

    // This configuration has channels 0 and 1, so 2 is one past the end. The 0 returned is also a
    // valid channel type, and only the log marks the error, naming the highest index (1) and not
    // the count (2).
    EXPECT_EQ(config.GetChannel(2), 0);
    EXPECT_TRUE(capture.Contains("Channel num out of range max channel {1} requested channel {2}"));
}

TEST(TransportConfig, PathsOf1024CharactersOrMoreAreRefused)
{
    ConnectionConfig config;
    EXPECT_TRUE(ConnectionConfig::SetPath(config.m_SSLCertFilePath, "/tmp/cert.pem"));
    // The longest path accepted: 1023 characters and the terminating zero make 1024 bytes.
    const std::string longest(1023, 'a');
    EXPECT_TRUE(ConnectionConfig::SetPath(config.m_SSLCAFilePath, longest.c_str()));
    EXPECT_EQ(std::string(config.m_SSLCAFilePath), longest);
    const std::string tooLong(1024, 'b');
    // Aimed at the field that already holds a path, to show that a refusal neither truncates the
    // new path into it nor clears it.
    EXPECT_FALSE(ConnectionConfig::SetPath(config.m_SSLCertFilePath, tooLong.c_str()));
    EXPECT_STREQ(config.m_SSLCertFilePath, "/tmp/cert.pem");
}

TEST(TransportConfig, GlobalCopyLowersMaxHostsAndClampsTheTimerGranularity)
{
    GlobalConfig source;
    // Null callbacks in the source must not reach the copy, which gets callable ones in their
    // place.
    source.m_EventAvailable = nullptr;
    source.m_ReadyForSend = nullptr;
    source.m_MaxHosts = 300;
    source.m_MinTimerTimeout = 0;
    LogCapture capture;
    const GlobalConfig copy = GlobalConfig::CopyValidated(source);
    EXPECT_EQ(copy.m_MaxHosts, 255);
    EXPECT_TRUE(capture.Contains("maximum hosts should be <= 255"));
    EXPECT_EQ(copy.m_MinTimerTimeout, 1u);
    EXPECT_TRUE(capture.Contains("MinTimerTimeout {0} is out of range"));
    EXPECT_NE(copy.m_EventAvailable, nullptr);
    EXPECT_NE(copy.m_ReadyForSend, nullptr);

    // 255 is the limit itself and 4 lies above the minimum of 1, so both must pass through
    // unchanged.
    source.m_MaxHosts = 255;
    source.m_MinTimerTimeout = 4;
    EXPECT_EQ(GlobalConfig::CopyValidated(source).m_MaxHosts, 255);
    EXPECT_EQ(GlobalConfig::CopyValidated(source).m_MinTimerTimeout, 4u);
    // A model number of 3 falls back to the select reactor, while 2 is honoured as poll.
    EXPECT_EQ(GetEffectiveReactorModel(3), kSelectReactor);
    EXPECT_EQ(GetEffectiveReactorModel(2), kPollReactor);
}

TEST(TransportConfig, CompilingDerivesBandwidthAndClampsAZeroUpdateInterval)
{
    ConnectionConfig config;
    // Zero asks for a derived bandwidth: one packet per update interval, in bytes a second, so
    // 1500 * 1000 / 10 = 150000.
    config.m_InitialBandwidth = 0;
    EXPECT_EQ(CompileConnectionConfig(config).m_Config.m_InitialBandwidth, 150000u) << "1500 bytes every 10 ms";

    // The interval is the divisor of that derivation, so it has to be raised to 1 first; then 1500
    // * 1000 / 1 = 1500000. The bandwidth is still 0 in this configuration, so it is derived
    // again.
    config.m_MinUpdateTimeout = 0;
    LogCapture capture;
    const CompiledConnectionConfig compiled = CompileConnectionConfig(config);
    EXPECT_EQ(compiled.m_Config.m_MinUpdateTimeout, 1u);
    EXPECT_EQ(compiled.m_Config.m_InitialBandwidth, 1500000u);
    EXPECT_TRUE(capture.Contains("MinUpdateTimeout {0} is out of range, min {1}"));
}

TEST(TransportConfig, CompiledConfigWithoutReliableChannelHasNoAcknowledgements)
{
    ConnectionConfig config;
    config.AddChannel(kQosTypeUnreliable);
    config.m_AcksType = 3;
    // Copied after the channel and the window were set, so the two configurations differ in the
    // acks type alone and equal hashes can only mean that it was dropped.
    ConnectionConfig other = config;
    other.m_AcksType = 0;
    const CompiledConnectionConfig compiled = CompileConnectionConfig(config);
    EXPECT_EQ(compiled.m_Config.m_AcksType, 0u);
    EXPECT_EQ(compiled.m_ConfigHash, CompileConnectionConfig(other).m_ConfigHash) << "the window byte is 0 without a reliable channel";

    ConnectionConfig reliable;
    // A direct write skips AddChannel's bookkeeping and leaves the acks type at its default 0.
    // Compiling therefore has to work out the reliable flag and the window from the channel list
    // itself.
    reliable.m_Channels[0] = kQosTypeReliable; // written past AddChannel, as a script's copy may be
    reliable.m_ChannelCount = 1;
    const CompiledConnectionConfig withReliable = CompileConnectionConfig(reliable);
    EXPECT_TRUE(withReliable.m_Config.m_HasReliableChannel);
    EXPECT_EQ(withReliable.m_Config.m_AcksType, 1u);
}

// The hash's byte sequence written out by hand, so that the field order and byte orders are
// checked against something other than the code that builds them.
TEST(TransportConfig, HashIsTheCrcOfTheSharedFieldsInNetworkOrder)
{
    ConnectionConfig config;
    config.AddChannel(kQosTypeReliable);
    config.AddChannel(kQosTypeUnreliable);
    // Set after the channels, replacing the 1 that adding a reliable channel chose, so that the
    // hashed window differs from the automatic one.
    config.m_AcksType = 2;
    const std::vector<uint8_t> bytes = {3, 0, 0x05, 0xDC, 0x01, 0xF4, 0, 0, 0x04, 0xB0, 0, 0, 0x07, 0xD0, 0, 0, 0x07, 0xD0, 0, 0, 0x01, 0xF4,
        0, 0, 0, 0x64, 0, 0, 0x13, 0x88, 0, 0, 0x13, 0x88, 0, 0, 0, 0x14, 2, 1, 0};
    const uint32_t expected = Crc32End(Crc32Update(Crc32Begin(), bytes.data(), bytes.size()));
    const CompiledConnectionConfig compiled = CompileConnectionConfig(config);
    EXPECT_EQ(compiled.GetHashValue(), expected);
    // Copying the bytes shows how the hash is stored, whatever the machine's byte order. For a CRC
    // of 0x11223344 memory holds 11 22 33 44; a little-endian machine reads m_ConfigHash as
    // 0x44332211, while GetHashValue still gives 0x11223344.
    uint8_t memory[4];
    memcpy(memory, &compiled.m_ConfigHash, 4);
    EXPECT_EQ(memory[0], uint8_t(expected >> 24)) << "kept with its big-endian bytes in memory";
    EXPECT_EQ(memory[3], uint8_t(expected));
}

TEST(TransportConfig, HashChangesWithEachSharedFieldAndOnlyThem)
{
    struct Row
    {
        const char* field;
        std::function<void(ConnectionConfig&)> change;
        bool changesHash;
    };
    // Rows marked true are settings both ends must share, and those marked false may differ
    // between them. A field added to the hash needs a true row here, and its bytes in the sequence
    // of the test above.
    const Row rows[] = {
        {"channel type", [](ConnectionConfig& c) { c.m_Channels[1] = kQosTypeStateUpdate; }, true},
        {"channel order", [](ConnectionConfig& c) { std::swap(c.m_Channels[0], c.m_Channels[1]); }, true},
        {"channel count", [](ConnectionConfig& c) { c.AddChannel(kQosTypeUnreliable); }, true},
        {"PacketSize", [](ConnectionConfig& c) { c.m_PacketSize = 1400; }, true},
        {"FragmentSize", [](ConnectionConfig& c) { c.m_FragmentSize = 400; }, true},
        {"ResendTimeout", [](ConnectionConfig& c) { c.m_ResendTimeout = 1000; }, true},
        {"DisconnectTimeout", [](ConnectionConfig& c) { c.m_DisconnectTimeout = 3000; }, true},
        {"ConnectTimeout", [](ConnectionConfig& c) { c.m_ConnectTimeout = 1000; }, true},
        {"PingTimeout", [](ConnectionConfig& c) { c.m_PingTimeout = 400; }, true},
        {"ReducedPingTimeout", [](ConnectionConfig& c) { c.m_ReducedPingTimeout = 50; }, true},
        {"relay retry interval", [](ConnectionConfig& c) { c.m_RelayRetryInterval = 4000; }, true},
        {"relay keep-alive interval", [](ConnectionConfig& c) { c.m_RelayKeepAliveInterval = 4000; }, true},
        {"AllCostTimeout", [](ConnectionConfig& c) { c.m_AllCostTimeout = 30; }, true},
        {"AcksType 1 to 2", [](ConnectionConfig& c) { c.m_AcksType = 2; }, true},
        {"AcksType 1 to 3", [](ConnectionConfig& c) { c.m_AcksType = 3; }, true},
        {"UsePlatformSpecificProtocols", [](ConnectionConfig& c) { c.m_UsePlatformSpecificProtocols = true; }, true},
        {"AckDelay", [](ConnectionConfig& c) { c.m_AckDelay = 50; }, false},
        {"SendDelay", [](ConnectionConfig& c) { c.m_SendDelay = 0; }, false},
        {"MinUpdateTimeout", [](ConnectionConfig& c) { c.m_MinUpdateTimeout = 20; }, false},
        {"InitialBandwidth", [](ConnectionConfig& c) { c.m_InitialBandwidth = 1000; }, false},
        {"BandwidthPeakFactor", [](ConnectionConfig& c) { c.m_BandwidthPeakFactor = 3.0f; }, false},
        {"NetworkDropThreshold", [](ConnectionConfig& c) { c.m_NetworkDropThreshold = 50; }, false},
        {"OverflowDropThreshold", [](ConnectionConfig& c) { c.m_OverflowDropThreshold = 50; }, false},
        {"MaxConnectionAttempt", [](ConnectionConfig& c) { c.m_MaxConnectionAttempt = 3; }, false},
        {"MaxCombinedReliableMessageSize", [](ConnectionConfig& c) { c.m_MaxCombinedReliableMessageSize = 20; }, false},
        {"MaxSentMessageQueueSize", [](ConnectionConfig& c) { c.m_MaxSentMessageQueueSize = 20; }, false},
        {"UdpSocketReceiveBufferMaxSize", [](ConnectionConfig& c) { c.m_UdpSocketReceiveBufferMaxSize = 1 << 20; }, false},
    };
    // The reliable channel keeps the AcksType rows meaningful, since compiling zeroes the window
    // without one. The second channel has another type, or swapping the two would change nothing.
    ConnectionConfig base;
    base.AddChannel(kQosTypeReliable);
    base.AddChannel(kQosTypeUnreliableSequenced);
    const uint32_t baseHash = CompileConnectionConfig(base).m_ConfigHash;
    EXPECT_EQ(CompileConnectionConfig(ConnectionConfig(base)).m_ConfigHash, baseHash) << "both ends of one configuration agree";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        // A fresh copy for each row, so that one row's change cannot hide or cause another's
        // result.
        ConnectionConfig changed = base;
        row.change(changed);
        EXPECT_EQ(CompileConnectionConfig(changed).m_ConfigHash != baseHash, row.changesHash);
    }
}

TEST(TransportConfig, TopologyTotalsCountSlotsChannelsAndTheLargestPacket)
{
    ConnectionConfig defaults;
    defaults.AddChannel(kQosTypeReliable);
    defaults.AddChannel(kQosTypeUnreliable);
    HostTopology topology(defaults, 10);
    ConnectionConfig three;
    for (int i = 0; i < 3; ++i)
        three.AddChannel(kQosTypeUnreliable);
    three.SetPacketSize(1800);
    ConnectionConfig one;
    one.AddChannel(kQosTypeAllCostDelivery);
    // Ids of special configurations start at 1, because 0 stands for the default configuration.
    EXPECT_EQ(topology.AddSpecialConnectionConfig(three), 1);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(one), 2);
    // The list itself counts from 0, so the configuration with id 2 is at index 1.
    EXPECT_EQ(topology.m_SpecialConfigs[1].m_AcksType, 1u) << "kept normalised";

    const CompiledHostTopology compiled = CompileHostTopology(topology);
    // 10 default connections, 2 special ones and slot 0 make 13.
    EXPECT_EQ(compiled.m_ConnectionCount, 13);
    // Slot 0 and the 10 default connections have 2 channels each, the special ones 3 and 1: 11 * 2
    // + 3 + 1 = 26.
    EXPECT_EQ(compiled.m_TotalChannelCount, 26u);
    // The maximum over default and special configurations: 1800 from the first special one,
    // against the default 1500.
    EXPECT_EQ(compiled.m_LargestPacketSize, 1800);
    // Connection ids 1 and 2 belong to the special configurations in the order they were added;
    // from 3 on the default applies, as it does for slot 0.
    EXPECT_EQ(compiled.GetConfigForConnection(1).m_Config.m_ChannelCount, 3);
    EXPECT_EQ(compiled.GetConfigForConnection(2).m_Config.m_ChannelCount, 1);
    EXPECT_EQ(compiled.GetConfigForConnection(3).m_Config.m_ChannelCount, 2);
    EXPECT_EQ(compiled.GetConfigForConnection(0).m_Config.m_ChannelCount, 2);
    EXPECT_EQ(compiled.m_DefaultConfig.m_Config.m_AcksType, 1u);
}
