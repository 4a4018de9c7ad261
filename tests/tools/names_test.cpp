// File names as the kit meets them, on Linux and on Windows alike: member
// names are Latin-1 bytes and reach the disk under the name the reader opens;
// names that this system takes for one file are one name met twice; device
// names are no files; folders typed in UTF-8 are made under those names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "platform/paths.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/files.h"
#include "tools/commands.h"

namespace fs = std::filesystem;

namespace {

// The names in a folder, as the magazine names files.
std::set<std::string> Names(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(MemberNameFromPath(e.path().filename()));
    return names;
}

int Extract(const fs::path& archive, const fs::path& to)
{
    const int status = RunCommand(CmdExtract, {"extract", TextFromPath(archive), "-C", TextFromPath(to)});
    pfsetarchive("");
    return status;
}

TEST(Names, LatinOneMemberNamesExtractAndPackBackUnderTheirNames)
{
    const support::temp_folder_t folder("vusk_names");
    const fs::path& dir = folder.path();
    const std::string name =
        "Gr\xFC\xDF"
        "e.aua";  // Latin-1, as vusk.cfg names it
    ASSERT_TRUE(support::WriteFile(dir / "in.dat", support::ArchiveFile({support::StoredMember(name, "Hallo")})));
    ASSERT_EQ(Extract(dir / "in.dat", dir / "out"), 0);
    EXPECT_EQ(Names(dir / "out"), std::set<std::string>{name});
    EXPECT_EQ(Read(dir / "out" / PathFromText(name)), "Hallo") << "where the reader opens it";

    ASSERT_EQ(RunCommand(CmdPack, {"pack", "--all", "-o", TextFromPath(dir / "again.dat"), TextFromPath(dir / "out")}),
              0);
    ASSERT_EQ(Extract(dir / "again.dat", dir / "again"), 0);
    EXPECT_EQ(Names(dir / "again"), std::set<std::string>{name});
}

TEST(Names, NamesThatAreOneFileHereAreDuplicatesAndDevicesNoFiles)
{
    struct {
        const char* name;
        bool written;  // on this system
    } rows[] = {
        {"A.txt", true},
#ifdef _WIN32
        {"a.txt", false},      // letter case
        {"dot", true},         //
        {"dot.", false},       // trailing dots and blanks are dropped
        {"dot ", false},       //
        {"NUL.txt", false},    // devices, with or without an extension
        {"con", false},        //
        {"COM1.dat", false},   //
        {"lpt9", false},       //
        {"sub/aux.x", false},  // in a folder as well
        {"console", true},     // only the names themselves
        {"COM10", true},
#else
        {"a.txt", true}, {"dot", true}, {"dot.", true}, {"dot ", true}, {"NUL.txt", true}, {"con", true},
#endif
    };
    const support::temp_folder_t folder("vusk_names_one");
    const fs::path& dir = folder.path();
    std::vector<support::archive_member_t> members;
    std::set<std::string> want;
    bool all = true;
    for (const auto& r : rows) {
        members.push_back(support::StoredMember(r.name, r.name));
        if (r.written) want.insert(r.name);
        all = all && r.written;
    }
    ASSERT_TRUE(support::WriteFile(dir / "in.dat", support::ArchiveFile(members)));
    EXPECT_EQ(Extract(dir / "in.dat", dir / "out"), all ? 0 : 1);
    EXPECT_EQ(Names(dir / "out"), want);
    for (const std::string& name : want)
        EXPECT_EQ(Read(dir / "out" / PathFromText(name)), name) << "the first of each name is the one written";
}

// A folder typed in UTF-8 ("Ausgabe März") is made under that name by every
// command that makes one.
TEST(Names, FoldersTypedInUtf8AreMadeUnderThoseNames)
{
    const support::temp_folder_t folder("vusk_names_folders");
    const fs::path& dir = folder.path();
    const std::string issue = "Ausgabe M\xC3\xA4rz", strips = "Streifen \xC3\xA4", pages = "Seiten \xC3\xB6";
    const fs::path home = fs::current_path();
    ASSERT_EQ(RunCommand(CmdNew, {"new", TextFromPath(dir / PathFromText(issue)), "--title", "T", "--date", "Mai"}), 0);
    ASSERT_EQ(RunCommand(CmdGen, {"gen", "images", TextFromPath(dir / PathFromText(strips)), "--shared"}), 0);
    fs::current_path(home);
    ASSERT_EQ(RunCommand(CmdPaginate, {"paginate", TextFromPath(dir / PathFromText(issue) / "welcome.aua"), "-o",
                                       TextFromPath(dir / PathFromText(issue) / PathFromText(pages + ".aua"))}),
              0);
    fs::current_path(home);
    pfsetarchive("");
    std::set<std::string> made;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) made.insert(TextFromPath(e.path().filename()));
    EXPECT_EQ(made, (std::set<std::string>{issue, strips}));
    EXPECT_TRUE(fs::exists(dir / PathFromText(issue) / PathFromText(pages + ".aua")));
    EXPECT_TRUE(fs::exists(dir / PathFromText(strips) / "_help1.jpg"));
}

}  // namespace
