// Shared by the browser test and the benchmark: starts the system's Chromium headless, driven by
// puppeteer-core.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

export { serve } from '../static_server.mjs';

// HARBORLARK_CHROMIUM, else chromium or chromium-browser on PATH.
export function findChromium() {
  if (process.env.HARBORLARK_CHROMIUM) return process.env.HARBORLARK_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('Chromium was not found on PATH (set HARBORLARK_CHROMIUM to its path)');
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'harborlark-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
                `--user-data-dir=${profile}`];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), args, headless: true, userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}
