/*
 * Ties each shared bitmap to its file and exact size in one table, which loading and freeing both
 * walk. Loading frees first, then tries every row even after a failure, so one call reports all
 * the bad pictures. Null pixels after a load mark the failure.
 */
#include "shell/pictures.h"

#include "data/stackheap.h"
#include "shell/file_problem.h"
#include "shell/shell.h"

namespace {

// The strips along the screen's foot and head.
constexpr int HELP_STRIP_HEIGHT = 80, TOP_BAR_HEIGHT = 20;

}  // namespace

const shared_picture_t shared_pictures[SHARED_PICTURES] = {
    {&full, "_full.jpg", _W, _H, "the background"},
    {&help1, "_help1.jpg", _W, HELP_STRIP_HEIGHT, "the menu's help strip"},
    {&help2, "_help2.jpg", _W, HELP_STRIP_HEIGHT, "the article screen's help strip"},
    {&topbar, "_topbar.jpg", _W, TOP_BAR_HEIGHT, "the top bar"},
};

picture_limit_t SharedPictureLimit(const shared_picture_t& picture)
{
    return {picture.width, picture.height, true, picture.use};
}

std::string LoadSharedPictures()
{
    FreeSharedPictures();
    std::string failed;
    for (const shared_picture_t& p : shared_pictures) {
        *p.image = LoadBitmap32(p.file, SharedPictureLimit(p));
        if (p.image->pixels) continue;
        // The break goes before each line but the first, so none trails.
        if (!failed.empty()) failed += "\n";
        failed += FileProblem(p.file, ImageProblem());
    }
    return failed;
}

void FreeSharedPictures()
{
    for (const shared_picture_t& p : shared_pictures) {
        // Clearing the record afterwards keeps a second call from freeing the same pixels again.
        StackheapFree(p.image->pixels);
        *p.image = bitmap_t{};
    }
}
