// System information: the parser on fixed texts and fake tools, and every value read from the
// system checked against a separate read of the same fact.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Platform/Linux/Digest.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/System/PhysicalMemory.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
std::string ReadWhole(const std::string& path)
{
    // Read to the end of the stream and not by file size, since files under /proc report a size of
    // 0. A file that cannot be opened gives an empty string, which callers test for.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Trimmed(std::string text)
{
    // The cast matters: isspace is undefined for negative values, and a plain char above 127 may
    // be negative. Text of nothing but blanks is used up by this loop and comes out empty.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// The value of the first "key : value" line of a file whose key is exactly `key`.
bool FirstValueOf(const std::string& path, const std::string& key, std::string& value)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        // Splitting at the first colon keeps later ones in the value. The key is compared trimmed
        // and whole, so the tabs of /proc/cpuinfo do not matter and "model" does not match "model
        // name".
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == key)
        {
            value = Trimmed(line.substr(colon + 1));
            return true;
        }
    }
    // The value is left as the caller had it when no line matches.
    return false;
}

int64_t MemInfoKB(const std::string& key)
{
    std::string value;
    // atoll stops at the first character that is no digit, so "16384 kB" gives 16384. The -1 for a
    // missing key cannot be taken for a real amount, and the test's checks refuse it.
    return FirstValueOf("/proc/meminfo", key, value) ? std::atoll(value.c_str()) : -1;
}

bool IsLowerHex(const char* text, size_t length)
{
    // Checking the length first keeps the loop below inside the text.
    if (std::strlen(text) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // Upper-case digits are refused as well, since the identifiers are expected in lower case.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f'))
            return false;
    }
    return true;
}

class SystemInfoFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltSystemInfoTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    // Removes whatever the test wrote, so tests are free to add files without cleaning up.
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string Write(const std::string& name, const std::string& text, bool executable = false) const
    {
        const std::string path = m_Folder + "/" + name;
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        // That matters for the scripts: Linux refuses to execute a file that is still open for
        // writing. An existing file of that name is replaced.
        std::ofstream(path, std::ios::binary) << text;
        if (executable)
            chmod(path.c_str(), 0755);
        return path;
    }

    std::string m_Folder;
};
} // namespace

TEST(SystemInfo, KeyValueLinesSplitAtTheFirstColonAndTrimSpacesAndTabs)
{
    struct Row
    {
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // A colon directly before the line break gives no pair at all, while a colon followed by a
    // blank gives a pair with an empty value. An empty key is kept.
    const Row rows[] = {
        {"model name\t: Fake CPU @ 2.40GHz\nflags\t\t: fpu vme\n", {{"model name", "Fake CPU @ 2.40GHz"}, {"flags", "fpu vme"}}},
        {"time: 12:30:45", {{"time", "12:30:45"}}},  // a last line without '\n' counts
        {"ends with its colon:\nnext: 1\n", {{"next", "1"}}},
        {"empty value: \n", {{"empty value", ""}}},
        {"no colon at all\n\n\n", {}},
        {"  \t spaced key \t :  \t spaced value \t \n", {{"spaced key", "spaced value"}}},
        {": no key\n", {{"", "no key"}}},
        {"", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        SystemInfoKeyValueList pairs;
        ParseKeyValueLines(row.text, std::strlen(row.text), pairs);
        // Stops the row on a wrong count, because the loop below uses the same index in both
        // lists.
        ASSERT_EQ(pairs.size(), row.expected.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            EXPECT_EQ(pairs[i].key, row.expected[i].first.c_str());
            EXPECT_EQ(pairs[i].value, row.expected[i].second.c_str());
        }
    }
}

TEST_F(SystemInfoFilesTest, TheProcessorIsTheFirstOneListed)
{
    // Two processors with different figures, so a reader that let the last one win would return
    // "Second CPU" and 1000.
    const std::string two = Write("two", "processor\t: 0\nmodel name\t: Fake CPU @ 2.40GHz\ncpu MHz\t\t: 2394.454\n\n"
                                         "processor\t: 1\nmodel name\t: Second CPU\ncpu MHz\t\t: 1000.000\n");
    // A file without the wanted keys must give the same empty name and zero as a file that does
    // not exist.
    const std::string bare = Write("bare", "processor\t: 0\nvendor_id\t: Nobody\n");
    EXPECT_EQ(GetProcessorModelNameFromFile(two.c_str()), "Fake CPU @ 2.40GHz");
    // The figure is a whole number of megahertz: 2394.454 is read as 2394.
    EXPECT_EQ(GetProcessorFrequencyMHzFromFile(two.c_str()), 2394);
    EXPECT_EQ(GetProcessorModelNameFromFile(bare.c_str()), "");
    EXPECT_EQ(GetProcessorFrequencyMHzFromFile(bare.c_str()), 0);
    const std::string missing = m_Folder + "/missing";
    EXPECT_EQ(GetProcessorModelNameFromFile(missing.c_str()), "");
    EXPECT_EQ(GetProcessorFrequencyMHzFromFile(missing.c_str()), 0);
}

TEST_F(SystemInfoFilesTest, TheDistributionComesFromAToolThatSucceeds)
{
    const std::string arguments = m_Folder + "/arguments";
    struct Row
    {
        const char* script;
        const char* expected;
    };
    // Good output counts for nothing when the tool reports failure or dies by a signal. A tool
    // that succeeds without naming either value gives the two empty parts with the space between
    // them.
    const Row rows[] = {
        {"printf 'Distributor ID:\\tUbuntu\\nRelease:\\t18.04\\n'; exit 0", "Ubuntu 18.04"},
        {"printf 'Release:\\t1\\nDistributor ID:\\tA\\nRelease:\\t2\\n'; exit 0", "A 2"},  // the last of each counts
        {"printf 'Distributor ID:\\tUbuntu\\nRelease:\\t18.04\\n'; exit 1", "unknown"},
        {"printf 'Codename:\\tnone\\n'; exit 0", " "},
        {"kill -9 $$", "unknown"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.script);
        // The script first stores its arguments in a file of their own, so its standard output
        // carries nothing but the row's text. The same file is rewritten for each row.
        const std::string tool = Write("tool", std::string("#!/bin/sh\necho \"$*\" > '") + arguments + "'\n" + row.script + "\n", true);
        EXPECT_EQ(GetDistributionText(tool.c_str()), row.expected);
        // This also proves that the script ran, so an "unknown" comes from how the tool ended and
        // not from a failure to start it.
        EXPECT_EQ(Trimmed(ReadWhole(arguments)), "--id --release");
    }
    EXPECT_EQ(GetDistributionText((m_Folder + "/missing").c_str()), "unknown");
    EXPECT_EQ(GetDistributionText(m_Folder.c_str()), "unknown");  // exists but cannot run
}

TEST_F(SystemInfoFilesTest, TheToolWritesToThePipeWhenThePlayerHasNoStandardStreams)
{
    // A player started with standard input and output closed gets those numbers for the pipe's
    // ends, so the write end already is the tool's standard output.
    const std::string tool = Write("tool", "#!/bin/sh\nprintf 'Distributor ID:\\tUbuntu\\nRelease:\\t18.04\\n'\n", true);
    // Text still waiting in the buffer would otherwise be written later to whatever has taken over
    // descriptor 1.
    std::fflush(stdout);
    // This may fail when the tests themselves run without standard input; the restore below checks
    // for it. Standard output is required, since the test's results go there.
    const int savedInput = dup(STDIN_FILENO);
    const int savedOutput = dup(STDOUT_FILENO);
    ASSERT_GE(savedOutput, 0);
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    // The result is kept and compared after the streams are back, because a failure message
    // printed now would have nowhere to go.
    const core::string text = GetDistributionText(tool.c_str());
    if (savedInput >= 0)
        dup2(savedInput, STDIN_FILENO);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedInput);
    close(savedOutput);
    EXPECT_EQ(text, "Ubuntu 18.04");
}

TEST(SystemInfo, TheOperatingSystemNameMatchesTheKernelAndTheDistributionTool)
{
    std::string release = Trimmed(ReadWhole("/proc/sys/kernel/osrelease"));
    const std::string type = Trimmed(ReadWhole("/proc/sys/kernel/ostype"));
    std::string machine = Trimmed(ReadWhole("/proc/sys/kernel/arch"));
    ASSERT_FALSE(release.empty());
    std::vector<std::string> parts;
    // "4.15.0-20-generic" splits into "4", "15" and "0-20-generic", of which the first two are
    // used.
    std::stringstream split(release);
    for (std::string part; std::getline(split, part, '.');)
        parts.push_back(part);
    // A release of a single part is filled up, so "6" would appear in the name as "6.000".
    while (parts.size() < 2)
        parts.push_back("000");

    std::string distribution = "unknown";
    struct stat info;
    // Without the tool the expected text stays "unknown", so the test also holds on systems that
    // do not have it.
    if (stat("/usr/bin/lsb_release", &info) == 0)
    {
        std::string id, number, line;
        FILE* tool = popen("/usr/bin/lsb_release --id --release 2>/dev/null", "r");
        ASSERT_NE(tool, nullptr);
        char buffer[256];
        std::string output;
        while (std::fgets(buffer, sizeof(buffer), tool) != nullptr)
            output += buffer;
        // pclose returns the tool's exit status, and anything but 0 leaves "unknown", as the fixed
        // scripts above demand of the player's code.
        if (pclose(tool) == 0)
        {
            std::stringstream lines(output);
            while (std::getline(lines, line))
            {
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                if (Trimmed(line.substr(0, colon)) == "Distributor ID")
                    id = Trimmed(line.substr(colon + 1));
                if (Trimmed(line.substr(0, colon)) == "Release")
                    number = Trimmed(line.substr(colon + 1));
            }
            distribution = id + " " + number;
        }
    }
    // For release 4.15.0-20-generic on Ubuntu 18.04 this reads "Linux 4.15 Ubuntu 18.04 64bit".
    const std::string expected = type + " " + parts[0] + "." + parts[1] + " " + distribution + " " +
        (machine == "x86_64" ? "64bit" : "32bit");
    EXPECT_EQ(GetOperatingSystemName(), expected.c_str());
}

TEST(SystemInfo, KernelHostAndEthernetValuesMatchTheirSystemFiles)
{
    const std::string release = Trimmed(ReadWhole("/proc/sys/kernel/osrelease"));
    const char* kernel = GetKernelRelease();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel, release);
    // Two pointers are compared here, not two texts: the second call must return the same buffer.
    EXPECT_EQ(GetKernelRelease(), kernel) << "found once and kept";
    int major = 0;
    int minor = 0;
    ASSERT_EQ(std::sscanf(release.c_str(), "%d.%d", &major, &minor), 2);
    // The minor part takes two decimal places, so 4.15 becomes 4 * 100 + 15 = 415.
    EXPECT_EQ(GetKernelVersionNumber(), major * 100 + minor);

    EXPECT_EQ(std::string(GetHostName()), Trimmed(ReadWhole("/proc/sys/kernel/hostname")));
    EXPECT_EQ(GetHostName(), GetHostName());

    std::string ethernet;
    // On a machine without eth0 the stream fails to open, the line stays empty, and an empty
    // address is expected.
    std::ifstream address("/sys/class/net/eth0/address");
    std::getline(address, ethernet);
    EXPECT_EQ(GetEthernetAddress(), ethernet.c_str());

    EXPECT_STREQ(GetDeviceModel(), "PC");
    EXPECT_STREQ(GetOperatingSystemFamilyName(), "Linux");
}

TEST(SystemInfo, KernelVersionNumbersTakeTheFirstTwoParts)
{
    struct Row
    {
        const char* release;
        int32_t expected;
    };
    // A part that is absent or has no digits counts as 0: "5" gives 500, "3..2" gives 300 and ".7"
    // gives 7. Digits end at the first other character, so "5.10-rc1" gives 510.
    const Row rows[] = {
        {"4.15.0-20-generic", 415}, {"6.1.0", 601}, {"5", 500}, {"5.10-rc1", 510}, {"3..2", 300}, {"", 0}, {".7", 7},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseKernelVersionNumber(row.release), row.expected) << row.release;
}

TEST(SystemInfo, ProcessorAndMemoryFiguresMatchTheKernelsOwnCounts)
{
    // "0-14" or "0-3,8-11": the online processors.
    int32_t online = 0;
    std::stringstream ranges(Trimmed(ReadWhole("/sys/devices/system/cpu/online")));
    for (std::string range; std::getline(ranges, range, ',');)
    {
        int first = 0;
        int last = 0;
        // Two numbers read mean a range with both ends included, one number means a single
        // processor. "0-3,8-11" adds 4 and 4 to make 8.
        if (std::sscanf(range.c_str(), "%d-%d", &first, &last) == 2)
            online += last - first + 1;
        else if (std::sscanf(range.c_str(), "%d", &first) == 1)
            online += 1;
    }
    ASSERT_GT(online, 0);
    EXPECT_EQ(GetProcessorCount(), online);

    std::string model;
    // Some processors have no such line in the file; the name must then be empty.
    if (FirstValueOf("/proc/cpuinfo", "model name", model))
        EXPECT_EQ(GetProcessorModelName(), model.c_str());
    else
        EXPECT_EQ(GetProcessorModelName(), "");
    std::string megahertz;
    if (FirstValueOf("/proc/cpuinfo", "cpu MHz", megahertz))
    {
        // The clock may move between the two reads; the value must still be the same kind of figure.
        const int32_t expected = std::atoi(megahertz.c_str());
        // Half the expected clock either way, plus one: for 2394 the allowed difference is 1197 +
        // 1 = 1198.
        EXPECT_NEAR(GetProcessorFrequencyMHz(), expected, expected / 2 + 1);
    }

    const int64_t totalKB = MemInfoKB("MemTotal");
    const int64_t freeKB = MemInfoKB("MemFree");
    ASSERT_GT(totalKB, 0);
    ASSERT_GE(freeKB, 0);
    // The kernel counts in kB, so shifting by 10 gives MB rounded down: 16384000 kB are 16000 MB.
    EXPECT_EQ(GetPhysicalMemoryMB(), totalKB >> 10);
    // Memory in use moves all the time: within a tenth of the machine of a fresh read.
    const int64_t usedMB = (totalKB - freeKB) >> 10;
    // On a machine of 16000 MB the two readings may lie 1600 MB apart.
    const int64_t tolerance = (totalKB >> 10) / 10;
    EXPECT_NEAR(GetUsedMemoryMB(), usedMB, tolerance);
    EXPECT_NEAR(GetUsedPhysicalMemoryMB(), usedMB, tolerance);
    EXPECT_LE(GetUsedPhysicalMemoryMB(), GetPhysicalMemoryMB());

    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    // Shifting by 20 rounds down to whole megabytes, so a program smaller than one megabyte counts
    // as 0.
    EXPECT_EQ(GetExecutableSizeMB(), static_cast<int32_t>(std::filesystem::file_size(executable) >> 20));
}

TEST(SystemInfo, TheNetworkIdentifierDigestsTheHardwareAddressesOfTheInterfacesThatAreUp)
{
    // The same record the interface requests fill, built from the interface list and the
    // per-interface files instead: the address family (the hardware type), then the address.
    std::vector<uint8_t> records;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        // The list has one entry per address, not per interface. Keeping just the IPv4 entries
        // drops the others of the same interface, and an entry may have no address at all.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // The interface requests carry the flags in 16 bits, while this list has a wider field;
        // the mask makes the two comparable.
        const unsigned flags = entry->ifa_flags & 0xFFFF;
        if (flags == 0 || flags == IFF_LOOPBACK)
            continue;
        const std::string folder = std::string("/sys/class/net/") + entry->ifa_name;
        const uint16_t family = static_cast<uint16_t>(std::atoi(Trimmed(ReadWhole(folder + "/type")).c_str()));
        // The record starts as zeros, and what the address does not fill stays zero in the digest.
        // For Ethernet that is 2 bytes of type, 6 of address and 8 of zero.
        uint8_t record[16] = {};
        std::memcpy(record, &family, sizeof(family));
        std::stringstream address(Trimmed(ReadWhole(folder + "/address")));
        size_t at = 2;
        // The bound leaves room for 14 address bytes after the type, so a longer hardware address
        // is cut and does not overrun the record.
        for (std::string byte; std::getline(address, byte, ':') && at < sizeof(record);)
            record[at++] = static_cast<uint8_t>(std::strtoul(byte.c_str(), nullptr, 16));
        // The records are joined in the order of the list, and the digest depends on that order.
        records.insert(records.end(), record, record + sizeof(record));
    }
    freeifaddrs(interfaces);

    uint8_t digest[16];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(records.data(), records.size(), digest, &size, EVP_md5(), nullptr), 1);
    const char* identifier = GetNetworkHardwareIdentifier();
    // The digest has 16 bytes, and each one is written as two hexadecimal digits.
    EXPECT_TRUE(IsLowerHex(identifier, 32)) << identifier;
    EXPECT_EQ(identifier, DigestToHexString(digest));
    // Pointer equality again: later calls return the buffer the first one filled.
    EXPECT_EQ(GetNetworkHardwareIdentifier(), identifier);
}

TEST(SystemInfo, TheDeviceIdentifierIsAKeyedHashOfTheMachineIdentifierNeverTheIdentifierItself)
{
    // The sources are tried in a fixed order, each one just when those before it gave nothing. The
    // test has to follow the same order, or it would hash another key.
    std::string machine = Trimmed(ReadWhole("/etc/machine-id"));
    if (machine.empty())
        machine = Trimmed(ReadWhole("/var/lib/dbus/machine-id"));
    if (machine.empty())
        machine = GetNetworkHardwareIdentifier();
    ASSERT_FALSE(machine.empty());

    // The keyed hash computed here straight with the library, the application named as the code names it.
    const std::string application = std::string("QueltPlayer device identifier\n") + GetPlayerSettingsCompanyName().c_str() +
        "\n" + GetPlayerSettingsProductName().c_str();
    uint8_t digest[32];
    unsigned int size = 0;
    // The machine identifier is the key and the application text is the message; exchanging them
    // would give another value.
    ASSERT_NE(HMAC(EVP_sha256(), machine.data(), static_cast<int>(machine.size()),
                  reinterpret_cast<const unsigned char*>(application.data()), application.size(), digest, &size),
        nullptr);
    const char* identifier = GetDeviceUniqueIdentifier();
    EXPECT_TRUE(IsLowerHex(identifier, 32)) << identifier;
    // Just the first 16 of the 32 digest bytes are used, which gives the 32 characters checked
    // above.
    EXPECT_EQ(std::string(identifier), HexStringFromBytes(digest, 16).c_str());
    // Looks for a piece of the machine identifier and not the whole, so a partly copied one would
    // be noticed too.
    EXPECT_EQ(std::string(identifier).find(machine.substr(0, 8)), std::string::npos);
    EXPECT_EQ(GetDeviceUniqueIdentifier(), identifier);

    // Each application sees its own value; an empty machine identifier gives none.
    const core::string id(machine.c_str());
    // The reference value. Each of the next three calls changes one input and must differ from it;
    // the last repeats all three and must agree, so the result depends on nothing else.
    const core::string a = MakeApplicationDeviceIdentifier(id, core::string("Company"), core::string("Game"));
    EXPECT_NE(a, MakeApplicationDeviceIdentifier(id, core::string("Company"), core::string("Other Game")));
    EXPECT_NE(a, MakeApplicationDeviceIdentifier(id, core::string("Other Company"), core::string("Game")));
    EXPECT_NE(a, MakeApplicationDeviceIdentifier(core::string("another machine"), core::string("Company"), core::string("Game")));
    EXPECT_EQ(a, MakeApplicationDeviceIdentifier(id, core::string("Company"), core::string("Game")));
}
