// Headless magazine set-up for the tools that compose the magazine's screens
// without a display (proof, lint, outro), and the proof renderers.
#pragma once

// Opens the magazine in folder `dir` (null or "" = the working directory,
// which is changed to `dir`): the archive "vusk.dat", the headless platform
// (unless `headless` is 0: the platform as it is, for a tool with a window),
// the stack heap, the three screen buffers, the shared images, the clock
// digits, the text engine, the configuration and the menu measurements, as
// start-up does. Returns 1, or 0 after printing what failed to standard error.
int ProofOpenMagazine(const char* dir, int headless = 1);

// Only what laying out articles needs: the headless platform, the archive,
// the stack heap and the text engine, in `dir` as ProofOpenMagazine. Returns
// 1, or 0 after printing what failed. ProofCloseMagazine releases it.
int ProofOpenText(const char* dir, int headless = 1);

// Releases what ProofOpenMagazine loaded (safe to call after a failure).
void ProofCloseMagazine();

// Prints to standard error every error box the screens would have shown
// since the last call (the text errors recorded, mag/aua_markup.h, and the
// boxes the headless platform logged) and returns how many there were.
int ProofReportErrors();

// Composes the menu screen as the menu loop draws it, once per topic with the
// selection on it, and writes `outdir`/menu-0.png, menu-1.png, ... (one
// menu-0.png when there are no topics). Needs ProofOpenMagazine. Returns the
// number of pictures written, or -1 on failure (printed).
int ProofMenu(const char* outdir);

// Composes every page of every article of every topic and writes PNGs to
// `outdir` (implemented in tools/proof_articles.cpp). Needs
// ProofOpenMagazine. Returns the number of pictures written, or -1 on failure.
int ProofArticles(const char* outdir);
