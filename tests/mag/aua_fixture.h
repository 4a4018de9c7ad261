// Shared set-up of the article tests: a temp folder with the verdana fonts
// as the working directory, the text engine started, article errors
// collected instead of ending the run, and helpers to load and lay out an
// article from a string.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/text.h"
#include "tests/mag/text_fonts.h"
#include "tests/support/temp_folder.h"

namespace auatest {

inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

inline void CollectError(const char* message, int) { Errors().push_back(message); }

// The frame the layout draws into (the viewer's size).
inline constexpr int kW = 640, kH = 480;

class Article : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.made());
        testfonts::InstallVerdana();
        ASSERT_EQ(InitTextEngine(), 1);
        Errors().clear();
        AuaSetErrorHook(CollectError);
        frame_.assign(size_t(kW) * kH, 0);
        InitFont(frame_.data(), kW, kH);
        SetFont("verdana", 0, 0);
    }
    void TearDown() override
    {
        FreeArticle(&art_);
        AuaSetErrorHook(nullptr);
        CloseTextEngine();
    }

    // Loads `text` with the viewer's text area (20, 50, 620, 400), or the
    // given width when `area_width` is set.
    void Load(std::string_view text, int area_width = 0)
    {
        ASSERT_EQ(LoadArticleText("test.aua", {(const uint8_t*)text.data(), text.size()}, &art_), 1);
        art_.left = 20;
        art_.top = 50;
        art_.right = area_width ? 20 + area_width : kW - 20;
        art_.bottom = kH - 80;
    }

    // Lays out page `page` and returns its link rectangles in text-area
    // coordinates (wrap text in <link t>...</link> to see where each
    // Write went).
    std::vector<link_t> Layout(int page = 0)
    {
        art_.page = page;
        InitFont(frame_.data(), kW, kH);
        SetFont("verdana", 0, 0);
        LayoutPage(frame_.data(), kW, kH, &art_);
        int n = 0;
        const link_t* l = CollectLinks(&n);
        std::vector<link_t> out(l, l + n);
        for (link_t& r : out) {
            r.x1 -= art_.left;
            r.x2 -= art_.left;
            r.y1 -= art_.top;
            r.y2 -= art_.top;
        }
        return out;
    }

    // Width of `text` in verdana (bold when asked) at size 10.
    static int Width(std::string_view text, int bold = 0)
    {
        SetFont("verdana", bold, 0);
        SetFontSize(10);
        int w = TextWidth(text);
        SetFont("verdana", 0, 0);
        return w;
    }

    support::temp_folder_t dir_{"vusk-mag", true};
    std::vector<uint32_t> frame_;
    article_t art_;
};

}  // namespace auatest
