// Our own dialogs: a fixed table of dialog records, each drawn into a picture
// that the window shows; redrawn whenever a control changes.
#include "platform/dialog.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace {

constexpr int MAX_DIALOGS = 4;
constexpr int MAX_CONTROLS = 24;
constexpr int FRAME = 3;          // outer bevel of a dialog with a caption
constexpr int CAPTION_H = 18;     // caption bar height in pixels
constexpr int INDICATOR = 13;     // radio and check box square

constexpr uint32_t FACE = 0xC0C0C0, SHADOW = 0x808080, HILIGHT = 0xFFFFFF, DARK = 0x000000,
                   LIGHT = 0xDFDFDF, TEXT = 0x000000, WINDOW_BG = 0xFFFFFF,
                   CAPTION_LEFT = 0x000080, CAPTION_RIGHT = 0x1084D0;

struct control_state_t {
    int checked = 0;
    int enabled = 1;
};

struct dialog_rec_t {
    int window = 0;  // 0 = free
    window_proc_t proc = nullptr;
    dialog_template_t tmpl{};
    std::array<control_state_t, MAX_CONTROLS> state{};
    int origin_x = 0, origin_y = 0;  // client area within the window
    int width = 0, height = 0;       // window size
    std::vector<uint32_t> pixels;
};

std::array<dialog_rec_t, MAX_DIALOGS> dialogs;

dialog_rec_t* FindDialog(int window)
{
    if (window <= 0)
        return nullptr;
    for (auto& d : dialogs)
        if (d.window == window)
            return &d;
    return nullptr;
}

int ControlIndex(const dialog_rec_t& d, int id)
{
    if (id < 0)
        return -1;
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i)
        if (d.tmpl.controls[i].id == id)
            return int(i);
    return -1;
}

struct rect_t {
    int x, y, w, h;
};

rect_t ControlPixels(const dialog_rec_t& d, const dialog_control_t& c)
{
    return {d.origin_x + DluToPixelsX(c.x), d.origin_y + DluToPixelsY(c.y), DluToPixelsX(c.w),
            DluToPixelsY(c.h)};
}

// ---- drawing ----

struct canvas_t {
    uint32_t* p;
    int w, h;
    void Put(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            p[y * w + x] = c;
    }
    void Fill(int x, int y, int fw, int fh, uint32_t c)
    {
        for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
            for (int i = std::max(0, x); i < std::min(w, x + fw); ++i)
                p[j * w + i] = c;
    }
    void HLine(int x, int y, int len, uint32_t c) { Fill(x, y, len, 1, c); }
    void VLine(int x, int y, int len, uint32_t c) { Fill(x, y, 1, len, c); }
    // Two-pixel bevel: raised (light top-left) or sunken (dark top-left).
    void Bevel(int x, int y, int bw, int bh, bool raised)
    {
        const uint32_t tl_out = raised ? LIGHT : SHADOW, tl_in = raised ? HILIGHT : DARK;
        const uint32_t br_out = raised ? DARK : HILIGHT, br_in = raised ? SHADOW : LIGHT;
        HLine(x, y, bw, tl_out);
        VLine(x, y, bh, tl_out);
        HLine(x + 1, y + 1, bw - 2, tl_in);
        VLine(x + 1, y + 1, bh - 2, tl_in);
        HLine(x, y + bh - 1, bw, br_out);
        VLine(x + bw - 1, y, bh, br_out);
        HLine(x + 1, y + bh - 2, bw - 2, br_in);
        VLine(x + bw - 2, y + 1, bh - 2, br_in);
    }
    void Text(int x, int y, std::string_view s, bool enabled)
    {
        if (enabled) {
            FontDrawText(p, w, h, x, y, s, TEXT);
        } else {
            // Greyed text: embossed, a white copy below-right.
            FontDrawText(p, w, h, x + 1, y + 1, s, HILIGHT);
            FontDrawText(p, w, h, x, y, s, SHADOW);
        }
    }
};

void DrawRadio(canvas_t& cv, int x, int y, bool checked, bool enabled)
{
    // A 12 x 12 circle: dark upper-left arc, light lower-right arc.
    static const char* const rows[12] = {
        "    aaaa    ", "  aabbbbaa  ", " abwwwwwwcd ", " abwwwwwwcd ", "abwwwwwwwwcd",
        "abwwwwwwwwcd", "abwwwwwwwwcd", "abwwwwwwwwcd", " abwwwwwwcd ", " acwwwwwwcd ",
        "  ddccccdd  ", "    dddd    ",
    };
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const char k = rows[j][i];
            uint32_t c;
            switch (k) {
            case 'a': c = SHADOW; break;
            case 'b': c = DARK; break;
            case 'c': c = LIGHT; break;
            case 'd': c = HILIGHT; break;
            case 'w': c = enabled ? WINDOW_BG : FACE; break;
            default: continue;
            }
            cv.Put(x + i, y + j, c);
        }
    if (checked) {
        const uint32_t dot = enabled ? DARK : SHADOW;
        cv.Fill(x + 5, y + 4, 2, 4, dot);
        cv.Fill(x + 4, y + 5, 4, 2, dot);
    }
}

void DrawCheck(canvas_t& cv, int x, int y, bool checked, bool enabled)
{
    cv.Fill(x, y, INDICATOR, INDICATOR, enabled ? WINDOW_BG : FACE);
    cv.Bevel(x, y, INDICATOR, INDICATOR, false);
    if (checked) {
        const uint32_t c = enabled ? DARK : SHADOW;
        // The tick: down from (3,5) to (5,7), up to (9,3), three pixels thick.
        for (int i = 0; i < 7; ++i) {
            const int px = x + 3 + i;
            const int py = y + (i < 3 ? 5 + i : 7 - (i - 2));
            cv.VLine(px, py, 3, c);
        }
    }
}

void Redraw(dialog_rec_t& d)
{
    d.pixels.assign(size_t(d.width) * d.height, FACE);
    canvas_t cv{d.pixels.data(), d.width, d.height};
    if (d.tmpl.caption) {
        cv.Bevel(0, 0, d.width, d.height, true);
        // The caption bar: a gradient from dark to light blue, white title.
        const int bar_w = d.width - 2 * FRAME;
        for (int i = 0; i < bar_w; ++i) {
            auto mix = [&](int shift) {
                const int a = (CAPTION_LEFT >> shift) & 0xFF, b = (CAPTION_RIGHT >> shift) & 0xFF;
                return uint32_t(a + (b - a) * i / std::max(1, bar_w - 1)) << shift;
            };
            cv.VLine(FRAME + i, FRAME, CAPTION_H, mix(16) | mix(8) | mix(0));
        }
        FontDrawText(d.pixels.data(), d.width, d.height, FRAME + 4, FRAME + 3, d.tmpl.caption,
                     HILIGHT);
        FontDrawText(d.pixels.data(), d.width, d.height, FRAME + 5, FRAME + 3, d.tmpl.caption,
                     HILIGHT);  // bold
        int bx, by, bw, bh;
        DialogCloseBoxRect(d.window, &bx, &by, &bw, &bh);
        cv.Fill(bx, by, bw, bh, FACE);
        cv.Bevel(bx, by, bw, bh, true);
        for (int i = 0; i < 7; ++i) {  // the cross, two pixels wide
            cv.Fill(bx + 4 + i, by + 3 + i, 2, 1, DARK);
            cv.Fill(bx + 10 - i, by + 3 + i, 2, 1, DARK);
        }
    }
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i) {
        const dialog_control_t& c = d.tmpl.controls[i];
        const control_state_t& s = d.state[i];
        const rect_t r = ControlPixels(d, c);
        const bool on = s.enabled != 0;
        const std::string_view text = c.text ? c.text : "";
        const int text_y = r.y + (r.h - FONT_HEIGHT) / 2;
        switch (c.kind) {
        case CONTROL_BUTTON:
            cv.Fill(r.x, r.y, r.w, r.h, FACE);
            cv.Bevel(r.x, r.y, r.w, r.h, true);
            cv.Text(r.x + (r.w - FontTextWidth(text)) / 2, text_y, text, on);
            break;
        case CONTROL_GROUPBOX: {
            // An etched frame from half the text height down, the text
            // breaking its top edge.
            const int top = r.y + FONT_HEIGHT / 2;
            const int fh = r.h - FONT_HEIGHT / 2;
            cv.HLine(r.x, top, r.w - 1, SHADOW);
            cv.VLine(r.x, top, fh - 1, SHADOW);
            cv.HLine(r.x, top + fh - 2, r.w - 1, SHADOW);
            cv.VLine(r.x + r.w - 2, top, fh - 1, SHADOW);
            cv.HLine(r.x + 1, top + 1, r.w - 3, HILIGHT);
            cv.VLine(r.x + 1, top + 1, fh - 3, HILIGHT);
            cv.HLine(r.x, top + fh - 1, r.w, HILIGHT);
            cv.VLine(r.x + r.w - 1, top, fh, HILIGHT);
            if (!text.empty()) {
                cv.Fill(r.x + 6, r.y, FontTextWidth(text) + 4, FONT_HEIGHT, FACE);
                cv.Text(r.x + 8, r.y, text, on);
            }
            break;
        }
        case CONTROL_RADIO:
            DrawRadio(cv, r.x, r.y + (r.h - 12) / 2, s.checked, on);
            cv.Text(r.x + 16, text_y, text, on);
            break;
        case CONTROL_CHECKBOX:
            DrawCheck(cv, r.x, r.y + (r.h - INDICATOR) / 2, s.checked, on);
            cv.Text(r.x + 17, text_y, text, on);
            break;
        case CONTROL_PICTURE:
            if (d.tmpl.picture) {
                const int pw = std::min(r.w, d.tmpl.picture_w), ph = std::min(r.h, d.tmpl.picture_h);
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x)
                        cv.Put(r.x + x, r.y + y, d.tmpl.picture[y * d.tmpl.picture_w + x]);
            }
            break;
        }
    }
    WindowSetPicture(d.window, d.pixels.data(), d.width, d.height);
}

int Inside(int px, int py, int x, int y, int w, int h)
{
    return px >= x && py >= y && px < x + w && py < y + h;
}

void Click(dialog_rec_t& d, int px, int py)
{
    int bx, by, bw, bh;
    if (DialogCloseBoxRect(d.window, &bx, &by, &bw, &bh) && Inside(px, py, bx, by, bw, bh)) {
        MessageSend(d.window, MSG_CLOSE);
        return;
    }
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i) {
        const dialog_control_t& c = d.tmpl.controls[i];
        if (c.kind == CONTROL_GROUPBOX || c.kind == CONTROL_PICTURE || c.id < 0)
            continue;
        const rect_t r = ControlPixels(d, c);
        if (!Inside(px, py, r.x, r.y, r.w, r.h))
            continue;
        if (!d.state[i].enabled)
            return;
        if (c.kind == CONTROL_RADIO) {
            for (size_t j = 0; j < d.tmpl.controls.size() && j < MAX_CONTROLS; ++j)
                if (d.tmpl.controls[j].kind == CONTROL_RADIO && d.tmpl.controls[j].group == c.group)
                    d.state[j].checked = 0;
            d.state[i].checked = 1;
        } else if (c.kind == CONTROL_CHECKBOX) {
            d.state[i].checked = !d.state[i].checked;
        }
        const int window = d.window;
        Redraw(d);
        MessageSend(window, MSG_COMMAND, c.id);
        return;
    }
}

int DialogWindowProc(int window, const msg_t& msg)
{
    dialog_rec_t* d = FindDialog(window);
    if (!d)
        return 0;
    const window_proc_t proc = d->proc;
    switch (msg.kind) {
    case MSG_LBUTTONDOWN:
        Click(*d, msg.x, msg.y);
        return 1;
    case MSG_CLOSE:
        // The close box means Cancel; the dialog procedure decides what
        // happens to the window.
        if (d->tmpl.caption && proc)
            proc(window, msg_t{window, MSG_COMMAND, DIALOG_ID_CANCEL, 0, 0});
        return 1;
    case MSG_DESTROY: {
        if (proc)
            proc(window, msg);
        if (dialog_rec_t* gone = FindDialog(window))
            *gone = dialog_rec_t{};
        return 1;
    }
    default:
        return proc ? proc(window, msg) : 0;
    }
}

}  // namespace

int DialogCreate(const dialog_template_t& tmpl, window_proc_t proc)
{
    dialog_rec_t* d = nullptr;
    for (auto& slot : dialogs)
        if (!slot.window) {
            d = &slot;
            break;
        }
    if (!d || tmpl.controls.size() > MAX_CONTROLS)
        return 0;
    dialog_rec_t rec;
    rec.proc = proc;
    rec.tmpl = tmpl;
    const int cw = DluToPixelsX(tmpl.w), ch = DluToPixelsY(tmpl.h);
    if (tmpl.caption) {
        rec.origin_x = FRAME;
        rec.origin_y = FRAME + CAPTION_H;
        rec.width = cw + 2 * FRAME;
        rec.height = ch + 2 * FRAME + CAPTION_H;
    } else {
        rec.width = cw;
        rec.height = ch;
    }
    window_desc_t desc;
    desc.title = tmpl.caption ? tmpl.caption : "";
    desc.style = WINDOW_CAPTIONLESS;  // the caption bar is ours
    desc.client_w = rec.width;
    desc.client_h = rec.height;
    desc.proc = DialogWindowProc;
    rec.window = WindowCreate(desc);
    if (!rec.window)
        return 0;
    *d = std::move(rec);
    Redraw(*d);
    return d->window;
}

void DialogWindowSize(int dialog, int* width, int* height)
{
    const dialog_rec_t* d = FindDialog(dialog);
    *width = d ? d->width : 0;
    *height = d ? d->height : 0;
}

void DialogCheck(int dialog, int id, int checked)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    if (i < 0)
        return;
    d->state[i].checked = checked ? 1 : 0;
    Redraw(*d);
}

int DialogIsChecked(int dialog, int id)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    return i < 0 ? 0 : d->state[i].checked;
}

void DialogEnable(int dialog, int id, int enabled)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    if (i < 0)
        return;
    d->state[i].enabled = enabled ? 1 : 0;
    Redraw(*d);
}

int DialogIsEnabled(int dialog, int id)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    return i < 0 ? 0 : d->state[i].enabled;
}

int DialogControlRect(int dialog, int id, int* x, int* y, int* w, int* h)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    if (i < 0)
        return 0;
    const rect_t r = ControlPixels(*d, d->tmpl.controls[i]);
    *x = r.x;
    *y = r.y;
    *w = r.w;
    *h = r.h;
    return 1;
}

int DialogCloseBoxRect(int dialog, int* x, int* y, int* w, int* h)
{
    dialog_rec_t* d = FindDialog(dialog);
    if (!d || !d->tmpl.caption)
        return 0;
    *w = 16;
    *h = 14;
    *x = d->width - FRAME - 2 - *w;
    *y = FRAME + (CAPTION_H - *h) / 2;
    return 1;
}
