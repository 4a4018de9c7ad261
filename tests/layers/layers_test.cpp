// The layers of the code: every #include of every source and header, and
// every library a CMakeLists links or lets see its headers, runs down the
// layer order written in the README's layout table, never up or sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Folder name (without the slash) -> layer; a higher layer sees lower ones.
using layers_t = std::map<std::string, int>;

// Binary mode leaves line ends as they are, so callers may meet a '\r'. A file that cannot be
// opened gives an empty string, which Check then reports as a README without a layout table.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of the "## Layout" table whose first cell is a number: the layer
// of every `folder/` named in the second cell.
layers_t ReadLayers(const std::string& readme)
{
    layers_t layers;
    std::istringstream in(readme);
    bool in_layout = false;
    for (std::string line; std::getline(in, line);) {
        // With Windows line ends the heading would read "## Layout\r" and never match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The next "## " heading closes the section, so tables further down are ignored. A "### "
        // heading does not match the prefix and leaves the state alone.
        if (line.rfind("## ", 0) == 0) in_layout = line == "## Layout";
        const size_t bar1 = line.find('|', 1), bar2 = line.find('|', bar1 + 1);
        if (!in_layout || line.rfind('|', 0) != 0 || bar2 == std::string::npos) continue;
        std::istringstream first(line.substr(1, bar1 - 1));
        int layer = 0;
        std::string rest;
        // The first cell must hold a number and nothing else. This drops the heading row, the
        // dashes below it and rows with an empty layer cell.
        if (!(first >> layer) || first >> rest) continue;
        const std::string cell = line.substr(bar1 + 1, bar2 - bar1 - 1);
        // Backticks are taken in pairs: "`mid/`, `side/`" with layer 2 gives mid = 2 and side = 2.
        // Moving open to the closing backtick makes the search resume after it; otherwise that one
        // would be read as the start of the next name.
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string name = cell.substr(open + 1, close - open - 1);
            if (name.size() > 1 && name.back() == '/') layers[name.substr(0, name.size() - 1)] = layer;
            open = close;
        }
    }
    return layers;
}

// The header an #include line names ("dir/x.h" or <dir/x.h>), or "".
std::string IncludedHeader(const std::string& line)
{
    // Blanks are allowed before and after the '#', so `  #  include "top/t.h"` yields top/t.h. A
    // line starting with // fails the '#' test, and an include that names a macro has no quote or
    // bracket and gives "".
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return "";
    const size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// isalnum is undefined for negative values other than EOF, and a plain char may be negative, hence
// the cast.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// A word of a CMake argument list: target names, PkgConfig::X, keywords.
bool IsWordChar(char c) { return IsNameChar(c) || c == '.' || c == '+' || c == '-' || c == ':'; }

bool IsCode(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".hpp" || ext == ".cc";
}

// Skipped at the top: hidden folders and build folders (build, build-asan, ...).
bool IsSkipped(const std::string& top) { return top.empty() || top[0] == '.' || top.rfind("build", 0) == 0; }

// Check fills in root and layers, then Run walks the tree and gathers the breaches in found.
// Includes and Links extract names from the files, and Arrow alone decides whether a name breaks
// the order.
struct checker_t {
    fs::path root;
    layers_t layers;
    std::vector<std::string> found;  // "FILE:LINE: what", FILE relative to root

    // An arrow from a file of folder `from` to folder `to`: fine within the
    // folder, towards a lower layer and towards what is not a layered folder.
    void Arrow(const std::string& where, const std::string& from, const std::string& to, const std::string& what)
    {
        const auto target = layers.find(to);
        // An equal layer is a breach too, since two folders on one layer may not see each other.
        // Names that are not in the table pass, such as "sys" from <sys/stat.h> or the keyword
        // PRIVATE. layers.at(from) throws for an unknown folder, so callers must pass a layered
        // one.
        if (to == from || target == layers.end() || target->second < layers.at(from)) return;
        found.push_back(where + ": " + what + ": " + from + "/ (layer " + std::to_string(layers.at(from)) +
                        ") sees only lower layers; " + to + "/ is layer " + std::to_string(target->second));
    }

    void Includes(const fs::path& file, const std::string& rel, const std::string& folder)
    {
        std::istringstream in(ReadText(file));
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            // Counts before any line is skipped, so reported numbers match the file.
            n++;
            const std::string header = IncludedHeader(line);
            const size_t slash = header.find('/');
            if (slash == std::string::npos) continue;  // none, or beside the file
            Arrow(rel + ":" + std::to_string(n), folder, header.substr(0, slash), "includes " + header);
        }
    }

    // The libraries named by target_link_libraries, vusk_library, vusk_tests,
    // vusk_headers and set(..._libs_... ): each is the library of the folder
    // of that name.
    void Links(const fs::path& file, const std::string& rel, const std::string& folder)
    {
        static const std::string commands[] = {"target_link_libraries", "vusk_library", "vusk_tests", "vusk_headers",
                                               "set"};
        const std::string text = WithoutComments(ReadText(file));
        for (size_t at = 0; at < text.size(); at++) {
            // Accepts a name only at its start, so the "set" inside "my_set" is not taken for the
            // command.
            if (!IsNameChar(text[at]) || (at > 0 && IsNameChar(text[at - 1]))) continue;
            size_t end = at;
            while (end < text.size() && IsNameChar(text[end])) end++;
            const std::string name = text.substr(at, end - at);
            const size_t open = text.find_first_not_of(" \t", end);
            // The loop's own increment then lands just past the name, where the search goes on if
            // this is not one of the commands.
            at = end - 1;
            if (std::find(std::begin(commands), std::end(commands), name) == std::end(commands) ||
                open == std::string::npos || text[open] != '(')
                continue;
            const size_t close = text.find(')', open);
            if (close == std::string::npos) break;
            // The arguments with ${variables} blanked out; positions stay for the line numbers.
            std::string args = text.substr(open + 1, close - open - 1);
            // Without blanking, ${top} would be read as the library top. An unclosed "${" makes
            // find return npos, and the min limits the fill to the last character.
            for (size_t v = args.find("${"); v != std::string::npos; v = args.find("${", v)) {
                const size_t v_end = std::min(args.find('}', v), args.size() - 1);
                std::fill(args.begin() + std::ptrdiff_t(v), args.begin() + std::ptrdiff_t(v_end) + 1, ' ');
            }
            bool first = true;
            for (size_t w = 0; w < args.size(); w++) {
                if (!IsWordChar(args[w])) continue;
                size_t w_end = w;
                while (w_end < args.size() && IsWordChar(args[w_end])) w_end++;
                const std::string lib = args.substr(w, w_end - w);
                const bool target = first;
                first = false;
                // args is a same-length copy of the text after the bracket, so w maps straight
                // back to a place in the file.
                const size_t pos = open + 1 + w;
                w = w_end;
                // A set counts only when its variable name contains "libs": set(bench_libs_y mid
                // low) has its values checked, while set(x top) is ignored.
                if (target && name == "set" && lib.find("libs") == std::string::npos) break;
                // The target (or the variable) a command is about; vusk_library
                // and vusk_tests name their own library first.
                if (target && (name == "set" || name == "target_link_libraries" || name == "vusk_headers")) continue;
                // Counts up to the word itself, not the command, so a library on a continuation
                // line is reported with its own line number.
                const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
                Arrow(rel + ":" + std::to_string(line), folder, lib, "links " + lib);
            }
            at = close;
        }
    }

    // CMake text with its # comments blanked out (not inside "strings").
    static std::string WithoutComments(std::string text)
    {
        // Comment characters become spaces and newlines stay, so offsets and line numbers still
        // fit the file. The comment test comes before the quote test, so a quote inside a comment
        // cannot open a string. A string may run over several lines, because a newline ends only a
        // comment.
        bool quoted = false, comment = false;
        for (size_t i = 0; i < text.size(); i++) {
            char& ch = text[i];
            if (ch == '\n') {
                comment = false;
            } else if (comment || (!quoted && ch == '#')) {
                comment = true;
                ch = ' ';
            } else if (quoted && ch == '\\') {
                i++;  // an escaped character, a quote among them
            } else if (ch == '"') {
                quoted = !quoted;
            }
        }
        return text;
    }

    void Run()
    {
        // Compares the table and the disk in both directions: first that each listed folder
        // exists, then, in the walk below, that a top folder holding code is listed.
        for (const auto& [folder, layer] : layers)
            if (!fs::is_directory(root / folder))
                found.push_back("README.md: layout table: " + folder + "/ (layer " + std::to_string(layer) +
                                ") is not there");
        for (const auto& top : fs::directory_iterator(root)) {
            const std::string folder = top.path().filename().string();
            if (!top.is_directory() || IsSkipped(folder)) continue;
            const bool layered = layers.count(folder) != 0;
            for (const auto& e : fs::recursive_directory_iterator(top.path())) {
                if (!e.is_regular_file()) continue;
                // The generic form uses forward slashes on every platform, so messages read the
                // same everywhere.
                const std::string rel = e.path().lexically_relative(root).generic_string();
                if (!layered) {
                    if (IsCode(e.path())) {
                        found.push_back(folder + "/: holds code (" + rel +
                                        ") but no layer in README.md's layout table");
                        // One code file is enough to report an unlayered folder, so the rest of it
                        // is not searched.
                        break;
                    }
                    continue;
                }
                if (IsCode(e.path())) Includes(e.path(), rel, folder);
                if (e.path().filename() == "CMakeLists.txt") Links(e.path(), rel, folder);
            }
        }
        std::sort(found.begin(), found.end());
    }
};

std::vector<std::string> Check(const fs::path& root)
{
    checker_t c{root, ReadLayers(ReadText(root / "README.md")), {}};
    // Stops here because a run without layers would report every folder with code instead of the
    // one cause.
    if (c.layers.empty()) return {"README.md: no layout table with layer numbers"};
    c.Run();
    return c.found;
}

// Creates the parent folders as needed. The stream is a temporary that closes at the end of the
// statement, so the text is on disk before Check reads it.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Layers, EveryIncludeAndLinkRunsDown)
{
    const std::vector<std::string> found = Check(VUSK_SOURCE_DIR);
    // Joins the breaches into one message, so a single failure lists them all.
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

TEST(Layers, ArrowsUpOrSidewaysAreFound)
{
    const support::temp_folder_t folder("vusk-layers");
    ASSERT_TRUE(folder.made());
    const fs::path& root = folder.path();
    // Two rows must be ignored: notes has no layer number, and gone stands under another heading.
    // The folder gone is never created, so reading its row would add a "not there" entry.
    Write(root / "README.md",
          "## Layout\n\n| layer | folder | holds |\n|---|---|---|\n"
          "| 3 | `top/` | the top |\n| 2 | `mid/`, `side/` | one layer |\n| 1 | `low/` | the bottom |\n"
          "| | `notes/` | no code |\n\n## Other\n\n| 9 | `gone/` | not the layout table |\n");
    // Nothing here may be reported: a header without a folder, one from the file's own folder, and
    // one from a folder outside the table.
    Write(root / "low/a.h", "#include <vector>\n#include \"low/b.h\"\n#include <sys/stat.h>\n");
    Write(root / "low/CMakeLists.txt", "vusk_library(low PRIVATE mid)  # not top\n");
    Write(root / "mid/m.cpp",
          "#include \"m.h\"\n#include \"low/a.h\"\n  #  include \"top/t.h\"\n#include <side/s.h>\n"
          "#include \"elsewhere/x.h\"\n// #include \"top/t.h\"\n");
    Write(root / "mid/CMakeLists.txt",
          "target_link_libraries(mid PRIVATE low ${top}\n  top)\nset(x top)\nvusk_headers(mid_x PRIVATE side)\n");
    Write(root / "side/s.h", "");
    Write(root / "top/t.cpp", "#include \"mid/m.h\"\n#include \"side/s.h\"\n");
    // A nested CMakeLists.txt is judged by its top folder, so these links all run down from layer
    // 3.
    Write(root / "top/sub/CMakeLists.txt", "set(bench_libs_y mid low)\nvusk_tests(top LIBS side)\n");
    Write(root / "notes/n.txt", "#include \"top/t.h\"\n");
    Write(root / "stray/x.cpp", "");
    // The name starts with "build", so this folder is skipped and not reported as stray is.
    Write(root / "build-x/y.cpp", "#include \"top/t.h\"\n");
    // Listed in sorted order, because Check returns a sorted list and the comparison covers order
    // as well as content.
    const std::vector<std::string> expected = {
        "low/CMakeLists.txt:1: links mid: low/ (layer 1) sees only lower layers; mid/ is layer 2",
        "mid/CMakeLists.txt:2: links top: mid/ (layer 2) sees only lower layers; top/ is layer 3",
        "mid/CMakeLists.txt:4: links side: mid/ (layer 2) sees only lower layers; side/ is layer 2",
        "mid/m.cpp:3: includes top/t.h: mid/ (layer 2) sees only lower layers; top/ is layer 3",
        "mid/m.cpp:4: includes side/s.h: mid/ (layer 2) sees only lower layers; side/ is layer 2",
        "stray/: holds code (stray/x.cpp) but no layer in README.md's layout table",
    };
    EXPECT_EQ(Check(root), expected);
}

}  // namespace
