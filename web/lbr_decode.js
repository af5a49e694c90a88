// Decodes a whole LBR recording file with the WebAssembly decoder. Kept apart from the page so
// the browser test and the benchmark call exactly what the player calls.
//
// Damage follows the file decoders' one rule: a length byte of 0 is an empty one-byte frame, and
// a last frame cut short is left out, never read past its end.

export const SAMPLE_RATE = 8000;
export const FRAME_SAMPLES = 384;
export const FRAME_MS = 48;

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

// bytes: Uint8Array of the file. Returns { samples: Int16Array, frames, emptyFrames, cutBytes }:
// emptyFrames counts the length bytes of 0, cutBytes the bytes of a last frame cut short.
export function decodeLbr(wasm, bytes) {
  const data = wasm._malloc(bytes.length || 1);
  const info = wasm._malloc(12);
  const pcm = wasm._malloc(FRAME_SAMPLES * 2);
  const empty = wasm._malloc(1);
  const decoder = wasm._lbr_decoder_create();
  try {
    if (!data || !info || !pcm || !empty || !decoder) throw new LbrError('There is not enough memory to decode this file.');
    wasm.HEAPU8.set(bytes, data);
    wasm.HEAPU8[empty] = 1;
    const probe = wasm._lbr_web_probe(data, bytes.length, info);
    if (probe !== 1) throw new LbrError(refusal(bytes, probe));
    const start = wasm.HEAPU32[info >> 2];

    // Length bytes first, so the output is allocated once.
    let frames = 0;
    let emptyFrames = 0;
    let at = start;
    for (; at < bytes.length && at + (bytes[at] || 1) <= bytes.length; at += bytes[at] || 1) {
      ++frames;
      if (bytes[at] === 0) ++emptyFrames;
    }
    const cutBytes = bytes.length - at;
    const samples = new Int16Array(frames * FRAME_SAMPLES);
    at = start;
    for (let frame = 0; frame < frames; ++frame) {
      const zero = bytes[at] === 0;
      wasm._lbr_decoder_decode(decoder, zero ? empty : data + at, zero ? 1 : bytes.length - at, pcm);
      samples.set(wasm.HEAP16.subarray(pcm >> 1, (pcm >> 1) + FRAME_SAMPLES), frame * FRAME_SAMPLES);
      at += zero ? 1 : bytes[at];
    }
    return { samples, frames, emptyFrames, cutBytes };
  } finally {
    wasm._lbr_decoder_destroy(decoder);
    wasm._free(empty);
    wasm._free(pcm);
    wasm._free(info);
    wasm._free(data);
  }
}
