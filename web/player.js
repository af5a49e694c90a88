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

// m:ss.t below an hour, h:mm:ss from an hour on.
function formatTime(ms) {
  const tenths = Math.floor(ms / 100);
  const seconds = Math.floor(tenths / 10) % 60;
  const minutes = Math.floor(tenths / 600);
  if (minutes >= 60)
    return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${String(seconds).padStart(2, '0')}`;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}

function positionMs() {
  return source ? Math.min(durationMs, (audio.currentTime - startedAt) * 1000) : pausedAtMs;
}

function showPosition() {
  const ms = positionMs();
  $('seek').value = String(ms);
  $('seek').setAttribute('aria-valuetext', `${formatTime(ms)} of ${formatTime(durationMs)}`);
  $('time').textContent = `${formatTime(ms)} / ${formatTime(durationMs)}`;
}

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
}

function showNote(text) {
  $('note').textContent = text;
  $('note').hidden = !text;
}

// What the page says about damage it played past, by the file decoders' rule.
function damageNote(decoded) {
  const parts = [];
  if (decoded.emptyFrames > 0)
    parts.push(`${decoded.emptyFrames === 1 ? 'a frame' : `${decoded.emptyFrames} frames`} of length 0 played as silence`);
  if (decoded.cutBytes > 0) parts.push('its last frame is cut short and was left out');
  return parts.length ? `This recording is damaged: ${parts.join('; ')}.` : '';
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

function pausedAtMsOrNow() {
  return frameAt(positionMs()) * FRAME_MS;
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
  showNote('');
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
    showNote(damageNote(decoded));
  } catch (error) {
    state.error = error instanceof LbrError ? error.message : `This file cannot be played: ${error.message}`;
    showError(state.error);
  }
}

// `raw`: the src parameter as written in the address, shown as given when it cannot be used.
async function openUrl(raw) {
  try {
    let url;
    try {
      url = decodeURIComponent(raw.replace(/\+/g, ' '));
    } catch {
      throw new Error('the address is malformed');
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    await open(new Uint8Array(await response.arrayBuffer()), url.split('/').pop() || url);
  } catch (error) {
    window.harborlark.error = `Cannot load ${raw}: ${error.message}`;
    showError(window.harborlark.error);
  }
}

async function openFile(file) {
  await open(new Uint8Array(await file.arrayBuffer()), file.name);
}

// What the page offers its tests: the decoded samples, the duration, the seek and the decoder.
window.harborlark = { samples: null, durationMs: 0, error: null, seek, wasm: wasmReady, ready: null };

const togglePlay = () => (source ? pause() : play(pausedAtMs));
$('play').addEventListener('click', togglePlay);
$('seek').addEventListener('input', (event) => seek(Number(event.target.value)));
// Steps that fit any length: 5 s on the arrows, a tenth of the message on PageUp and PageDown.
$('seek').addEventListener('keydown', (event) => {
  const step = { ArrowLeft: -5000, ArrowDown: -5000, ArrowRight: 5000, ArrowUp: 5000,
                 PageDown: -durationMs / 10, PageUp: durationMs / 10, Home: -Infinity, End: Infinity }[event.key];
  if (step === undefined) return;
  event.preventDefault();
  seek(Math.min(durationMs, Math.max(0, pausedAtMsOrNow() + step)));
});
// Space plays and pauses anywhere on the page, as media players do; the controls that take
// Space themselves keep it.
document.addEventListener('keydown', (event) => {
  if (event.key !== ' ' || $('player').hidden || event.target.closest?.('button, input[type=file], a')) return;
  event.preventDefault();
  togglePlay();
});
$('file').addEventListener('change', (event) => event.target.files[0] && openFile(event.target.files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files[0]) openFile(event.dataTransfer.files[0]);
});

// The src parameter as written: URLSearchParams would turn a malformed escape into mojibake.
const src = location.search.slice(1).split('&').find((part) => part.startsWith('src='))?.slice(4);
window.harborlark.ready = src ? openUrl(src) : wasmReady.then(() => undefined);
