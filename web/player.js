// The page: opens a recording (file chooser, drop, or ?src=URL), decodes it and plays it
// through Web Audio with a play/pause button and a seek bar.
import createDecoderModule from './lbr_decoder.mjs';
import { SAMPLE_RATE, FRAME_MS, FRAME_SAMPLES, frameAt, decodeLbr, LbrError } from './lbr_decode.js';

const $ = (id) => document.getElementById(id);
const wasmReady = createDecoderModule();

let audio = null;        // AudioContext, made on first use (browsers want a gesture to start it)
let buffer = null;       // AudioBuffer of the decoded recording
let source = null;       // the node playing now, or null
let startedAt = 0;       // audio.currentTime at which position 0 would have played
let pausedAtMs = 0;
let durationMs = 0;
let timer = 0;

function formatTime(ms) {
  const tenths = Math.floor(ms / 100);
  const minutes = Math.floor(tenths / 600);
  const seconds = Math.floor(tenths / 10) % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}

function positionMs() {
  return source ? Math.min(durationMs, (audio.currentTime - startedAt) * 1000) : pausedAtMs;
}

function showPosition() {
  const ms = positionMs();
  $('seek').value = String(ms);
  $('time').textContent = `${formatTime(ms)} / ${formatTime(durationMs)}`;
}

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
}

function stopSource() {
  if (!source) return;
  source.onended = null;
  source.stop();
  source = null;
  clearInterval(timer);
}

function play(fromMs) {
  stopSource();
  audio ??= new AudioContext();
  audio.resume();
  const offsetSeconds = (frameAt(fromMs) * FRAME_SAMPLES) / SAMPLE_RATE;
  source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.onended = () => {
    source = null;
    pausedAtMs = 0;
    clearInterval(timer);
    $('play').textContent = 'Play';
    $('play').setAttribute('aria-label', 'Play');
    showPosition();
  };
  source.start(0, offsetSeconds);
  startedAt = audio.currentTime - offsetSeconds;
  timer = setInterval(showPosition, 100);
  $('play').textContent = 'Pause';
  $('play').setAttribute('aria-label', 'Pause');
}

function pause() {
  pausedAtMs = positionMs();
  stopSource();
  $('play').textContent = 'Play';
  $('play').setAttribute('aria-label', 'Play');
  showPosition();
}

// Where playback starts for a position of the seek bar: whole frames, in samples.
function seek(ms) {
  const clamped = Math.min(Math.max(0, ms), durationMs);
  pausedAtMs = frameAt(clamped) * FRAME_MS;
  if (source) play(pausedAtMs);
  else showPosition();
  return frameAt(clamped) * FRAME_SAMPLES;
}

async function open(bytes, name) {
  stopSource();
  $('error').hidden = true;
  $('player').hidden = true;
  const state = window.harborlark;
  state.samples = null;
  state.error = null;
  try {
    const decoded = decodeLbr(await wasmReady, bytes);
    state.samples = decoded.samples;
    durationMs = decoded.frames * FRAME_MS;
    state.durationMs = durationMs;
    audio ??= new AudioContext();
    buffer = audio.createBuffer(1, Math.max(1, decoded.samples.length), SAMPLE_RATE);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < decoded.samples.length; ++i) channel[i] = decoded.samples[i] / 32768;
    pausedAtMs = 0;
    $('name').textContent = name;
    $('seek').max = String(durationMs);
    $('player').hidden = false;
    showPosition();
    if (decoded.damagedAt >= 0)
      showError(`The recording is damaged after ${formatTime(durationMs)}; the part before it plays.`);
  } catch (error) {
    state.error = error instanceof LbrError ? error.message : `This file cannot be played: ${error.message}`;
    showError(state.error);
  }
}

async function openUrl(url) {
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    await open(new Uint8Array(await response.arrayBuffer()), decodeURIComponent(url.split('/').pop() || url));
  } catch (error) {
    window.harborlark.error = `Cannot load ${url}: ${error.message}`;
    showError(window.harborlark.error);
  }
}

async function openFile(file) {
  await open(new Uint8Array(await file.arrayBuffer()), file.name);
}

// What the page offers its tests: the decoded samples, the duration, the seek and the decoder.
window.harborlark = { samples: null, durationMs: 0, error: null, seek, wasm: wasmReady, ready: null };

$('play').addEventListener('click', () => (source ? pause() : play(pausedAtMs)));
$('seek').addEventListener('input', (event) => seek(Number(event.target.value)));
$('file').addEventListener('change', (event) => event.target.files[0] && openFile(event.target.files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files[0]) openFile(event.dataTransfer.files[0]);
});

const src = new URLSearchParams(location.search).get('src');
window.harborlark.ready = src ? openUrl(src) : wasmReady.then(() => undefined);
