// vusk-tool proof: the article pages, composed as the viewer shows them when
// the reader turns to each page in order from page 0.
#include <cstdio>
#include <string>
#include <vector>

#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/viewer.h"
#include "shell/shell.h"
#include "tools/aua_scan.h"
#include "tools/cli.h"
#include "tools/png.h"
#include "tools/proof.h"

namespace {

// 1-based line of a text offset; 0 when the offset is unknown.
int LineOf(const article_t& a, int offset)
{
    if (offset < 0 || !a.text) return 0;
    return LineOfOffset(std::string_view((const char*)a.text, size_t(a.length)), offset);
}

// Prints the article's markup errors recorded so far and forgets them;
// returns how many there were, counting the other error boxes. `page` counts
// from 1, 0 for the page scan.
int ReportProblems(const article_t& a, const std::string& file, int page)
{
    std::vector<aua_error_t> problems;
    AuaTakeErrors(&problems, 0, AUA_MARKUP);
    int count = ProofReportErrors();
    for (const aua_error_t& p : problems) {
        const int line = LineOf(a, p.offset);
        std::string where = file;
        if (line > 0) where += ":" + std::to_string(line);
        if (page > 0) where += ": page " + std::to_string(page);
        ToolSay(TerminalText(where + ": " + p.message));
        count++;
    }
    return count;
}

}  // namespace

int ProofArticles(const char* outdir)
{
    int written = 0;
    bool failed = false;
    for (int t = 0; t < MenuTopicCount(); t++) {
        std::string group = cfg_lines[FindTopic(t)].word2;
        int count = CountEntries(group);
        for (int n = 0; n < count; n++) {
            std::string file = cfg_lines[FindEntry(n, group)].word2;
            article_t article;
            if (!OpenArticle(n, group.c_str(), &article)) {
                ToolSay(TerminalText(file) + ": cannot load the article (Can't load AUA!)");
                failed = true;
                continue;
            }
            if (ReportProblems(article, file, 0) > 0) {
                failed = true;  // the page scan failed: nothing to compose
                FreeArticle(&article);
                continue;
            }
            for (int p = 0; p < article.page_count; p++) {
                article.page = p;
                int links = 0;
                ComposeArticlePage(pagebuf, &article, n, group.c_str(), &links);
                if (ReportProblems(article, file, p + 1) > 0) {
                    failed = true;  // go on with the next article
                    break;
                }
                std::string path = std::string(outdir) + "/" + std::to_string(t) + "-" + std::to_string(n) + "-" +
                                   std::to_string(p) + ".png";
                if (!WritePNG(path.c_str(), pagebuf, _W, _H)) {
                    ToolSay("cannot write " + path);
                    failed = true;
                    break;
                }
                std::printf("+ %s\n", path.c_str());
                written++;
            }
            FreeArticle(&article);
        }
    }
    return failed ? -1 : written;
}
