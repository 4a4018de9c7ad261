// A tiny XM (extended module) writer for the sound tests: one pattern, an
// optional looped square-wave instrument, and a few note/effect cells.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/builders.h"

struct xm_cell_t {
    int row = 0, channel = 0;
    uint8_t note = 0;               // 1..96 (49 = C-4), 0 = none
    uint8_t instrument = 0;         // 1-based, 0 = none
    uint8_t volume = 0;             // volume column (0x10 + 0..64), 0 = none
    uint8_t effect = 0, param = 0;  // e.g. 0x0F, 0xFA: tempo 250
};

struct xm_song_t {
    int channels = 8;
    int rows = 16;
    int speed = 6;           // ticks per row
    int bpm = 125;           // tempo
    bool instrument = true;  // one looped square-wave instrument
    std::vector<xm_cell_t> cells;
};

inline std::vector<uint8_t> MakeXM(const xm_song_t& s)
{
    support::byte_writer_t w;
    std::vector<uint8_t>& b = w.b;
    auto u8 = [&](int v) { w.u8(uint8_t(v)); };
    auto u16 = [&](int v) { w.u16(uint16_t(v)); };
    auto u32 = [&](uint32_t v) { w.u32(v); };
    auto text = [&](const char* t, size_t n) { w.str(t, n); };
    // Module header.
    text("Extended Module: ", 17);
    text("sound test", 20);
    u8(0x1A);
    text("test writer", 20);
    u16(0x0104);  // version
    u32(276);     // header size from here: 4 + 8 x 2 + 256 orders
    u16(1);       // song length (orders)
    u16(0);       // restart position
    u16(s.channels);
    u16(1);  // patterns
    u16(s.instrument ? 1 : 0);
    u16(1);  // flags: linear frequency table
    u16(s.speed);
    u16(s.bpm);
    for (int i = 0; i < 256; ++i) u8(0);  // order table: pattern 0
    // Pattern 0, unpacked cells of 5 bytes: note, instrument, volume, effect, param.
    std::vector<uint8_t> cells(size_t(s.rows) * size_t(s.channels) * 5, 0);
    for (const xm_cell_t& c : s.cells) {
        uint8_t* p = &cells[(size_t(c.row) * size_t(s.channels) + size_t(c.channel)) * 5];
        p[0] = c.note;
        p[1] = c.instrument;
        p[2] = c.volume;
        p[3] = c.effect;
        p[4] = c.param;
    }
    u32(9);  // pattern header length
    u8(0);   // packing type
    u16(s.rows);
    u16(int(cells.size()));
    b.insert(b.end(), cells.begin(), cells.end());
    if (!s.instrument) return b;
    // Instrument 1 with one sample.
    constexpr int kSampleLen = 32;
    u32(263);  // instrument header size
    text("square", 22);
    u8(0);                               // type
    u16(1);                              // samples
    u32(40);                             // sample header size
    for (int i = 0; i < 96; ++i) u8(0);  // every note plays sample 0
    for (int i = 0; i < 96; ++i) u8(0);  // volume and panning envelope points (unused)
    for (int i = 0; i < 8; ++i) u8(0);   // point counts, sustain and loop points
    u8(0);
    u8(0);                               // envelope types: off
    for (int i = 0; i < 4; ++i) u8(0);   // vibrato
    u16(0);                              // fadeout
    for (int i = 0; i < 22; ++i) u8(0);  // reserved
    u32(kSampleLen);                     // sample length
    u32(0);                              // loop start
    u32(kSampleLen);                     // loop length
    u8(64);                              // volume
    u8(0);                               // finetune
    u8(1);                               // type: forward loop, 8-bit
    u8(128);                             // panning
    u8(0);                               // relative note
    u8(0);                               // reserved
    text("square", 22);
    // Sample data, delta-coded: +96 for half the period, -96 for the other.
    int prev = 0;
    for (int i = 0; i < kSampleLen; ++i) {
        const int v = i < kSampleLen / 2 ? 96 : -96;
        u8((v - prev) & 0xFF);
        prev = v;
    }
    return b;
}
