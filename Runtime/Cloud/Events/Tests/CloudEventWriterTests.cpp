#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
std::string WrittenText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// The same members written by the event writer and by the JSON write transfer, whose text the
// events had before the writer and which stored lines and receivers already hold.
struct BothWriters
{
    CloudEventWriter m_Writer;
    JsonWriteTransfer m_Transfer{kNoTransferOptions};

    BothWriters() { m_Writer.BeginObject(); }

    template<class T>
    void Member(const char* name, T value)
    {
        m_Writer.Write(name, value);
        m_Transfer.Transfer(value, name);
    }

    std::string WriterText()
    {
        m_Writer.EndObject();
        core::string out("text held before is replaced");
        m_Writer.Finish(out);
        return WrittenText(out);
    }
    std::string TransferText()
    {
        core::string out;
        m_Transfer.OutputToString(out, false);
        return WrittenText(out);
    }
};
}

TEST(CloudEventWriter, ScalarsAreTheBytesTheTransferWrites)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* m_What;
        std::function<void(BothWriters&)> m_Write;
    } cases[] = {
        {"floats by their double",
            [](BothWriters& w) {
                w.Member("a", 0.1f);
                w.Member("b", 1.5f);
                w.Member("c", -0.0f);
                w.Member("d", std::numeric_limits<float>::max());
                w.Member("e", std::numeric_limits<float>::denorm_min());
                w.Member("f", 3.0f);
            }},
        {"NaN and the infinities as bare tokens",
            [nan, infinity](BothWriters& w) {
                w.Member("nan", nan);
                w.Member("inf", infinity);
                w.Member("ninf", -infinity);
                w.Member("dnan", static_cast<double>(nan));
            }},
        {"integers at their edges",
            [](BothWriters& w) {
                w.Member("i32min", std::numeric_limits<int32_t>::min());
                w.Member("i32max", std::numeric_limits<int32_t>::max());
                w.Member("u32max", std::numeric_limits<uint32_t>::max());
                w.Member("i64min", std::numeric_limits<int64_t>::min());
                w.Member("u64max", std::numeric_limits<uint64_t>::max());
                w.Member("zero", 0);
            }},
        {"booleans",
            [](BothWriters& w) {
                w.Member("t", true);
                w.Member("f", false);
            }},
        {"strings escaped, UTF-8 kept, cut at a NUL",
            [](BothWriters& w) {
                w.Member("plain", core::string("LinuxPlayer"));
                w.Member("escaped", core::string("two\nlines \"q\" \\ \t \x01 \x1F /"));
                w.Member("utf8", core::string("\xC3\xA9\xE2\x82\xAC"));
                w.Member("empty", core::string());
                w.Member("nul", core::string("before\0after", 12));
                std::string everyByte;
                for (int c = 1; c < 256; ++c)
                    everyByte.push_back(static_cast<char>(c));
                w.Member("every byte", core::string(everyByte.c_str(), everyByte.size()));
            }},
    };
    for (const auto& c : cases)
    {
        BothWriters both;
        c.m_Write(both);
        EXPECT_EQ(both.WriterText(), both.TransferText()) << c.m_What;
    }
}

TEST(CloudEventWriter, NestingAndAReadyValueKeepTheirOrder)
{
    CloudEventWriter writer;
    writer.BeginObject();
    writer.Write("ts", uint64_t(5));
    writer.BeginArray("list");
    writer.Write(nullptr, "a");
    writer.BeginObject();
    writer.Write("x", 1.0f);
    writer.EndObject();
    writer.EndArray();
    writer.BeginArray("none");
    writer.EndArray();

    JsonWriteTransfer ready(kNoTransferOptions);
    int32_t presence = 2;
    float ratio = 1.25f;
    ready.Transfer(presence, "z");
    ready.Transfer(ratio, "a");
    writer.Write("status", *ready.GetCurrentNode());
    writer.EndObject();
    core::string out;
    writer.Finish(out);
    EXPECT_EQ(WrittenText(out), R"({"ts":5,"list":["a",{"x":1.0}],"none":[],"status":{"z":2,"a":1.25}})");
}

TEST(CloudEventWriter, TextPastTheBufferArrivesWhole)
{
    // Many short members that cross the inline buffer's end one character at a time.
    {
        BothWriters both;
        std::vector<std::string> names;
        for (int i = 0; i < 400; ++i)
            names.push_back("m" + std::to_string(i));
        for (int i = 0; i < 400; ++i)
            both.Member(names[i].c_str(), i * 7);
        const std::string text = both.WriterText();
        EXPECT_GT(text.size(), 4096u);
        EXPECT_EQ(text, both.TransferText());
    }
    // Strings that need more room than the buffer has left, near and well past its size.
    for (size_t length : {size_t(300), size_t(400), size_t(2030), size_t(2041), size_t(5000), size_t(9000)})
    {
        std::string long1(length, 'x');
        for (size_t i = 0; i < length; i += 97)
            long1[i] = static_cast<char>('a' + i % 26);
        BothWriters both;
        both.Member("long", core::string(long1.c_str(), long1.size()));
        both.Member("after", 7);
        const std::string text = both.WriterText();
        EXPECT_EQ(text, both.TransferText()) << length;
        EXPECT_EQ(text.size(), length + 21) << length;
    }
}
