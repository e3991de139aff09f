// Drives the phone page in headless Chromium with a fake camera, one scenario after another.
// After each scenario it prints "RESULT <name> <json>" and waits for a line on stdin, so that
// the caller can take what reached the server before the next one starts.
// Only 127.0.0.1 (and phone.test, mapped to it) is reached; the page's library is served from
// the local npm copy.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const config = JSON.parse(process.argv[2]);
const require = createRequire(config.nodeModules + "/");
const { chromium } = require("playwright-core");
const library = readFileSync(config.nodeModules + "/html5-qrcode/html5-qrcode.min.js");
const tampered = Buffer.from(library);
tampered[tampered.length - 2] ^= 0x01;

const input = createInterface({ input: process.stdin });
const lines = input[Symbol.asyncIterator]();
async function report(name, result) {
  process.stdout.write("RESULT " + name + " " + JSON.stringify(result) + "\n");
  await lines.next();
}

const browser = await chromium.launch({
  executablePath: config.chromium,
  headless: true,
  args: [
    "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run",
    "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
    "--use-file-for-fake-video-capture=" + config.video,
    "--autoplay-policy=no-user-gesture-required",
    "--host-resolver-rules=MAP phone.test 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
  ],
});

async function newContext(libraryBytes) {
  const context = await browser.newContext();
  const seen = { libraryRequests: 0, outside: [] };
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1" || url.hostname === "phone.test") return route.continue();
    if (url.protocol === "https:" && url.pathname.endsWith("/html5-qrcode@2.3.8/html5-qrcode.min.js")) {
      seen.libraryRequests++;
      return route.fulfill({
        status: 200,
        headers: { "content-type": "application/javascript", "access-control-allow-origin": "*" },
        body: libraryBytes,
      });
    }
    seen.outside.push(url.href);
    return route.abort();
  });
  return { context, seen };
}

function watch(page) {
  const w = { posts: [], statuses: [], console: [] };
  page.on("request", (r) => {
    if (r.method() === "POST" && new URL(r.url()).pathname === "/scan") w.posts.push(Date.now());
  });
  page.on("response", (r) => {
    if (r.request().method() === "POST") w.statuses.push(r.status());
  });
  page.on("console", (m) => w.console.push(m.text()));
  return w;
}

const logLines = (page) => page.$$eval("#logConsole div", (ds) => ds.map((d) => d.textContent).reverse());
const base = "http://127.0.0.1:" + config.port;
const withError = async (name, fn) => {
  try {
    return await fn();
  } catch (e) {
    return { error: String(e && e.message ? e.message : e) };
  }
};

// Through a host name that is not a secure context: the error screen, and no camera touched.
await report("insecure", await withError("insecure", async () => {
  const { context, seen } = await newContext(library);
  const page = await context.newPage();
  // An insecure context has no navigator.mediaDevices: put a counting stand-in there, so that a page
  // that reached for the camera anyway would be seen.
  await page.addInitScript(() => {
    window.__mediaCalls = 0;
    const refuse = () => { window.__mediaCalls++; return Promise.reject(new DOMException("blocked", "NotAllowedError")); };
    const md = navigator.mediaDevices;
    if (md) {
      for (const k of ["getUserMedia", "enumerateDevices"]) {
        const f = md[k].bind(md);
        md[k] = (...a) => { window.__mediaCalls++; return f(...a); };
      }
    } else {
      Object.defineProperty(Navigator.prototype, "mediaDevices", {
        configurable: true,
        get: () => ({ getUserMedia: refuse, enumerateDevices: refuse, getSupportedConstraints: () => ({}) }),
      });
    }
  });
  await page.goto("http://phone.test:" + config.port + "/?pairing=" + config.pairing);
  await page.click("#startButton");
  await page.waitForSelector("#errorScreen:not([hidden])", { timeout: 10000 });
  const result = {
    secureContext: await page.evaluate(() => window.isSecureContext),
    mediaCalls: await page.evaluate(() => window.__mediaCalls),
    detail: await page.$$eval("#errorDetail div", (ds) => ds.map((d) => d.textContent)),
    note: await page.textContent("#errorScreen .note"),
    scannerHidden: await page.$eval("#scannerView", (e) => e.hidden),
    welcomeHidden: await page.$eval("#welcomeScreen", (e) => e.hidden),
    logs: await logLines(page),
    outside: seen.outside,
  };
  await context.close();
  return result;
}));

// A library that does not match its digest is not run: the scans find no reader.
await report("tampered", await withError("tampered", async () => {
  const { context, seen } = await newContext(tampered);
  const page = await context.newPage();
  const w = watch(page);
  await page.goto(base + "/?pairing=" + config.pairing);
  await page.click("#startButton");
  await page.waitForFunction(() => document.getElementById("logConsole").textContent.includes("Error: Motor JS no disponible."),
    null, { timeout: 15000 });
  const result = {
    libraryRequests: seen.libraryRequests,
    integrityRefused: w.console.some((t) => t.includes("integrity")),
    readerDefined: await page.evaluate(() => typeof Html5Qrcode !== "undefined"),
    posts: w.posts.length,
    logs: await logLines(page),
  };
  await context.close();
  return result;
}));

// A code posted with a pairing code the server does not know: the failure alert replaces the toast.
await report("refused", await withError("refused", async () => {
  const { context } = await newContext(library);
  const page = await context.newPage();
  const w = watch(page);
  await page.goto(base + "/?pairing=" + config.wrongPairing);
  await page.click("#startButton");
  await page.waitForSelector("#alertToast:not([hidden])", { timeout: 20000 });
  const result = {
    alert: await page.textContent("#alertToast"),
    successHidden: await page.$eval("#successToast", (e) => e.hidden),
    statuses: w.statuses,
    logs: await logLines(page),
  };
  await context.close();
  return result;
}));

// The page's texts are plain text, the log keeps its last lines.
await report("text", await withError("text", async () => {
  const { context } = await newContext(library);
  const page = await context.newPage();
  const w = watch(page);
  await page.goto(base + "/?pairing=" + config.pairing);
  const markup = '<img src=x onerror="window.__ran=1">';
  const logCount = await page.evaluate(() => {
    for (let i = 0; i < 150; i++) addLog("línea " + i);
    return document.querySelectorAll("#logConsole div").length;
  });
  const newest = await page.$eval("#logConsole div", (d) => d.textContent);
  const response = page.waitForResponse((r) => r.request().method() === "POST");
  await page.evaluate((code) => onScanSuccess(code), markup);
  await response;
  await page.waitForTimeout(200);
  const result = {
    lang: await page.evaluate(() => document.documentElement.lang),
    title: await page.title(),
    logCount, newest,
    toast: await page.textContent("#successToast"),
    toastElements: await page.$$eval("#successToast *", (es) => es.map((e) => e.tagName)),
    ran: await page.evaluate(() => window.__ran === 1),
    statuses: w.statuses,
    markup,
  };
  await context.close();
  return result;
}));

// The repeat rule on a clock of our own: the same code is ignored until 2500 ms have passed since it
// was accepted; only the last accepted code is remembered.
await report("repeat", await withError("repeat", async () => {
  const { context } = await newContext(library);
  const page = await context.newPage();
  await page.addInitScript(() => {
    const realNow = Date.now.bind(Date);
    const realFetch = window.fetch.bind(window);
    window.__now = null;
    window.__posted = [];
    Date.now = () => (window.__now === null ? realNow() : window.__now);
    window.fetch = (url, init) => {
      if (String(url).startsWith("/scan")) window.__posted.push([Date.now(), JSON.parse(init.body).barcode]);
      return realFetch(url, init);
    };
  });
  const w = watch(page);
  await page.goto(base + "/?pairing=" + config.pairing);
  const start = 1_900_000_000_000;
  for (const [at, code] of config.repeatSteps) {
    await page.evaluate(([now, c]) => { window.__now = now; onScanSuccess(c); }, [start + at, code]);
  }
  const posted = (await page.evaluate(() => window.__posted)).map(([t, c]) => [t - start, c]);
  const until = Date.now() + 5000;
  while (w.statuses.length < posted.length && Date.now() < until) await page.waitForTimeout(50);
  const result = { posted, statuses: w.statuses };
  await context.close();
  return result;
}));

// Stand-ins put in the page before its script runs: the camera list, the video's ready state and the
// built-in detector; fetch is counted. The detector records each scan as "<strategy>@<ms since the loop started>" (the
// strategy from the newest log line) and answers the row's codes call by call; while held, its answers wait.
function standIns([cameras, answers]) {
  window.__ready = 4;
  window.__scans = [];
  window.__held = null;
  window.__start = 0;
  window.__camera = "";
  window.__fetches = 0;
  const fetch = window.fetch.bind(window);
  window.fetch = (...args) => { window.__fetches++; return fetch(...args); };
  Object.defineProperty(HTMLMediaElement.prototype, "readyState", {
    configurable: true,
    get() { return window.__ready; },
  });
  const md = navigator.mediaDevices;
  const getUserMedia = md.getUserMedia.bind(md);
  md.enumerateDevices = async () => cameras.map((label, i) => ({ kind: "videoinput", label, deviceId: "cam" + i, groupId: "" }));
  md.getUserMedia = (constraints) => {
    const exact = constraints.video.deviceId && constraints.video.deviceId.exact;
    window.__camera = exact ? cameras[Number(exact.slice(3))] : "environment";
    return getUserMedia({ video: true, audio: false });
  };
  window.BarcodeDetector = class {
    detect() {
      const newest = document.querySelector("#logConsole div");
      const strategy = (newest ? newest.textContent : "").match(/\b(S\d+):/);
      window.__scans.push((strategy ? strategy[1] : "?") + "@" + (Date.now() - window.__start));
      const code = answers[window.__scans.length - 1] || "";
      const found = code ? [{ rawValue: code, format: "qr_code" }] : [];
      return window.__held ? new Promise((resolve) => window.__held.push(() => resolve(found))) : Promise.resolve(found);
    }
  };
}

// The page's rules, one fresh page a row, all rows at once, each on the page's own clock (paused; "tick"
// runs it on). The library is refused, so the stand-in detector is the only reader.
const ruleResults = await Promise.all(config.rules.map((row) => withError("rule", async () => {
  const { context } = await newContext(Buffer.alloc(0));
  const page = await context.newPage();
  const w = watch(page);
  const posts = [];
  page.on("request", (r) => {
    if (r.method() === "POST" && new URL(r.url()).pathname === "/scan")
      posts.push(r.headers()["content-type"] + " " + r.postData());
  });
  await page.addInitScript(standIns, [row.cameras, row.answers]);
  await page.clock.install({ time: 1_900_000_000_000 });
  await page.goto(base + "/?pairing=" + config.pairing);
  await page.clock.pauseAt(1_900_000_010_000);
  await page.click("#startButton");
  const until = Date.now() + 10000;
  while (!(await page.evaluate(() => scanIntervalId !== null && video.videoWidth > 0))) {
    if (Date.now() > until) throw new Error("the scan loop did not start");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await page.evaluate(() => { window.__start = Date.now(); });
  for (const step of row.steps) {
    const [verb, arg] = step.split(" ");
    if (verb === "tick") await page.clock.runFor(Number(arg));
    else if (verb === "ready") await page.evaluate((n) => { window.__ready = n; }, Number(arg));
    else if (verb === "hold") await page.evaluate(() => { window.__held = []; });
    else if (verb === "release") await page.evaluate(() => { const h = window.__held; window.__held = null; h.forEach((f) => f()); });
    else if (verb === "capture") await page.evaluate(() => document.getElementById("captureButton").click());
    else throw new Error("unknown step: " + step);
  }
  const fetches = await page.evaluate(() => window.__fetches);
  const settled = Date.now() + 5000;
  while (Math.min(posts.length, w.statuses.length) < fetches && Date.now() < settled)
    await new Promise((resolve) => setTimeout(resolve, 20));
  const answered = row.answers.filter((code) => code !== "");
  const result = {
    scans: (await page.evaluate(() => window.__scans)).join(" "),
    camera: await page.evaluate(() => window.__camera),
    posts: posts.join("\n"),
    log: (await logLines(page)).map((line) => line.replace(/^\[[^\]]*\] /, ""))
      .filter((line) => answered.some((code) => line.includes(code))).join("\n"),
  };
  await context.close();
  return result;
})));
for (const [index, result] of ruleResults.entries()) await report("rule" + index, result);

// The fake camera shows one barcode: it is read, posted, and held in view posts at most twice in 3 s.
await report("scan", await withError("scan", async () => {
  const { context, seen } = await newContext(library);
  const page = await context.newPage();
  const w = watch(page);
  await page.goto(base + "/?pairing=" + config.pairing);
  await page.click("#startButton");
  await page.waitForSelector("#successToast:not([hidden])", { timeout: 20000 });
  const toast = await page.textContent("#successToast");
  const first = w.posts[0] ?? Date.now();
  await page.waitForTimeout(Math.max(0, first + 3000 - Date.now()));
  const postsIn3s = w.posts.filter((t) => t - first < 3000).length;
  await page.waitForFunction(
    () => [...document.querySelectorAll("#logConsole div")].filter((d) => d.textContent.includes("] Auto: ")).length >= 11,
    null, { timeout: 20000 });
  const result = {
    toast, postsIn3s, statuses: w.statuses,
    logs: await logLines(page),
    libraryRequests: seen.libraryRequests,
    scannerShown: await page.$eval("#scannerView", (e) => !e.hidden),
    outside: seen.outside,
  };
  await context.close();
  return result;
}));

await browser.close();
process.stdout.write("DONE\n");
process.exit(0);
