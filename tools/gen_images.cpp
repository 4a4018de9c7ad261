// The sample issue's pictures, computed: the shared screens (background, help
// strips, top bar, clock digits) and the pictures the articles show. Text on
// them is set with the magazine's own text output, so the fonts must lie in
// the working directory, as they do for the magazine (vusk-tool gen images
// copies them into a folder of its own when they are not).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "data/archive.h"
#include "gfx/pixel.h"
#include "gfx/xfade.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "tools/cli.h"
#include "tools/gen.h"
#include "tools/imagefile.h"
#include "tools/noise.h"

namespace {

// Logo, NoteSymbol and Tracker fill their canvas with this value first and then set just the
// opaque pixels. They are saved as BMP, because JPEG compression would shift the colour away from
// the exact value.
constexpr uint32_t kMagenta = 0xFF00FF;  // the transparent colour of imagetrans

// Pixels are 0xRRGGBB with the top byte zero, stored row by row without padding, so pixel (x, y)
// is at y * w + x. The drawing functions below share this layout with the text output and the file
// writers, which get the bare pointer.
struct canvas_t {
    int w, h;
    std::vector<uint32_t> px;
    canvas_t(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    uint32_t* data() { return px.data(); }
    void Set(int x, int y, uint32_t c)
    {
        // Pixels outside the canvas are dropped, so shapes may run over the edge.
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    // Unlike Set this checks nothing: the caller must keep x and y inside the canvas, as Line does
    // before it blends.
    uint32_t Get(int x, int y) const { return px[size_t(y) * w + x]; }
};

uint32_t Rgb(double r, double g, double b)
{
    // Rounds and clamps each channel, so callers may add light without watching the range: 300
    // becomes 255 and -5 becomes 0.
    auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

uint32_t Lerp(uint32_t a, uint32_t b, double t)
{
    // Blends channel by channel: t = 0 gives a, t = 1 gives b, and black to white at 0.5 gives
    // 127.5, rounded to 0x808080. t is not limited here; beyond 0..1 the result runs on past the
    // end colours until Rgb clamps it.
    auto ch = [&](int s) { return ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t; };
    return Rgb(ch(16), ch(8), ch(0));
}

void FillRect(canvas_t& c, int x1, int y1, int x2, int y2, uint32_t col)
{
    // x2 and y2 are exclusive, so (0, 0, c.w, 1) is exactly the top row. The limits are clipped
    // before the loops, and an empty or reversed rectangle draws nothing.
    for (int y = std::max(0, y1); y < std::min(c.h, y2); ++y)
        for (int x = std::max(0, x1); x < std::min(c.w, x2); ++x) c.Set(x, y, col);
}

void Frame(canvas_t& c, int x1, int y1, int x2, int y2, uint32_t col)
{
    // Takes the same exclusive x2 and y2 as FillRect and draws one pixel inside them, so a box and
    // its frame can be given the same numbers.
    FillRect(c, x1, y1, x2, y1 + 1, col);
    FillRect(c, x1, y2 - 1, x2, y2, col);
    FillRect(c, x1, y1, x1 + 1, y2, col);
    FillRect(c, x2 - 1, y1, x2, y2, col);
}

// Anti-aliased line by supersampled distance: thin strokes for diagrams.
void Line(canvas_t& c, double x0, double y0, double x1, double y1, uint32_t col, double width = 1.0)
{
    // The box around the segment is widened by the full width. The soft edge ends width / 2 + 0.5
    // from the segment, so for widths of 1 and up no touched pixel is left out.
    const int xa = int(std::floor(std::min(x0, x1) - width)), xb = int(std::ceil(std::max(x0, x1) + width));
    const int ya = int(std::floor(std::min(y0, y1) - width)), yb = int(std::ceil(std::max(y0, y1) + width));
    // The lower bound on the squared length avoids a division by zero when both ends coincide; the
    // line then becomes a dot.
    const double dx = x1 - x0, dy = y1 - y0, len2 = std::max(1e-9, dx * dx + dy * dy);
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            if (x < 0 || y < 0 || x >= c.w || y >= c.h) continue;
            const double px = x + 0.5, py = y + 0.5;
            // Position along the segment of the point nearest to the pixel centre. Clamping it to
            // 0..1 measures from the end point beyond either end, which rounds the ends.
            const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0);
            const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
            // Coverage falls from 1 to 0 across one pixel at the stroke's edge. For width 1.4 it
            // is full up to a distance of 0.2, half at 0.7 and nothing from 1.2.
            const double a = std::clamp(width / 2 + 0.5 - d, 0.0, 1.0);
            if (a > 0) c.Set(x, y, Lerp(c.Get(x, y), col, a));
        }
}

// Text through the magazine's own output, on one line without wrapping.
// `family` must have its files in the working directory.
void Text(canvas_t& c, int x, int baseline, std::string_view s, int size, uint32_t col, const char* family = "verdana",
          int bold = 0, int italic = 0)
{
    // The canvas is announced again for each text, since the pictures differ in size. The chosen
    // font is kept in the shared text_state, from which the last two arguments of DrawText are
    // read, so the selection must come before that call.
    InitFont(c.data(), c.w, c.h);
    SetFont(family, bold, italic);
    SetFontSize(size);
    DrawText(c.data(), s, x, baseline, size, 0, c.w, c.h, (col >> 16) & 0xFF, (col >> 8) & 0xFF, col & 0xFF,
             text_state.font, text_state.fontfile);
}

int Width(std::string_view s, int size, const char* family = "verdana", int bold = 0)
{
    // Measures the upright face and leaves it selected. That does not disturb Text, which selects
    // its own font each time. The result fits only lettering drawn with the same family, size and
    // weight.
    SetFont(family, bold, 0);
    SetFontSize(size);
    return TextWidth(s);
}

bool Save(const std::string& dir, const char* name, canvas_t& c)
{
    ShowTextErrors();  // what the lettering met, in the boxes a screen would show
    const std::string path = dir + "/" + name;
    const std::string_view n(name);
    // The file name alone picks the format: ".jpg" gives a JPEG of quality 92, any other ending a
    // 24-bit BMP. Pictures that need exact colours must therefore not be named .jpg.
    const bool jpeg = n.size() > 4 && n.substr(n.size() - 4) == ".jpg";
    const int ok =
        jpeg ? WriteJPEG(path.c_str(), c.data(), c.w, c.h, 92) : WriteBMP24(path.c_str(), c.data(), c.w, c.h);
    if (!ok) ToolSay(path + ": cannot write");
    return ok != 0;
}

// Deep blue night with soft auroras and a scatter of stars, none in the
// middle, where the menu's box lies over it: seen through the box they look
// like dots between its words.
void Background(canvas_t& c)
{
    // Both sides are doubled to stay in whole numbers. On 640 x 480 the test holds for x from 141
    // to 499 and y from 91 to 389.
    const auto under_menu = [&](int x, int y) {
        return std::abs(2 * x - c.w) < c.w * 9 / 16 && std::abs(2 * y - c.h) < c.h * 5 / 8;
    };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double u = x / double(c.w), v = y / double(c.h);
            const double n = FractalNoise(u * 3.0, v * 2.0, 11, 5);
            // A bell curve over the height, centred on a wavy line between 0.17 and 0.53 of the
            // picture and bent further by the noise. The factor 5 makes it fall to 1/e at a fifth
            // of the height from its centre.
            const double band = std::exp(-std::pow((v - 0.35 - 0.18 * std::sin(u * 5 + n * 3)) * 5.0, 2));
            const double glow = band * (0.6 + 0.8 * n);
            // The glow changes hue from left to right: red's factor rises from 28 to 98 while
            // green's falls from 144 to 24.
            double r = 10 + 30 * v + 70 * glow * (0.4 + u);
            double g = 14 + 20 * v + 120 * glow * (1.2 - u);
            double b = 40 + 60 * (1 - v) + 90 * glow;
            // The brightness comes from a second hash. The first value is above 0.9975 wherever a
            // star stands, so using it again would make the stars almost equally bright. Sums over
            // 255 are cut by Rgb.
            if (NoiseHash(x, y, 99) > 0.9975 && !under_menu(x, y)) {
                const double s = 120 + 135 * NoiseHash(x, y, 7);
                r += s, g += s, b += s;
            }
            c.Set(x, y, Rgb(r, g, b));
        }
    // No lettering here: the article pages are set over this picture.
}

// A help strip: a dark glass band with key names; `keys` pairs key and action.
void HelpStrip(canvas_t& c, const std::vector<std::pair<const char*, const char*>>& left,
               const std::vector<std::pair<const char*, const char*>>& right)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double v = y / double(c.h);
            const double n = FractalNoise(x / 90.0, y / 40.0, 5, 3);
            c.Set(x, y, Rgb(12 + 16 * n, 18 + 20 * n + 10 * v, 34 + 30 * n + 16 * v));
        }
    FillRect(c, 0, 0, c.w, 1, 0x5078A0);
    FillRect(c, 0, 1, c.w, 2, 0x203048);
    // Lines start at baseline 40 and step by 13, so three pairs end at 66 and still fit the 80
    // pixel strip. The key width must leave room for the longest bold key name, as nothing is
    // measured here.
    auto column = [&](int x, int key_width, const std::vector<std::pair<const char*, const char*>>& keys) {
        int y = 40;
        for (const auto& [key, action] : keys) {
            Text(c, x, y, key, 8, 0xFFD080, "verdana", 1);
            Text(c, x + key_width, y, action, 8, 0xC8D8E8);
            y += 13;
        }
    };
    column(16, 74, left);
    column(478, 46, right);  // right of the article list, left of the clock
    // The clock sits at 611, 427 of the frame: a plain dark plate behind it.
    FillRect(c, 606, 22, 640, 43, 0x101820);
}

void TopBar(canvas_t& c)
{
    // Dividing by h - 1 makes the last row reach the end colour exactly, which needs a canvas at
    // least two rows high. That row is then covered by the bright rule below.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) c.Set(x, y, Lerp(0x283C5C, 0x0C1424, y / double(c.h - 1)));
    FillRect(c, 0, c.h - 1, c.w, c.h, 0x5078A0);
    Text(c, 8, 14, "VUSK", 9, 0xFFD080, "serif", 1);
    FillRect(c, 52, 4, 53, 16, 0x5078A0);
    FillRect(c, 566, 4, 567, 16, 0x5078A0);
}

// Ten digits side by side, 6 x 11 pixels each, on the help strip's clock plate.
void ClockFont(canvas_t& c)
{
    // The same colour as the plate HelpStrip paints under the clock, so the digits' cells do not
    // show as boxes on it. Change both together.
    std::fill(c.px.begin(), c.px.end(), 0x101820);
    for (int d = 0; d < 10; ++d) {
        // The closing zero is needed because the text functions take a string_view, which finds
        // the length of a plain char array by looking for it.
        const char digit[2] = {char('0' + d), 0};
        InitFont(c.data(), c.w, c.h);
        SetFont("mono", 1, 0);
        SetFontSize(8);
        // Digit d owns the columns from d * 6 to d * 6 + 5 and is centred there: a width of 4
        // starts one pixel in, a width of 5 none. It must be measured in the same face and size
        // that Text draws with.
        const int wd = TextWidth(digit);
        Text(c, d * 6 + (6 - wd) / 2, 10, digit, 8, 0x90E0FF, "mono", 1);
    }
}

void Sphere(canvas_t& c)
{
    const double cx = c.w * 0.5, cy = c.h * 0.52, r = c.h * 0.4;
    // Direction to the light: left, above and in front. Its length is already close to 1, so it is
    // used without normalising.
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Offsets are in units of the radius, so d2 < 1 means the pixel is on the sphere. The
            // background is worked out first for each pixel because the rim is blended with it.
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r, d2 = dx * dx + dy * dy;
            uint32_t bg = Lerp(0x203050, 0x0A0E1C, y / double(c.h));
            // a floor with a checker and the sphere's shadow
            if (y > cy + r * 0.55) {
                // Runs from 0.15 at the horizon to about 1.15 at the bottom edge. The added 0.15
                // keeps 1 / depth finite.
                const double depth = (y - (cy + r * 0.55)) / (c.h - (cy + r * 0.55)) + 0.15;
                // Perspective by two means: squares widen from about 8 to 38 pixels towards the
                // viewer, and the row number, about 3 / depth, changes fastest near the horizon.
                // Rounding down rather than towards zero keeps the square left of the centre from
                // joining the one right of it.
                const int u = int(std::floor((x - cx) / (30 * depth + 4))), w = int(std::floor(1 / depth * 3));
                bg = ((u + w) & 1) ? 0x384868 : 0x222C44;
                // The shadow is a flat ellipse, shifted 18 pixels to the right, away from the
                // light. It is darkest in the middle and fades to nothing at its rim.
                const double sx = (x - cx - 18) / (r * 1.1), sy = (y - cy - r * 0.95) / (r * 0.22);
                if (sx * sx + sy * sy < 1) bg = Lerp(bg, 0x000000, 0.55 * (1 - (sx * sx + sy * sy)));
            }
            if (d2 >= 1) {
                c.Set(x, y, bg);
                continue;
            }
            // d2 is below 1 here because of the continue above, so the root is real. dx, dy and dz
            // together are the unit normal of the surface.
            const double dz = std::sqrt(1 - d2);
            const double diff = std::max(0.0, dx * lx + dy * ly + dz * lz);
            const double hz = dz + 1.0, hx = dx + lx, hy = dy + ly;  // half vector to a viewer at +z
            const double specular = std::pow(std::max(0.0, (hx * lx + hy * ly + hz * lz) / std::hypot(hx, hy, hz)), 40);
            // Three stripes around the centre, twisted into a spiral by dz. The factor on the
            // angle must stay a whole number: atan2 jumps by a full turn at the left, and only
            // whole multiples of that leave the sine without a seam.
            const double band = 0.5 + 0.5 * std::sin((std::atan2(dy, dx) * 3 + dz * 9));
            const uint32_t base = Lerp(0xC04820, 0xF0A030, band);
            // The constant 0.15 keeps the side away from the light from going black.
            const double k = 0.15 + 0.85 * diff;
            uint32_t col = Rgb(((base >> 16) & 0xFF) * k + 255 * specular, ((base >> 8) & 0xFF) * k + 240 * specular,
                               (base & 0xFF) * k + 220 * specular);
            // Distance to the rim in pixels, capped at 1: half a pixel inside it, sphere and
            // background mix equally.
            const double edge = std::clamp((1 - std::sqrt(d2)) * r, 0.0, 1.0);  // soft rim
            c.Set(x, y, Lerp(bg, col, edge));
        }
}

void Logo(canvas_t& c)
{
    std::fill(c.px.begin(), c.px.end(), kMagenta);
    // The letters are first drawn white on black, so that one channel of the mask gives the
    // coverage. Drawn straight onto the magenta, their soft edges would mix with it and leave a
    // pink fringe that is not transparent.
    canvas_t mask(c.w, c.h, 0);
    Text(mask, 8, 62, "VUSK", 40, 0xFFFFFF, "serif", 1);
    // Only fully covered pixels are letters; the rest stays exactly magenta.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if ((mask.Get(x, y) & 0xFF) >= 192) c.Set(x, y, Lerp(0xFFE070, 0xE04020, y / double(c.h)));
}

void Wave(canvas_t& c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) c.Set(x, y, Lerp(0x0C1830, 0x142848, std::abs(y - c.h / 2.0) / (c.h / 2.0)));
    FillRect(c, 0, c.h / 2, c.w, c.h / 2 + 1, 0x304868);
    double prev = c.h / 2.0;
    for (int x = 0; x < c.w; ++x) {
        const double t = x / double(c.w);
        // Eight equal beats across the picture, each starting at 1 and decaying to about 0.03. At
        // 560 pixels a beat is 70 wide.
        const double env = std::exp(-std::fmod(t * 8, 1.0) * 3.5);
        const double v =
            env * (0.6 * std::sin(t * 2 * std::numbers::pi * 38) + 0.3 * std::sin(t * 2 * std::numbers::pi * 113));
        // The two sines add up to at most 0.9, and the scale leaves another 4 pixels, so the curve
        // stays clear of the top and bottom edges.
        const double y = c.h / 2.0 - v * (c.h / 2.0 - 4);
        // Each column is joined to the previous point, which keeps steep parts of the curve
        // unbroken. The first piece starts at x = -1, where Line skips the pixels outside. Louder
        // parts are drawn whiter.
        Line(c, x - 1, prev, x, y, Lerp(0x60D0FF, 0xFFFFFF, env * 0.5), 1.4);
        prev = y;
    }
}

void NoteSymbol(canvas_t& c)
{
    std::fill(c.px.begin(), c.px.end(), kMagenta);
    const uint32_t col = 0xFFD080;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double dx = (x + 0.5 - 22) / 11.0, dy = (y + 0.5 - 50) / 8.0;
            // Turns the ellipse by about 27 degrees; 0.9 and 0.45 are nearly a cosine and sine, so
            // the size hardly changes. The edge is left hard, since a blended one would mix in the
            // transparent colour.
            const double rx = dx * 0.9 + dy * 0.45, ry = -dx * 0.45 + dy * 0.9;  // tilted head
            if (rx * rx + ry * ry < 1) c.Set(x, y, col);
        }
    FillRect(c, 31, 8, 35, 50, col);  // stem
    // The flag is 18 overlapping bars of three rows, each one row lower. Their width swells from 2
    // to 16 pixels at i = 9 and shrinks again.
    for (int i = 0; i < 18; ++i)      // flag
        FillRect(c, 35, 8 + i, 35 + std::max(2, int(16 * std::sin(i / 18.0 * std::numbers::pi))), 11 + i, col);
}

void Pattern(canvas_t& c)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int u = x / 6, v = y / 6;
            // The lowest bit of u ^ v differs between neighbouring squares, which gives a
            // checkerboard of 6 pixel squares.
            const bool on = ((u ^ v) & 1) != 0;
            // Measured from the middle of a 48 pixel square, where 34 is about half the diagonal.
            // The highlight is 0.35 at the centre and gone after about 12 pixels.
            const double d = std::hypot(x - 23.5, y - 23.5) / 34.0;
            c.Set(x, y, Lerp(on ? 0x40A0E0 : 0x183860, 0xFFFFFF, std::max(0.0, 0.35 - d)));
        }
    Frame(c, 0, 0, c.w, c.h, 0xFFD080);
}

// The letter "a" at 10 points, magnified eight times, on its pixel grid.
void Glyph(canvas_t& c)
{
    // 20 x 15 pixels at zoom 8 fill the 160 x 120 picture exactly. On a larger canvas the bounds
    // test below supplies black, because Get must not be called outside.
    canvas_t small(20, 15, 0);
    Text(small, 3, 12, "a", 10, 0xFFFFFF);
    const int zoom = 8;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int sx = x / zoom, sy = y / zoom;
            const uint32_t v = (sx < small.w && sy < small.h) ? (small.Get(sx, sy) & 0xFF) : 0;
            uint32_t col = Lerp(0x10182C, 0xF0F4FF, v / 255.0);
            if (x % zoom == 0 || y % zoom == 0) col = Lerp(col, 0x406080, 0.5);
            c.Set(x, y, col);
        }
    Frame(c, 0, 0, c.w, c.h, 0x6080A0);
}

// A triangle on a pixel grid: the pixels whose centres lie inside are filled.
void Raster(canvas_t& c)
{
    const int cell = 10;
    const double ax = 2.3, ay = 1.4, bx = 17.6, by = 5.2, qx = 7.1, qy = 13.6;  // in cells
    // Twice the signed area of the triangle formed by an edge and a point; the sign tells the
    // side. With y pointing down, the order a, b, q makes all three values positive inside.
    // Listing the corners the other way round would fill nothing.
    auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Whole-number division gives the pixels of one cell the same centre, so a cell is
            // filled as a unit: x from 30 to 39 gives 3.5.
            const double px = x / cell + 0.5, py = y / cell + 0.5;
            const bool inside = edge(ax, ay, bx, by, px, py) >= 0 && edge(bx, by, qx, qy, px, py) >= 0 &&
                                edge(qx, qy, ax, ay, px, py) >= 0;
            uint32_t col = inside ? 0x3070C0 : 0x141C30;
            if (x % cell == 0 || y % cell == 0) col = Lerp(col, 0x506478, 0.6);
            c.Set(x, y, col);
        }
    for (int y = 0; y < c.h / cell; ++y)  // pixel centres
        for (int x = 0; x < c.w / cell; ++x)
            FillRect(c, x * cell + 4, y * cell + 4, x * cell + 6, y * cell + 6, 0x8090A0);
    // The exact outline goes on after the cells and centre dots, so it shows how the filled steps
    // differ from the true edges. The corners are in cells and have to be scaled to pixels.
    Line(c, ax * cell, ay * cell, bx * cell, by * cell, 0xFFD080, 1.6);
    Line(c, bx * cell, by * cell, qx * cell, qy * cell, 0xFFD080, 1.6);
    Line(c, qx * cell, qy * cell, ax * cell, ay * cell, 0xFFD080, 1.6);
}

// Five stages of the page turn from a warm page to a cool one, blended by
// the magazine's own cross-fade, levels 0, 64, 128, 192 and 255.
void Fade(canvas_t& c)
{
    canvas_t a(c.w, c.h), b(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            a.Set(x, y, Lerp(0xE07030, 0xF0D060, FractalNoise(x / 30.0, y / 30.0, 3, 5)));
            b.Set(x, y, ((x / 12 + y / 12) & 1) ? 0x2050A0 : 0x80C0F0);
        }
    const int cols = 5;
    for (int k = 0; k < cols; ++k) {
        // The fifth step would be 256, so it is capped at 255. The labels at the end repeat this
        // formula and must follow any change to it.
        const int level = std::min(255, k * 64);
        for (int y = 0; y < c.h; ++y) {
            // Each stage ends where the next begins, so rounding leaves no gap even when the width
            // is not a multiple of five. At 220 pixels a stage is 44 wide.
            const int x0 = k * c.w / cols, x1 = (k + 1) * c.w / cols;
            // CrossFade leaves its result in the buffer of its first argument, so it works on a
            // copy of b's pixels. The mask below clears the top byte again, as the canvas expects.
            std::vector<uint32_t> row(b.px.begin() + y * c.w + x0, b.px.begin() + y * c.w + x1);
            CrossFade(row.data(), a.px.data() + y * c.w + x0, level, x1 - x0);
            for (int x = x0; x < x1; ++x) c.Set(x, y, row[size_t(x - x0)] & 0xFFFFFF);
        }
    }
    for (int k = 1; k < cols; ++k) FillRect(c, k * c.w / cols, 0, k * c.w / cols + 1, c.h, 0x000000);
    for (int k = 0; k < cols; ++k) {
        const std::string label = std::to_string(std::min(255, k * 64));
        Text(c, k * c.w / cols + 4, c.h - 6, label, 7, 0xFFFFFF, "mono", 1);
    }
}

// LZRW3 items: a control word, literals and copy items pointing back.
void Lz(canvas_t& c)
{
    std::fill(c.px.begin(), c.px.end(), 0x10182C);
    struct item_t {
        const char* label;
        uint32_t col;
    };
    const item_t items[] = {{"ctrl", 0x806020}, {"V", 0x305880}, {"U", 0x305880},    {"S", 0x305880},
                            {"K", 0x305880},    {" ", 0x305880}, {"copy", 0x8A3040}, {"!", 0x305880}};
    int x = 6;
    const int y1 = 30, y2 = 52;
    int copy_x = 0;
    for (const item_t& it : items) {
        // Boxes with a word are 42 pixels wide, single characters 22, with 4 between them. From x
        // = 6 the row ends at 250, inside the 260 pixel picture.
        const int w = std::string_view(it.label).size() > 1 ? 42 : 22;
        FillRect(c, x, y1, x + w, y2, it.col);
        Frame(c, x, y1, x + w, y2, 0xC0D0E0);
        const int tw = Width(it.label, 8, "mono", 1);
        Text(c, x + (w - tw) / 2, y1 + 15, it.label, 8, 0xFFFFFF, "mono", 1);
        if (std::string_view(it.label) == "copy") copy_x = x + w / 2;
        x += w + 4;
    }
    // the copy item reaches back to the literals it repeats
    Line(c, copy_x, y1, copy_x, 14, 0xFFD080, 1.4);
    // The 58 is fixed and falls in the "V" box, which spans 52 to 73. Only copy_x follows the
    // layout, so a change to the items or widths before that box means moving the arrow by hand.
    Line(c, copy_x, 14, 58, 14, 0xFFD080, 1.4);
    Line(c, 58, 14, 58, y1 - 2, 0xFFD080, 1.4);
    Line(c, 58, y1 - 2, 54, y1 - 7, 0xFFD080, 1.4);
    Line(c, 58, y1 - 2, 62, y1 - 7, 0xFFD080, 1.4);
    Text(c, 70, 11, "slot 1234, length 4", 7, 0xFFD080);
    Text(c, 6, 66, "2 bytes for up to 18", 7, 0xA0B0C0, "verdana", 0, 1);
}

// A tracker's pattern view, on a rounded card with transparent corners.
void Tracker(canvas_t& c)
{
    std::fill(c.px.begin(), c.px.end(), kMagenta);
    const int r = 10;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // How far the pixel lies beyond the centre of the nearest corner's circle, and 0 along
            // the straight sides. With r = 10, pixel (0, 0) gives 100 + 100 and stays transparent,
            // while (3, 3) gives 49 + 49 = 98 and belongs to the card.
            const int dx = std::max({r - x, 0, x - (c.w - 1 - r)}), dy = std::max({r - y, 0, y - (c.h - 1 - r)});
            if (dx * dx + dy * dy <= r * r) c.Set(x, y, (y / 12) % 4 == 0 ? 0x1C2C48 : 0x121C30);
        }
    const char* rows[] = {"00 A-2 01 .. | C-4 03 ..",  "01 ... .. .. | ... .. 037", "02 ... .. .. | ... .. 037",
                          "03 ... .. .. | ... .. 037", "04 A-2 01 .. | ... .. 037", "05 ... .. .. | ... .. 037",
                          "06 A-3 01 30 | ... .. 037", "07 ... .. .. | ... .. 037", "08 A-2 01 .. | C-4 03 .."};
    int y = 18;
    for (const char* row : rows) {
        Text(c, 10, y, row, 7, y == 18 + 13 * 4 ? 0xFFD080 : 0x90E0B0, "mono");
        y += 12;
    }
}

}  // namespace

strip_text_t FitStripText(const std::string& title, const std::string& date, int room)
{
    strip_text_t out;
    // Selects the italic face before measuring, because Width would measure the upright one. The
    // font stays selected afterwards.
    auto wide = [&](const std::string& t, int size) {
        SetFont("verdana", 0, 1);  // set in italics
        SetFontSize(size);
        return TextWidth(t) > room;
    };
    // Both lines shrink together so that they share one size. The loop stops at 6 without testing
    // that size, which is why cut measures again.
    for (out.size = 8; out.size > 6 && (wide(title, out.size) || wide(date, out.size)); out.size--) {
    }
    auto cut = [&](std::string t) {
        if (!wide(t, out.size)) return t;
        while (!t.empty() && wide(t + "...", out.size)) t.pop_back();
        // The dots count in the measurement above. If not even one character fits beside them, the
        // dots alone are returned, whatever the room.
        return t + "...";
    };
    out.title = cut(title);
    out.date = cut(date);
    return out;
}

int GenImages(const char* out_dir, const images_opts_t& opts)
{
    // The lettering needs the fonts beside it, as the magazine does.
    std::vector<const char*> fonts = {"verdana.TTF", "verdanaB.TTF", "verdanaI.TTF", "serifB.TTF", "monoB.TTF"};
    if (!opts.shared_only)
        for (const char* more : {"serif.TTF", "serifI.TTF", "mono.TTF"}) fonts.push_back(more);
    // The fonts are looked up before anything is written, so a missing one leaves no half-made set
    // of pictures. The path found is not used further.
    for (const char* font : fonts) {
        char path[256];
        if (!FindFileNoCase(font, path, sizeof path)) {
            std::fprintf(
                stderr, "gen images: font %s is not in the working folder (vusk-tool gen fonts . copies them)\n", font);
            return 0;
        }
    }
    // From here on each return has to go through CloseTextEngine, as both exits below do.
    if (!InitTextEngine()) return 0;
    const std::string dir(out_dir);
    // Combined with &=, which still calls Save after a failure: the remaining files are written,
    // and the result is 0 if one of them failed.
    bool ok = true;

    canvas_t full(640, 480);
    Background(full);
    ok &= Save(dir, "_full.jpg", full);

    canvas_t help1(640, 80);
    HelpStrip(help1, {{"Up / Down", "choose a topic"}, {"Enter", "open it"}, {"Esc", "leave the magazine"}},
              {{"F1", "music off / on"}});
    // The logo, then title and date above each other, clear of the keys at
    // the right (from 478) and of the actions at the left (to about 190).
    const int logo_x = 212, keys_x = 478;
    Text(help1, logo_x, 50, "VUSK", 20, 0xFFFFFF, "serif", 1);
    // The title starts 12 pixels after the logo, so Width must get the same text, size, family and
    // weight as the Text call above.
    const int text_x = logo_x + Width("VUSK", 20, "serif", 1) + 12;
    // Room up to 10 pixels before the right-hand keys. If the logo were 60 pixels wide, the text
    // would start at 284 and have 184 pixels.
    const strip_text_t st = FitStripText(opts.title, opts.date, keys_x - 10 - text_x);
    // Baselines 40 and 53 match the first two lines of HelpStrip's columns.
    Text(help1, text_x, 40, st.title, st.size, 0xB8D0F0, "verdana", 0, 1);
    Text(help1, text_x, 53, st.date, st.size, 0xB8D0F0, "verdana", 0, 1);
    ok &= Save(dir, "_help1.jpg", help1);

    canvas_t help2(640, 80);
    HelpStrip(help2, {{"Left/Right", "turn the page"}, {"Up/Down", "next article"}, {"Esc", "back to menu"}},
              {{"F1", "music off / on"}, {"X / F9", "leave"}, {"Mouse", "open links"}});
    ok &= Save(dir, "_help2.jpg", help2);

    canvas_t topbar(640, 20);
    TopBar(topbar);
    ok &= Save(dir, "_topbar.jpg", topbar);

    // Ten cells of 6 pixels; ClockFont relies on this width to hold the last digit.
    canvas_t clock(60, 11);
    ClockFont(clock);
    ok &= Save(dir, "_clkfont.bmp", clock);

    if (opts.shared_only) {
        CloseTextEngine();
        return ok ? 1 : 0;
    }
    // Size and drawing function belong together: several of the functions use fixed pixel
    // positions, so changing a size here can cut off or misplace their contents.
    struct picture_t {
        const char* name;
        int w, h;
        void (*draw)(canvas_t&);
    };
    const picture_t pictures[] = {
        {"pic_sphere.jpg", 220, 160, Sphere}, {"pic_logo.bmp", 200, 80, Logo},
        {"pic_wave.jpg", 560, 60, Wave},      {"pic_note.bmp", 64, 64, NoteSymbol},
        {"pic_pattern.bmp", 48, 48, Pattern}, {"pic_glyph.bmp", 160, 120, Glyph},
        {"pic_raster.bmp", 200, 150, Raster}, {"pic_fade.jpg", 220, 90, Fade},
        {"pic_lz.bmp", 260, 72, Lz},          {"pic_tracker.bmp", 190, 126, Tracker},
    };
    for (const picture_t& p : pictures) {
        canvas_t c(p.w, p.h);
        p.draw(c);
        ok &= Save(dir, p.name, c);
    }
    CloseTextEngine();
    return ok ? 1 : 0;
}
