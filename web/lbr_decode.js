// Decodes a whole LBR recording file with the WebAssembly decoder. Kept apart from the page so
// the browser test and the benchmark call exactly what the player calls.

export const SAMPLE_RATE = 8000;
export const FRAME_SAMPLES = 384;
export const FRAME_MS = 48;

// The frame index a start position lands on: whole frames before it, as the sound engine's
// player seeks.
export function frameAt(milliseconds) {
  return Math.max(0, Math.floor(milliseconds / FRAME_MS));
}

export class LbrError extends Error {}

// bytes: Uint8Array of the file. Returns { samples: Int16Array, frames, damagedAt }: damagedAt is
// the byte offset of the first frame that could not be decoded, or -1 when every byte was used.
export function decodeLbr(wasm, bytes) {
  const data = wasm._malloc(bytes.length || 1);
  const info = wasm._malloc(12);
  const pcm = wasm._malloc(FRAME_SAMPLES * 2);
  const decoder = wasm._lbr_decoder_create();
  try {
    if (!data || !info || !pcm || !decoder) throw new LbrError('There is not enough memory to decode this file.');
    wasm.HEAPU8.set(bytes, data);
    if (!wasm._lbr_web_probe(data, bytes.length, info))
      throw new LbrError('This is not an LBR voice message: its header block is missing.');
    const start = wasm.HEAPU32[info >> 2];

    // Length bytes first, so the output is allocated once.
    let frames = 0;
    for (let at = start; at < bytes.length && bytes[at] !== 0 && at + bytes[at] <= bytes.length; at += bytes[at])
      ++frames;
    const samples = new Int16Array(frames * FRAME_SAMPLES);
    let at = start;
    for (let frame = 0; frame < frames; ++frame) {
      const used = wasm._lbr_decoder_decode(decoder, data + at, bytes.length - at, pcm);
      if (used === 0) break;
      samples.set(wasm.HEAP16.subarray(pcm >> 1, (pcm >> 1) + FRAME_SAMPLES), frame * FRAME_SAMPLES);
      at += used;
    }
    if (frames === 0 && at < bytes.length)
      throw new LbrError('This recording is damaged: none of its frames can be decoded.');
    return { samples, frames, damagedAt: at < bytes.length ? at : -1 };
  } finally {
    wasm._lbr_decoder_destroy(decoder);
    wasm._free(pcm);
    wasm._free(info);
    wasm._free(data);
  }
}
