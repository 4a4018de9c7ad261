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
constexpr int FRAME = 3;       // outer bevel of a dialog with a caption
constexpr int CAPTION_H = 18;  // caption bar height in pixels
constexpr int INDICATOR = 13;  // radio and check box square

constexpr uint32_t FACE = 0xC0C0C0, SHADOW = 0x808080, HILIGHT = 0xFFFFFF, DARK = 0x000000, LIGHT = 0xDFDFDF,
                   TEXT = 0x000000, WINDOW_BG = 0xFFFFFF, CAPTION_LEFT = 0x000080, CAPTION_RIGHT = 0x1084D0;

struct control_state_t {
    int checked = 0;
    int enabled = 1;
};

struct dialog_rec_t {
    int window = 0;  // 0 = free
    window_proc_t proc = nullptr;
    dialog_template_t tmpl{};
    std::array<control_state_t, MAX_CONTROLS> state{};
    bool own_caption = false;        // the caption bar and close box drawn here (no window manager)
    int origin_x = 0, origin_y = 0;  // client area within the window
    int width = 0, height = 0;       // window size
    std::vector<uint32_t> pixels;
    int focus = -1;  // index of the control with the keyboard focus, -1 = none
    // Dragging by the caption: where the pointer and the window were when the
    // button went down, in desktop pixels.
    int dragging = 0;
    int drag_pointer_x = 0, drag_pointer_y = 0, drag_window_x = 0, drag_window_y = 0;
};

std::array<dialog_rec_t, MAX_DIALOGS> dialogs;

dialog_rec_t* FindDialog(int window)
{
    if (window <= 0) return nullptr;
    for (auto& d : dialogs)
        if (d.window == window) return &d;
    return nullptr;
}

int ControlIndex(const dialog_rec_t& d, int id)
{
    if (id < 0) return -1;
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i)
        if (d.tmpl.controls[i].id == id) return int(i);
    return -1;
}

struct rect_t {
    int x, y, w, h;
};

// The close box at the right of the caption bar (a dialog with its own).
rect_t CloseBox(const dialog_rec_t& d)
{
    constexpr int W = 16, H = 14;
    return {d.width - FRAME - 2 - W, FRAME + (CAPTION_H - H) / 2, W, H};
}

rect_t ControlPixels(const dialog_rec_t& d, const dialog_control_t& c)
{
    return {d.origin_x + DluToPixelsX(c.x), d.origin_y + DluToPixelsY(c.y), DluToPixelsX(c.w), DluToPixelsY(c.h)};
}

int ControlCount(const dialog_rec_t& d) { return int(std::min<size_t>(d.tmpl.controls.size(), MAX_CONTROLS)); }

// ---- keyboard focus ----
//
// The focus goes round the controls in template order. A radio group is one
// stop, at its ticked button (its first enabled one when none is ticked);
// the arrow keys move within it. Greyed controls are passed over.

bool Focusable(const dialog_rec_t& d, int i)
{
    const dialog_control_t& c = d.tmpl.controls[size_t(i)];
    return c.id >= 0 && d.state[size_t(i)].enabled &&
           (c.kind == CONTROL_BUTTON || c.kind == CONTROL_RADIO || c.kind == CONTROL_CHECKBOX);
}

bool SameGroup(const dialog_rec_t& d, int i, int j)
{
    const dialog_control_t &a = d.tmpl.controls[size_t(i)], &b = d.tmpl.controls[size_t(j)];
    return a.kind == CONTROL_RADIO && b.kind == CONTROL_RADIO && a.group == b.group;
}

bool TabStop(const dialog_rec_t& d, int i)
{
    if (!Focusable(d, i)) return false;
    if (d.tmpl.controls[size_t(i)].kind != CONTROL_RADIO) return true;
    int first = -1;
    for (int j = 0; j < ControlCount(d); ++j)
        if (SameGroup(d, i, j) && Focusable(d, j)) {
            if (d.state[size_t(j)].checked) return j == i;
            if (first < 0) first = j;
        }
    return first == i;
}

// The next control from `from` in direction `step` (+1, -1) that `accept`s,
// going round; -1 when there is none.
template <typename Accept>
int NextControl(const dialog_rec_t& d, int from, int step, Accept accept)
{
    const int n = ControlCount(d);
    if (n == 0) return -1;
    int i = from < 0 ? (step > 0 ? n - 1 : 0) : from;
    for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        if (accept(i)) return i;
    }
    return -1;
}

int NextTabStop(const dialog_rec_t& d, int from, int step)
{
    return NextControl(d, from, step, [&](int i) { return TabStop(d, i); });
}

// The push button that Enter presses: the focused one, else the OK button.
int DefaultButton(const dialog_rec_t& d)
{
    if (d.focus >= 0 && d.tmpl.controls[size_t(d.focus)].kind == CONTROL_BUTTON) return d.focus;
    for (int i = 0; i < ControlCount(d); ++i)
        if (d.tmpl.controls[size_t(i)].kind == CONTROL_BUTTON && d.tmpl.controls[size_t(i)].id == DIALOG_ID_OK)
            return i;
    return -1;
}

// ---- drawing ----

struct canvas_t {
    uint32_t* p;
    int w, h;
    void Put(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) p[y * w + x] = c;
    }
    void Fill(int x, int y, int fw, int fh, uint32_t c)
    {
        for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
            for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) p[j * w + i] = c;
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
    // The focus rectangle: every other pixel of its outline.
    void Dotted(int x, int y, int dw, int dh, uint32_t c)
    {
        for (int i = 0; i < dw; ++i) {
            if ((i & 1) == 0) {
                Put(x + i, y, c);
                Put(x + i, y + dh - 1, c);
            }
        }
        for (int j = 0; j < dh; ++j) {
            if ((j & 1) == 0) {
                Put(x, y + j, c);
                Put(x + dw - 1, y + j, c);
            }
        }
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
        "    aaaa    ", "  aabbbbaa  ", " abwwwwwwcd ", " abwwwwwwcd ", "abwwwwwwwwcd", "abwwwwwwwwcd",
        "abwwwwwwwwcd", "abwwwwwwwwcd", " abwwwwwwcd ", " acwwwwwwcd ", "  ddccccdd  ", "    dddd    ",
    };
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const char k = rows[j][i];
            uint32_t c;
            switch (k) {
            case 'a':
                c = SHADOW;
                break;
            case 'b':
                c = DARK;
                break;
            case 'c':
                c = LIGHT;
                break;
            case 'd':
                c = HILIGHT;
                break;
            case 'w':
                c = enabled ? WINDOW_BG : FACE;
                break;
            default:
                continue;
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

// The caption bar: a gradient from dark to light blue, the title in bold
// white, and the close box.
void DrawCaption(canvas_t& cv, dialog_rec_t& d)
{
    cv.Bevel(0, 0, d.width, d.height, true);
    const int bar_w = d.width - 2 * FRAME;
    for (int i = 0; i < bar_w; ++i) {
        auto mix = [&](int shift) {
            const int a = (CAPTION_LEFT >> shift) & 0xFF, b = (CAPTION_RIGHT >> shift) & 0xFF;
            return uint32_t(a + (b - a) * i / std::max(1, bar_w - 1)) << shift;
        };
        cv.VLine(FRAME + i, FRAME, CAPTION_H, mix(16) | mix(8) | mix(0));
    }
    FontDrawText(d.pixels.data(), d.width, d.height, FRAME + 4, FRAME + 3, d.tmpl.caption, HILIGHT);
    FontDrawText(d.pixels.data(), d.width, d.height, FRAME + 5, FRAME + 3, d.tmpl.caption, HILIGHT);  // bold
    const rect_t box = CloseBox(d);
    cv.Fill(box.x, box.y, box.w, box.h, FACE);
    cv.Bevel(box.x, box.y, box.w, box.h, true);
    for (int i = 0; i < 7; ++i) {  // the cross, two pixels wide
        cv.Fill(box.x + 4 + i, box.y + 3 + i, 2, 1, DARK);
        cv.Fill(box.x + 10 - i, box.y + 3 + i, 2, 1, DARK);
    }
}

// What every control's drawing starts from.
struct control_look_t {
    rect_t r;               // in window pixels
    std::string_view text;  // its label
    int text_y;             // the label's top, centred in r
    bool on;                // enabled
    bool has_focus;
};

void DrawButton(canvas_t& cv, const control_look_t& k, bool is_default)
{
    const rect_t& r = k.r;
    cv.Fill(r.x, r.y, r.w, r.h, FACE);
    if (is_default) {
        // The button Enter presses: framed in black.
        cv.Fill(r.x, r.y, r.w, r.h, DARK);
        cv.Fill(r.x + 1, r.y + 1, r.w - 2, r.h - 2, FACE);
        cv.Bevel(r.x + 1, r.y + 1, r.w - 2, r.h - 2, true);
    } else {
        cv.Bevel(r.x, r.y, r.w, r.h, true);
    }
    cv.Text(r.x + (r.w - FontTextWidth(k.text)) / 2, k.text_y, k.text, k.on);
    if (k.has_focus) cv.Dotted(r.x + 4, r.y + 4, r.w - 8, r.h - 8, DARK);
}

// An etched frame from half the text height down, the text breaking its top
// edge.
void DrawGroupBox(canvas_t& cv, const control_look_t& k)
{
    const rect_t& r = k.r;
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
    if (!k.text.empty()) {
        cv.Fill(r.x + 6, r.y, FontTextWidth(k.text) + 4, FONT_HEIGHT, FACE);
        cv.Text(r.x + 8, r.y, k.text, k.on);
    }
}

// A radio button or a check box with its label.
void DrawToggle(canvas_t& cv, const control_look_t& k, bool radio, bool checked)
{
    const rect_t& r = k.r;
    const int text_x = r.x + (radio ? 16 : 17);
    if (radio)
        DrawRadio(cv, r.x, r.y + (r.h - 12) / 2, checked, k.on);
    else
        DrawCheck(cv, r.x, r.y + (r.h - INDICATOR) / 2, checked, k.on);
    cv.Text(text_x, k.text_y, k.text, k.on);
    if (k.has_focus) cv.Dotted(text_x - 2, k.text_y - 1, FontTextWidth(k.text) + 4, FONT_HEIGHT + 2, DARK);
}

void DrawPicture(canvas_t& cv, const dialog_template_t& t, const rect_t& r)
{
    if (!t.picture) return;
    const int pw = std::min(r.w, t.picture_w), ph = std::min(r.h, t.picture_h);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) cv.Put(r.x + x, r.y + y, t.picture[y * t.picture_w + x]);
}

// Static text: as many lines of the control's width as its height holds,
// each broken after a blank, or after a '/' in a long path, or where it must.
void DrawStaticText(canvas_t& cv, const control_look_t& k)
{
    std::string_view rest = k.text;
    for (int y = k.r.y; !rest.empty() && y + FONT_HEIGHT <= k.r.y + k.r.h; y += FONT_HEIGHT) {
        size_t n = rest.size();
        while (n > 1 && FontTextWidth(rest.substr(0, n)) > k.r.w) {
            const size_t blank = rest.rfind(' ', n - 2), slash = rest.rfind('/', n - 2);
            const size_t at = blank != std::string_view::npos ? blank : slash;
            n = at != std::string_view::npos && at > 0 ? at + 1 : n - 1;
        }
        cv.Text(k.r.x, y, rest.substr(0, n), k.on);
        rest.remove_prefix(n);
    }
}

void DrawControl(canvas_t& cv, const dialog_rec_t& d, size_t i, int default_button)
{
    const dialog_control_t& c = d.tmpl.controls[i];
    const control_state_t& s = d.state[i];
    const rect_t r = ControlPixels(d, c);
    const control_look_t k{r, c.text ? c.text : "", r.y + (r.h - FONT_HEIGHT) / 2, s.enabled != 0, int(i) == d.focus};
    switch (c.kind) {
    case CONTROL_BUTTON:
        DrawButton(cv, k, int(i) == default_button);
        break;
    case CONTROL_GROUPBOX:
        DrawGroupBox(cv, k);
        break;
    case CONTROL_RADIO:
    case CONTROL_CHECKBOX:
        DrawToggle(cv, k, c.kind == CONTROL_RADIO, s.checked != 0);
        break;
    case CONTROL_PICTURE:
        DrawPicture(cv, d.tmpl, r);
        break;
    case CONTROL_TEXT:
        DrawStaticText(cv, k);
        break;
    }
}

void Redraw(dialog_rec_t& d)
{
    d.pixels.assign(size_t(d.width) * d.height, FACE);
    canvas_t cv{d.pixels.data(), d.width, d.height};
    if (d.own_caption) DrawCaption(cv, d);
    const int default_button = DefaultButton(d);
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i) DrawControl(cv, d, i, default_button);
    WindowSetPicture(d.window, d.pixels.data(), d.width, d.height);
}

int Inside(int px, int py, int x, int y, int w, int h) { return px >= x && py >= y && px < x + w && py < y + h; }

// What a click on control i does, and Space on it: ticks it as its kind
// says, then sends its command.
void Activate(dialog_rec_t& d, int i)
{
    const dialog_control_t& c = d.tmpl.controls[size_t(i)];
    if (!d.state[size_t(i)].enabled) return;
    if (c.kind == CONTROL_RADIO) {
        for (int j = 0; j < ControlCount(d); ++j)
            if (SameGroup(d, i, j)) d.state[size_t(j)].checked = 0;
        d.state[size_t(i)].checked = 1;
    } else if (c.kind == CONTROL_CHECKBOX) {
        d.state[size_t(i)].checked = !d.state[size_t(i)].checked;
    }
    const int window = d.window;
    Redraw(d);
    MessageSend(window, MSG_COMMAND, c.id);
}

bool InCaption(const dialog_rec_t& d, int px, int py)
{
    return d.own_caption && Inside(px, py, FRAME, FRAME, d.width - 2 * FRAME, CAPTION_H);
}

void Click(dialog_rec_t& d, int px, int py)
{
    const rect_t box = CloseBox(d);
    if (d.own_caption && Inside(px, py, box.x, box.y, box.w, box.h)) {
        MessageSend(d.window, MSG_CLOSE);
        return;
    }
    if (InCaption(d, px, py)) {
        int l, t, r, b;
        if (WindowClientRect(d.window, &l, &t, &r, &b)) {
            // Where the button went down, from the message itself: the
            // pointer may have moved on since.
            d.dragging = 1;
            WindowCaptureMouse(d.window, 1);
            d.drag_pointer_x = l + px;
            d.drag_pointer_y = t + py;
            d.drag_window_x = l;
            d.drag_window_y = t;
        }
        return;
    }
    for (size_t i = 0; i < d.tmpl.controls.size() && i < MAX_CONTROLS; ++i) {
        const dialog_control_t& c = d.tmpl.controls[i];
        if (c.kind == CONTROL_GROUPBOX || c.kind == CONTROL_PICTURE || c.kind == CONTROL_TEXT || c.id < 0) continue;
        const rect_t r = ControlPixels(d, c);
        if (!Inside(px, py, r.x, r.y, r.w, r.h)) continue;
        if (!d.state[i].enabled) return;
        d.focus = int(i);  // a click also gives the control the focus
        Activate(d, int(i));
        return;
    }
}

void Drag(dialog_rec_t& d, int left_down)
{
    // From the pointer's desktop position, not the message's: those count
    // from where the window was, and it is moving. The release moves the
    // window too: a quick last move may come with it and no motion of its own.
    int px, py, l, t, r, b;
    PointerPosition(&px, &py);
    const int x = d.drag_window_x + px - d.drag_pointer_x, y = d.drag_window_y + py - d.drag_pointer_y;
    if (WindowClientRect(d.window, &l, &t, &r, &b) && (l != x || t != y)) WindowMove(d.window, x, y);
    if (!left_down) {
        d.dragging = 0;
        WindowCaptureMouse(d.window, 0);
    }
}

void MoveFocus(dialog_rec_t& d, int to)
{
    if (to < 0 || to == d.focus) return;
    d.focus = to;
    Redraw(d);
}

// The dialog keys: returns 1 when the key meant something to the dialog.
int Key(dialog_rec_t& d, int vk, int shift)
{
    switch (vk) {
    case 9:  // Tab, Shift+Tab
        MoveFocus(d, NextTabStop(d, d.focus, shift ? -1 : 1));
        return 1;
    case 13: {  // Enter: the default button
        const int b = DefaultButton(d);
        if (b >= 0) Activate(d, b);
        return 1;
    }
    case 27:  // Esc: Cancel, as the close box
        if (d.proc) d.proc(d.window, msg_t{d.window, MSG_COMMAND, DIALOG_ID_CANCEL, 0, 0});
        return 1;
    case 32:  // Space: the focused control
        if (d.focus >= 0) Activate(d, d.focus);
        return 1;
    case 37:
    case 38:
    case 39:
    case 40: {  // arrows: the next button of the focused radio group, ticked
        if (d.focus < 0 || d.tmpl.controls[size_t(d.focus)].kind != CONTROL_RADIO) return 1;
        const int from = d.focus;
        const int to =
            NextControl(d, from, vk <= 38 ? -1 : 1, [&](int i) { return SameGroup(d, from, i) && Focusable(d, i); });
        if (to >= 0 && to != from) {
            d.focus = to;
            Activate(d, to);
        }
        return 1;
    }
    default:
        return 0;
    }
}

int DialogWindowProc(int window, const msg_t& msg)
{
    dialog_rec_t* d = FindDialog(window);
    if (!d) return 0;
    const window_proc_t proc = d->proc;
    switch (msg.kind) {
    case MSG_LBUTTONDOWN:
        Click(*d, msg.x, msg.y);
        return 1;
    case MSG_MOUSEMOVE:
    case MSG_LBUTTONUP:
        if (d->dragging) {
            Drag(*d, msg.kind == MSG_MOUSEMOVE && (msg.wparam & 1));
            return 1;
        }
        return proc ? proc(window, msg) : 0;
    case MSG_KEYDOWN:
        if (Key(*d, msg.wparam, msg.x)) return 1;
        return proc ? proc(window, msg) : 0;
    case MSG_CLOSE:
        // The close box means Cancel; the dialog procedure decides what
        // happens to the window.
        if (d->tmpl.caption && proc) proc(window, msg_t{window, MSG_COMMAND, DIALOG_ID_CANCEL, 0, 0});
        return 1;
    case MSG_DESTROY: {
        if (proc) proc(window, msg);
        if (dialog_rec_t* gone = FindDialog(window)) *gone = dialog_rec_t{};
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
    if (!d || tmpl.controls.size() > MAX_CONTROLS) return 0;
    dialog_rec_t rec;
    rec.proc = proc;
    rec.tmpl = tmpl;
    const int cw = DluToPixelsX(tmpl.w), ch = DluToPixelsY(tmpl.h);
    // One caption: the window manager's where one draws them, else ours.
    rec.own_caption = tmpl.caption && !PlatformWindowManager();
    if (rec.own_caption) {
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
    desc.style = tmpl.caption && !rec.own_caption ? WINDOW_DIALOG : WINDOW_CAPTIONLESS;
    desc.client_w = rec.width;
    desc.client_h = rec.height;
    desc.proc = DialogWindowProc;
    rec.window = WindowCreate(desc);
    if (!rec.window) return 0;
    *d = std::move(rec);
    d->focus = NextTabStop(*d, -1, 1);  // the first control takes the focus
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
    if (i < 0) return;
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
    if (i < 0) return;
    d->state[i].enabled = enabled ? 1 : 0;
    if (!enabled && d->focus == i)
        d->focus = NextTabStop(*d, i, 1);  // a greyed control cannot keep the focus
    else if (enabled && d->focus < 0)
        d->focus = NextTabStop(*d, -1, 1);
    Redraw(*d);
}

int DialogIsEnabled(int dialog, int id)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    return i < 0 ? 0 : d->state[i].enabled;
}

int DialogFocus(int dialog)
{
    const dialog_rec_t* d = FindDialog(dialog);
    return d && d->focus >= 0 ? d->tmpl.controls[size_t(d->focus)].id : -1;
}

int DialogControlRect(int dialog, int id, int* x, int* y, int* w, int* h)
{
    dialog_rec_t* d = FindDialog(dialog);
    const int i = d ? ControlIndex(*d, id) : -1;
    if (i < 0) return 0;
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
    if (!d || !d->own_caption) return 0;
    const rect_t box = CloseBox(*d);
    *x = box.x;
    *y = box.y;
    *w = box.w;
    *h = box.h;
    return 1;
}
