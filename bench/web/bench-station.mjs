// The page's bench station in headless Chromium (run by bench/web-station.sh):
// eight simulated radios provisioned at once from one plan in one page,
// against one radio alone. Each run is a fresh profile: the bench opened,
// the radios added, the plan opened, then Start pressed; timed in the page
// from the press to the record's last line shown. The eight radios listen
// at eight line settings, each found by its own search, so the one radio
// alone is timed at each of those settings in turn, and the eight at once
// are set against the slowest of them (they cannot end before it).
// Medians of RUNS rounds (first argument, default 5).
import { launch } from '../../tests/web/lib/browser.js';
import { serveStatic } from '../../tests/web/lib/server.js';

const rounds = Math.max(3, Number(process.argv[2] ?? 5));
const kRadios = 8;
const plan = ['name,tx_khz,rx_khz,channel_rate', ...Array.from({ length: kRadios },
  (_, i) => `Site ${String(i + 1).padStart(2, '0')},${433000 + 1000 * i},${434000 + 1000 * i},4800`)].join('\r\n');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// One run: `settings` lists each radio's place in the bench's turn of line
// settings; the time from Start to as many lines in the record.
async function provision(url, settings) {
  const browser = await launch({ recordNotices: false });
  try {
    const { page } = browser;
    await page.goto(url);
    await page.getByRole('button', { name: '批量配置', exact: true }).click();
    const bench = page.getByRole('region', { name: '批量配置', exact: true });
    await bench.waitFor();
    for (const [index, place] of settings.entries()) {
      await bench.getByRole('button', { name: '添加模拟电台', exact: true }).click();
      for (let i = 0; i < place; i++) await bench.getByRole('button', { name: '换一台', exact: true }).nth(index).click();
    }
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
      bench.getByRole('button', { name: '打开计划…', exact: true }).click()]);
    await chooser.setFiles({ name: 'sites.csv', mimeType: 'text/csv', buffer: Buffer.from(plan) });
    await bench.getByRole('button', { name: '开始', exact: true }).waitFor();
    const timing = page.evaluate((count) => new Promise((resolve, reject) => {
      let pressed = 0;
      const lines = () => [...document.querySelectorAll('#Bench .bench-record tbody tr')];
      document.addEventListener('click', () => { pressed ||= performance.now(); }, { capture: true, once: true });
      const observer = new MutationObserver(() => {
        const rows = lines();
        if (rows.length < count) return;
        observer.disconnect();
        const results = rows.map((tr) => tr.cells[3].textContent);
        if (results.some((result) => result !== 'ok')) reject(new Error(`results: ${results}`));
        resolve(performance.now() - pressed);
      });
      observer.observe(document.querySelector('#Bench'), { subtree: true, childList: true });
      setTimeout(() => reject(new Error('no record within 120 s')), 120_000);
    }), settings.length);
    await bench.getByRole('button', { name: '开始', exact: true }).click();
    return await timing;
  } finally {
    await browser.close();
  }
}

const server = await serveStatic(process.env.MORVANE_WEB_SITE);
try {
  const places = Array.from({ length: kRadios }, (_, i) => i);
  const together = [];
  const alone = places.map(() => []);
  for (let round = 0; round < rounds; round++) {
    together.push(await provision(server.url, places));
    for (const place of places) alone[place].push(await provision(server.url, [place]));
    process.stderr.write(`\rround ${round + 1}/${rounds}`);
  }
  process.stderr.write('\n');
  const settingsOf = ['9600,O', '4800,N', '2400,E', '1200,O', '9600,N', '4800,E', '2400,O', '1200,N'];
  const out = [`The bench: Start to the record's last line, medians of ${rounds} rounds`, '',
    '| radios | line settings | median | fastest / slowest |', '| --- | --- | ---: | ---: |'];
  const row = (what, settings, values) => out.push(`| ${what} | ${settings} | ${(median(values) / 1000).toFixed(2)} s | `
    + `${(Math.min(...values) / 1000).toFixed(2)} / ${(Math.max(...values) / 1000).toFixed(2)} s |`);
  for (const place of places) row('1 alone', settingsOf[place], alone[place]);
  row(`${kRadios} at once`, 'each its own', together);
  const slowest = Math.max(...alone.map(median));
  out.push(`| **ratio ${kRadios} at once / the slowest alone** (goal ≤ 1.3) | | **${(median(together) / slowest).toFixed(2)}** | |`);
  out.push('', `load average at the end: ${(await import('node:fs')).readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log(out.join('\n'));
} finally {
  await server.close();
}
