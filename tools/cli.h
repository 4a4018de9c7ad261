// The one command-line convention of every vusk-tool command:
//   -h / --help anywhere after the command: its usage on standard output, status 0;
//   a usage error (unknown option, missing or bad argument): a line saying
//   what is wrong and the usage on standard error, status 2;
//   a failure while working: a message on standard error, status 1.
#pragma once
#include <span>
#include <string>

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

// "vusk-tool COMMAND: why" and the command's usage on standard error;
// returns EXIT_USAGE.
int UsageError(const char* command, const std::string& why);

// Numbers on the command line: the whole text must be the number.
// A finite decimal number (no NaN, no infinity).
bool ParseFinite(const char* text, double* out);
// A whole number in [low, high].
bool ParseIntIn(const char* text, long low, long high, long* out);
