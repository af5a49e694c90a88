// Decoding speed of the web player's decoder in headless Chromium, as x real time, written as a
// benchmark result file that scripts/bench puts in its table.
// Usage: node bench.mjs SITE_DIR CLIP.lbr RUNS OUT.json
import fs from 'node:fs';
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [site, clip, runs, out] = process.argv.slice(2);
const bytes = fs.readFileSync(clip);
const server = await serve(path.resolve(site));
const browser = await launch();
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => Boolean(window.harborlark?.ready));
const results = await page.evaluate(async (base64, runs) => {
  const { decodeLbr, SAMPLE_RATE } = await import('./lbr_decode.js');
  const wasm = await window.harborlark.wasm;
  const file = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const speeds = [];
  for (let run = 0; run < runs; ++run) {
    // Enough repetitions per run for a measurable time.
    const started = performance.now();
    let seconds = 0;
    while (performance.now() - started < 1000) seconds += decodeLbr(wasm, file).samples.length / SAMPLE_RATE;
    speeds.push((seconds * 1000) / (performance.now() - started));
  }
  return speeds.sort((a, b) => a - b);
}, bytes.toString('base64'), Number(runs));
await browser.close();
server.close();
const median = results[Math.floor(results.length / 2)];
fs.writeFileSync(out, JSON.stringify({
  benchmarks: [{ run_name: `decode/${path.basename(clip)} in Chromium`, aggregate_name: 'median', x_realtime: median }],
}));
console.error(`web player decoding: ${median.toFixed(0)} x real time (median of ${runs} runs)`);
