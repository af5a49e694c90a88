// The web player in the system's headless Chromium: it must give the samples the command-line
// tool decodes, show the duration the tool reports, seek as the sound engine does and show an
// error, not a blank page, for a damaged file.
// Usage: node player.test.mjs SITE_DIR HARBORLARK_TOOL SCREENSHOT_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [builtSite, tool, screenshots] = process.argv.slice(2).map((p) => path.resolve(p));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'harborlark-web-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
// A copy of the page with the fixtures beside it, so the built site stays as it is published.
const site = path.join(scratch, 'site');
fs.cpSync(builtSite, site, { recursive: true });
const fixtures = path.join(site, 'test-fixtures');
fs.mkdirSync(fixtures, { recursive: true });

function harborlark(...args) {
  return execFileSync(tool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The PCM bytes of a WAV file's "data" chunk.
function wavData(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length; at += 8 + bytes.readUInt32LE(at + 4) + (bytes.readUInt32LE(at + 4) & 1))
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + bytes.readUInt32LE(at + 4));
  throw new Error(`${file} has no data chunk`);
}

// A spoken message, encoded by the tool at two rates.
const speech = path.join(scratch, 'speech.wav');
execFileSync('espeak-ng', ['-w', speech, 'This voice message was recorded for the web player. Please call me back.']);
const messages = [8, 16].map((kbps) => {
  const name = `message-${kbps}.lbr`;
  harborlark('encode', '--kbps', String(kbps), speech, path.join(fixtures, name));
  const decoded = path.join(scratch, `${name}.wav`);
  harborlark('decode', path.join(fixtures, name), decoded);
  const info = JSON.parse(harborlark('info', '--json', path.join(fixtures, name)));
  return { name, pcm: wavData(decoded), durationMs: info.play_time_ms };
});

// Damaged inputs: not LBR at all, a header with a zero length byte, a header with a cut frame.
const header = fs.readFileSync(path.join(fixtures, messages[0].name)).subarray(0, 32);
fs.writeFileSync(path.join(fixtures, 'not-lbr.lbr'), Buffer.from('RIFF\0\0\0\0WAVEfmt this is not a voice message'));
fs.writeFileSync(path.join(fixtures, 'zero-length.lbr'), Buffer.concat([header, Buffer.from([0, 1, 2, 3])]));
fs.writeFileSync(path.join(fixtures, 'cut-frame.lbr'), Buffer.concat([header, Buffer.from([200, 1, 2, 3])]));

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
let failures = 0;
async function check(name, body) {
  const page = await browser.newPage();
  const logged = [];
  page.on('pageerror', (error) => logged.push(error.message));
  try {
    await body(page);
    assert.deepEqual(logged, [], 'the page threw');
    console.log(`ok - ${name}`);
  } catch (error) {
    ++failures;
    console.log(`not ok - ${name}\n${error.stack}`);
  } finally {
    await page.close();
  }
}

async function load(page, fixture) {
  await page.goto(`${base}?src=test-fixtures/${fixture}`);
  await page.waitForFunction(() => Boolean(window.harborlark?.ready));
  await page.evaluate(() => window.harborlark.ready);
}

const pageSamples = (page) => page.evaluate(() => {
  const bytes = new Uint8Array(window.harborlark.samples.buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
});

for (const message of messages) {
  await check(`${message.name}: samples, duration and seeking agree with the tool and the engine`, async (page) => {
    await load(page, message.name);
    assert.equal(await page.evaluate(() => window.harborlark.error), null);
    const samples = Buffer.from(await pageSamples(page), 'base64');
    assert.equal(samples.length, message.pcm.length);
    assert.ok(samples.equals(message.pcm), 'decoded samples differ from harborlark decode');
    assert.equal(await page.evaluate(() => window.harborlark.durationMs), message.durationMs);
    const total = `${Math.floor(message.durationMs / 60000)}:${String(Math.floor(message.durationMs / 1000) % 60).padStart(2, '0')}.${Math.floor(message.durationMs / 100) % 10}`;
    assert.match(await page.$eval('#time', (e) => e.textContent), new RegExp(`/ ${total.replace('.', '\\.')}$`));
    // The engine starts a play at the frame that holds the position: whole 48 ms frames skipped.
    for (const [ms, frame] of [[0, 0], [47, 0], [48, 1], [1000, 20], [message.durationMs + 500, message.durationMs / 48]])
      assert.equal(await page.evaluate((at) => window.harborlark.seek(at), ms), frame * 384, `seek to ${ms} ms`);
    // Play from 960 ms (the frame that holds 1 s), then pause: the position stays at or after it.
    await page.evaluate(() => window.harborlark.seek(1000));
    await page.click('#play');
    assert.equal(await page.$eval('#play', (e) => e.textContent), 'Pause');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.click('#play');
    assert.equal(await page.$eval('#play', (e) => e.textContent), 'Play');
    assert.ok(Number(await page.$eval('#seek', (e) => e.value)) >= 960, 'paused before where play started');
    if (message === messages[0]) {
      fs.mkdirSync(screenshots, { recursive: true });
      await page.screenshot({ path: path.join(screenshots, 'web-player.png') });
    }
  });
}

for (const [fixture, pattern] of [['not-lbr.lbr', /not an LBR/], ['zero-length.lbr', /damaged/], ['cut-frame.lbr', /damaged/],
                                  ['missing.lbr', /404/]]) {
  await check(`${fixture}: an error is shown instead of a player`, async (page) => {
    await load(page, fixture);
    assert.match(await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent)), pattern);
    assert.equal(await page.$eval('#player', (e) => e.hidden), true);
  });
}

await browser.close();
server.close();
process.exit(failures === 0 ? 0 : 1);
