// The web player in headless Chromium, written as a benchmark result file that scripts/bench
// puts in its table: the decoder's speed (x real time), and for messages of 1 minute, 2 hours and
// 8 hours the page's memory, the time from Play to the first sound and the longest task that
// blocked the page.
// Usage: node bench.mjs SITE_DIR CLIP.lbr RUNS OUT.json
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [builtSite, clip, runs, out] = process.argv.slice(2);
const bytes = fs.readFileSync(clip);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'harborlark-web-bench-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const site = path.join(scratch, 'site');
fs.cpSync(builtSite, site, { recursive: true });
const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const benchmarks = [];

// Decoding speed: the whole clip decoded again and again in the page.
{
  const page = await browser.newPage();
  await page.goto(base);
  await page.waitForFunction(() => Boolean(window.harborlark?.ready));
  const speeds = await page.evaluate(async (base64, runs) => {
    const { decodeLbr, SAMPLE_RATE } = await import('./lbr_decode.js');
    const createDecoderModule = (await import('./lbr_decoder.mjs')).default;
    const wasm = await createDecoderModule();
    const file = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const speeds = [];
    for (let run = 0; run < runs; ++run) {
      const started = performance.now();
      let seconds = 0;
      while (performance.now() - started < 1000) seconds += decodeLbr(wasm, file).samples.length / SAMPLE_RATE;
      speeds.push((seconds * 1000) / (performance.now() - started));
    }
    return speeds.sort((a, b) => a - b);
  }, bytes.toString('base64'), Number(runs));
  await page.close();
  const median = speeds[Math.floor(speeds.length / 2)];
  benchmarks.push({ run_name: `decode/${path.basename(clip)} in Chromium`, aggregate_name: 'median', x_realtime: median });
  console.error(`web player decoding: ${median.toFixed(0)} x real time (median of ${runs} runs)`);
}

// A message of `minutes`: the clip's frames over and over (each a valid frame).
function message(minutes) {
  const frames = [];
  for (let at = 32; at < bytes.length && at + (bytes[at] || 1) <= bytes.length; at += bytes[at] || 1)
    frames.push(bytes.subarray(at, at + (bytes[at] || 1)));
  const wanted = Math.round((minutes * 60000) / 48);
  const name = `message-${minutes}min.lbr`;
  const fd = fs.openSync(path.join(site, name), 'w');
  fs.writeSync(fd, bytes.subarray(0, 32));
  for (let f = 0; f < wanted; f += frames.length)
    fs.writeSync(fd, Buffer.concat(frames.slice(0, Math.min(frames.length, wanted - f))));
  fs.closeSync(fd);
  return name;
}

// Resident memory of every Chromium process, in bytes.
function chromiumResident() {
  const root = browser.process().pid;
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const parent = Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(pid)]);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch { /* gone */ }
    todo.push(...(children.get(pid) ?? []));
  }
  return total;
}

for (const [label, minutes] of [['1 min', 1], ['2 h', 120], ['8 h', 480]]) {
  const name = message(minutes);
  const figures = [];
  for (let run = 0; run < Number(runs); ++run) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.longestTaskMs = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longestTaskMs = Math.max(window.longestTaskMs, entry.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    await page.goto(base);
    await page.waitForFunction(() => Boolean(window.harborlark?.ready));
    const before = chromiumResident();
    await page.goto(`${base}?src=${name}`);
    await page.waitForFunction(() => Boolean(window.harborlark?.ready));
    await page.evaluate(() => window.harborlark.ready);
    await page.click('#play');
    await page.waitForFunction(() => window.harborlark.firstSoundAt > 0);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const state = await page.evaluate(() => ({
      firstSoundMs: window.harborlark.firstSoundAt - window.harborlark.playPressedAt,
      longestTaskMs: window.longestTaskMs, wasmBytes: window.harborlark.wasmBytes,
      pageHeap: performance.memory?.usedJSHeapSize ?? 0, durationMinutes: window.harborlark.durationMs / 60000,
    }));
    let workerHeap = 0;
    for (const worker of page.workers())
      workerHeap += (await worker.client.send('Runtime.getHeapUsage')).usedSize;
    figures.push({
      page_memory_mb: (state.pageHeap + workerHeap + state.wasmBytes) / 2 ** 20,
      browser_growth_mb: (chromiumResident() - before) / 2 ** 20,
      first_sound_ms: state.firstSoundMs,
      longest_task_ms: state.longestTaskMs,
      minutes: state.durationMinutes,
    });
    await page.close();
  }
  const median = (key) => figures.map((f) => f[key]).sort((a, b) => a - b)[Math.floor(figures.length / 2)];
  const result = { run_name: `play/${label}`, aggregate_name: 'median' };
  for (const key of Object.keys(figures[0])) result[key] = median(key);
  benchmarks.push(result);
  console.error(`web player, ${label}: page memory ${result.page_memory_mb.toFixed(1)} MB, browser +${result.browser_growth_mb.toFixed(0)} MB, ` +
                `first sound ${result.first_sound_ms.toFixed(0)} ms, longest task ${result.longest_task_ms.toFixed(0)} ms`);
  fs.rmSync(path.join(site, name));
}

await browser.close();
server.close();
fs.writeFileSync(out, JSON.stringify({ benchmarks }));
