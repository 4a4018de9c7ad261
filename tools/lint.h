// The magazine checker behind vusk-tool lint (and the preview's message strip).
// A check reports through LintError / LintWarning with the file, the line
// and the page it found the problem at (from 1; 0 when there is none).
#pragma once
#include <functional>
#include <string>

struct lint_message_t {
    std::string file;
    int line = 0;  // from 1, 0 none
    int page = 0;  // from 1, 0 none
    std::string text;
    bool warning = false;
};

// "FILE[:LINE]: [page N: ][warning: ]text", the one format of every message.
std::string LintFormat(const lint_message_t& m);

// Where messages go; an empty function (the default) prints each one on
// standard output.
void LintSetSink(std::function<void(const lint_message_t&)> sink);

void LintError(const std::string& file, int line, int page, const std::string& text);
void LintWarning(const std::string& file, int line, int page, const std::string& text);

// Checks the magazine in `dir` (null: the working directory, which it
// becomes) and prints a summary. Returns 0 when there is no error, else 1.
int LintMagazine(const char* dir);

// The files start-up needs, in the working directory with the archive set
// (as ProofOpenText leaves it), and the music and effects the configuration
// names when it can be read. Returns the number of files start-up cannot do
// without that are missing or damaged.
int LintStartFiles();

// Whether the text output can open the font file (found loose, letter case
// aside). A font that cannot be opened stops the whole screen in the reader.
bool LintFontOpens(const std::string& file);

// The article checks of one article of the open magazine (after
// ProofOpenMagazine), as lint runs them. Returns the number of errors.
int LintArticle(const char* file);

// The same for an article's bytes, reported as `name` (one that is not in
// the magazine's folder yet, say).
int LintArticleText(const std::string& name, const std::string& bytes);
