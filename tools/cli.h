// The one command-line convention of every vusk-tool command:
//   -h / --help anywhere after the command: its usage on standard output, status 0;
//   a usage error (unknown option, missing or bad argument): a line saying
//   what is wrong, then the usage, on standard error, status 2;
//   a failure while working: a message on standard error, status 1.
// Every message starts with "vusk-tool COMMAND: ", COMMAND as the user typed
// it ("lint", "scene build", "gen text"). Options are read by one parser:
// "--opt value" and "--opt=value" alike, "--" ends the options.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int EXIT_USAGE = 2;

struct command_t {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the command's name
    const char* summary;                // one line for the command list
    const char* usage;                  // the command's whole usage text
};

// Every command, in the order `vusk-tool --help` lists them.
std::span<const command_t> ToolCommands();

// The command named `name`, or null.
const command_t* FindCommand(const std::string& name);

// Runs vusk-tool: argv[1] is the command. Returns the exit status.
int ToolMain(int argc, char** argv);

// The list of commands as `vusk-tool --help` prints it.
std::string CommandList();

// ---- Which command is speaking.

// Names the command for the messages while it lives. The outermost scope
// wins: a command that another runs (new runs texture and scene build)
// speaks with its caller's name, as the user typed that one.
struct tool_scope_t {
    explicit tool_scope_t(std::string name);
    ~tool_scope_t();
    tool_scope_t(const tool_scope_t&) = delete;
    tool_scope_t& operator=(const tool_scope_t&) = delete;

private:
    bool outer_ = false;
};

// The command of the outermost scope ("" outside every command).
const std::string& ToolCommandName();

// "vusk-tool COMMAND: text" and a line break on standard error.
void ToolSay(const std::string& text);

// ToolSay, then 1: the status of a failure while working.
int ToolFail(const std::string& text);

// "vusk-tool COMMAND: why" and the usage of COMMAND's first word on standard
// error; returns EXIT_USAGE. `command` names it when no scope does.
int UsageError(const std::string& why);
int UsageError(const char* command, const std::string& why);

// ---- The argument parser.

struct cli_option_t {
    const char* name;  // "--dir", "-o"
    bool value;        // takes a value: "--dir D" or "--dir=D"
};

struct cli_args_t {
    std::vector<std::string> positional;                     // in order
    std::vector<std::pair<std::string, std::string>> given;  // options in order; flags with ""

    // Whether the option was given.
    bool Has(std::string_view name) const;
    // Its value (the last one given), or `fallback`.
    const char* Get(std::string_view name, const char* fallback = nullptr) const;
};

// Reads argv[1..argc) by `options`. Anything starting with "-" before a "--"
// is an option ("-" alone is a word); "--name=value" gives a value to an
// option that takes one. At most `max_positional` words (-1: any number).
// False with the reason in *why: an unknown option, a value missing or given
// to a flag, a word too many.
bool ParseArgs(int argc, char** argv, std::span<const cli_option_t> options, int max_positional, cli_args_t* out,
               std::string* why);

// Numbers on the command line: the whole text must be the number.
// A finite decimal number (no NaN, no infinity).
bool ParseFinite(const char* text, double* out);
// A whole number in [low, high].
bool ParseIntIn(const char* text, long low, long high, long* out);

// ---- Output folders.

// The folders a command makes for its output: made with every missing parent
// and, unless Keep() is called, removed again at the end while still empty,
// so that a failed command leaves no empty folder behind.
struct made_folders_t {
    made_folders_t() = default;
    ~made_folders_t();
    made_folders_t(const made_folders_t&) = delete;
    made_folders_t& operator=(const made_folders_t&) = delete;

    // Makes `dir` and its missing parents. False when it is not a folder afterwards.
    bool Make(const std::filesystem::path& dir);
    // The command succeeded: what it made stays.
    void Keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;  // in the order made
};

// ---- The terminal.

// Magazine text (Latin-1) as the terminal shows it: converted to UTF-8 when
// the terminal's encoding is UTF-8, else as it is.
std::string TerminalText(std::string_view latin1);

// A file or member name as the terminal shows it: a name that is valid UTF-8
// as it is, any other as Latin-1 (TerminalText), as platform/paths.h reads
// names.
std::string TerminalName(std::string_view name);
