// Drives Debian's headless chromium over its DevTools protocol, for the
// browser tests of the web build. The protocol runs over a pipe
// (--remote-debugging-pipe: JSON messages ending in a NUL byte), so no port is
// opened and no WebSocket client is needed (any node from 18 on).
//
//   const browser = await launch();
//   const page = await browser.open("http://127.0.0.1:8000/");
//   await page.waitFor("vusk.state === 'running'");
//   await page.key("Enter");
//   const { width, height, data } = await page.canvasPixels();   // RGBA bytes
//   const { renderer } = await browser.rendererCpu(10);          // % of one core
//   browser.newTabs();                                          // their URLs
//   await browser.close();
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const CHROMIUM = process.env.VUSK_CHROMIUM || "chromium";
const DEFAULT_TIMEOUT_MS = 20000;
const POLL_MS = 100;
const STDERR_KEEP = 40;

// Keys by their DOM name: the code and the Windows key code the page's
// keyboard events carry (SDL maps the key code to its scancode).
const KEYS = {
  Enter: { code: "Enter", keyCode: 13, text: "\r" },
  Escape: { code: "Escape", keyCode: 27 },
  Space: { key: " ", code: "Space", keyCode: 32, text: " " },
  Tab: { code: "Tab", keyCode: 9 },
  Backspace: { code: "Backspace", keyCode: 8 },
  ArrowLeft: { code: "ArrowLeft", keyCode: 37 },
  ArrowUp: { code: "ArrowUp", keyCode: 38 },
  ArrowRight: { code: "ArrowRight", keyCode: 39 },
  ArrowDown: { code: "ArrowDown", keyCode: 40 },
  PageUp: { code: "PageUp", keyCode: 33 },
  PageDown: { code: "PageDown", keyCode: 34 },
  Home: { code: "Home", keyCode: 36 },
  End: { code: "End", keyCode: 35 },
};
for (let n = 1; n <= 12; ++n) KEYS[`F${n}`] = { code: `F${n}`, keyCode: 111 + n };

function keyEvent(name) {
  const known = KEYS[name];
  if (known) return { key: known.key ?? name, code: known.code, keyCode: known.keyCode, text: known.text };
  if (/^[a-zA-Z0-9]$/.test(name)) {
    const upper = name.toUpperCase();
    const code = /[0-9]/.test(name) ? `Digit${name}` : `Key${upper}`;
    return { key: name, code, keyCode: upper.charCodeAt(0), text: name };
  }
  throw new Error(`web-cdp: no key named "${name}"`);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The processor time (user + system) of process PID in clock ticks, or 0
// when it has gone.
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);  // utime, stime
  } catch {
    return 0;
  }
}

// Every process below ROOT with the value of its --type= flag ("renderer",
// "gpu-process", ...; "browser" for the root).
function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (pid) => {
    let type = "browser";
    if (pid !== root) {
      try {
        // Chromium rewrites its command line as one string: split at spaces too.
        const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/);
        const flag = args.find((a) => a.startsWith("--type="));
        type = flag ? flag.slice("--type=".length) : "other";
      } catch {
        return;
      }
    }
    out.push({ pid, type });
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return out;
}

class Connection {
  constructor(toBrowser, fromBrowser) {
    this.toBrowser = toBrowser;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.closed = null;
    let buffered = "";
    fromBrowser.setEncoding("utf8");
    fromBrowser.on("data", (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf("\0")) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.receive(message);
      }
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.closed) return Promise.reject(new Error(`${method}: ${this.closed}`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.toBrowser.write(`${JSON.stringify(message)}\0`);
    });
  }

  fail(reason) {
    this.closed = reason;
    for (const waiting of this.pending.values()) waiting.reject(new Error(`${waiting.method}: ${reason}`));
    this.pending.clear();
  }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
  }

  send(method, params = {}) {
    return this.browser.connection.send(method, params, this.sessionId);
  }

  // The value of a JavaScript expression in the page (a promise is awaited).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
      expression,
      returnByValue: true,
      awaitPromise: true,
    });
    if (exceptionDetails) {
      const text = exceptionDetails.exception?.description ?? exceptionDetails.text;
      throw new Error(`evaluating ${expression}: ${text}`);
    }
    return result.value;
  }

  // Waits until EXPRESSION is true in the page; fails after TIMEOUT ms with
  // WHAT (the expression itself by default) in the message.
  async waitFor(expression, { timeout = DEFAULT_TIMEOUT_MS, what = expression } = {}) {
    const end = Date.now() + timeout;
    let last = "";
    for (;;) {
      try {
        if (await this.evaluate(`Boolean(${expression})`)) return;
      } catch (e) {
        last = ` (last error: ${e.message})`;
      }
      if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}${last}`);
      await sleep(POLL_MS);
    }
  }

  async navigate(url) {
    const loaded = this.browser.nextEvent("Page.loadEventFired", this.sessionId);
    const { errorText } = await this.send("Page.navigate", { url });
    if (errorText) throw new Error(`opening ${url}: ${errorText}`);
    await loaded;
  }

  async reload() {
    const loaded = this.browser.nextEvent("Page.loadEventFired", this.sessionId);
    await this.send("Page.reload", { ignoreCache: true });
    await loaded;
  }

  // A click of the left button at (X, Y) in the page's CSS pixels.
  async click(x, y) {
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", clickCount: 1 });
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", clickCount: 1 });
  }

  async mouseMove(x, y) {
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
  }

  // Where the canvas pixel (X, Y) is in the page's CSS pixels (its centre).
  async canvasPoint(x, y, selector = "#canvas") {
    return this.evaluate(`(() => {
      const c = document.querySelector(${JSON.stringify(selector)});
      const r = c.getBoundingClientRect();
      return { x: r.left + (${x} + 0.5) * r.width / c.width, y: r.top + (${y} + 0.5) * r.height / c.height };
    })()`);
  }

  async clickCanvas(x, y, selector = "#canvas") {
    const point = await this.canvasPoint(x, y, selector);
    await this.click(point.x, point.y);
  }

  // A key pressed and released: NAME is a DOM key name ("Enter", "Escape",
  // "ArrowDown", "F1") or a letter or digit.
  async key(name) {
    const { key, code, keyCode, text } = keyEvent(name);
    const common = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await this.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", ...common, text });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...common });
  }

  // The canvas's pixels as the page holds them: { width, height, data } with
  // data a Buffer of RGBA bytes, row by row from the top. Needs a 2D canvas
  // (SDL's software renderer), not a WebGL one.
  async canvasPixels(selector = "#canvas") {
    const result = await this.evaluate(`(() => {
      const c = document.querySelector(${JSON.stringify(selector)});
      if (!c) return { error: "no element ${selector.replace(/"/g, "")}" };
      const g = c.getContext("2d");
      if (!g) return { error: "the canvas has no 2D context (drawn with WebGL?)" };
      const bytes = g.getImageData(0, 0, c.width, c.height).data;
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, base64: btoa(text) };
    })()`);
    if (result.error) throw new Error(`reading the canvas: ${result.error}`);
    return { width: result.width, height: result.height, data: Buffer.from(result.base64, "base64") };
  }

  // A PNG of what the page shows: all of it, or the element SELECTOR.
  async screenshot(selector = null) {
    const params = { format: "png" };
    if (selector) {
      const box = await this.evaluate(`(() => {
        const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height };
      })()`);
      params.clip = { ...box, scale: 1 };
    }
    const { data } = await this.send("Page.captureScreenshot", params);
    return Buffer.from(data, "base64");
  }

  async close() {
    await this.browser.connection.send("Target.closeTarget", { targetId: this.targetId });
  }
}

export class Browser {
  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.connection = new Connection(child.stdio[3], child.stdio[4]);
    this.stderr = [];
    this.tabs = new Map();  // targetId -> url, of pages not opened by open()
    this.own = new Set();
    this.connection.listeners.push((message) => {
      const info = message.params?.targetInfo;
      if (!info || info.type !== "page" || this.own.has(info.targetId)) return;
      if (message.method === "Target.targetCreated" || message.method === "Target.targetInfoChanged") {
        this.tabs.set(info.targetId, info.url);
      }
    });
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (text) => {
      this.stderr.push(...text.split("\n").filter(Boolean));
      this.stderr.splice(0, Math.max(0, this.stderr.length - STDERR_KEEP));
    });
    child.on("exit", (code, signal) => this.connection.fail(`chromium ended (${signal ?? `status ${code}`})`));
  }

  // Resolves with the params of the next event METHOD (of session SESSION).
  nextEvent(method, session = undefined, timeout = DEFAULT_TIMEOUT_MS) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        remove();
        reject(new Error(`timed out after ${timeout} ms waiting for ${method}`));
      }, timeout);
      const listener = (message) => {
        if (message.method !== method || (session && message.sessionId !== session)) return;
        remove();
        resolve(message.params);
      };
      const remove = () => {
        clearTimeout(timer);
        const at = this.connection.listeners.indexOf(listener);
        if (at >= 0) this.connection.listeners.splice(at, 1);
      };
      this.connection.listeners.push(listener);
    });
  }

  // A new tab at URL, attached, with its console kept in page.console; its
  // viewport WIDTH x HEIGHT CSS pixels, one device pixel each.
  async open(url, { width = 1024, height = 768 } = {}) {
    const { targetId } = await this.connection.send("Target.createTarget", { url: "about:blank" });
    this.own.add(targetId);
    this.tabs.delete(targetId);
    const { sessionId } = await this.connection.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    this.connection.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === "Runtime.consoleAPICalled") {
        page.console.push(`${message.params.type}: ${message.params.args.map((a) => a.value ?? a.description).join(" ")}`);
      } else if (message.method === "Runtime.exceptionThrown") {
        page.console.push(`exception: ${message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text}`);
      }
    });
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    // The page counts as focused, as a tab in front would be.
    await page.send("Emulation.setFocusEmulationEnabled", { enabled: true });
    await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
    await page.navigate(url);
    return page;
  }

  // The addresses of the tabs the pages opened (window.open, links), in the
  // order they appeared.
  newTabs() {
    return [...this.tabs.values()];
  }

  // Processor time of chromium's processes by type ("renderer", "gpu-process",
  // "utility", "zygote", "browser") in clock ticks.
  cpuByType() {
    const totals = {};
    for (const { pid, type } of processTree(this.child.pid)) totals[type] = (totals[type] ?? 0) + cpuTicks(pid);
    return totals;
  }

  // The per cent of one core the renderer processes use over SECONDS, and the
  // same for every process type.
  async rendererCpu(seconds = 10) {
    const hz = 100;  // USER_HZ on Linux
    const before = this.cpuByType();
    await sleep(seconds * 1000);
    const after = this.cpuByType();
    const percent = {};
    for (const type of Object.keys(after)) {
      percent[type] = (100 * (after[type] - (before[type] ?? 0))) / (hz * seconds);
    }
    return { renderer: percent.renderer ?? 0, byType: percent };
  }

  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const ended = new Promise((done) => this.child.once("exit", done));
      this.connection.send("Browser.close").catch(() => {});
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
      await ended;
      clearTimeout(timer);
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Starts headless chromium with a fresh profile.
export async function launch({ extraArgs = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "vusk-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--remote-debugging-pipe",
    `--user-data-dir=${profile}`,
    ...extraArgs,
    "about:blank",
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
  const child = spawn(CHROMIUM, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  const started = new Promise((resolve, reject) => {
    child.once("error", (e) => reject(new Error(`cannot start ${CHROMIUM}: ${e.message} (install chromium: scripts/deps.sh)`)));
    child.once("spawn", resolve);
  });
  await started;
  const browser = new Browser(child, profile);
  try {
    await browser.connection.send("Target.setDiscoverTargets", { discover: true });
    // The tab chromium starts with is not one the pages opened.
    const { targetInfos } = await browser.connection.send("Target.getTargets");
    for (const { targetId } of targetInfos) {
      browser.own.add(targetId);
      browser.tabs.delete(targetId);
    }
  } catch (e) {
    await browser.close();
    throw new Error(`${CHROMIUM} did not answer: ${e.message}\n${browser.stderr.join("\n")}`);
  }
  return browser;
}
