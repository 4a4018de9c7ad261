// The magazine in headless chromium, against the Linux build of the same
// sources: the sample issue published with vusk-tool web and served by
// vusk-tool web --serve, its pages compared byte for byte with vusk-tool
// proof, its outro with vusk-tool outro --at, its damaged archive's error
// with the Linux program's.
//
//   node tests/web/magazine.test.mjs BUILD RUNTIME [--idle-seconds N] [--screens DIR]
//
// BUILD is the Linux build folder (vusk, tools/vusk-tool, magazine/), RUNTIME
// the web runtime (build-web/web). With --screens the page's pictures of the
// dialog, the menu, an article, a lit link and the outro go to DIR.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { launch } from "../../scripts/web-cdp.mjs";
import { firstDifference, readPng } from "../../scripts/web-png.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const idleSeconds = Number(option("--idle-seconds", 10));
const screens = option("--screens", null);
if (args.length !== 2) {
  console.error("usage: node tests/web/magazine.test.mjs BUILD RUNTIME [--idle-seconds N] [--screens DIR]");
  process.exit(2);
}
const build = resolve(args[0]);
const runtime = resolve(args[1]);
const tool = join(build, "tools", "vusk-tool");
const sample = join(build, "magazine");
const source = resolve(new URL("../..", import.meta.url).pathname);

const VIEW = { width: 640, height: 480 };
const CLOCK = "12:00:00";  // the clock of vusk-tool proof
const OUTRO_TIMES = [0, 10, 25, 40];  // before the fade, whole ticks
// A page standing still that costs more than this is spinning, not sleeping.
const BUSY_PERCENT = 25;
// The setup dialog, as platform/dialog.cpp lays it out: its frame and caption
// around a client area of 278 x 94 dialog units, centred on the page.
const DIALOG = { frame: 3, caption: 18, w: 278, h: 94 };
const CONTROLS = { start: [211, 70, 60, 16], showSetup: [13, 73, 13, 10], inAWindow: [13, 36, 13, 10] };
// The links article of the test issue: one link a line, 24-point type.
const LINK_ROWS = { web: 40, script: 97, file: 155, local: 213 };
const LINK_X = 100;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const run = (file, argv, options = {}) => execFileSync(file, argv, { encoding: "utf8", ...options });
const runTool = (argv, options = {}) =>
  run(tool, argv, { env: { ...process.env, VUSK_WEB_RUNTIME: runtime }, ...options });

// Where a control of the setup dialog is on a page of VIEW's size: its
// centre, in CSS pixels.
function dialogPoint([x, y, w, h]) {
  const outerW = Math.trunc((DIALOG.w * 6) / 4) + 2 * DIALOG.frame;
  const outerH = Math.trunc((DIALOG.h * 13) / 8) + 2 * DIALOG.frame + DIALOG.caption;
  const left = Math.trunc(VIEW.width / 2) - Math.trunc(outerW / 2);
  const top = Math.trunc(VIEW.height / 2) - Math.trunc(outerH / 2);
  return {
    x: left + DIALOG.frame + Math.trunc((x * 6) / 4) + Math.trunc(Math.trunc((w * 6) / 4) / 2),
    y: top + DIALOG.frame + DIALOG.caption + Math.trunc((y * 13) / 8) + Math.trunc(Math.trunc((h * 13) / 8) / 2),
  };
}

async function clickControl(page, control) {
  const { x, y } = dialogPoint(CONTROLS[control]);
  await page.click(x, y);
}

// Waits until the canvas holds EXPECTED (a PNG file) byte for byte.
async function expectCanvas(page, file, what) {
  const expected = readPng(readFileSync(file), file);
  const end = Date.now() + 15000;
  let difference;
  while ((difference = firstDifference(await page.canvasPixels(), expected)) && Date.now() < end) await sleep(100);
  assert.equal(difference, null, `${what}: the canvas is not ${file}`);
}

async function shot(page, name) {
  if (screens) writeFileSync(join(screens, `${name}.png`), await page.screenshot());
}

// The addresses of the tabs that ACTION opens: waits for one (WANTED) and
// for its address, or a while for none.
async function newTabsAfter(browser, action, wanted) {
  const before = browser.newTabs().length;
  await action();
  const end = Date.now() + (wanted ? 5000 : 1500);
  const opened = () => browser.newTabs().slice(before);
  while (Date.now() < end && !(wanted && opened().length > 0 && opened().every((url) => url))) await sleep(100);
  return opened();
}

// The vusk.cfg member of an archive file, its packed bytes overwritten.
function damageConfig(file) {
  const bytes = readFileSync(file);
  const directory = bytes.readUInt32LE(8);
  const count = bytes.readUInt32LE(12);
  for (let i = 0; i < count; ++i) {
    const entry = directory + i * 80;
    const name = bytes.toString("latin1", entry + 16, entry + 80).replace(/\0.*$/s, "");
    if (name.toLowerCase() !== "vusk.cfg") continue;
    const [offset, packed] = [bytes.readUInt32LE(entry), bytes.readUInt32LE(entry + 8)];
    bytes.fill(0xa5, offset, offset + Math.max(packed, 1));
    writeFileSync(file, bytes);
    return;
  }
  throw new Error(`${file}: no vusk.cfg member`);
}

// What the Linux program says about the issue in DIR (no dialog, no
// display): the text of its message box, with the folder as the page names
// it (/issue).
function desktopError(dir) {
  const config = join(work, "desktop-config");
  mkdirSync(join(config, "vusk"), { recursive: true });
  writeFileSync(join(config, "vusk", "settings.ini"), "Show setup=0\n");
  let stderr = "";
  try {
    run(join(build, "vusk"), [], {
      cwd: dir,
      env: { ...process.env, XDG_CONFIG_HOME: config, SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy" },
      stdio: ["ignore", "ignore", "pipe"],
      timeout: 30000,
    });
  } catch (e) {
    stderr = String(e.stderr);
  }
  const box = stderr.slice(stderr.indexOf("Error: ") + "Error: ".length).trimEnd();
  assert.ok(stderr.includes("Error: "), `the Linux program showed no error box: ${stderr}`);
  return box.split(dir).join("/issue");
}

const work = mkdtempSync(join(tmpdir(), "vusk-web-magazine-"));
const sites = join(work, "sites");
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
  if (screens) mkdirSync(screens, { recursive: true });
  mkdirSync(sites);
  // The sites are served by the kit's own server, as a maker would look.
  server = spawn(tool, ["web", "--serve", sites, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const base = await new Promise((done, fail) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) done(m[0]);
    });
    server.once("exit", (code) => fail(new Error(`vusk-tool web --serve ended (${code}): ${out}`)));
  });

  // The sample issue, and what the kit says its screens are.
  runTool(["web", sample, "-o", join(sites, "sample")]);
  runTool(["proof", "-o", join(work, "proof"), "--dir", sample]);

  // The outro without its particles, whose random draws differ between C
  // libraries: a loose scene beside the sample issue's archive wins over it.
  const outroIssue = join(work, "outro-issue");
  cpSync(sample, outroIssue, { recursive: true });
  const desc = readFileSync(join(source, "magazine", "outro", "vuskspac.desc"), "utf8");
  writeFileSync(join(work, "still.desc"), desc.replace(/^particle [\s\S]*?^end\n/gm, ""));
  runTool(["scene", "build", join(work, "still.desc"), "-o", join(outroIssue, "vuskspac.p3d"), "--keys",
           join(outroIssue, "vuskspac.pkf")]);
  runTool(["web", outroIssue, "-o", join(sites, "outro")]);
  runTool(["outro", "--dir", outroIssue, "--at", OUTRO_TIMES.join(","), "-o", join(work, "outro-frames")]);

  // A new issue whose first article is links of every kind.
  const linksIssue = join(work, "links-issue");
  runTool(["new", linksIssue]);
  const landing = `${base}links/landing.html?from=magazine`;
  writeFileSync(join(linksIssue, "links.aua"),
                `<size 24><link ${landing}>Web address link</link><br><br><link javascript:alert(1)>Script link` +
                "</link><br><br><link README.txt>File link</link><br><br><link file:///etc/passwd>Local file link" +
                "</link>\r\n", "latin1");
  const cfg = readFileSync(join(linksIssue, "vusk.cfg"), "latin1");
  writeFileSync(join(linksIssue, "vusk.cfg"), cfg.replace(/^(start welcome\.aua)/m, "start links.aua Links~the tests\n$1"));
  // Lint refuses the script and local file links it holds on purpose.
  runTool(["web", linksIssue, "-o", join(sites, "links"), "--force"], { stdio: ["ignore", "pipe", "pipe"] });
  runTool(["proof", "-o", join(work, "links-proof"), "--dir", linksIssue]);

  // The sample site with its configuration damaged inside vusk.dat.
  cpSync(join(sites, "sample"), join(sites, "damaged"), { recursive: true });
  damageConfig(join(sites, "damaged", "vusk.dat"));
  const damagedError = desktopError(join(sites, "damaged"));

  browser = await launch();
  const proof = (name) => join(work, "proof", `${name}.png`);
  const page = await browser.open(`${base}sample/?clock=${CLOCK}`, VIEW);

  await check("the page loads every file, each to its end, then shows the setup dialog", async () => {
    await page.waitFor("vusk.state === 'running'", { timeout: 30000, what: "the program to start" });
    const files = await page.evaluate("vusk.files.map((f) => ({ name: f.name, size: f.size, loaded: f.loaded }))");
    const listed = JSON.parse(readFileSync(join(sites, "sample", "files.json"), "utf8")).files.map((f) => f.name);
    assert.deepEqual(files.map((f) => f.name), ["vusk.wasm", ...listed]);
    for (const f of files) assert.equal(f.loaded, f.size, `${f.name}: ${f.loaded} of ${f.size} bytes`);
    assert.equal(await page.evaluate("document.querySelectorAll('#files li:not(.done)').length"), 0);
    assert.equal(await page.evaluate("document.getElementById('loading').hidden"), true);
    // The dialog's face, grey, where START is.
    await sleep(500);
    const { x, y } = dialogPoint(CONTROLS.start);
    const canvas = await page.canvasPixels();
    const at = (y * canvas.width + (x - 40)) * 4;
    assert.deepEqual([...canvas.data.subarray(at, at + 4)], [0xc0, 0xc0, 0xc0, 0xff], "no dialog at START's place");
    await shot(page, "dialog");
  });

  await check("START starts the magazine full screen: the menu, byte for byte as vusk-tool proof draws it", async () => {
    await clickControl(page, "showSetup");  // asked no more: the reload below starts without the dialog
    await clickControl(page, "start");
    await expectCanvas(page, proof("menu-0"), "the menu");
    assert.equal(await page.evaluate("Boolean(document.fullscreenElement)"), true, "not full screen");
    await shot(page, "menu");
    // The music, through Web Audio: START was the gesture that lets it play.
    await page.waitFor(
      "Module.SDL2 && Module.SDL2.audioContext.state === 'running' && Module.SDL2.audio.currentOutputBuffer &&" +
        " Module.SDL2.audio.currentOutputBuffer.getChannelData(0).some((v) => v !== 0)",
      { what: "the music to play" },
    );
  });

  await check("keys turn the pages as on the desktop: each page as vusk-tool proof draws it", async () => {
    await page.key("Enter");
    await expectCanvas(page, proof("0-0-0"), "Enter in the menu");
    await page.key("ArrowRight");
    await expectCanvas(page, proof("0-0-1"), "Right");
    await page.key("Escape");
    await expectCanvas(page, proof("menu-0"), "Esc");
    // Down to the pages of pictures, scaled and blended: the rounding the
    // engine sets shows there.
    await page.key("ArrowDown");
    await expectCanvas(page, proof("menu-1"), "Down in the menu");
    await page.key("Enter");
    await expectCanvas(page, proof("1-0-0"), "the second topic");
    for (const article of [1, 2]) {
      await page.key("ArrowDown");
      await expectCanvas(page, proof(`1-${article}-0`), "Down to the next article");
    }
    await shot(page, "article");
    await page.key("Escape");
    await expectCanvas(page, proof("menu-1"), "back to the menu");
    await page.key("ArrowUp");
    await expectCanvas(page, proof("menu-0"), "Up in the menu");
  });

  await check("a reload keeps the settings: no dialog, a key starts the magazine", async () => {
    const stored = await page.evaluate("JSON.parse(localStorage.getItem(new URL('.', location.href).href))");
    assert.deepEqual(stored, { "Show setup": 0, bpp: 32, windowed: 0, sound: 1 });
    await page.reload();
    await page.waitFor("vusk.state === 'running'", { timeout: 30000, what: "the program to start again" });
    await sleep(500);
    const { x, y } = dialogPoint(CONTROLS.start);
    const canvas = await page.canvasPixels();
    const at = (y * canvas.width + (x - 40)) * 4;
    assert.notDeepEqual([...canvas.data.subarray(at, at + 4)], [0xc0, 0xc0, 0xc0, 0xff], "the dialog is shown");
    await shot(page, "prompt");
    await page.key("Enter");
    await expectCanvas(page, proof("menu-0"), "the key that starts");
  });

  await check(`the menu standing still costs little (over ${idleSeconds} s)`, async () => {
    const { renderer, byType } = await browser.rendererCpu(idleSeconds);
    const shown = Object.entries(byType).map(([type, p]) => `${type} ${p.toFixed(1)} %`).join(", ");
    console.log(`  renderer: ${renderer.toFixed(1)} % of one core (${shown})`);
    assert.ok(renderer < BUSY_PERCENT, `the renderer used ${renderer.toFixed(1)} % of a core: a busy loop?`);
  });

  const links = await browser.open(`${base}links/?clock=${CLOCK}`, VIEW);
  const linkProof = (name) => join(work, "links-proof", `${name}.png`);
  await check("In a window stays in the page; links light up under the pointer and open as on the desktop", async () => {
    await links.waitFor("vusk.state === 'running'", { timeout: 30000, what: "the program to start" });
    await sleep(500);
    await clickControl(links, "inAWindow");
    await clickControl(links, "start");
    await expectCanvas(links, linkProof("menu-0"), "the menu");
    assert.equal(await links.evaluate("Boolean(document.fullscreenElement)"), false, "full screen");
    await links.key("Enter");
    await expectCanvas(links, linkProof("0-0-0"), "the links article");
    await links.mouseMove(LINK_X, LINK_ROWS.web);
    const end = Date.now() + 5000;
    let lit;
    while (!(lit = firstDifference(await links.canvasPixels(), readPng(readFileSync(linkProof("0-0-0")))))) {
      assert.ok(Date.now() < end, "the link under the pointer does not light up");
      await sleep(100);
    }
    await shot(links, "link");
    assert.deepEqual(await newTabsAfter(browser, () => links.click(LINK_X, LINK_ROWS.web), true), [landing]);
    assert.deepEqual(await newTabsAfter(browser, () => links.click(LINK_X, LINK_ROWS.file), true),
                     [`${base}links/README.txt`]);
    for (const row of ["script", "local"]) {
      assert.deepEqual(await newTabsAfter(browser, () => links.click(LINK_X, LINK_ROWS[row]), false), [],
                       `the ${row} link opened a tab`);
    }
    assert.equal(await links.evaluate("vusk.state"), "running");
  });
  await links.close();

  const outro = await browser.open(`${base}outro/?clock=${CLOCK}&outro=${OUTRO_TIMES.join(",")}`, VIEW);
  await check("the outro's frames at scene times, byte for byte as vusk-tool outro --at renders them", async () => {
    await outro.waitFor("vusk.state === 'running'", { timeout: 30000, what: "the program to start" });
    await sleep(500);
    await clickControl(outro, "start");
    await expectCanvas(outro, proof("menu-0"), "the menu");
    await outro.key("Escape");
    for (const t of OUTRO_TIMES) {
      await expectCanvas(outro, join(work, "outro-frames", `outro-${t}.png`), `the outro at ${t}`);
      if (t === OUTRO_TIMES[1]) await shot(outro, "outro");
      await outro.key("a");
    }
  });
  await outro.close();

  await check("a damaged vusk.dat shows the desktop's error, naming the file, in the page and nothing else", async () => {
    const damaged = await browser.open(`${base}damaged/`, VIEW);
    await damaged.waitFor("vusk.state === 'running'", { timeout: 30000, what: "the program to start" });
    await sleep(500);
    await clickControl(damaged, "start");
    await damaged.waitFor("vusk.state === 'error'", { what: "the error" });
    assert.equal((await damaged.evaluate("document.getElementById('error-text').textContent")).trimEnd(), damagedError);
    const shown = await damaged.evaluate(
      "['canvas', 'loading', 'error', 'ended'].filter((id) => !document.getElementById(id).hidden)",
    );
    assert.deepEqual(shown, ["error"]);
    await damaged.close();
  });
} catch (e) {
  failures.push(e.message);
  console.log(`FAILED: ${e.stack}`);
  if (browser) console.log(`chromium said:\n${browser.stderr.join("\n")}`);
} finally {
  if (browser) await browser.close();
  if (server) server.kill();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} failed` : "all passed");
process.exit(failures.length ? 1 : 0);
