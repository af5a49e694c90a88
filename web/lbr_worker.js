// Reads and decodes a recording away from the page, so that the page never waits on it: the
// file stays a Blob (which the browser may keep on disk), its frames are found by their length
// bytes a piece at a time, and the page asks for a few seconds of samples at a time.
//
// Messages in: { open, blob }, { decode, id, from, count, fresh }, { all, id }.
// Messages out: { progress, fraction }, { opened, frames, emptyFrames, cutBytes } or
// { failed, id, message }, { decoded, id, from, samples }, { memory, wasmBytes } with each answer.
import createDecoderModule from './lbr_decoder.mjs';
import { FRAME_SAMPLES, HEADER_PROBE_BYTES, FrameDecoder, LbrError, framesStart, walkFrames } from './lbr_decode.js';

const READ_PIECE = 1 << 20;
const MAX_PIECE_FRAMES = 512;
const wasmReady = createDecoderModule();

let file = null;       // the Blob
let starts = new Uint32Array(0);
let frames = 0;
let framesEnd = 0;     // where the last whole frame ends
let decoder = null;
let nextFrame = -1;    // the frame the decoder's state has reached

function addFrame(offset) {
  if (frames === starts.length) {
    const grown = new Uint32Array(Math.max(1024, starts.length * 2));
    grown.set(starts);
    starts = grown;
  }
  starts[frames++] = offset;
}

async function open(blob) {
  const wasm = await wasmReady;
  file = blob;
  frames = 0;
  starts = new Uint32Array(0);
  nextFrame = -1;
  decoder ??= new FrameDecoder(wasm, MAX_PIECE_FRAMES);
  const head = new Uint8Array(await blob.slice(0, HEADER_PROBE_BYTES).arrayBuffer());
  let at = framesStart(wasm, head);
  let emptyFrames = 0;
  let reported = 0;
  while (at < blob.size) {
    const bytes = new Uint8Array(await blob.slice(at, Math.min(blob.size, at + READ_PIECE)).arrayBuffer());
    const next = walkFrames(bytes, at, at, (offset, empty) => {
      addFrame(offset);
      if (empty) ++emptyFrames;
    });
    if (next === at) break;  // a frame cut short by the end of the file
    at = next;
    if (at - reported > 8 * READ_PIECE) {
      reported = at;
      postMessage({ progress: true, fraction: at / blob.size });
    }
  }
  framesEnd = Math.min(at, blob.size);
  postMessage({ opened: true, frames, emptyFrames, cutBytes: Math.max(0, blob.size - framesEnd) });
}

// `count` frames from `from`, decoded on from the decoder's state unless `fresh` (a new start).
async function decode(from, count, fresh) {
  count = Math.min(count, frames - from, MAX_PIECE_FRAMES);
  if (count <= 0) return new Int16Array(0);
  if (fresh || from !== nextFrame) decoder.reset();
  const end = from + count < frames ? starts[from + count] : framesEnd;
  const bytes = new Uint8Array(await file.slice(starts[from], end).arrayBuffer());
  nextFrame = from + count;
  return decoder.decode(bytes, count);
}

// Every sample at once: only the tests ask, to compare with the tool.
async function decodeAll() {
  const samples = new Int16Array(frames * FRAME_SAMPLES);
  for (let from = 0; from < frames; from += MAX_PIECE_FRAMES)
    samples.set(await decode(from, MAX_PIECE_FRAMES, from === 0), from * FRAME_SAMPLES);
  return samples;
}

const memory = async () => (await wasmReady).HEAPU8.buffer.byteLength;

onmessage = async ({ data }) => {
  try {
    if (data.open) {
      await open(data.blob);
    } else if (data.decode) {
      const samples = await decode(data.from, data.count, data.fresh);
      postMessage({ decoded: true, id: data.id, from: data.from, samples }, [samples.buffer]);
    } else if (data.all) {
      const samples = await decodeAll();
      postMessage({ decoded: true, id: data.id, from: 0, samples }, [samples.buffer]);
    }
    postMessage({ memory: true, wasmBytes: await memory() });
  } catch (error) {
    const message = error instanceof LbrError ? error.message : `This file cannot be played: ${error.message}`;
    postMessage({ failed: true, id: data.id, message });
  }
};
