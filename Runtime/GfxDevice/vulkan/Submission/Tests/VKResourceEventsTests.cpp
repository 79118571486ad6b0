/*
 * Checks that the registry passes a resource event on to the listeners whose mask has the bit of
 * that event, in list order. The listeners append text to a vector shared within the test, so its
 * contents show who heard what and when. One test has a registry of its own, while the other uses
 * the one from GetResourceEventRegistry and therefore unregisters its listeners before they go out
 * of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"

namespace
{
// Writes "<name>:<event>:<handle>" for every event it hears.
class RecordingResourceListener : public VKResourceListener
{
public:
    RecordingResourceListener(const char* name, uint32_t mask, std::vector<std::string>& heard)
        : VKResourceListener(mask), m_Name(name), m_Heard(heard)
    {
    }
    void OnDescriptorSetLayoutDestroyed(VkDescriptorSetLayout handle) override { Note(0, handle); }
    void OnAnyBufferDestroyed(VkBuffer handle) override { Note(1, handle); }
    void OnBufferDestroyed(VkBuffer handle) override { Note(2, handle); }
    void OnImageDestroyed(VkImage handle) override { Note(3, handle); }
    void OnImageViewDestroyed(VkImageView handle) override { Note(4, handle); }
    void OnFrameAdvanced() override { Note(5, nullptr); }
    void OnBufferViewDestroyed(VkBufferView handle) override { Note(6, handle); }

private:
    // The frame event has no handle and passes nullptr, which the cast turns into 0, hence
    // "all:5:0" in the expected text.
    template <typename T>
    void Note(int event, T handle)
    {
        m_Heard.push_back(std::string(m_Name) + ":" + std::to_string(event) + ":" +
            std::to_string(reinterpret_cast<uintptr_t>(handle)));
    }
    const char* m_Name;
    std::vector<std::string>& m_Heard;
};

template <typename T>
T FakeHandle(uintptr_t value)
{
    return reinterpret_cast<T>(value);
}

// Each handle is 10 plus its event number, so a swapped event or handle shows in the text. The
// frame event takes no handle, which is why 15 is absent.
void SendEveryResourceEvent(VKResourceEventRegistry& registry)
{
    registry.SendDescriptorSetLayoutDestroyed(FakeHandle<VkDescriptorSetLayout>(10));
    registry.SendAnyBufferDestroyed(FakeHandle<VkBuffer>(11));
    registry.SendBufferDestroyed(FakeHandle<VkBuffer>(12));
    registry.SendImageDestroyed(FakeHandle<VkImage>(13));
    registry.SendImageViewDestroyed(FakeHandle<VkImageView>(14));
    registry.SendFrameAdvanced();
    registry.SendBufferViewDestroyed(FakeHandle<VkBufferView>(16));
}
} // namespace

TEST(VKResourceEvents, AListenerHearsExactlyTheEventsOfItsMaskWithTheirHandles)
{
    VKResourceEventRegistry registry;
    std::vector<std::string> heard;
    // 0x54 is binary 1010100, so bits 2, 4 and 6 are set; 0x7F sets all of bits 0 to 6.
    RecordingResourceListener program("program", 0x54, heard);
    RecordingResourceListener all("all", 0x7F, heard);
    registry.Register(&program, program.GetEventMask());
    registry.Register(&all, all.GetEventMask());
    // Registered a second time on purpose: the expected list still has each event once for this
    // listener.
    registry.Register(&all, all.GetEventMask());
    SendEveryResourceEvent(registry);
    EXPECT_EQ(heard, (std::vector<std::string>{"all:0:10", "all:1:11", "program:2:12", "all:2:12", "all:3:13",
                         "program:4:14", "all:4:14", "all:5:0", "program:6:16", "all:6:16"}));
    registry.Unregister(&program);
    registry.Unregister(&all);
    heard.clear();
    SendEveryResourceEvent(registry);
    EXPECT_TRUE(heard.empty());
}

TEST(VKResourceEvents, UnregisteringOneOfThreeLeavesTheOtherTwo)
{
    VKResourceEventRegistry& registry = GetResourceEventRegistry();
    std::vector<std::string> heard;
    RecordingResourceListener a("a", 0x02, heard);
    RecordingResourceListener b("b", 0x02, heard);
    RecordingResourceListener c("c", 0x02, heard);
    RecordingResourceListener stranger("stranger", 0x02, heard);
    for (RecordingResourceListener* listener : {&a, &b, &c})
        registry.Register(listener, listener->GetEventMask());
    // The list goes from a, b, c to c, b. Removing the stranger, which was not registered, changes
    // nothing.
    registry.Unregister(&a);
    registry.Unregister(&stranger);
    ASSERT_EQ(registry.GetListeners(kVKEventAnyBufferDestroyed).size(), 2u);
    EXPECT_EQ(registry.GetListeners(kVKEventAnyBufferDestroyed)[0], &c) << "the last one takes the free place";
    registry.SendAnyBufferDestroyed(FakeHandle<VkBuffer>(7));
    EXPECT_EQ(heard, (std::vector<std::string>{"c:1:7", "b:1:7"}));
    registry.Unregister(&b);
    registry.Unregister(&c);
    EXPECT_TRUE(registry.GetListeners(kVKEventAnyBufferDestroyed).empty());
}
