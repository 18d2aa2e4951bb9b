// The browser benchmark: frames a second of the game scene drawn in headless
// Chromium (WebGL 2 on the CPU), and the time of one frame of play without
// drawing in the browser against the native program on the same machine, in
// the same run.
//   node web/bench.mjs [--seconds N] [--frames N]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve, waitInPage } from "./browser.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const opts = { seconds: 10, frames: 1800 };
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, "");
  const n = Number(process.argv[i + 1]);
  if (!(key in opts) || !Number.isInteger(n) || n < 1 || n > 100000) {
    console.error("usage: node web/bench.mjs [--seconds N] [--frames N]");
    process.exit(2);
  }
  opts[key] = n;
}
if (!fs.existsSync(path.join(ROOT, "build/web/zorvane.wasm"))) {
  console.error("zv: no browser build in build/web/; run ./zv setup web, then ./zv web");
  process.exit(2);
}
const NATIVE = path.join(ROOT, "build/release/zorvane");
const PLAY = `autoplay=1&seed=1&fixed-dt=0.0166667`;

function nativeFrame() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-bench-"));
  try {
    execFileSync(NATIVE, ["--headless", "--autoplay", "--seed", "1", "--fixed-dt", "0.0166667", "--frames",
                          String(opts.frames), "--data-dir", dir, "--report", path.join(dir, "report.json")],
                 { stdio: "ignore", timeout: 300000 });
    const r = JSON.parse(fs.readFileSync(path.join(dir, "report.json"), "utf8"));
    return r.frameSeconds / r.frames;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const { server, url } = await serve(path.join(ROOT, "build/web"));
let close = async () => {};
const out = {};
let status = 0;
try {
  const launched = await launch({ width: 540, height: 960 });
  close = launched.close;
  const page = await launched.browser.newPage();

  // Drawn: the animation frames the page gets while the game plays itself.
  await page.goto(`${url}?${PLAY}`);
  await waitInPage(page, () => window.zorvane && window.zorvane.loadMs !== null, 60, "the game to start");
  out.loadMs = Math.round(await page.evaluate(() => zorvane.loadMs));
  await new Promise((r) => setTimeout(r, 2000));
  const f0 = await page.evaluate(() => [zorvane.animationFrames, performance.now()]);
  await new Promise((r) => setTimeout(r, opts.seconds * 1000));
  const f1 = await page.evaluate(() => [zorvane.animationFrames, performance.now()]);
  out.drawnFps = +((f1[0] - f0[0]) / ((f1[1] - f0[1]) / 1000)).toFixed(1);
  out.viewport = "540x960";

  // Not drawn: the same play, frame work only, in the browser and natively.
  await page.goto(`${url}?${PLAY}&headless=1&frames=${opts.frames}`);
  await waitInPage(page, () => window.zorvane && window.zorvane.stopped, 600, `${opts.frames} frames`);
  const report = await page.evaluate(() => zorvane.report);
  const web = report.frameSeconds / report.frames;
  out.frames = report.frames;
  out.browserFrameMs = +(web * 1000).toFixed(3);
  if (fs.existsSync(NATIVE)) {
    const native = nativeFrame();
    out.nativeFrameMs = +(native * 1000).toFixed(3);
    out.browserToNative = +(web / native).toFixed(2);
  } else {
    out.nativeFrameMs = null;
    out.note = "no native build at " + NATIVE;
  }
  out.wasmBytes = fs.statSync(path.join(ROOT, "build/web/zorvane.wasm")).size;
} catch (e) {
  out.failure = String(e && e.stack ? e.stack : e);
  status = 1;
} finally {
  await close();
  server.close();
}
console.log(JSON.stringify(out, null, 2));
process.exit(status);
