// Runs browser test files with Node's test runner, or says why they cannot
// run here (exit 77, which CTest counts as skipped).
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { missingForBrowserTests } from './lib/env.js';

const files = process.argv.slice(2);
const needSite = !files.every((file) => path.basename(file) === 'fake-serial.test.mjs');
const major = Number(process.versions.node.split('.')[0]);
const missing = major < 20 ? `Node.js ${process.versions.node} is too old for playwright-core (20 or later)`
  : missingForBrowserTests({ needSite });
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(77);
}
const concurrency = process.allowedNodeEnvironmentFlags.has('--test-concurrency') ? ['--test-concurrency=3'] : [];
const run = spawnSync(process.execPath, ['--test', ...concurrency, ...files], { stdio: 'inherit' });
process.exit(run.status ?? 1);
