/*
 * Checks CMemoryStream as a byte buffer with one append end and one advancing read position, plus
 * its interface lookup. Writes add bytes at the end and report how many were written. Reads copy
 * from the current position and report a short read when fewer bytes remain than were asked for.
 */
#include "store/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(MemoryStream, WritesAppendAndReadsAdvance) {
    CMemoryStream stream;
    // count starts at 99, so the next check shows that Write replaced it with 3 rather than
    // leaving it alone.
    std::size_t count = 99;
    EXPECT_EQ(stream.Write("abc", 3, &count), kStatusOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(stream.Write("de", 2, nullptr), kStatusOk);
    EXPECT_EQ(stream.Write("x", 0, &count), kStatusOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream.Size(), 5u);

    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2, &count), kStatusOk);
    EXPECT_EQ(std::string(buffer, count), "ab");
    EXPECT_EQ(stream.Read(buffer, 0, &count), kStatusOk);
    EXPECT_EQ(count, 0u);
    // Partial and exhausted reads succeed with the short-read status.
    EXPECT_EQ(stream.Read(buffer, 8, &count), kStatusShortRead);
    // After "ab" was read, 3 of the 5 bytes remain, so an 8-byte request yields "cde".
    EXPECT_EQ(std::string(buffer, count), "cde");
    EXPECT_EQ(stream.Read(buffer, 1, &count), kStatusShortRead);
    EXPECT_EQ(count, 0u);
}

TEST(MemoryStream, RejectsNullPointersAndEmptiesWhenItCannotGrow) {
    CMemoryStream stream;
    EXPECT_EQ(stream.Write(nullptr, 3, nullptr), kStatusInvalidPointer);
    EXPECT_EQ(stream.Read(nullptr, 3, nullptr), kStatusInvalidPointer);

    ASSERT_EQ(stream.Write("abc", 3, nullptr), kStatusOk);
    std::size_t count = 7;
    const char data = 'x';
    // SIZE_MAX / 2 bytes cannot be allocated, so Write fails with out-of-memory and reports 0
    // written. The 3 bytes written earlier are dropped as well, leaving Size() at 0.
    EXPECT_EQ(stream.Write(&data, SIZE_MAX / 2, &count), kStatusOutOfMemory);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream.Size(), 0u);
}

TEST(MemoryStream, AnswersOnlyItsOwnInterfaces) {
    CMemoryStream stream;
    void* object = nullptr;
    EXPECT_EQ(stream.QueryInterface(CMemoryStream::Interface::SequentialStream, &object),
              kStatusOk);
    // For its own interface the stream answers with its own address.
    EXPECT_EQ(object, &stream);
    EXPECT_EQ(stream.QueryInterface(CMemoryStream::Interface::Other, &object), kStatusNoInterface);
    // A failed lookup clears the output pointer instead of leaving the earlier answer in it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stream.QueryInterface(CMemoryStream::Interface::Unknown, nullptr),
              kStatusInvalidPointer);
    EXPECT_EQ(stream.Release(), 0u); // one reference was handed out above
}
