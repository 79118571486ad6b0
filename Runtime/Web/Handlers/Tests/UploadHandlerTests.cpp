/*
 * Exercises the in-memory upload handler: reading a body piece by piece, rewinding it, having no
 * body at all, owning its copy and respecting the size of the caller's buffer. Each handler starts
 * with one reference, which the test gives back with Release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/UploadHandlerRaw.h"

TEST(UploadHandlerRaw, ABodyIsReadInOrderWithItsProgressAndRewindsToItsStart)
{
    const char body[] = "0123456789";
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(body, 10);
    ASSERT_NE(nullptr, handler);
    EXPECT_FLOAT_EQ(0.0f, handler->GetProgress());
    struct Step
    {
        uint64_t read;
        float progress;
        const char* bytes;
    };
    // Reads of up to 4 bytes split the 10 into 4, 4 and 2. The fourth finds the end and returns 0,
    // which differs from the failure value of a handler without data.
    const Step steps[] = {{4, 0.4f, "0123"}, {4, 0.8f, "4567"}, {2, 1.0f, "89"}, {0, 1.0f, ""}};
    for (const Step& step : steps)
    {
        char buffer[8] = {};
        EXPECT_EQ(step.read, handler->Read(buffer, 1, 4));
        EXPECT_EQ(0, std::memcmp(step.bytes, buffer, step.read));
        EXPECT_FLOAT_EQ(step.progress, handler->GetProgress());
    }
    EXPECT_EQ(10u, handler->GetBytesSent());
    EXPECT_EQ(0u, handler->GetRemainingLength());
    handler->Rewind();
    EXPECT_FLOAT_EQ(0.0f, handler->GetProgress());
    EXPECT_EQ(10u, handler->GetRemainingLength());
    handler->Release();
}

TEST(UploadHandlerRaw, AHandlerWithoutDataFailsEveryRead)
{
    const char byte = 'x';
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 10);
    UploadHandlerRaw* zeroLength = UploadHandlerRaw::Create(&byte, 0);
    for (UploadHandlerRaw* handler : {empty, zeroLength})
    {
        ASSERT_NE(nullptr, handler);
        char buffer[4];
        // This is kReadFailure. Progress is 1 all the same, since nothing is left to send.
        EXPECT_EQ(4294967295u, handler->Read(buffer, 1, 4));
        EXPECT_EQ(nullptr, handler->GetData());
        EXPECT_EQ(0u, handler->GetRemainingLength());
        EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
        handler->Release();
    }
}

TEST(UploadHandlerRaw, TheBodyIsACopyAndTheLastReleaseFreesIt)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemWebRequest);
    char body[] = "abc";
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(body, 3);
    ASSERT_NE(nullptr, handler);
    // Changing the caller's array must not reach the handler, which still shows 'a' below.
    body[0] = 'z';
    handler->SetContentType("text/plain");
    handler->AddRef();
    // Takes the count from 2 back to 1, so the handler may still be used; the second Release frees
    // it and its copy.
    handler->Release();
    EXPECT_EQ('a', handler->GetData()[0]);
    EXPECT_STREQ("text/plain", handler->GetContentType().c_str());
    handler->Release();
    EXPECT_EQ(before, GetMemoryLabelLiveBytes(kMemWebRequest));
}

TEST(UploadHandlerRaw, AReadNeverCopiesMoreThanTheBufferHolds)
{
    const char body[] = "0123456789";
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(body, 10);
    ASSERT_NE(nullptr, handler);
    char buffer[6] = {'-', '-', '-', '-', '-', '-'};
    EXPECT_EQ(3u, handler->Read(buffer, 3, 1));
    EXPECT_EQ('-', buffer[3]);
    // Room for 2 × 3 = 6 bytes, continuing at position 3. One byte, '9', is still unread
    // afterwards, so the 0 below comes from the empty room and not from the end of the body.
    EXPECT_EQ(6u, handler->Read(buffer, 2, 3));
    EXPECT_EQ(0, std::memcmp("345678", buffer, 6));
    EXPECT_EQ(0u, handler->Read(buffer, 0, 6)); // libcurl never asks for nothing; nothing is copied
    handler->Release();
}
