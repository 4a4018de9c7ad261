// vusk-tool pack, list, extract and lzrw3: making and checking data archives.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/archive.h"
#include "data/lzrw3.h"
#include "data/stackheap.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/pack_select.h"
#include "tools/paths.h"

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;

constexpr char ARCHIVE_MAGIC[9] = "VUSKPACK";  // the header's first 8 bytes; readers ignore them
constexpr std::size_t NAME_MAX_CHARS = ARCHIVE_NAME_SIZE - 1;

int Fail(const char* cmd, const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "vusk-tool %s: %s: %s\n", cmd, file.c_str(), reason.c_str());
    return 1;
}

bool ReadWholeFile(const std::string& path, bytes_t* out, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    out->clear();
    uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        *error = "read error";
    return ok;
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, std::size_t size, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    const bool wrote = size == 0 || std::fwrite(data, 1, size, f) == size;
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed)
        *error = "write error";
    return wrote && closed;
}

void Put32(bytes_t& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The image loader hands JPEGs to the decoder as a raw stream, which needs
// them stored: by extension, or by the start-of-image marker.
bool IsJpeg(const std::string& name, const bytes_t& data)
{
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext)
        c = LowerAZ(c);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
        return true;
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// What the plan leaves beside the archive, and what it leaves out.
void PrintPackPlan(const pack_plan_t& plan)
{
    for (const pack_note_t& n : plan.loose)
        std::printf("loose: %s: %s\n", n.name.c_str(), n.why.c_str());
    for (const pack_note_t& n : plan.missing)
        std::fprintf(stderr, "vusk-tool pack: warning: %s is missing: %s\n", n.name.c_str(), n.why.c_str());
    for (const std::string& n : plan.left_out)
        std::printf("left out: %s\n", n.c_str());
}

const char* MethodName(uint32_t method)
{
    switch (method) {
    case ARCHIVE_STORED: return "stored";
    case ARCHIVE_LZRW3: return "lzrw3";
    default: return "unknown";
    }
}

}  // namespace

int CmdPack(int argc, char** argv)
{
    std::string out_path = "vusk.dat", dir;
    bool all = false, fonts = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out_path = argv[++i];
        else if (!std::strcmp(argv[i], "--all"))
            all = true;
        else if (!std::strcmp(argv[i], "--fonts"))
            fonts = true;
        else if (argv[i][0] == '-' || !dir.empty())
            return UsageError("pack", std::string("unexpected argument '") + argv[i] + "'");
        else
            dir = argv[i];
    }
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    const fs::path dir_path = PathFromText(dir);
    if (!fs::is_directory(dir_path, ec))
        return Fail("pack", dir, "not a folder");

    // The output may lie inside the folder: never pack it into itself.
    const fs::path out_abs = fs::weakly_canonical(PathFromText(out_path), ec);
    std::vector<std::string> names;    // member names
    std::vector<std::string> sources;  // their files, relative to the folder
    if (all) {
        for (fs::recursive_directory_iterator it(dir_path, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            if (fs::weakly_canonical(it->path(), ec) == out_abs)
                continue;
            const std::u8string rel = it->path().lexically_relative(dir_path).generic_u8string();
            names.emplace_back(rel.begin(), rel.end());
        }
        if (ec)
            return Fail("pack", dir, ec.message());
        std::sort(names.begin(), names.end());  // byte order: the same folder gives the same bytes
        sources = names;
    } else {
        pack_plan_t plan;
        std::string why;
        if (!PlanMagazinePack(dir, fonts, TextFromPath(out_abs), &plan, &why))
            return Fail("pack", dir, why);
        for (const pack_member_t& m : plan.members) {
            names.push_back(m.name);
            sources.push_back(m.path);
        }
        PrintPackPlan(plan);
    }
    if (names.empty())
        return Fail("pack", dir, "nothing to pack");

    for (const std::string& name : names)
        if (name.size() > NAME_MAX_CHARS)
            return Fail("pack", TextFromPath(dir_path / PathFromText(name)),
                        "name longer than " + std::to_string(NAME_MAX_CHARS) + " characters");
    for (std::size_t i = 1; i < names.size(); ++i)
        if (SameNoCase(names[i], names[i - 1]))
            std::fprintf(stderr, "vusk-tool pack: %s: warning: same name as '%s' but for letter case; "
                                 "readers will only find the first\n",
                         names[i].c_str(), names[i - 1].c_str());

    bytes_t file(ARCHIVE_MAGIC, ARCHIVE_MAGIC + 8);
    file.resize(ARCHIVE_HEADER_SIZE, 0);
    bytes_t directory;
    std::size_t stored_total = 0, size_total = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const std::string path = TextFromPath(dir_path / PathFromText(sources[k]));
        bytes_t data;
        std::string error;
        if (!ReadWholeFile(path, &data, &error))
            return Fail("pack", path, error);
        if (data.size() > UINT32_MAX)
            return Fail("pack", path, "larger than 4 GB");
        uint32_t method = ARCHIVE_STORED;
        const uint8_t* stored = data.data();
        std::size_t stored_len = data.size();
        uint8_t* block = nullptr;
        if (!IsJpeg(name, data) && !data.empty()) {
            std::size_t block_len = 0;
            block = PackBlock(data.data(), data.size(), &block_len);
            if (!block)
                return Fail("pack", path, "out of memory");
            if (block_len < data.size()) {
                method = ARCHIVE_LZRW3;
                stored = block;
                stored_len = block_len;
            }
        }
        const uint64_t offset = file.size();
        if (offset + stored_len > UINT32_MAX) {
            StackheapFree(block);
            return Fail("pack", out_path, "archive would exceed 4 GB");
        }
        file.insert(file.end(), stored, stored + stored_len);
        StackheapFree(block);

        Put32(directory, uint32_t(offset));
        Put32(directory, method);
        Put32(directory, uint32_t(stored_len));
        Put32(directory, uint32_t(data.size()));
        char field[ARCHIVE_NAME_SIZE] = {};
        std::memcpy(field, name.data(), name.size());
        directory.insert(directory.end(), field, field + sizeof field);
        stored_total += stored_len;
        size_total += data.size();
    }
    if (file.size() + directory.size() > UINT32_MAX)
        return Fail("pack", out_path, "archive would exceed 4 GB");
    const uint32_t dir_offset = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) {
        file[8 + i] = uint8_t(dir_offset >> (8 * i));
        file[12 + i] = uint8_t(uint32_t(names.size()) >> (8 * i));
    }
    file.insert(file.end(), directory.begin(), directory.end());

    // Written beside the target and renamed, so a failed pack leaves no half
    // archive under the real name.
    const std::string tmp = out_path + ".tmp";
    std::string error;
    if (!WriteWholeFile(tmp, file.data(), file.size(), &error)) {
        std::remove(tmp.c_str());
        return Fail("pack", tmp, error);
    }
    // std::filesystem's rename replaces an existing archive on Windows too,
    // where the C library's refuses.
    std::error_code rename_error;
    fs::rename(PathFromText(tmp), PathFromText(out_path), rename_error);
    if (rename_error) {
        std::remove(tmp.c_str());
        return Fail("pack", out_path, rename_error.message());
    }
    std::printf("%s: %zu members, %zu bytes packed to %zu\n", out_path.c_str(), names.size(), size_total,
                stored_total);
    return 0;
}

namespace {

// Opens FILE as the archive; 0 on success, otherwise the error already told.
int OpenArchiveFile(const char* cmd, const std::string& path)
{
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe)
        return Fail(cmd, path, std::strerror(errno));
    std::fclose(probe);
    if (path.size() > 127)
        return Fail(cmd, path, "path longer than 127 characters");
    if (!pfsetarchive(path.c_str()))
        return Fail(cmd, path, "not an archive (header or directory damaged or cut short)");
    return 0;
}

// A member name that is safe to write below the target folder.
bool SafeMemberPath(const std::string& name, std::string* rel)
{
    std::string s = name;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.empty() || s[0] == '/' || s.back() == '/')
        return false;
    for (const auto& part : fs::path(s))
        if (part == "..")
            return false;
    *rel = s;
    return true;
}

}  // namespace

int CmdList(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-')
        return UsageError("list", argc > 2 ? "one archive at a time"
                                  : argc < 2 ? "which archive?"
                                             : std::string("unexpected argument '") + argv[1] + "'");
    const std::string path = argv[1];
    if (int rc = OpenArchiveFile("list", path))
        return rc;
    int status = 0;
    const int count = pfarchivecount();
    for (int i = 0; i < count; ++i) {
        archive_entry_t e;
        pfarchiveentry(i, &e);
        const uint32_t packed = e.method == ARCHIVE_LZRW3 ? e.packed_size : e.size;
        std::printf("%-40s %-7s %10u %10u\n", e.name, MethodName(e.method), e.size, packed);
        if (e.problem)
            status = Fail("list", path, std::string("member '") + e.name + "': " + e.problem);
    }
    return status;
}

int CmdExtract(int argc, char** argv)
{
    std::string path, out_dir = ".";
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-C") && i + 1 < argc)
            out_dir = argv[++i];
        else if (argv[i][0] == '-')
            return UsageError("extract", !std::strcmp(argv[i], "-C") ? std::string("-C wants a folder")
                                                                     : std::string("unexpected argument '") + argv[i] + "'");
        else if (path.empty())
            path = argv[i];
        else
            wanted.push_back(argv[i]);
    }
    if (path.empty())
        return UsageError("extract", "which archive?");
    if (int rc = OpenArchiveFile("extract", path))
        return rc;

    const int count = pfarchivecount();
    std::vector<int> chosen;
    int status = 0;
    if (wanted.empty()) {
        for (int i = 0; i < count; ++i)
            chosen.push_back(i);
    } else {
        for (const std::string& name : wanted) {
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
                archive_entry_t e;
                pfarchiveentry(i, &e);
                if (SameNoCase(name, e.name))
                    found = i;
            }
            if (found < 0)
                status = Fail("extract", path, "no member '" + name + "'");
            else
                chosen.push_back(found);
        }
    }

    for (int index : chosen) {
        archive_entry_t e;
        pfarchiveentry(index, &e);
        std::string rel;
        if (!SafeMemberPath(e.name, &rel)) {
            status = Fail("extract", path, std::string("member '") + e.name + "': unsafe name, not written");
            continue;
        }
        pFILE* f = pfopenmember(index);
        if (!f) {
            status = Fail("extract", path,
                          std::string("member '") + e.name + "': " + (e.problem ? e.problem : "does not decode"));
            continue;
        }
        const fs::path target = PathFromText(out_dir) / PathFromText(rel);
        std::error_code ec;
        if (target.has_parent_path())
            fs::create_directories(target.parent_path(), ec);
        std::string error;
        if (ec || !WriteWholeFile(TextFromPath(target), pfmemory(f), e.size, &error))
            status = Fail("extract", TextFromPath(target), ec ? ec.message() : error);
        pfclose(f);
    }
    return status;
}

int CmdLzrw3(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "compress") && std::strcmp(argv[1], "decompress")))
        return UsageError("lzrw3", "wants compress or decompress, then IN and OUT");
    const bool compress = !std::strcmp(argv[1], "compress");
    bytes_t in;
    std::string error;
    if (!ReadWholeFile(argv[2], &in, &error))
        return Fail("lzrw3", argv[2], error);
    bytes_t out;
    std::size_t n = 0;
    if (compress) {
        out.resize(Lzrw3MaxBlock(in.size()));
        lzrw3_compress(in.data(), in.size(), out.data(), &n);
    } else {
        // A copy block is as long as its data; no block decodes to more
        // than nine times its length.
        out.resize(std::max(in.size(), Lzrw3MaxDecoded(in.size())));
        if (!lzrw3_decompress(in.data(), in.size(), out.data(), out.size(), &n))
            return Fail("lzrw3", argv[2], "corrupt block");
    }
    if (!WriteWholeFile(argv[3], out.data(), n, &error))
        return Fail("lzrw3", argv[3], error);
    return 0;
}
