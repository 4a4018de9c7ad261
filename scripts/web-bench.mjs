// Runs a benchmark program published as a site (vusk-tool web with its
// runtime) in headless chromium and prints what it printed, for
// scripts/bench-web.
//   node scripts/web-bench.mjs SITE
import { launch } from "./web-cdp.mjs";
import { serve } from "./web-serve.mjs";

const TIMEOUT_MS = 180000;

if (process.argv.length !== 3) {
  console.error("usage: node scripts/web-bench.mjs SITE");
  process.exit(2);
}
const server = await serve(process.argv[2]);
const browser = await launch();
let status = 0;
try {
  const page = await browser.open(server.url);
  await page.waitFor("vusk.state === 'ended' || vusk.state === 'error'", {
    timeout: TIMEOUT_MS,
    what: "the benchmark to end",
  });
  const error = await page.evaluate("vusk.error");
  if (error) throw new Error(error);
  for (const line of page.console) if (line.startsWith("log: ")) console.log(line.slice(5));
} catch (e) {
  console.error(`web-bench: ${e.message}`);
  status = 1;
} finally {
  await browser.close();
  await server.close();
}
process.exit(status);
