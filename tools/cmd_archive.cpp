// vusk-tool pack, list, extract and lzrw3: making and checking data archives.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/lzrw3.h"
#include "data/stackheap.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/pack_select.h"

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;

constexpr char ARCHIVE_MAGIC[9] = "VUSKPACK";  // the header's first 8 bytes; readers ignore them
constexpr std::size_t NAME_MAX_CHARS = ARCHIVE_NAME_SIZE - 1;

int Fail(const std::string& file, const std::string& reason) { return ToolFail(file + ": " + reason); }

// Why a file given to pack or lzrw3 was not read, in the words their
// messages use; `missing` for a file that is not there.
std::string ReadProblem(plain_read_t result, uint64_t size, const char* missing)
{
    switch (result) {
    case PLAIN_READ_OK:
        return "";
    case PLAIN_READ_MISSING:
        return missing;
    case PLAIN_READ_UNREADABLE:
        return std::strerror(errno);
    case PLAIN_READ_NOT_REGULAR:
        return "not a regular file";
    case PLAIN_READ_TOO_LARGE:
        return "larger than 4 GB";
    case PLAIN_READ_NO_MEMORY:
        return "out of memory (" + std::to_string(size) + " bytes)";
    case PLAIN_READ_ERROR:
        return "read error";
    case PLAIN_READ_CHANGED:
        return "changed while it was read";
    }
    return "read error";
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
    if (!wrote || !closed) *error = "write error";
    return wrote && closed;
}

// A member name as it may be printed: in the terminal's encoding, control
// characters escaped (\n, \t, \r, \xHH), so that a name cannot move the
// cursor or end a line.
std::string Printable(const std::string& name)
{
    const std::string shown = TerminalName(name);
    std::string out;
    for (unsigned char c : shown) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

bool HasControlCharacters(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

enum read_result_t { READ_OK, READ_SKIP, READ_FAIL };

// Reads `path` below the folder whose real path is `folder_real`. A symlink
// whose target leaves the folder is skipped (READ_SKIP with the reason);
// anything but a regular file, a file over 4 GB (refused unread), a failed
// allocation or a file that changes while it is read is READ_FAIL.
read_result_t ReadMemberFile(const std::string& folder_real, const std::string& path, bytes_t* out, std::string* why)
{
    if (FilesLinkInfo(path.c_str()).kind == FILE_SYMLINK) {
        const std::string real = FilesRealPath(path.c_str());
        if (real.empty() || !FilesIsInside(folder_real, real)) {
            *why = "symlink to outside the folder, not packed";
            return READ_SKIP;
        }
    }
    uint64_t size = 0;
    const plain_read_t got = ReadPlainFile(path.c_str(), out, UINT32_MAX, &size);
    *why = ReadProblem(got, size, "vanished");
    return got == PLAIN_READ_OK ? READ_OK : READ_FAIL;
}

// The archive's header: the magic word, the directory's offset, the entry count.
bytes_t ArchiveHeader(uint32_t directory_offset, uint32_t count)
{
    bytes_t header(ARCHIVE_MAGIC, ARCHIVE_MAGIC + 8);
    PutLE32(header, directory_offset);
    PutLE32(header, count);
    return header;
}

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The image loader hands JPEGs to the decoder as a raw stream, which needs
// them stored: by extension, or by the start-of-image marker.
bool IsJpeg(const std::string& name, const bytes_t& data)
{
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext) c = LowerAZ(c);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return true;
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// What the plan leaves beside the archive, and what it leaves out.
void PrintPackPlan(const pack_plan_t& plan)
{
    for (const pack_note_t& n : plan.loose) std::printf("loose: %s: %s\n", n.name.c_str(), n.why.c_str());
    for (const pack_note_t& n : plan.missing) ToolSay("warning: " + Printable(n.name) + " is missing: " + n.why);
    for (const std::string& n : plan.left_out) std::printf("left out: %s\n", n.c_str());
}

const char* MethodName(uint32_t method)
{
    switch (method) {
    case ARCHIVE_STORED:
        return "stored";
    case ARCHIVE_LZRW3:
        return "lzrw3";
    default:
        return "unknown";
    }
}

// Writes the archive of members `names`, read from `sources` (paths relative
// to `dir`, in the same order), to out_path: streamed to a file beside it, which is renamed at the end, so a
// failed pack leaves no half archive under the real name and no more than one
// member is held in memory. Members whose files are symlinks leading out of
// the folder are left out with a warning. 0, or 1 after the error is told.
int WriteArchive(const std::string& dir, const std::vector<std::string>& names, const std::vector<std::string>& sources,
                 const std::string& out_path)
{
    const std::string folder_real = FilesRealPath(dir.c_str());
    if (folder_real.empty()) return Fail(dir, "cannot resolve the folder's path");
    const std::string tmp = out_path + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) return Fail(tmp, std::strerror(errno));
    auto fail = [&](const std::string& file, const std::string& why) {
        std::fclose(out);
        std::remove(tmp.c_str());
        return Fail(file, why);
    };
    bytes_t header = ArchiveHeader(0, 0);  // written again once the directory is known
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return fail(tmp, "write error");

    bytes_t directory;
    uint64_t offset = ARCHIVE_HEADER_SIZE;
    std::size_t members = 0, stored_total = 0, size_total = 0;
    try {
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[k];
            const std::string path = TextFromPath(PathFromText(dir) / PathFromText(sources[k]));
            bytes_t data;
            std::string why;
            const read_result_t got = ReadMemberFile(folder_real, path, &data, &why);
            if (got == READ_SKIP) {
                ToolSay(Printable(path) + ": warning: " + why);
                continue;
            }
            if (got == READ_FAIL) return fail(path, why);
            uint32_t method = ARCHIVE_STORED;
            const uint8_t* stored = data.data();
            std::size_t stored_len = data.size();
            std::unique_ptr<uint8_t, void (*)(void*)> block(nullptr, StackheapFree);
            if (!IsJpeg(name, data) && !data.empty()) {
                std::size_t block_len = 0;
                block.reset(PackBlock(stored, data.size(), &block_len));
                if (!block) return fail(path, "out of memory");
                if (block_len < data.size()) {
                    method = ARCHIVE_LZRW3;
                    stored = block.get();
                    stored_len = block_len;
                }
            }
            if (offset + stored_len > UINT32_MAX) return fail(out_path, "archive would exceed 4 GB");
            if (stored_len && std::fwrite(stored, 1, stored_len, out) != stored_len) return fail(tmp, "write error");

            PutLE32(directory, uint32_t(offset));
            PutLE32(directory, method);
            PutLE32(directory, uint32_t(stored_len));
            PutLE32(directory, uint32_t(data.size()));
            char field[ARCHIVE_NAME_SIZE] = {};
            std::memcpy(field, name.data(), std::min(name.size(), NAME_MAX_CHARS));
            directory.insert(directory.end(), field, field + sizeof field);
            offset += stored_len;
            stored_total += stored_len;
            size_total += data.size();
            members++;
        }
    } catch (const std::bad_alloc&) {
        return fail(out_path, "out of memory");
    }
    if (offset + directory.size() > UINT32_MAX) return fail(out_path, "archive would exceed 4 GB");
    header = ArchiveHeader(uint32_t(offset), uint32_t(members));
    const bool wrote = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size() &&
                       std::fseek(out, 0, SEEK_SET) == 0 &&
                       std::fwrite(header.data(), 1, header.size(), out) == header.size();
    const bool closed = std::fclose(out) == 0;
    if (!wrote || !closed) {
        std::remove(tmp.c_str());
        return Fail(tmp, "write error");
    }
    // std::filesystem's rename replaces an existing archive on Windows too,
    // where the C library's refuses.
    std::error_code rename_error;
    fs::rename(PathFromText(tmp), PathFromText(out_path), rename_error);
    if (rename_error) {
        std::remove(tmp.c_str());
        return Fail(out_path, rename_error.message());
    }
    std::printf("%s: %zu members, %zu bytes packed to %zu\n", out_path.c_str(), members, size_total, stored_total);
    return 0;
}

}  // namespace

int CmdPack(int argc, char** argv)
{
    tool_scope_t scope("pack");
    static constexpr cli_option_t options[] = {{"-o", true}, {"--all", false}, {"--fonts", false}, {"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    if (args.Has("--dir") && !args.positional.empty())
        return UsageError("the folder twice: --dir '" + std::string(args.Get("--dir")) + "' and '" +
                          args.positional[0] + "'");
    const std::string out_path = args.Get("-o", "vusk.dat");
    std::string dir = args.Get("--dir", args.positional.empty() ? "" : args.positional[0].c_str());
    const bool all = args.Has("--all"), fonts = args.Has("--fonts");
    if (dir.empty()) dir = ".";
    std::error_code ec;
    const fs::path dir_path = PathFromText(dir);
    if (!fs::is_directory(dir_path, ec)) return Fail(dir, "not a folder");

    // The output may lie inside the folder: never pack it into itself.
    const fs::path out_abs = fs::weakly_canonical(PathFromText(out_path), ec);
    std::vector<std::string> names;    // member names
    std::vector<std::string> sources;  // their files, relative to the folder
    if (all) {
        for (fs::recursive_directory_iterator it(dir_path, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) {
                // The iterator does not enter a symlinked folder: say so, as for a file.
                std::error_code kind_ec;
                if (it->is_symlink(kind_ec) && it->is_directory(kind_ec)) {
                    const std::string real = FilesRealPath(TextFromPath(it->path()).c_str());
                    const std::string top = FilesRealPath(dir.c_str());
                    ToolSay(Printable(TextFromPath(it->path())) + ": warning: " +
                            (FilesIsInside(top, real) ? "symlink to a folder" : "symlink to outside the folder") +
                            ", not packed");
                }
                continue;
            }
            if (fs::weakly_canonical(it->path(), ec) == out_abs) continue;
            const fs::path rel = it->path().lexically_relative(dir_path);
            names.push_back(MemberNameFromPath(rel));
            sources.push_back(TextFromPath(rel));
        }
        if (ec) return Fail(dir, ec.message());
        // Byte order of the names: the same folder gives the same bytes.
        std::vector<size_t> order(names.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
        std::vector<std::string> sorted_names, sorted_sources;
        for (size_t i : order) {
            sorted_names.push_back(names[i]);
            sorted_sources.push_back(sources[i]);
        }
        names = std::move(sorted_names);
        sources = std::move(sorted_sources);
    } else {
        pack_plan_t plan;
        std::string why;
        if (!PlanMagazinePack(dir, fonts, TextFromPath(out_abs), &plan, &why)) return Fail(dir, why);
        for (const pack_member_t& m : plan.members) {
            names.push_back(m.name);
            sources.push_back(m.path);
        }
        PrintPackPlan(plan);
    }
    if (names.empty()) return Fail(dir, "nothing to pack");

    for (const std::string& name : names)
        if (name.size() > NAME_MAX_CHARS)
            return Fail(TextFromPath(dir_path / PathFromText(name)),
                        "name longer than " + std::to_string(NAME_MAX_CHARS) + " characters");
    for (std::size_t i = 1; i < names.size(); ++i)
        if (SameNoCase(names[i], names[i - 1]))
            ToolSay(Printable(names[i]) + ": warning: same name as '" + Printable(names[i - 1]) +
                    "' but for letter case; readers will only find the first");

    return WriteArchive(dir, names, sources, out_path);
}

namespace {

// Opens FILE as the archive; 0 on success, otherwise the error already told.
int OpenArchiveFile(const std::string& path)
{
    std::FILE* probe = nullptr;
    const file_kind_t kind = FilesOpenRegular(path.c_str(), &probe);  // never waits on a pipe
    if (kind == FILE_FOLDER || kind == FILE_OTHER) return Fail(path, "not a regular file");
    if (!probe) return Fail(path, std::strerror(errno));
    std::fclose(probe);
    if (path.size() > 127) return Fail(path, "path longer than 127 characters");
    if (!pfsetarchive(path.c_str())) return Fail(path, "not an archive (header or directory damaged or cut short)");
    return 0;
}

// A member name that is safe to write below the target folder.
bool SafeMemberPath(const std::string& name, std::string* rel)
{
    std::string s = name;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.empty() || s[0] == '/' || s.back() == '/') return false;
    // Split by hand: the bytes are Latin-1, not this system's encoding.
    for (size_t start = 0;;) {
        const size_t slash = s.find('/', start);
        if (s.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    *rel = s;
    return true;
}

// Writes the chosen members below out_dir as tar would: folders made one
// level at a time, never through a symlink already there (a symlinked folder
// or file in the way is an error), names with control characters refused, a
// name met twice an error unless `overwrite` (the later one then wins); two
// names this system takes for one file are one name met twice, and names it
// cannot give a file are refused. Names in messages have their control
// characters escaped. 0, or 1 when any member was not written.
int ExtractMembers(const std::string& path, const std::vector<int>& chosen, const std::string& out_dir, bool overwrite)
{
    int status = 0;
    std::map<std::string, std::string> written;  // by SystemNameKey: the name written
    made_folders_t made;
    if (!made.Make(PathFromText(out_dir))) return Fail(out_dir, "cannot create the folder");
    for (int index : chosen) {
        archive_entry_t e;
        pfarchiveentry(index, &e);
        const std::string shown = "member '" + Printable(e.name) + "'";
        std::string rel;
        if (HasControlCharacters(e.name)) {
            status = Fail(path, shown + ": name has control characters, not written");
            continue;
        }
        if (!SafeMemberPath(e.name, &rel)) {
            status = Fail(path, shown + ": unsafe name, not written");
            continue;
        }
        if (const std::string problem = SystemNameProblem(rel); !problem.empty()) {
            status = Fail(path, shown + ": " + problem + ", not written");
            continue;
        }
        const std::string key = SystemNameKey(rel);
        if (auto it = written.find(key); it != written.end() && !overwrite) {
            const std::string first =
                it->second == rel ? std::string() : " (this system takes it for '" + Printable(it->second) + "')";
            status = Fail(path,
                          shown + ": duplicate name" + first + ", not written (--overwrite lets it replace the first)");
            continue;
        }
        pFILE* f = pfopenmember(index);
        if (!f) {
            status = Fail(path, shown + ": " + (e.problem ? e.problem : "does not decode"));
            continue;
        }
        std::string why;
        std::FILE* out = FilesCreateBelow(out_dir.c_str(), rel.c_str(), true, &why);
        const std::string target = Printable(TextFromPath(PathFromText(out_dir) / PathFromText(rel)));
        if (!out) {
            status = Fail(target, why);
        } else {
            const bool wrote = e.size == 0 || std::fwrite(pfmemory(f), 1, e.size, out) == e.size;
            if (std::fclose(out) != 0 || !wrote)
                status = Fail(target, "write error");
            else
                written.emplace(key, rel);
        }
        pfclose(f);
    }
    if (!written.empty()) made.Keep();
    return status;
}

}  // namespace

int CmdList(int argc, char** argv)
{
    tool_scope_t scope("list");
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, {}, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which archive?");
    const std::string path = args.positional[0];
    if (int rc = OpenArchiveFile(path)) return rc;
    int status = 0;
    const int count = pfarchivecount();
    for (int i = 0; i < count; ++i) {
        archive_entry_t e;
        pfarchiveentry(i, &e);
        const uint32_t packed = e.method == ARCHIVE_LZRW3 ? e.packed_size : e.size;
        std::printf("%-40s %-7s %10u %10u\n", Printable(e.name).c_str(), MethodName(e.method), e.size, packed);
        if (e.problem) status = Fail(path, "member '" + Printable(e.name) + "': " + e.problem);
    }
    return status;
}

int CmdExtract(int argc, char** argv)
{
    tool_scope_t scope("extract");
    static constexpr cli_option_t options[] = {{"-C", true}, {"--overwrite", false}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, -1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which archive?");
    const std::string path = args.positional[0], out_dir = args.Get("-C", ".");
    const std::vector<std::string> wanted(args.positional.begin() + 1, args.positional.end());
    const bool overwrite = args.Has("--overwrite");
    if (int rc = OpenArchiveFile(path)) return rc;

    const int count = pfarchivecount();
    std::vector<int> chosen;
    int status = 0;
    if (wanted.empty()) {
        for (int i = 0; i < count; ++i) chosen.push_back(i);
    } else {
        for (const std::string& name : wanted) {
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
                archive_entry_t e;
                pfarchiveentry(i, &e);
                if (SameNoCase(name, e.name)) found = i;
            }
            if (found < 0)
                status = Fail(path, "no member '" + Printable(name) + "'");
            else
                chosen.push_back(found);
        }
    }

    return ExtractMembers(path, chosen, out_dir, overwrite) | status;
}

int CmdLzrw3(int argc, char** argv)
{
    tool_scope_t scope("lzrw3");
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, {}, 3, &args, &why)) return UsageError(why);
    if (args.positional.size() != 3 || (args.positional[0] != "compress" && args.positional[0] != "decompress"))
        return UsageError("wants compress or decompress, then IN and OUT");
    const char* in_path = args.positional[1].c_str();
    const char* out_path = args.positional[2].c_str();
    const bool compress = args.positional[0] == "compress";
    bytes_t in;
    uint64_t size = 0;
    const plain_read_t got = ReadPlainFile(in_path, &in, UINT32_MAX, &size);
    if (got != PLAIN_READ_OK) return Fail(in_path, ReadProblem(got, size, std::strerror(ENOENT)));
    std::string error;
    bytes_t out;
    std::size_t n = 0;
    if (compress) {
        out.resize(Lzrw3MaxBlock(in.size()));
        lzrw3_compress(in.data(), in.size(), out.data(), &n);
    } else {
        // A copy block is as long as its data; no block decodes to more
        // than nine times its length.
        out.resize(std::max(in.size(), Lzrw3MaxDecoded(in.size())));
        if (!lzrw3_decompress(in.data(), in.size(), out.data(), out.size(), &n)) return Fail(in_path, "corrupt block");
    }
    if (!WriteWholeFile(out_path, out.data(), n, &error)) return Fail(out_path, error);
    return 0;
}
