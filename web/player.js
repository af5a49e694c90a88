// The page: opens a recording (file chooser, drop, or ?src=URL) and plays it through Web Audio
// with a play/pause button and a seek bar. A worker reads and decodes the file; the page plays
// it a few seconds ahead, a piece at a time, so memory stays small for any length and the page
// never waits on the decoder.
import { SAMPLE_RATE, FRAME_MS, FRAME_SAMPLES, frameAt } from './lbr_decode.js';

const $ = (id) => document.getElementById(id);
const worker = new Worker(new URL('./lbr_worker.js', import.meta.url), { type: 'module' });

// How far ahead of the playing position pieces are decoded and scheduled; the first piece is
// short, so that sound starts soon after Play.
const AHEAD_SECONDS = 3;
const FIRST_PIECE_FRAMES = 4;
const PIECE_FRAMES = 42;  // about 2 s

let audio = null;        // AudioContext, made on first use (browsers want a gesture to start it)
let frames = 0;
let durationMs = 0;
let pausedAtMs = 0;
let timer = 0;
// The stream now playing, or null: the next frame to ask for, when the next piece starts on the
// audio clock, the nodes scheduled, and a number that tells its answers from an earlier stream's.
let stream = null;
let generation = 0;

// Answers of the worker by request number; opening answers the pending `opening`.
let requests = 0;
const pending = new Map();
let opening = null;
worker.onmessage = ({ data }) => {
  if (data.memory) window.harborlark.wasmBytes = data.wasmBytes;
  else if (data.progress) showProgress(data.fraction);
  else if (data.failed && data.id) pending.get(data.id)?.(new Int16Array(0));
  else if (data.opened || data.failed) opening?.(data);
  else if (data.decoded) pending.get(data.id)?.(data.samples);
  if (data.id) pending.delete(data.id);
};
const ask = (message) => new Promise((resolve) => {
  const id = ++requests;
  pending.set(id, resolve);
  worker.postMessage({ ...message, id });
});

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
  if (!stream) return pausedAtMs;
  return Math.min(durationMs, Math.max(stream.fromMs, (audio.currentTime - stream.startedAt) * 1000));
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

function showProgress(fraction) {
  $('progress').hidden = fraction >= 1;
  $('progress').value = fraction;
}

function showPlaying(playing) {
  $('play').textContent = playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-label', playing ? 'Pause' : 'Play');
}

function stopStream() {
  if (!stream) return;
  ++generation;
  for (const node of stream.nodes) {
    node.onended = null;
    node.stop();
  }
  stream = null;
  clearInterval(timer);
}

// Asks for the next piece and schedules it right after the last one.
async function feed(current) {
  while (stream === current && current.next < frames && current.ahead() < AHEAD_SECONDS && !current.asking) {
    const count = current.next === current.first ? FIRST_PIECE_FRAMES : PIECE_FRAMES;
    current.asking = true;
    const samples = await ask({ decode: true, from: current.next, count, fresh: current.next === current.first });
    current.asking = false;
    if (stream !== current || samples.length === 0) return;
    current.next += samples.length / FRAME_SAMPLES;
    const piece = audio.createBuffer(1, samples.length, SAMPLE_RATE);
    const channel = piece.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
    const node = audio.createBufferSource();
    node.buffer = piece;
    node.connect(audio.destination);
    if (current.nodes.length === 0) {
      current.at = Math.max(current.at, audio.currentTime);
      current.startedAt = current.at - current.fromMs / 1000;
      // When the first sound reaches the output, for the benchmark.
      window.harborlark.firstSoundAt =
        performance.now() + (current.at - audio.currentTime + (audio.baseLatency || 0) + (audio.outputLatency || 0)) * 1000;
    }
    node.start(current.at);
    current.at += piece.duration;
    current.nodes.push(node);
    node.onended = () => {
      current.nodes.splice(current.nodes.indexOf(node), 1);
      if (stream === current && current.nodes.length === 0 && current.next >= frames) ended();
    };
  }
}

function ended() {
  stopStream();
  pausedAtMs = 0;
  showPlaying(false);
  showPosition();
}

function play(fromMs) {
  stopStream();
  audio ??= new AudioContext();
  audio.resume();
  const first = frameAt(fromMs);
  if (first >= frames) return ended();
  const current = {
    first, next: first, fromMs: first * FRAME_MS, at: audio.currentTime, startedAt: audio.currentTime, nodes: [],
    asking: false, ahead: () => current.at - audio.currentTime,
  };
  stream = current;
  window.harborlark.playPressedAt = performance.now();
  feed(current);
  timer = setInterval(() => {
    showPosition();
    feed(current);
  }, 100);
  showPlaying(true);
}

function pausedAtMsOrNow() {
  return frameAt(positionMs()) * FRAME_MS;
}

function pause() {
  pausedAtMs = positionMs();
  stopStream();
  showPlaying(false);
  showPosition();
}

// Where playback starts for a position of the seek bar: whole frames, in samples.
function seek(ms) {
  const clamped = Math.min(Math.max(0, ms), durationMs);
  pausedAtMs = frameAt(clamped) * FRAME_MS;
  if (stream) play(pausedAtMs);
  else showPosition();
  return frameAt(clamped) * FRAME_SAMPLES;
}

// `file`: a Blob of the recording; the worker reads it a piece at a time.
async function open(file, name) {
  stopStream();
  $('error').hidden = true;
  showNote('');
  $('player').hidden = true;
  const state = window.harborlark;
  state.error = null;
  showProgress(0);
  const opened = await new Promise((resolve) => {
    opening = resolve;
    worker.postMessage({ open: true, blob: file });
  });
  opening = null;
  showProgress(1);
  if (opened.failed) {
    state.error = opened.message;
    showError(state.error);
    return;
  }
  frames = opened.frames;
  durationMs = frames * FRAME_MS;
  state.durationMs = durationMs;
  pausedAtMs = 0;
  $('name').textContent = name;
  $('seek').max = String(durationMs);
  $('player').hidden = false;
  showPosition();
  showNote(damageNote(opened));
}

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
    await open(await response.blob(), url.split('/').pop() || url);
  } catch (error) {
    window.harborlark.error = `Cannot load ${raw}: ${error.message}`;
    showError(window.harborlark.error);
  }
}

async function openFile(file) {
  await open(file, file.name);
}

// What the page offers its tests and the benchmark: every decoded sample (decoded only when
// asked), the duration, the seek, when Play was pressed and when the first sound was scheduled.
window.harborlark = {
  durationMs: 0, error: null, seek, ready: null, playPressedAt: 0, firstSoundAt: 0, wasmBytes: 0,
  samples: () => ask({ all: true }),
};

const togglePlay = () => (stream ? pause() : play(pausedAtMs));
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
window.harborlark.ready = src ? openUrl(src) : Promise.resolve();
