// The browser test: serves build/web/ on 127.0.0.1, lets the game play three
// levels by itself in headless Chromium, reloads the page to check the save
// was kept, takes a screenshot and prints the page's report as JSON. Exits
// non-zero when any check fails.
//   node web/webtest.mjs [--screenshot FILE] [--native PROGRAM]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve, waitInPage } from "./browser.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// The screenshot is kept only where --screenshot says.
const opts = { screenshot: null, native: path.join(ROOT, "build/release/zorvane") };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, "");
  if (!(key in opts) || i + 1 >= process.argv.length) {
    console.error("usage: node web/webtest.mjs [--screenshot FILE] [--native PROGRAM]");
    process.exit(2);
  }
  opts[key] = path.resolve(process.argv[i + 1]);
}

if (!fs.existsSync(path.join(ROOT, "build/web/zorvane.wasm"))) {
  console.error("zv: no browser build in build/web/; run ./zv setup web, then ./zv web");
  process.exit(2);
}
const LEVELS = 3;
const SEED = 1;
const FIXED_DT = "0.0333333";  // two frames of play a drawn frame: the CPU draws slowly here
const SAVE_KEY = "/data/prefs.db#Zorvane.HyperCasual.SystemService.SaveData";

// Names, parameter names and value kinds of the analytics events: what a
// browser run and a native run of the same levels must share.
function shape(entry) {
  if (entry.user_properties) return { user_properties: Object.keys(entry.user_properties) };
  const params = entry.params || {};
  return { event: entry.event, params: Object.keys(params).map((k) => `${k}:${typeof params[k]}`) };
}

// The same run natively, headless: its event log's analytics lines.
function nativeAnalytics() {
  if (!fs.existsSync(opts.native)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvane-native-"));
  try {
    execFileSync(opts.native, ["--headless", "--autoplay", "--levels", String(LEVELS), "--seed", String(SEED),
                               "--fixed-dt", FIXED_DT, "--data-dir", dir], { stdio: "ignore", timeout: 120000 });
    return fs.readFileSync(path.join(dir, "events.jsonl"), "utf8").split("\n").filter(Boolean)
      .map((l) => JSON.parse(l)).filter((e) => e.service === "analytics");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Distinct colours of a PNG, counted by the browser itself.
async function countColours(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, png.toString("base64"));
}

const report = { ok: false, checks: {} };
const { server, url } = await serve(path.join(ROOT, "build/web"));
let close = async () => {};
const consoleErrors = [];
try {
  // The levels play in a small window (the CPU draws every pixel here); the
  // screenshot is taken at the phone size.
  const launched = await launch({ width: 270, height: 480 });
  close = launched.close;
  const page = await launched.browser.newPage();
  page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
  page.on("pageerror", (e) => consoleErrors.push(e.message));

  // 1. Three levels played by the game itself.
  await page.goto(`${url}?autoplay=1&levels=${LEVELS}&seed=${SEED}&fixed-dt=${FIXED_DT}`);
  await waitInPage(page, () => window.zorvane && window.zorvane.loadMs !== null, 60, "the game to start");
  await waitInPage(page, () => window.zorvane.stopped, 600, `${LEVELS} levels`);
  const first = await page.evaluate(() => ({
    loadMs: zorvane.loadMs, report: zorvane.report, analytics: zorvane.analytics, cpi: zorvane.cpi, errors: zorvane.errors,
  }));
  report.loadMs = Math.round(first.loadMs);
  report.levelsCleared = first.report ? first.report.levelsCleared : null;
  report.frames = first.report ? first.report.frames : null;
  report.analyticsEvents = first.analytics.length;
  report.cpiSignals = first.cpi.map((c) => c.event);

  // 2. The same events as a native run of the same levels.
  const native = nativeAnalytics();
  if (native) {
    const a = JSON.stringify(first.analytics.map(shape));
    const b = JSON.stringify(native.map(shape));
    report.checks.sameEventsAsNative = a === b;
    if (a !== b) report.eventMismatch = { browser: first.analytics.map(shape), native: native.map(shape) };
  } else {
    report.checks.sameEventsAsNative = "skipped: no native build at " + opts.native;
  }

  // 3. A reload keeps the progress; the game opens the next level from it.
  await page.setViewport({ width: 540, height: 960, hasTouch: true });
  await page.goto(`${url}?seed=${SEED}`);
  await waitInPage(page, () => window.zorvane && window.zorvane.analytics.some((e) => e.event === "level_start"), 60,
                   "the game to start again");
  const stored = await page.evaluate((key) => localStorage.getItem(key), SAVE_KEY);
  let levelIndex = null;
  try {
    levelIndex = JSON.parse(JSON.parse(stored.slice(1)).userData).levelIndex;
  } catch (e) {
    report.saveProblem = String(e);
  }
  report.levelIndexAfterReload = levelIndex;
  await new Promise((r) => setTimeout(r, 1500));  // the level's first frames

  // 4. What the player sees.
  const png = await page.screenshot({ type: "png" });
  if (opts.screenshot) {
    fs.writeFileSync(opts.screenshot, png);
    report.screenshot = path.relative(ROOT, opts.screenshot);
  }
  report.colours = await countColours(page, png);

  // 5. A player's pointers: a mouse click on the next-weapon button and a tap
  // on the previous-weapon button each change the saved weapon choice.
  const selected = async () => page.evaluate((key) => {
    try {
      return JSON.parse(JSON.parse(localStorage.getItem(key).slice(1)).userData).selectedWeaponIndex;
    } catch (e) {
      return null;
    }
  }, SAVE_KEY);
  const audioState = () => page.evaluate(() => {
    try {
      return AL.currentCtx.audioCtx.state;
    } catch (e) {
      return "no audio context";
    }
  });
  const before = await selected();
  await page.mouse.click(460, 815);
  await new Promise((r) => setTimeout(r, 1000));
  const afterMouse = await selected();
  await page.touchscreen.tap(80, 815);
  await new Promise((r) => setTimeout(r, 1000));
  const afterTouch = await selected();
  report.weaponChoice = { before, afterMouse, afterTouch };
  // For information: headless Chromium lets audio start without a gesture,
  // so this cannot show the wait for the first touch.
  report.audio = await audioState();

  // 6. A player's drags: in a fresh profile on a screen of two device pixels
  // a CSS pixel, mouse and touch drags taken in turn clear the first level.
  // The pistol's reticle starts mid-screen, on the enemy, and moves by the
  // finger's travel: each drag goes down and back, so the aim stays on it.
  const fresh = await launched.browser.createBrowserContext();
  const player = await fresh.newPage();
  player.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
  player.on("pageerror", (e) => consoleErrors.push(e.message));
  await player.setViewport({ width: 270, height: 480, hasTouch: true, deviceScaleFactor: 2 });
  await player.goto(`${url}?seed=${SEED}`);
  await waitInPage(player, () => window.zorvane && window.zorvane.analytics.some((e) => e.event === "level_start"), 60,
                   "the first level for the drags");
  await new Promise((r) => setTimeout(r, 1500));
  report.canvasPixels = await player.evaluate(() => {
    const c = document.getElementById("canvas");
    return `${c.width}x${c.height} for ${c.style.width} x ${c.style.height}`;
  });
  report.dragsToClearFirstLevel = null;
  for (let shot = 0; shot < 12 && report.dragsToClearFirstLevel === null; ++shot) {
    const touch = shot % 2 === 1;
    if (touch) {
      await player.touchscreen.touchStart(135, 340);
    } else {
      await player.mouse.move(135, 340);
      await player.mouse.down();
    }
    for (const dy of [2, 4, 6, 4, 2, 0]) {
      if (touch) await player.touchscreen.touchMove(135, 340 + dy);
      else await player.mouse.move(135, 340 + dy);
      await new Promise((r) => setTimeout(r, 40));
    }
    await new Promise((r) => setTimeout(r, 200));
    if (touch) await player.touchscreen.touchEnd();
    else await player.mouse.up();
    await new Promise((r) => setTimeout(r, 700));
    if (await player.evaluate(() => zorvane.analytics.some((e) => e.event === "level_end"))) {
      report.dragsToClearFirstLevel = shot + 1;
    }
  }
  const playerErrors = await player.evaluate(() => zorvane.errors);
  await fresh.close();

  // 7. The address's options: only known ones, each in its range, reach the game.
  const optionCases = [
    ["?autoplay=1&levels=3&seed=1&fixed-dt=0.0166667", ["--autoplay", "--levels", "3", "--seed", "1", "--fixed-dt", "0.0166667"]],
    ["?autoplay=0&levels=0&seed=-5&fixed-dt=2", []],
    ["?levels=1001&levels=abc&seed=1e3&fixed-dt=0&fixed-dt=.5", ["--fixed-dt", ".5"]],
    ["?assets=/etc&data-dir=/&report=/x&levels=3;rm", []],
    ["?autoplay=maybe&levels=%20%33&seed=12345678901234567890", []],
    ["?frames=10&headless=true", ["--frames", "10", "--headless"]],
  ];
  report.optionMismatches = [];
  for (const [search, want] of optionCases) {
    const got = await page.evaluate((q) => window.zorvaneGameArguments(q), search);
    if (JSON.stringify(got) !== JSON.stringify(want)) report.optionMismatches.push({ search, got, want });
  }
  const third = { errors: await page.evaluate(() => zorvane.errors) };

  const gameErrors = first.report ? first.report.errors : 1;
  report.pageErrors = [...first.errors, ...third.errors, ...playerErrors, ...consoleErrors];
  report.errors = gameErrors + report.pageErrors.length;
  report.wasmBytes = fs.statSync(path.join(ROOT, "build/web/zorvane.wasm")).size;
  report.dataBytes = fs.statSync(path.join(ROOT, "build/web/zorvane.data")).size;

  Object.assign(report.checks, {
    levelsCleared: report.levelsCleared === LEVELS,
    noErrors: report.errors === 0,
    savedLevelIndex: levelIndex === LEVELS,
    colours: report.colours >= 64,
    mouseAndTouch: before !== null && afterMouse !== before && afterTouch === before,
    addressOptions: report.optionMismatches.length === 0,
    dragsClearALevel: report.dragsToClearFirstLevel !== null,
    highDpiCanvas: report.canvasPixels === "540x960 for 270px x 480px",
    cpiLevelSignals: report.cpiSignals.filter((s) => s === "level_start").length === LEVELS + 1 &&
                     report.cpiSignals.filter((s) => s === "level_end").length === LEVELS,
  });
  report.ok = Object.values(report.checks).every((v) => v === true || (typeof v === "string" && v.startsWith("skipped")));
} catch (e) {
  report.failure = String(e && e.stack ? e.stack : e);
} finally {
  await close();
  server.close();
}
console.log(JSON.stringify(report, null, 2));
const results = Object.values(report.checks);
const passed = results.filter((v) => v === true).length;
const skipped = results.filter((v) => typeof v === "string").length;
const failed = results.length - passed - skipped + (report.failure ? 1 : 0);
console.log(`web: ${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ""));
process.exit(report.ok ? 0 : 1);
