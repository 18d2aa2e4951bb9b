// The page around the browser build: fits the canvas, turns the query string
// into the game's options, and collects what the game reports.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");

  // Portrait: a phone held upright fills the window; a wider window shows a
  // 9:16 column in its middle.
  function fitCanvas() {
    const w = window.innerWidth, h = window.innerHeight;
    let cw = w, ch = h;
    if (w / h > 9 / 16) cw = Math.round(h * 9 / 16);
    canvas.style.width = cw + "px";
    canvas.style.height = ch + "px";
    canvas.style.left = Math.floor((w - cw) / 2) + "px";
    canvas.style.top = "0px";
  }
  fitCanvas();
  window.addEventListener("resize", fitCanvas);

  // Query-string options. Each value is checked here (and again by the game's
  // own parser); a bad one is logged and left out, so the game's default holds.
  const OPTIONS = {
    "autoplay": { flag: true },
    "levels": { pattern: /^[0-9]{1,4}$/, min: 1, max: 1000, what: "a whole number from 1 to 1000" },
    "seed": { pattern: /^[0-9]{1,15}$/, min: 0, max: Number.MAX_SAFE_INTEGER, what: "a whole number from 0" },
    "fixed-dt": { pattern: /^(0(\.[0-9]{1,9})?|1(\.0{1,9})?|\.[0-9]{1,9})$/, min: 1e-6, max: 1,
                  what: "seconds above 0 and at most 1" },
    // For the benchmark: a run without drawing, and a frame limit.
    "headless": { flag: true },
    "frames": { pattern: /^[0-9]{1,7}$/, min: 1, max: 1000000, what: "a whole number from 1 to 1000000" },
  };
  function gameArguments(search) {
    const args = [];
    const params = new URLSearchParams(search);
    for (const [key, value] of params) {
      const option = OPTIONS[key];
      if (!option) {
        console.warn("zorvane: ignoring the unknown option \"" + key + "\" in the address");
        continue;
      }
      if (option.flag) {
        if (value === "" || value === "1" || value === "true") args.push("--" + key);
        else if (value !== "0" && value !== "false") console.warn("zorvane: ignoring " + key + "=" + value + " (use 1 or 0)");
        continue;
      }
      const n = Number(value);
      if (!option.pattern.test(value) || !(n >= option.min && n <= option.max)) {
        console.warn("zorvane: ignoring " + key + "=" + value + " (" + option.what + ")");
        continue;
      }
      args.push("--" + key, value);
    }
    return args;
  }

  window.zorvaneGameArguments = gameArguments;  // for the page's test
  const state = window.zorvane = {
    arguments: gameArguments(window.location.search),
    startedAt: performance.now(),
    loadMs: null,          // from page start to the game's first frame being scheduled
    running: false,
    loopStarted: false,
    stopped: false,
    exitStatus: null,
    report: null,          // the game's run report, once it stops
    analytics: [],         // every analytics event, as the game's event log keeps them
    cpi: [],               // the CPI kit's signals
    errors: [],            // script errors and aborts
  };

  // The page's own count of animation frames (the game draws one a frame).
  state.animationFrames = 0;
  (function count() { state.animationFrames++; requestAnimationFrame(count); })();

  // The page's callback for analytics events; a host page may replace it.
  window.onZorvaneAnalytics = window.onZorvaneAnalytics || function () {};

  window.addEventListener("error", (e) => state.errors.push(String(e.message || e)));

  window.Module = {
    canvas: canvas,
    arguments: [],
    print: (text) => console.log(text),
    printErr: (text) => console.log(text),  // the engine log's console copy
    onGameMessage(channel, message) {
      if (channel === "analytics") {
        state.analytics.push(message);
        try { window.onZorvaneAnalytics(message); } catch (e) { console.error("zorvane: analytics callback: " + e); }
      } else if (channel === "cpi") {
        state.cpi.push(message);
      }
    },
    onGameLoopStarted() { state.loopStarted = true; },
    onGameStopped() {
      state.running = false;
      state.stopped = true;
      try {
        state.report = JSON.parse(new TextDecoder().decode(Module.FS.readFile("/data/report.json")));
      } catch (e) {
        state.errors.push("no run report: " + e);
      }
    },
    onAbort(what) {
      state.errors.push("aborted: " + what);
      status.textContent = "the game stopped with an error";
      status.style.display = "";
    },
    setStatus(text) { if (text) status.textContent = text; },
    onRuntimeInitialized() {
      status.style.display = "none";
      const args = ["--assets", "/assets", "--data-dir", "/data", "--report", "/data/report.json"].concat(state.arguments);
      state.running = true;
      try {
        state.exitStatus = Module.callMain(args);
      } catch (e) {
        if (e !== "unwind") state.errors.push("start failed: " + e);
      }
      // callMain returns at once when the frame loop took over; without a
      // loop the game ended at start (a bad option, a missing scene).
      state.loadMs = performance.now() - state.startedAt;
      if (!state.loopStarted && !state.stopped) {
        state.running = false;
        state.stopped = true;
        state.errors.push("the game ended at start (status " + state.exitStatus + ")");
      }
    },
  };
})();
