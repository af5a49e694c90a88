// The LBR recording file as the page reads it, with the WebAssembly decoder: the header probe,
// the walk of the frames' length bytes, and frames decoded a piece at a time. Kept apart from
// the page so the worker, the browser test and the benchmark call exactly what the player calls.
//
// Damage follows the file decoders' one rule: a length byte of 0 is an empty one-byte frame, and
// a last frame cut short is left out, never read past its end.

export const SAMPLE_RATE = 8000;
export const FRAME_SAMPLES = 384;
export const FRAME_MS = 48;
export const MAX_FRAME_BYTES = 255;
export const HEADER_PROBE_BYTES = 255;

// The frame index a start position lands on: whole frames before it, as the sound engine's
// player seeks.
export function frameAt(milliseconds) {
  return Math.max(0, Math.floor(milliseconds / FRAME_MS));
}

export class LbrError extends Error {}

const startsWith = (bytes, at, text) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));

// Why bytes that are no recording the decoder plays cannot be played, told as well as the
// first bytes allow.
function refusal(bytes, probe) {
  if (bytes.length === 0) return 'This file is empty: there is no voice message in it.';
  // A tag alone proves little (text may start with "ZUL "); the recorder's header block does.
  if (probe === 2 && bytes[0] === 32) return 'This LBR voice message has a header block the player cannot play.';
  const lbrStart = startsWith(bytes, 0, 'ZUL ') || startsWith(bytes, 0, ' \0\0\0') ||
                   startsWith(bytes, 16, 'ZUL ') || startsWith(bytes, 16, 'QUOR');
  if (bytes.length < 32 && (lbrStart || (bytes[0] === 32 && bytes.length < 16)))
    return 'This voice message is cut short: its header block is incomplete.';
  if (startsWith(bytes, 0, 'RIFF') && startsWith(bytes, 8, 'WAVE'))
    return 'This is a WAV file, not an LBR voice message.';
  if (startsWith(bytes, 0, 'ID3') || (bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0))
    return 'This is an MPEG audio file, not an LBR voice message.';
  return 'This is not an LBR voice message: its header block is missing.';
}

// Where the frames of the file that starts with `head` (up to HEADER_PROBE_BYTES) begin; throws
// an LbrError that says what the file is when the decoder cannot play it.
export function framesStart(wasm, head) {
  const data = wasm._malloc(Math.max(1, head.length));
  const info = wasm._malloc(12);
  try {
    if (!data || !info) throw new LbrError('There is not enough memory to decode this file.');
    wasm.HEAPU8.set(head, data);
    const probe = wasm._lbr_web_probe(data, head.length, info);
    if (probe !== 1) throw new LbrError(refusal(head, probe));
    return wasm.HEAPU32[info >> 2];
  } finally {
    wasm._free(info);
    wasm._free(data);
  }
}

// The frames' places, found by their length bytes: `add(offset, empty)` for each whole frame in
// `bytes` (which start at file offset `base`) from offset `at`; returns where the next frame
// starts, which is inside or past `bytes` when a frame runs over their end.
export function walkFrames(bytes, base, at, add) {
  for (let i = at - base; i < bytes.length && i + (bytes[i] || 1) <= bytes.length; i += bytes[i] || 1) {
    add(base + i, bytes[i] === 0);
    at = base + i + (bytes[i] || 1);
  }
  return at;
}

// One decoder with its buffers in the WebAssembly memory: whole frames in, PCM out.
export class FrameDecoder {
  constructor(wasm, maxFrames) {
    this.wasm = wasm;
    this.room = maxFrames * MAX_FRAME_BYTES;
    this.data = wasm._malloc(this.room);
    this.pcm = wasm._malloc(FRAME_SAMPLES * 2);
    this.empty = wasm._malloc(1);
    this.decoder = wasm._lbr_decoder_create();
    if (!this.data || !this.pcm || !this.empty || !this.decoder) {
      this.destroy();
      throw new LbrError('There is not enough memory to decode this file.');
    }
    wasm.HEAPU8[this.empty] = 1;
  }

  // A new stream, as after a seek: the player decodes afresh from the frame that holds the start.
  reset() {
    this.wasm._lbr_decoder_reset(this.decoder);
  }

  // `bytes`: `count` whole frames back to back (at most maxFrames); into `out` at `at` samples.
  decode(bytes, count, out = new Int16Array(count * FRAME_SAMPLES), at = 0) {
    const { wasm } = this;
    wasm.HEAPU8.set(bytes.subarray(0, this.room), this.data);
    let offset = 0;
    for (let frame = 0; frame < count; ++frame) {
      const zero = bytes[offset] === 0;
      const used = zero ? 1 : bytes[offset];
      wasm._lbr_decoder_decode(this.decoder, zero ? this.empty : this.data + offset, zero ? 1 : used, this.pcm);
      out.set(wasm.HEAP16.subarray(this.pcm >> 1, (this.pcm >> 1) + FRAME_SAMPLES), at + frame * FRAME_SAMPLES);
      offset += used;
    }
    return out;
  }

  destroy() {
    const { wasm } = this;
    wasm._lbr_decoder_destroy(this.decoder);
    wasm._free(this.empty);
    wasm._free(this.pcm);
    wasm._free(this.data);
  }
}

// A whole file in memory at once (the benchmark's decoding speed). Returns { samples, frames,
// emptyFrames, cutBytes }: emptyFrames counts the length bytes of 0, cutBytes the bytes of a last
// frame cut short.
export function decodeLbr(wasm, bytes) {
  const start = framesStart(wasm, bytes.subarray(0, HEADER_PROBE_BYTES));
  const starts = [];
  let emptyFrames = 0;
  const end = walkFrames(bytes, 0, start, (offset, empty) => {
    starts.push(offset);
    if (empty) ++emptyFrames;
  });
  const frames = starts.length;
  const samples = new Int16Array(frames * FRAME_SAMPLES);
  const piece = 256;
  const decoder = new FrameDecoder(wasm, piece);
  try {
    for (let frame = 0; frame < frames; frame += piece) {
      const count = Math.min(piece, frames - frame);
      const to = frame + count < frames ? starts[frame + count] : end;
      decoder.decode(bytes.subarray(starts[frame], to), count, samples, frame * FRAME_SAMPLES);
    }
  } finally {
    decoder.destroy();
  }
  return { samples, frames, emptyFrames, cutBytes: Math.max(0, bytes.length - end) };
}
