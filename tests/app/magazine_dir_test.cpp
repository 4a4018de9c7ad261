// Where start-up looks for the magazine, and what counts as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/magazine_dir.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(MagazineFolders, WorkingFolderThenTheProgramsThenTheSamples)
{
    struct row_t {
        std::string working, exe;
        std::vector<std::string> folders;
    };
    const std::vector<row_t> rows = {
        // An installed program: PREFIX/bin beside PREFIX/share.
        {"/home/r",
         "/usr/local/bin",
         {"/home/r", "/usr/local/bin", "/usr/local/share/vusk/magazine", "/usr/local/bin/magazine"}},
        // Started in its build tree: the working folder is the program's.
        {"/src/build/", "/src/build", {"/src/build", "/src/share/vusk/magazine", "/src/build/magazine"}},
        // At the root of the file system.
        {"/", "/bin", {"/", "/bin", "/share/vusk/magazine", "/bin/magazine"}},
        // The system cannot say where the program is.
        {"/home/r", "", {"/home/r"}},
    };
    for (const row_t& r : rows) {
        std::vector<std::string> got = MagazineFolders(r.working, r.exe);
        for (std::string& f : got) f = fs::path(f).generic_string();  // backslashes between names on Windows
        EXPECT_EQ(got, r.folders) << r.working << " " << r.exe;
    }
}

TEST(MagazineFolders, AFolderHoldsAMagazineByItsArchiveOrItsConfiguration)
{
    const support::temp_folder_t folder("vusk-magdir");
    ASSERT_TRUE(folder.made());
    const fs::path& dir = folder.path();
    EXPECT_FALSE(HoldsMagazine(dir.string()));
    fs::create_directory(dir / "vusk.cfg");  // a folder of that name is no configuration
    std::ofstream(dir / "vusk.datx").close();
    EXPECT_FALSE(HoldsMagazine(dir.string()));
    std::ofstream(dir / "VUSK.DAT").close();  // names are found without regard to case
    EXPECT_TRUE(HoldsMagazine(dir.string()));
    EXPECT_FALSE(HoldsMagazine((dir / "missing").string()));
}

// The folder a reader unpacked the issue into may have any name.
TEST(MagazineFolders, TheWorkingFolderIsEnteredWhateverItsName)
{
    const support::temp_folder_t folder("vusk-magdir", true);  // the working directory is restored with it
    ASSERT_TRUE(folder.made());
    const fs::path issue = PathFromText(folder.path().string() + "/Ausgabe M\xC3\xA4rz");
    fs::create_directories(issue);
    std::ofstream(issue / "vusk.dat").close();
    fs::current_path(issue);
    std::vector<std::string> looked_in;
    EXPECT_EQ(EnterMagazineFolder(&looked_in), 1);
    ASSERT_FALSE(looked_in.empty());
    EXPECT_EQ(PathFromText(looked_in[0]), fs::current_path());
    EXPECT_NE(looked_in[0].find("Ausgabe M\xC3\xA4rz"), std::string::npos) << looked_in[0];
}

TEST(MagazineFolders, NoneFoundNamesEveryFolder)
{
    const std::string text = NoMagazineText({"/a", "/b/share/vusk/magazine"});
    EXPECT_EQ(text,
              "No magazine found: none of these folders holds vusk.dat or vusk.cfg:\n\n/a\n"
              "/b/share/vusk/magazine\n\nStart Vusk in a magazine's folder, or put the program beside vusk.dat.");
}

}  // namespace
