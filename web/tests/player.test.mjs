// The web player in the system's headless Chromium: it must give the samples the command-line
// tool decodes, show the duration the tool reports, seek as the sound engine does, play damage
// by the file decoders' rule with a note, say what a file it cannot play is, fit a phone's
// screen and answer the keyboard.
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

const write = (name, bytes) => fs.writeFileSync(path.join(fixtures, name), bytes);
const frameStarts = (bytes) => {
  const starts = [];
  for (let at = 32; at < bytes.length; at += bytes[at] || 1) starts.push(at);
  return starts;
};
const toolSamples = (name) => {
  const decoded = path.join(scratch, `${name}.wav`);
  harborlark('decode', path.join(fixtures, name), decoded);
  return wavData(decoded);
};

// Damage, by the one rule: a zero length byte in the middle is an empty frame; a cut last frame
// is left out, so the page gives what the tool gives for the file without it.
const recording = fs.readFileSync(path.join(fixtures, messages[0].name));
const starts = frameStarts(recording);
write('zero-length.lbr', Buffer.concat([recording.subarray(0, starts[20]), Buffer.from([0]), recording.subarray(starts[20])]));
write('cut-frame.lbr', recording.subarray(0, recording.length - 3));
write('whole-frames.lbr', recording.subarray(0, starts.at(-1)));
const damaged = [
  { name: 'zero-length.lbr', pcm: toolSamples('zero-length.lbr'), note: /damaged: a frame of length 0/ },
  { name: 'cut-frame.lbr', pcm: toolSamples('whole-frames.lbr'), note: /damaged: its last frame is cut short/ },
];

// Files that are no voice message the page plays, made by public tools where they can be.
const header = recording.subarray(0, 32);
execFileSync('twolame', ['--quiet', speech, path.join(fixtures, 'speech.mp2')]);
fs.copyFileSync(speech, path.join(fixtures, 'speech.wav'));
write('empty.lbr', Buffer.alloc(0));
write('cut-header.lbr', header.subarray(0, 20));
write('text.lbr', Buffer.from('ZUL is a name; this file is a note about it, not a voice message.'));
const format1 = Buffer.from(header);
format1[20] = 1;
write('format-1.lbr', format1);
// Over an hour of silent frames, for the time readout's longest form.
const silentFrame = Buffer.from([9, 0, 0, 0, 0, 0, 0, 0, 0]);
write('long.lbr', Buffer.concat([header, Buffer.alloc(76250 * 9).map((_, i) => silentFrame[i % 9])]));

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

const pageSamples = (page) => page.evaluate(async () => {
  const bytes = new Uint8Array((await window.harborlark.samples()).buffer);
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
    // Played on to the end, the pieces run out and the page is back at the start, ready to play.
    await page.evaluate((at) => window.harborlark.seek(at), message.durationMs - 600);
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play', { timeout: 5000 });
    assert.equal(await page.$eval('#seek', (e) => Number(e.value)), 0);
    if (message === messages[0]) {
      fs.mkdirSync(screenshots, { recursive: true });
      await page.screenshot({ path: path.join(screenshots, 'web-player.png') });
    }
  });
}

for (const file of damaged) {
  await check(`${file.name}: damage plays by the one rule, with a note`, async (page) => {
    await load(page, file.name);
    assert.equal(await page.evaluate(() => window.harborlark.error), null);
    const samples = Buffer.from(await pageSamples(page), 'base64');
    assert.ok(samples.equals(file.pcm), 'decoded samples differ from harborlark decode');
    assert.match(await page.$eval('#note', (e) => (e.hidden ? '' : e.textContent)), file.note);
    assert.equal(await page.$eval('#player', (e) => e.hidden), false);
  });
}

for (const [fixture, pattern] of [
  ['speech.wav', /^This is a WAV file, not an LBR voice message\.$/],
  ['speech.mp2', /^This is an MPEG audio file, not an LBR voice message\.$/],
  ['empty.lbr', /^This file is empty/],
  ['cut-header.lbr', /^This voice message is cut short/],
  ['format-1.lbr', /header block the player cannot play/],
  ['text.lbr', /^This is not an LBR voice message: its header block is missing\.$/],
  ['missing.lbr', /404/],
]) {
  await check(`${fixture}: an error says what the file is, instead of a player`, async (page) => {
    await load(page, fixture);
    assert.match(await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent)), pattern);
    assert.equal(await page.$eval('#player', (e) => e.hidden), true);
  });
}

await check('a malformed ?src= is shown as written', async (page) => {
  await page.goto(`${base}?src=%E9%A`);
  await page.waitForFunction(() => Boolean(window.harborlark?.ready));
  await page.evaluate(() => window.harborlark.ready);
  assert.equal(await page.$eval('#error', (e) => e.textContent), 'Cannot load %E9%A: the address is malformed');
});

await check('the seek bar steps 5 s and a tenth, tells its time, and Space plays anywhere', async (page) => {
  await load(page, 'long.lbr');
  const durationMs = await page.evaluate(() => window.harborlark.durationMs);
  assert.equal(durationMs, 3660000);
  await page.focus('#seek');
  const at = () => page.$eval('#seek', (e) => Number(e.value));
  await page.keyboard.press('ArrowRight');
  assert.equal(await at(), 4992);
  assert.equal(await page.$eval('#seek', (e) => e.getAttribute('aria-valuetext')), '0:04.9 of 1:01:00');
  await page.keyboard.press('PageUp');
  assert.equal(await at(), Math.floor((4992 + 366000) / 48) * 48);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Home');
  assert.equal(await at(), 0);
  await page.keyboard.press('End');
  assert.equal(await at(), durationMs);
  await page.keyboard.press('Home');
  await page.click('h1');
  await page.keyboard.press('Space');
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Pause');
  await page.keyboard.press('Space');
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Play');
});

// Nothing sticks out of its box or widens the page, at a phone's widths and a desktop's.
for (const fixture of [messages[0].name, 'long.lbr']) {
  for (const width of [320, 390, 1280]) {
    await check(`${fixture} at ${width} px: nothing overflows`, async (page) => {
      await page.setViewport({ width, height: 844 });
      await load(page, fixture);
      const overflows = await page.evaluate(() => {
        const found = [];
        const page = document.documentElement;
        if (page.scrollWidth > page.clientWidth) found.push(`the page is ${page.scrollWidth} px wide`);
        for (const element of document.querySelectorAll('main, main *')) {
          if (element.closest('[hidden]')) continue;
          const box = element.getBoundingClientRect();
          const parent = element.parentElement.getBoundingClientRect();
          const label = `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}`;
          if (element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX === 'visible')
            found.push(`${label} holds more than its width`);
          if (box.left < parent.left - 1 || box.right > parent.right + 1) found.push(`${label} leaves its parent`);
        }
        return found;
      });
      assert.deepEqual(overflows, []);
      if (fixture === 'long.lbr') assert.equal(await page.$eval('#time', (e) => e.textContent), '0:00.0 / 1:01:00');
      fs.mkdirSync(screenshots, { recursive: true });
      await page.screenshot({ path: path.join(screenshots, `web-player-${fixture.replace('.lbr', '')}-${width}.png`) });
    });
  }
}

await browser.close();
server.close();
process.exit(failures === 0 ? 0 : 1);
