#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;

using member_t = support::archive_member_t;
using support::ArchiveFile;
using support::WriteFile;

member_t Stored(const std::string& name, const std::string& text) { return support::StoredMember(name, text); }
member_t Packed(const std::string& name, const std::string& text) { return support::PackedMember(name, text); }

std::string ReadAll(pFILE* f)
{
    std::string s;
    char buf[256];
    std::size_t n;
    while ((n = pfread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// Opens and reads a whole file; "<none>" when it does not open.
std::string OpenRead(const char* name, const char* mode = "rb")
{
    pFILE* f = pfopen(name, mode);
    if (!f) return "<none>";
    std::string s = ReadAll(f);
    pfclose(f);
    return s;
}

// Each test runs in a fresh temporary working directory.
class Archive : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.made()); }
    void TearDown() override
    {
        pfsetarchive("");  // closed, so that Windows lets the folder go
    }
    void UseArchive(const std::vector<member_t>& members, bool expect_present = true)
    {
        WriteFile("vusk.dat", ArchiveFile(members));
        ASSERT_EQ(pfsetarchive("vusk.dat"), expect_present ? 1 : 0);
    }
    support::temp_folder_t dir_{"vusk-archive", true};
};

TEST_F(Archive, LooseFilesWinInFolderOrder)
{
    UseArchive({Stored("stone.jpg", "archive")});
    EXPECT_EQ(OpenRead("stone.jpg"), "archive");
    WriteFile("lens/stone.jpg", "lens");
    EXPECT_EQ(OpenRead("stone.jpg"), "lens");
    WriteFile("tex/stone.jpg", "tex");  // tex/ comes before lens/
    EXPECT_EQ(OpenRead("stone.jpg"), "tex");
    WriteFile("stone.jpg", "root");  // the working directory before all folders
    EXPECT_EQ(OpenRead("stone.jpg"), "root");
}

TEST_F(Archive, NamesIgnoreLetterCase)
{
    UseArchive({Stored("menu.jpg", "member"), Stored("\xC4rger.txt", "latin-1")});
    EXPECT_EQ(OpenRead("MENU.JPG"), "member");
    EXPECT_EQ(OpenRead("\xE4rger.txt"), "<none>");  // only A-Z fold
    WriteFile("tex/Stone.JPG", "tex");
    EXPECT_EQ(OpenRead("stone.jpg"), "tex");
    EXPECT_EQ(OpenRead("TEX/STONE.jpg"), "tex");
#ifndef _WIN32  // Windows' names ignore case: a.txt and A.txt are one file there
    // An exact match wins over other spellings.
    WriteFile("a.txt", "lower");
    WriteFile("A.txt", "upper");
    EXPECT_EQ(OpenRead("a.txt"), "lower");
    EXPECT_EQ(OpenRead("A.txt"), "upper");
    EXPECT_EQ(OpenRead("a.TXT"), "upper");  // no exact one: the lowest by byte order
#endif
}

TEST_F(Archive, MembersOpenOnlyWithModeRb)
{
    UseArchive({Stored("cfg.txt", "member")});
    EXPECT_EQ(OpenRead("cfg.txt", "r"), "<none>");
    EXPECT_EQ(OpenRead("cfg.txt", "RB"), "member");
    WriteFile("loose.txt", "loose");
    EXPECT_EQ(OpenRead("loose.txt", "r"), "loose");
}

TEST_F(Archive, NamesNeverLeaveTheWorkingDirectory)
{
    fs::create_directories("inner");
    WriteFile("outside.txt", "outside");
    const std::string absolute = (dir_ / "outside.txt").string();
    fs::current_path("inner");
    UseArchive({Stored("../outside.txt", "member")});
    EXPECT_EQ(OpenRead("../outside.txt"), "member");  // a member's name is just a name
    EXPECT_EQ(OpenRead(absolute.c_str()), "<none>");
    EXPECT_EQ(OpenRead("tex/../../outside.txt"), "<none>");
    char path[64];
    EXPECT_EQ(FindFileNoCase("..\\outside.txt", path, sizeof path), 0);
}

TEST_F(Archive, FindFileNoCaseResolvesEachComponent)
{
    WriteFile("Tex/Sub/Stone.JPG", "x");
#ifndef _WIN32                                    // one name there
    fs::create_directories("tex/sub/stone.jpg");  // a folder never matches as the file
#endif
    struct {
        const char* name;
        const char* want;  // null: not found
    } cases[] = {
        {"tex/sub/stone.jpg", "Tex/Sub/Stone.JPG"},
        {"TEX\\SUB\\STONE.JPG", "Tex/Sub/Stone.JPG"},  // the other system's separator
        {"./tex//sub/stone.jpg", "Tex/Sub/Stone.JPG"},
        {"tex/sub/", nullptr},
        {"tex/sub", nullptr},
        {"", nullptr},
        {"tex/sub/stone.jp", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const auto& c : cases) {
        char path[64] = "unchanged";
        const int found = FindFileNoCase(c.name, path, sizeof path);
        EXPECT_EQ(found, c.want ? 1 : 0) << c.name;
        if (c.want) {
#ifdef _WIN32  // names ignore case there: any spelling names the file
            EXPECT_TRUE(fs::equivalent(path, c.want)) << c.name << " -> " << path;
#else
            EXPECT_STREQ(path, c.want) << c.name;
#endif
        }
    }
    char small[8];
    EXPECT_EQ(FindFileNoCase("tex/sub/stone.jpg", small, sizeof small), 0);  // does not fit
}

#ifndef _WIN32  // symlinks and named pipes in a folder are a POSIX matter
TEST_F(Archive, LooseFilesStayInsideByRealPath)
{
    // Outside the magazine folder: a file and a folder holding one.
    const fs::path outside = dir_ / "elsewhere";
    WriteFile(outside / "secret.aua", "outside");
    WriteFile(outside / "stone.jpg", "outside");
    fs::create_directories("mag");
    fs::current_path("mag");
    UseArchive({Stored("link.aua", "member"), Stored("stone.jpg", "member")});
    WriteFile("real.aua", "inside");
    fs::create_symlink(outside / "secret.aua", "link.aua");
    fs::create_symlink("real.aua", "inner.aua");
    fs::create_symlink(outside, "tex");
    fs::create_symlink("../mag/real.aua", "round.aua");  // leaves by name, lands inside
    ::mkfifo("pipe.aua", 0600);                          // never opened, so never waited on
    struct {
        const char* name;
        const char* want;
    } rows[] = {
        {"link.aua", "member"},                             // outside: absent, the member of that name is used
        {"LINK.AUA", "member"},   {"stone.jpg", "member"},  // only in tex/, which leads outside
        {"secret.aua", "<none>"}, {"inner.aua", "inside"}, {"round.aua", "inside"}, {"pipe.aua", "<none>"},
    };
    for (const auto& r : rows) EXPECT_EQ(OpenRead(r.name), r.want) << r.name;
    char path[64];
    EXPECT_EQ(FindFileNoCase("link.aua", path, sizeof path), 0);
    EXPECT_EQ(FindFileNoCase("tex/secret.aua", path, sizeof path), 0);
    EXPECT_EQ(LooseFilesOutside(), (std::vector<std::string>{"link.aua", "tex/"}));
}

TEST_F(Archive, LookupsListEachFolderOnce)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "tex/d.bmp", "lens/e.bmp"}) WriteFile(name, "x");
    UseArchive({});
    // Outside a load: one lookup lists each folder it searches once at most
    // (the working directory, for the spellings of the name and of the
    // eleven sub-folders, then tex/ and lens/).
    uint64_t before = pffolderlistings();
    EXPECT_EQ(OpenRead("missing.bmp"), "<none>");
    EXPECT_LE(pffolderlistings() - before, 3u);
    before = pffolderlistings();
    EXPECT_EQ(OpenRead("missing.bmp"), "<none>");
    EXPECT_GT(pffolderlistings() - before, 0u);  // nothing kept between lookups
    {
        pfload_t load;
        before = pffolderlistings();
        EXPECT_EQ(OpenRead("missing.bmp"), "<none>");
        EXPECT_EQ(OpenRead("MISSING.BMP"), "<none>");
        EXPECT_EQ(OpenRead("B.BMP"), "x");
        const uint64_t first = pffolderlistings() - before;
        EXPECT_LE(first, 3u);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(OpenRead("missing.bmp"), "<none>");
            EXPECT_EQ(OpenRead("D.BMP"), "x");
        }
        EXPECT_EQ(pffolderlistings() - before, first);  // all from what the load learnt
        WriteFile("missing.bmp", "new");
        EXPECT_EQ(OpenRead("missing.bmp"), "<none>");  // unseen until the load ends
    }
    EXPECT_EQ(OpenRead("missing.bmp"), "new");
}

TEST_F(Archive, GetcAtTheEnd)
{
    UseArchive({Stored("m.txt", "ab")});
    WriteFile("l.txt", "ab");
    for (const char* name : {"m.txt", "l.txt"}) {
        pFILE* f = pfopen(name, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(pfgetc(f), 'a');
        EXPECT_EQ(pfgetc(f), 'b');
        EXPECT_EQ(pfgetc(f), name[0] == 'm' ? 0 : -1) << name;
        EXPECT_NE(pfeof(f), 0) << name;
        pfclose(f);
    }
}

TEST_F(Archive, MemberSeeksAreClamped)
{
    UseArchive({Stored("ten", "0123456789"), Stored("empty", "")});
    struct {
        const char* name;
        long start, offset;
        int origin;
        long want;
    } cases[] = {
        {"ten", 4, 10, SEEK_SET, 9},  // origin 0 stops at size - 1
        {"ten", 4, -3, SEEK_SET, 0},       {"ten", 4, 3, SEEK_CUR, 7},
        {"ten", 4, 100, SEEK_CUR, 9},      {"ten", 4, -100, SEEK_CUR, 0},
        {"ten", 4, 0, SEEK_END, 10},  // only origin 2 reaches the end
        {"ten", 4, 5, SEEK_END, 10},       {"ten", 4, -4, SEEK_END, 6},
        {"ten", 4, -11, SEEK_END, 0},      {"ten", 4, LONG_MAX, SEEK_CUR, 9},
        {"ten", 4, LONG_MIN, SEEK_CUR, 0}, {"empty", 0, 5, SEEK_SET, 0},  // never below 0, also when empty
        {"empty", 0, -5, SEEK_END, 0},
    };
    for (const auto& c : cases) {
        pFILE* f = pfopen(c.name, "rb");
        ASSERT_NE(f, nullptr);
        pfseek(f, c.start, SEEK_SET);
        EXPECT_EQ(pfseek(f, c.offset, c.origin), 1);
        EXPECT_EQ(pftell(f), c.want) << c.name << " " << c.offset << " origin " << c.origin;
        pfclose(f);
    }
    pFILE* f = pfopen("ten", "rb");
    ASSERT_NE(f, nullptr);
    pfseek(f, 3, SEEK_SET);
    EXPECT_EQ(pfseek(f, 1, 7), 0);  // unknown origin: position kept
    EXPECT_EQ(pftell(f), 3);
    EXPECT_EQ(pfeof(f), 0);
    pfseek(f, 0, SEEK_END);
    EXPECT_NE(pfeof(f), 0);
    pfclose(f);
}

TEST_F(Archive, ReadCountsWholeElements)
{
    UseArchive({Stored("ten", "0123456789")});
    pFILE* f = pfopen("ten", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(pfread(buf, 4, 3, f), 2u);  // 10 bytes: two whole elements
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(pftell(f), 10);  // the partial one moved the position too
    EXPECT_EQ(pfread(buf, 1, 1, f), 0u);
    pfseek(f, 0, SEEK_SET);
    EXPECT_EQ(pfread(buf, 0, 5, f), 0u);
    EXPECT_EQ(pfread(buf, 2, SIZE_MAX, f), 5u);  // size x count overflows
    pfclose(f);
}

TEST_F(Archive, PackedMembersDecodeToTheirSize)
{
    const std::string text = "the magazine the magazine the magazine the magazine the magazine";
    member_t wrong_size = Packed("wrong", text);
    wrong_size.size += 1;
    UseArchive({Packed("right", text), wrong_size});
    EXPECT_EQ(OpenRead("right"), text);
    EXPECT_EQ(OpenRead("wrong"), "<none>");
}

TEST_F(Archive, MemberBytesEndWithAZero)
{
    UseArchive({Stored("s", "abc"), Packed("p", "xyzxyzxyzxyzxyzxyzxyzxyzxyz"), Stored("e", "")});
    for (const char* name : {"s", "p", "e"}) {
        pFILE* f = pfopen(name, "rb");
        ASSERT_NE(f, nullptr);
        pfseek(f, 0, SEEK_END);
        const uint8_t* bytes = pfmemory(f);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[pftell(f)], 0) << name;
        pfclose(f);
    }
    WriteFile("loose", "abc");
    pFILE* f = pfopen("loose", "rb");
    EXPECT_EQ(pfmemory(f), nullptr);
    pfclose(f);
}

TEST_F(Archive, ArchiveNameIgnoresLetterCase)
{
    WriteFile("VUSK.DAT", ArchiveFile({Stored("a", "A")}));
    EXPECT_EQ(pfsetarchive("vusk.dat"), 1);
    EXPECT_EQ(OpenRead("a"), "A");
    EXPECT_EQ(pfsetarchive(std::string(200, 'v').c_str()), 0);  // too long: never a cut name
}
#endif

TEST_F(Archive, WithoutAnArchiveOnlyLooseFilesOpen)
{
    EXPECT_EQ(pfsetarchive("missing.dat"), 0);
    EXPECT_EQ(pfarchivecount(), 0);
    EXPECT_EQ(OpenRead("vusk.cfg"), "<none>");
    WriteFile("vusk.cfg", "topic a b");
    EXPECT_EQ(OpenRead("vusk.cfg"), "topic a b");
    // A pipe or a folder in the archive's place is absent, never waited on.
#ifndef _WIN32
    ASSERT_EQ(::mkfifo("pipe.dat", 0600), 0);
    EXPECT_EQ(pfsetarchive("pipe.dat"), 0);
#endif
    fs::create_directories("folder.dat");
    EXPECT_EQ(pfsetarchive("folder.dat"), 0);
}

// A damaged archive is absent, and says what gives it away with the byte
// counts (a copy cut short would otherwise be blamed on a missing member).
TEST_F(Archive, DamagedArchivesAreAbsentAndSayWhy)
{
    const bytes_t good = ArchiveFile({Stored("a", "A")});  // header 16, "A", directory at 17 to 97
    bytes_t huge_count = good;
    huge_count[12] = huge_count[13] = huge_count[14] = huge_count[15] = 0xFF;
    bytes_t dir_beyond = good;
    dir_beyond[11] = 0x70;  // directory offset past the end
    bytes_t one_more = good;
    one_more[12] = 2;  // two entries, the file holds one
    bytes_t in_header = good;
    in_header[8] = 4;  // the directory where the header is
    const std::string lead = "bad.dat is damaged or incomplete: ";
    const struct {
        bytes_t file;
        std::string damage;
    } rows[] = {
        {bytes_t(good.begin(), good.begin() + 15), lead + "15 bytes, fewer than an archive's header of 16"},
        {bytes_t(good.begin(), good.end() - 1),
         lead + "its directory of 1 entry runs to byte 97, past the file's end at byte 96"},
        {huge_count,
         lead + "its directory of 4294967295 entries runs to byte 343597383617, past the file's end at byte 97"},
        {dir_beyond, lead + "its directory of 1 entry runs to byte " + std::to_string(0x70000011 + 80) +
                         ", past the file's end at byte 97"},
        {one_more, lead + "its directory of 2 entries runs to byte 177, past the file's end at byte 97"},
        {in_header, lead + "its header puts the directory at byte 4, inside the header: not an archive's header"},
    };
    for (const auto& r : rows) {
        WriteFile("bad.dat", r.file);
        EXPECT_EQ(pfsetarchive("bad.dat"), 0);
        EXPECT_EQ(pfarchivedamage(), r.damage);
        EXPECT_EQ(OpenRead("a"), "<none>");
    }
    WriteFile("good.dat", good);
    EXPECT_EQ(pfsetarchive("good.dat"), 1);
    EXPECT_EQ(pfarchivedamage(), "");
    EXPECT_EQ(OpenRead("a"), "A");
    EXPECT_EQ(pfsetarchive("missing.dat"), 0);
    EXPECT_EQ(pfarchivedamage(), "");  // no archive at all is no damage
}

TEST_F(Archive, DamagedEntriesFailAlone)
{
    member_t beyond = Stored("beyond", "xxxx");
    beyond.size = 1000;  // more bytes than the file has
    member_t method = Stored("method", "x");
    method.method = 2;
    member_t bad_block = Packed("badblock", "abcabcabcabcabcabcabcabcabcabcabcabc");
    bad_block.stored.resize(bad_block.stored.size() - 1);  // block cut off
    member_t huge = Packed("huge", "abc");
    huge.size = 0xFFFFFFF0;                                  // far more than any block of this length can give
    member_t long_name = Stored(std::string(64, 'n'), "x");  // no terminating zero
    member_t beyond_too = beyond;
    beyond_too.name = "beyond2";
    UseArchive({beyond, method, bad_block, huge, long_name, Stored("fine", "ok"), beyond_too});
    for (const char* name : {"beyond", "method", "badblock", "huge"}) EXPECT_EQ(OpenRead(name), "<none>") << name;
    // The members past the end make the archive incomplete: the first is named.
    EXPECT_EQ(pfarchivedamage(),
              "vusk.dat is damaged or incomplete: member beyond runs to byte 1016, past the "
              "file's end at byte " +
                  std::to_string(fs::file_size("vusk.dat")) + " (and 1 more member)");
    EXPECT_EQ(OpenRead(std::string(64, 'n').c_str()), "<none>");
    EXPECT_EQ(OpenRead("fine"), "ok");
    archive_entry_t e;
    ASSERT_EQ(pfarchiveentry(4, &e), 1);
    EXPECT_EQ(std::strlen(e.name), ARCHIVE_NAME_SIZE - 1);
    EXPECT_NE(e.problem, nullptr);
    ASSERT_EQ(pfarchiveentry(5, &e), 1);
    EXPECT_EQ(e.problem, nullptr);
    EXPECT_EQ(pfarchiveentry(7, &e), 0);
}

TEST_F(Archive, ScanWordReadsOneBoundedWord)
{
    const std::string text = "  topic\tnews \r\n\r\nAVeryLongWordIndeed x";
    UseArchive({Stored("m.cfg", text)});
    WriteFile("l.cfg", text);
    for (const char* name : {"m.cfg", "l.cfg"}) {
        pFILE* f = pfopen(name, "rb");
        ASSERT_NE(f, nullptr);
        char word[8];
        EXPECT_EQ(pfscanword(f, word, sizeof word), 5u);
        EXPECT_STREQ(word, "topic");
        EXPECT_EQ(pfgetc(f), '\t') << name;  // the delimiter stays unread
        EXPECT_EQ(pfscanword(f, word, sizeof word), 4u);
        EXPECT_STREQ(word, "news");
        EXPECT_EQ(pfscanword(f, word, sizeof word), 19u);  // cut to fit, the rest skipped
        EXPECT_STREQ(word, "AVeryLo");
        EXPECT_EQ(pfscanword(f, word, sizeof word), 1u);
        EXPECT_STREQ(word, "x");
        EXPECT_EQ(pfscanword(f, word, sizeof word), 0u);
        EXPECT_STREQ(word, "");
        EXPECT_NE(pfeof(f), 0) << name;
        pfclose(f);
    }
}

TEST_F(Archive, RawStreamStartsAtTheFileBytes)
{
    UseArchive({Stored("pad", "padding"), Stored("img.jpg", "JPEGDATA"), Packed("p.txt", "packed packed packed")});
    WriteFile("loose.jpg", "LOOSE");
    for (const char* name : {"img.jpg", "loose.jpg"}) {
        pFILE* f = pfopen(name, "rb");
        ASSERT_NE(f, nullptr);
        pfgetc(f);  // the raw reader seeks for itself
        std::FILE* s = pfstream(f);
        ASSERT_NE(s, nullptr);
        char buf[6] = {};
        ASSERT_EQ(std::fread(buf, 1, 5, s), 5u);
        EXPECT_EQ(std::string(buf), name[0] == 'i' ? "JPEGD" : "LOOSE");
        pfclose(f);
    }
    pFILE* packed = pfopen("p.txt", "rb");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(pfstream(packed), nullptr);  // the stream holds the block, not the text
    pfclose(packed);
    // A member from an archive opened before has no raw stream any more.
    pFILE* old = pfopen("img.jpg", "rb");
    ASSERT_NE(old, nullptr);
    UseArchive({Stored("other", "x")});
    EXPECT_EQ(pfstream(old), nullptr);
    EXPECT_EQ(ReadAll(old), "JPEGDATA");  // its bytes are still its own
    pfclose(old);
}

TEST_F(Archive, LongNamesAreSafe)
{
    // Names up to the folder limit still open; long names do not crash.
    const std::string name(200, 'z');
    WriteFile(name, "long");
    EXPECT_EQ(OpenRead(name.c_str()), "long");
    EXPECT_EQ(OpenRead(std::string(300, 'z').c_str()), "<none>");
}

}  // namespace
