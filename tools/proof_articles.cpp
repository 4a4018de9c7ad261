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
#include "tools/png.h"
#include "tools/proof.h"

namespace {

// 1-based line of a text offset; 0 when the offset is unknown.
int LineOf(const article_t& a, int offset)
{
    if (offset < 0 || !a.text) return 0;
    int line = 1;
    for (int i = 0; i < offset && i < a.length; i++) line += a.text[i] == '\n';
    return line;
}

// Prints the article's markup errors recorded so far and forgets them;
// returns how many there were, counting the other error boxes.
int ReportProblems(const article_t& a, const char* file, int page)
{
    std::vector<aua_error_t> problems;
    AuaTakeErrors(&problems, 0, AUA_MARKUP);
    int count = ProofReportErrors();
    for (const aua_error_t& p : problems) {
        int line = LineOf(a, p.offset);
        if (line > 0)
            std::fprintf(stderr, "%s:%i: page %i: %s\n", file, line, page, p.message.c_str());
        else
            std::fprintf(stderr, "%s: page %i: %s\n", file, page, p.message.c_str());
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
                std::fprintf(stderr, "%s: cannot load the article (Can't load AUA!)\n", file.c_str());
                failed = true;
                continue;
            }
            if (ReportProblems(article, file.c_str(), 0) > 0) {
                failed = true;  // the page scan failed: nothing to compose
                FreeArticle(&article);
                continue;
            }
            for (int p = 0; p < article.page_count; p++) {
                article.page = p;
                int links = 0;
                ComposeArticlePage(pagebuf, &article, n, group.c_str(), &links);
                if (ReportProblems(article, file.c_str(), p) > 0) {
                    failed = true;  // go on with the next article
                    break;
                }
                std::string path = std::string(outdir) + "/" + std::to_string(t) + "-" + std::to_string(n) + "-" +
                                   std::to_string(p) + ".png";
                if (!WritePNG(path.c_str(), pagebuf, _W, _H)) {
                    std::fprintf(stderr, "proof: cannot write %s\n", path.c_str());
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
