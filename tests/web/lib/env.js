// Where the programs and the site the browser tests use are. CTest passes
// them in the environment; by hand (npm test) the usual build folders are
// looked in.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const webTestsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = path.resolve(webTestsDir, '../..');

function firstExisting(envName, candidates) {
  if (process.env[envName]) return process.env[envName];
  return candidates.map((c) => path.join(repoDir, c)).find((c) => fs.existsSync(c)) ?? null;
}

export const radioSimPath = () => firstExisting('MORVANE_RADIO_SIM',
  ['build-webtests/sim/morvane-radio-sim', 'build/sim/morvane-radio-sim']);
export const ptyBridgePath = () => firstExisting('MORVANE_PTY_BRIDGE',
  ['build-webtests/tests/web/morvane-test-pty-bridge', 'build/tests/web/morvane-test-pty-bridge']);
export const radioCliPath = () => firstExisting('MORVANE_RADIO_CLI',
  ['build-webtests/cli/morvane-radio-cli', 'build/cli/morvane-radio-cli']);
export const siteDir = () => process.env.MORVANE_WEB_SITE || path.join(repoDir, 'build-web/site');
export const chromiumPath = () => process.env.MORVANE_CHROMIUM || '/usr/bin/chromium';

// Why the browser tests cannot run here, or null when they can.
export function missingForBrowserTests({ needSite = true } = {}) {
  const missing = [];
  if (needSite && !fs.existsSync(path.join(siteDir(), 'index.html'))) {
    missing.push(`the web site is not built (no ${path.join(siteDir(), 'index.html')}; ./run web build makes it)`);
  }
  if (!fs.existsSync(chromiumPath())) missing.push(`no Chromium at ${chromiumPath()} (Debian package chromium)`);
  if (!fs.existsSync(path.join(webTestsDir, 'node_modules/playwright-core'))) {
    missing.push('playwright-core is not installed (npm ci in tests/web)');
  }
  const sim = radioSimPath();
  if (!sim || !fs.existsSync(sim)) missing.push('morvane-radio-sim is not built');
  const bridge = ptyBridgePath();
  if (!bridge || !fs.existsSync(bridge)) missing.push('morvane-test-pty-bridge is not built');
  return missing.length ? missing.join('; ') : null;
}
