// The web toolchain end to end, in headless chromium: the smoke program
// (tests/web/smoke) behind the magazine's page, served on 127.0.0.1.
//
//   node tests/web/smoke.test.mjs RUNTIME_DIR [--idle-seconds N]
//
// RUNTIME_DIR holds index.html, vusk.css, vusk.js and vusk.wasm. Checks that
// the page loads the files and starts the program, that the canvas holds the
// program's bytes, that a key and a click arrive (a tone plays, a tab opens),
// that a missing or damaged file stops it with its name in the page's error
// box, and prints the processor time of the page standing still.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launch } from "../../scripts/web-cdp.mjs";
import { firstDifference, readPng } from "../../scripts/web-png.mjs";
import { serve } from "../../scripts/web-serve.mjs";

const args = process.argv.slice(2);
const idleAt = args.indexOf("--idle-seconds");
const idleSeconds = idleAt >= 0 ? Number(args.splice(idleAt, 2)[1]) : 10;
if (args.length !== 1) {
  console.error("usage: node tests/web/smoke.test.mjs RUNTIME_DIR [--idle-seconds N]");
  process.exit(2);
}
const runtime = args[0];

const WIDTH = 320;
const HEIGHT = 200;
const SEED = 17;
const SEED_STEP = 64;
// A page standing still that costs more than this is spinning, not sleeping.
const BUSY_PERCENT = 25;

// The smoke program's picture for SEED (see smoke.cpp), as RGBA bytes.
function expectedPixels(seed) {
  const data = Buffer.alloc(WIDTH * HEIGHT * 4);
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      const at = (y * WIDTH + x) * 4;
      data[at] = (x + seed) & 0xff;
      data[at + 1] = y & 0xff;
      data[at + 2] = (x + y) & 0xff;
      data[at + 3] = 0xff;
    }
  }
  return data;
}

// Waits until the canvas shows the picture for SEED.
async function expectPicture(page, seed) {
  const expected = { width: WIDTH, height: HEIGHT, data: expectedPixels(seed) };
  const end = Date.now() + 10000;
  let difference;
  while ((difference = firstDifference(await page.canvasPixels(), expected)) && Date.now() < end) {
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.equal(difference, null, `the canvas is not the picture for seed ${seed}`);
}

const state = (n) => `Module._smoke_state(${n})`;

const RUNTIME_FILES = ["index.html", "vusk.css", "vusk.js", "vusk.wasm"];

// The site DIR: the runtime and the smoke program's files, changed by EDIT
// (files by name, and the list files.json gives).
function writeSite(dir, edit = () => {}) {
  const files = {
    "smoke.dat": Buffer.concat([Buffer.from("SMOKE"), Buffer.from([SEED])]),
    "opened.html": "<!DOCTYPE html><title>opened</title>",
  };
  const list = { files: [{ name: "smoke.dat", size: files["smoke.dat"].length }] };
  edit(files, list);
  mkdirSync(dir, { recursive: true });
  for (const f of RUNTIME_FILES) copyFileSync(join(runtime, f), join(dir, f));
  for (const [f, bytes] of Object.entries(files)) writeFileSync(join(dir, f), bytes);
  writeFileSync(join(dir, "files.json"), JSON.stringify(list));
}

const work = mkdtempSync(join(tmpdir(), "vusk-web-smoke-"));
let browser;
let server;
const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED: ${name}\n  ${e.message.split("\n").join("\n  ")}`);
  }
}

try {
  // One folder per site, all served by one server.
  const sites = {
    good: undefined,
    missing: (files, list) => list.files.push({ name: "missing.dat", size: 3 }),
    damaged: (files) => (files["smoke.dat"] = Buffer.from("SMOKY\x11")),
  };
  for (const [name, edit] of Object.entries(sites)) writeSite(join(work, name), edit);
  server = await serve(work);
  browser = await launch();
  const page = await browser.open(`${server.url}good/`);

  await check("the page loads every file and starts the program", async () => {
    await page.waitFor("vusk.state === 'running' && typeof Module._smoke_state === 'function'", {
      what: "the program to start",
    });
    const files = await page.evaluate("vusk.files.map((f) => ({ name: f.name, size: f.size, loaded: f.loaded }))");
    assert.deepEqual(
      files.map((f) => f.name),
      ["vusk.wasm", "smoke.dat"],
    );
    for (const f of files) assert.equal(f.loaded, f.size, `${f.name}: loaded ${f.loaded} of ${f.size} bytes`);
    assert.equal(await page.evaluate("document.getElementById('loading').hidden"), true, "the progress is still shown");
    assert.equal(await page.evaluate(state(3)), SEED, "the program read another seed from smoke.dat");
  });

  await check("the canvas holds the program's picture, byte for byte, and the page shows exactly that", async () => {
    await expectPicture(page, SEED);
    const shown = readPng(await page.screenshot("#canvas"), "the screenshot");
    assert.equal(firstDifference(shown, await page.canvasPixels()), null);
  });

  await check("a key reaches the program, which draws the next picture and plays a tone", async () => {
    await page.key("x");
    await page.waitFor(`${state(0)} === 1`, { what: "the key press" });
    await expectPicture(page, SEED + SEED_STEP);
    await page.waitFor(`${state(2)} > 2`, { what: "the audio callback to run" });
  });

  await check("a click reaches the program, which opens a tab", async () => {
    await page.clickCanvas(WIDTH / 2, HEIGHT / 2);
    await page.waitFor(`${state(1)} === 1`, { what: "the click" });
    const expected = `${server.url}good/opened.html?from=smoke`;
    const end = Date.now() + 5000;
    while (!browser.newTabs().includes(expected) && Date.now() < end) await new Promise((d) => setTimeout(d, 100));
    assert.deepEqual(browser.newTabs(), [expected]);
  });

  await check(`the page standing still costs little (over ${idleSeconds} s)`, async () => {
    const before = await page.evaluate(state(2));
    const { renderer, byType } = await browser.rendererCpu(idleSeconds);
    const shown = Object.entries(byType).map(([type, p]) => `${type} ${p.toFixed(1)} %`).join(", ");
    console.log(`  renderer: ${renderer.toFixed(1)} % of one core (${shown})`);
    assert.ok(renderer < BUSY_PERCENT, `the renderer used ${renderer.toFixed(1)} % of a core: a busy loop?`);
    assert.ok((await page.evaluate(state(2))) > before, "the tone stopped");
  });

  for (const [name, error] of [
    ["missing", "missing.dat: not found (HTTP 404)"],
    ["damaged", "smoke.dat: damaged (no SMOKE signature)"],
  ]) {
    await check(`a ${name} file shows its name in the error box, and nothing runs`, async () => {
      const other = await browser.open(`${server.url}${name}/`);
      await other.waitFor("vusk.state === 'error'", { what: "the error" });
      assert.equal(await other.evaluate("document.getElementById('error-text').textContent"), error);
      const shown = await other.evaluate(
        "['canvas', 'loading', 'error'].filter((id) => !document.getElementById(id).hidden)",
      );
      assert.deepEqual(shown, ["error"]);
      await other.close();
    });
  }
} catch (e) {
  failures.push(e.message);
  console.log(`FAILED: ${e.stack}`);
  if (browser) console.log(`chromium said:\n${browser.stderr.join("\n")}`);
} finally {
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} failed` : "all passed");
process.exit(failures.length ? 1 : 0);
