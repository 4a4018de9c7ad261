// The byte layer: the bounded reader, the reads of a data file and of a
// plain file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// Both readers walk the same six bytes, a 16-bit read and then a 32-bit one from offset 2, so the
// values differ by byte order alone: 01 02 gives 0x0201 by default and 0x0102 with big_endian set.
TEST(ByteReader, ReadsBothOrdersAndAShortReadStaysFailed)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    byte_reader_t le{bytes};
    EXPECT_EQ(le.U16(), 0x0201);
    EXPECT_EQ(le.U32(), 0x06050403u);
    EXPECT_FALSE(le.failed);
    byte_reader_t be{bytes};
    be.big_endian = true;
    EXPECT_EQ(be.U16(), 0x0102);
    EXPECT_EQ(be.U32(), 0x03040506u);

    // Four bytes asked for where two are left: zeros, and every later read
    // fails too, even one that would fit.
    byte_reader_t rd{bytes};
    rd.Seek(4);
    // Filled with nonzero bytes, so the zeros found afterwards must have been written by the
    // failed Take.
    uint8_t got[4] = {9, 9, 9, 9};
    rd.Take(got, 4);
    EXPECT_TRUE(rd.failed);
    for (uint8_t b : got) EXPECT_EQ(b, 0);
    EXPECT_EQ(rd.U8(), 0);
    // Two bytes were left after the seek, but a failed reader reports none.
    EXPECT_EQ(rd.Left(), 0u);
}

TEST(ByteReader, SeekAndSubStayInsideTheBytes)
{
    const uint8_t bytes[] = {'M', 'M', 0x00, 0x2A, 0xAA, 0xBB, 0xCC};
    // Of the seven bytes, a seek to 2 leaves five: Sub(5) just fits and Sub(6) fails. Offset 7 is
    // still a valid position, 8 is not.
    struct case_t {
        const char* what;
        std::size_t seek, sub;
        bool failed;
        std::size_t sub_size;
    } cases[] = {
        {"a sub-reader of what is left", 2, 5, false, 5},
        {"one byte more than is left", 2, 6, true, 0},
        {"seek to the very end", 7, 0, false, 0},
        {"seek past the end", 8, 0, true, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        byte_reader_t rd{bytes};
        rd.big_endian = true;
        rd.Seek(c.seek);
        // In the last row Sub asks for 0 bytes, which would fit anywhere; it fails because the
        // earlier Seek already did, and the sub-reader inherits that state.
        const byte_reader_t sub = rd.Sub(c.sub);
        EXPECT_EQ(rd.failed, c.failed);
        EXPECT_EQ(sub.failed, c.failed);
        EXPECT_EQ(sub.bytes.size(), c.sub_size);
    }
    // The sub-reader keeps the byte order and ends where its bytes end.
    byte_reader_t rd{bytes};
    rd.big_endian = true;
    rd.Skip(2);
    byte_reader_t sub = rd.Sub(2);
    // Bytes 00 2A read as 0x002A, which is 42, only if the big-endian setting was passed on; the
    // default order would give 0x2A00.
    EXPECT_EQ(sub.U16(), 42);
    EXPECT_EQ(sub.U8(), 0);
    EXPECT_TRUE(sub.failed);
    // The sub-reader's failed read leaves the outer reader usable, at offset 4.
    EXPECT_EQ(rd.U8(), 0xAA);  // the outer reader goes on after the sub-reader's bytes

    const std::span<const uint8_t> all(bytes);
    // Unlike the reader, SpanAt has no failed state: it shortens the range, or returns an empty
    // one from the end onwards.
    EXPECT_EQ(SpanAt(all, 5, 10).size(), 2u);  // cut to what there is
    EXPECT_TRUE(SpanAt(all, 7, 1).empty());
    EXPECT_TRUE(SpanAt(all, 100, 1).empty());
}

class DataFiles : public testing::Test {
protected:
    // The folder member is constructed before SetUp runs, so these relative names land in it. A
    // fatal assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.made());
        ASSERT_TRUE(support::WriteFile("loose.bin", std::string("loose bytes")));
        ASSERT_TRUE(support::WriteFile("vusk.dat",
                                       support::ArchiveFile({support::StoredMember("stored.bin", "stored"),
                                                             support::PackedMember("packed.bin", "packed packed")})));
        ASSERT_EQ(pfsetarchive("vusk.dat"), 1);
    }
    // TearDown runs before dir_ is destroyed, so the archive is closed while its folder still
    // exists.
    void TearDown() override { pfsetarchive(""); }
    support::temp_folder_t dir_{"vusk-bytes", true};
};

std::string Text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST_F(DataFiles, AMembersBytesAreBorrowedALooseFilesRead)
{
    // The limit cuts the bytes but not file_size, which stays the full length. For a packed member
    // that is the unpacked length, 13 for "packed packed", even when only 6 bytes are asked for.
    struct case_t {
        const char* name;
        std::size_t limit;
        std::string bytes;
        std::size_t file_size;
        bool borrowed;
    } cases[] = {
        {"loose.bin", 100, "loose bytes", 11, false},
        {"loose.bin", 5, "loose", 11, false},
        {"stored.bin", 100, "stored", 6, true},
        {"packed.bin", 6, "packed", 13, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.limit));
        pFILE* f = pfopen(c.name, "rb");
        ASSERT_NE(f, nullptr);
        pfgetc(f);  // the read starts at the start whatever the position
        data_bytes_t got;
        ASSERT_EQ(ReadDataHandle(f, c.limit, &got), 1);
        EXPECT_EQ(Text(got.bytes), c.bytes);
        EXPECT_EQ(got.file_size, c.file_size);
        // pfmemory gives null for a loose file, so equal pointers mean the span points into the
        // member's own memory. The check has to come before pfclose, while the handle is open.
        EXPECT_EQ(got.bytes.data() == pfmemory(f), c.borrowed);
        pfclose(f);
    }
}

// Here the maximum refuses instead of cutting, for loose files and members alike. It is inclusive:
// 11 bytes pass a limit of 11 and fail one of 10.
TEST_F(DataFiles, AWholeFileReadRefusesWhatIsTooLarge)
{
    std::vector<uint8_t> got;
    ASSERT_EQ(ReadDataFile("packed.bin", &got), 1);
    EXPECT_EQ(Text(got), "packed packed");
    ASSERT_EQ(ReadDataFile("loose.bin", &got, 11), 1);
    EXPECT_EQ(Text(got), "loose bytes");
    EXPECT_EQ(ReadDataFile("loose.bin", &got, 10), 0);
    EXPECT_EQ(ReadDataFile("stored.bin", &got, 5), 0);
    EXPECT_EQ(ReadDataFile("missing.bin", &got), 0);
}

TEST_F(DataFiles, APlainFileIsReadOnlyWhenItIsARegularOne)
{
    fs::create_directory("folder");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);  // never opened, so never waited on
#endif
    struct case_t {
        const char* path;
        uint64_t max;
        plain_read_t result;
        std::string bytes;
    } cases[] = {
        {"loose.bin", 11, PLAIN_READ_OK, "loose bytes"}, {"loose.bin", 10, PLAIN_READ_TOO_LARGE, ""},
        {"stored.bin", 100, PLAIN_READ_MISSING, ""},  // a member is no plain file
        {"folder", 100, PLAIN_READ_NOT_REGULAR, ""},
#ifndef _WIN32
        {"pipe", 100, PLAIN_READ_NOT_REGULAR, ""},
#endif
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> got;
        uint64_t size = 0;
        EXPECT_EQ(ReadPlainFile(c.path, &got, c.max, &size), c.result);
        EXPECT_EQ(Text(got), c.bytes);
        // The size is reported for a refused file too, so a caller can say how large it was. Both
        // rows that get here read loose.bin, hence 11.
        if (c.result == PLAIN_READ_OK || c.result == PLAIN_READ_TOO_LARGE) {
            EXPECT_EQ(size, 11u);
        }
    }
}

}  // namespace
