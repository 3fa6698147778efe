// The bench ("批量配置"): a plan written to several radios at once, each
// read back, a record kept in the browser across a reload and downloaded in
// the command line's format, which the command line then takes as its own.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';
import { BenchView, kEn } from './lib/bench-model.js';
import { radioCliPath } from './lib/env.js';
import { adapter, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { phone, touchFaults } from './lib/phone.js';
import { SimRadio } from './lib/radio.js';

const kPlan = '\ufeffname,tx_khz,rx_khz,interface_rate,channel_rate,parity,site\r\n'
  + '主站,433000,434000,4800,,even,山顶\r\n'
  + 'Remote 1,434000,433000,,2400,,"Farm, north"\r\n'
  + 'Remote 2,434000,433000,2400,2400,none,\r\n'
  + 'Remote 3,434000.5,433000,,,odd,Well\r\n'
  + 'Remote 4,434000,433000,1200,,,\r\n';
// What each row leaves on a radio that had the simulated radio's defaults
// (227000 kHz both ways, 9600 both rates, odd parity), as the radio reports it.
const kWritten = {
  主站: '433000 434000 4800 9600 E', 'Remote 1': '434000 433000 9600 2400 O', 'Remote 2': '434000 433000 2400 2400 N',
  'Remote 3': '434000.5 433000 9600 9600 O', 'Remote 4': '434000 433000 1200 9600 O',
};
const kUntouched = '227000 227000 9600 9600 O';
const kPortIds = ['ch340', 'cp2102', 'ft232'];
const ports = () => [adapter('ch340', 0x1a86, 0x7523), adapter('cp2102', 0x10c4, 0xea60), adapter('ft232', 0x0403, 0x6001)];
const kCliWaitMs = 120_000;

const skipWhy = () => {
  const cli = radioCliPath();
  return skipReason() || (!cli || !fs.existsSync(cli) ? 'morvane-radio-cli is not built' : false);
};

async function cli(args) {
  try {
    const { stdout, stderr } = await promisify(execFile)(radioCliPath(), args, { timeout: kCliWaitMs });
    return { code: 0, stdout, stderr };
  } catch (error) {
    return { code: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

// A radio taken off the adapter `id` and another put on it.
async function putRadio(browser, id, radio) {
  await browser.page.evaluate((port) => globalThis.__fakeSerial.unplug(port), id);
  browser.host.addRadioPort(id, radio);
  await browser.page.evaluate((port) => globalThis.__fakeSerial.plug(port), id);
}

// The radios' parameters by the row each was given in the record.
async function writtenByName(record, radiosByPort) {
  const found = {};
  for (const [name, radio] of radiosByPort) found[name] = (await radio.status()).replace(/\s+/g, ' ');
  return found;
}

// The record's CSV split into lines of fields (no field here holds a line break).
const csvLines = (text) => text.replace(/^\ufeff/, '').split('\r\n').filter(Boolean).map((line) => {
  const fields = [];
  for (const match of line.matchAll(/(?:^|,)("(?:[^"]|"")*"|[^,]*)/g)) {
    const field = match[1];
    fields.push(field.startsWith('"') ? field.slice(1, -1).replace(/""/g, '"') : field);
  }
  return fields;
});

// The lines of a record by name, without the columns that say when and where.
const byName = (lines) => Object.fromEntries(lines.slice(1).map((fields) => [fields[1],
  fields.filter((_, i) => ![0, 2, 3].includes(i))]));

describe('the bench', { skip: skipWhy() }, () => {
  const server = serveSite();

  test('five rows on three ports, each read back equal; the record is the command line\'s, and it takes it', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-bench-'));
    const planFile = path.join(folder, 'sites.csv');
    fs.writeFileSync(planFile, kPlan);
    const radios = Object.fromEntries(await Promise.all(kPortIds.map(async (id) => [id, await SimRadio.start()])));
    const extra = [];
    try {
      await onPage(server(), { ports: ports(), radios }, async ({ page, browser }) => {
        const bench = new BenchView(page);
        await bench.open();
        await bench.openPlan('sites.csv', kPlan);
        for (const id of kPortIds) {
          await bench.region.getByRole('button', { name: new RegExp(id === 'ch340' ? '1a86:7523' : id === 'cp2102'
            ? '10c4:ea60' : '0403:6001') }).click();
        }
        await bench.button('开始').click();
        const first = await bench.waitForRecord(3);
        // Each radio done is taken away and a new one put on its adapter.
        const holders = new Map();
        for (const fields of first) holders.set(fields[1], radios[kPortIds[Number(fields[2].match(/\d+/)[0]) - 1]]);
        for (const id of kPortIds.slice(0, 2)) {
          const next = await SimRadio.start();
          extra.push(next);
          await putRadio(browser, id, next);
        }
        const all = await bench.waitForRecord(5);
        assert.deepEqual(all.map((fields) => fields[3]), ['ok', 'ok', 'ok', 'ok', 'ok']);
        assert.deepEqual(all.map((fields) => fields[1]).sort(), Object.keys(kWritten).sort(), 'each row once');
        for (const fields of all.slice(3)) holders.set(fields[1], extra[Number(fields[2].match(/\d+/)[0]) - 1]);
        assert.deepEqual(await writtenByName(all, holders), kWritten);
        assert.match(await bench.status(), /已完成|全部完成/);

        const [download] = await Promise.all([page.waitForEvent('download'), bench.button('下载记录').click()]);
        assert.equal(download.suggestedFilename(), '记录-sites.csv');
        await download.saveAs(path.join(folder, 'page.csv'));
      });

      // The command line, the same plan on radios as they came: its record
      // holds the same lines but for when and where.
      const cliRadios = await Promise.all(Object.keys(kWritten).map(() => SimRadio.start()));
      extra.push(...cliRadios);
      const cliRecord = path.join(folder, 'cli.csv');
      const run = await cli(['provision', '--plan', planFile, '--record', cliRecord,
        ...cliRadios.flatMap((radio) => ['--port', radio.path])]);
      assert.equal(run.code, 0, run.stderr);
      const page = fs.readFileSync(path.join(folder, 'page.csv'));
      const command = fs.readFileSync(cliRecord);
      assert.deepEqual([...page.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a byte-order mark, as the command line writes');
      assert.ok(page.toString().endsWith('\r\n') && !/[^\r]\n/.test(page.toString()), 'every line ends in CRLF');
      const pageLines = csvLines(page.toString());
      const cliLines = csvLines(command.toString());
      assert.deepEqual(pageLines[0], cliLines[0], 'the same header');
      assert.deepEqual(byName(pageLines), byName(cliLines), 'the same lines, column for column');
      assert.ok(pageLines.slice(1).every((fields) => fields.length === pageLines[0].length));

      // The page's record goes on under the command line: nothing left to do,
      // nothing refused.
      const more = await SimRadio.start();
      extra.push(more);
      const resumed = await cli(['provision', '--plan', planFile, '--record', path.join(folder, 'page.csv'),
        '--port', more.path]);
      assert.equal(resumed.code, 0, resumed.stderr);
      assert.equal((await more.status()).trim().replace(/\s+/g, ' '), kUntouched, 'nothing written to a sixth radio');
      assert.deepEqual(fs.readFileSync(path.join(folder, 'page.csv')), page, 'the record as it was');
    } finally {
      for (const radio of extra) await radio.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a reload in the middle loses nothing, and the station goes on without a row twice', async () => {
    const radios = Object.fromEntries(await Promise.all(kPortIds.slice(0, 2).map(async (id) => [id, await SimRadio.start()])));
    const extra = [];
    try {
      await onPage(server(), { ports: ports().slice(0, 2), radios }, async ({ page, browser }) => {
        const bench = new BenchView(page);
        await bench.open();
        await bench.openPlan('sites.csv', kPlan);
        await bench.region.getByRole('button', { name: /1a86:7523/ }).click();
        await bench.region.getByRole('button', { name: /10c4:ea60/ }).click();
        await bench.button('开始').click();
        const before = await bench.waitForRecord(1);
        await page.reload();
        // The bench comes back by itself, with its plan, record and ports,
        // and the station running.
        await bench.region.waitFor();
        const kept = await bench.waitForRecord(before.length);
        assert.deepEqual(kept.slice(0, before.length), before, 'the lines recorded before the reload');
        const held = await bench.waitForRecord(2);
        // The radios written stay where they are until taken away: none is
        // given a second row.
        for (const id of kPortIds.slice(0, 2)) {
          const next = await SimRadio.start();
          extra.push(next);
          await putRadio(browser, id, next);
        }
        const later = await bench.waitForRecord(4);
        for (const id of kPortIds.slice(0, 2)) {
          const next = await SimRadio.start();
          extra.push(next);
          await putRadio(browser, id, next);
        }
        const all = await bench.waitForRecord(5);
        assert.ok(held.length >= 2 && later.length >= 4);
        assert.deepEqual(all.map((fields) => fields[1]).sort(), Object.keys(kWritten).sort(), 'each row once');
        assert.ok(all.every((fields) => fields[3] === 'ok'));
        // Six radios for five rows: the last one was left as it came.
        const written = await Promise.all([...Object.values(radios), ...extra].map(async (radio) =>
          (await radio.status()).trim().replace(/\s+/g, ' ')));
        assert.deepEqual(written.sort(), [...Object.values(kWritten), kUntouched].sort(),
          'every radio holds one row of its own');
      });
    } finally {
      for (const radio of extra) await radio.stop();
    }
  });

  test('a port pulled out during a write: its row stays open, the other port goes on', async () => {
    const radios = Object.fromEntries(await Promise.all(kPortIds.slice(0, 2).map(async (id) => [id, await SimRadio.start()])));
    const extra = [];
    try {
      await onPage(server(), { ports: ports().slice(0, 2), radios }, async ({ page, browser }) => {
        // The first adapter is pulled out as soon as a write frame (12 bytes)
        // has gone to it, before the radio's answer.
        await page.evaluate(() => {
          const { log } = globalThis.__fakeSerial;
          const push = log.push.bind(log);
          let pulled = false;
          log.push = (...entries) => {
            const count = push(...entries);
            if (!pulled && entries.some((e) => e.op === 'write' && e.port === 'ch340' && e.bytes.split(' ').length === 12)) {
              pulled = true;
              queueMicrotask(() => globalThis.__fakeSerial.unplug('ch340'));
            }
            return count;
          };
        });
        const bench = new BenchView(page);
        await bench.open();
        await bench.openPlan('sites.csv', kPlan.split('\r\n').slice(0, 3).join('\r\n'));
        await bench.region.getByRole('button', { name: /1a86:7523/ }).click();
        await bench.region.getByRole('button', { name: /10c4:ea60/ }).click();
        await bench.button('开始').click();
        const lines = await bench.waitForRecord(2);
        const pulled = lines.find((fields) => fields[2] === '串口1');
        const other = lines.find((fields) => fields[2] === '串口2');
        assert.equal(pulled[3], 'port', 'the pulled port\'s radio recorded as lost');
        assert.equal(other[3], 'ok');
        // The row given back is open for the next radio: the other port's,
        // where its radio answered only after the pull, or else the one
        // plugged in below.
        const open = ['主站', 'Remote 1'].find((name) => name !== other[1]);  // the plan's two rows
        const plan = await bench.table('plan');
        if (other[1] !== pulled[1]) {
          assert.equal(plan.find((row) => row[0] === pulled[1])[6], '上一台已搁置，等待', 'its row is open again');
        }
        // Plugged in again with a radio: the open row goes to it.
        const next = await SimRadio.start();
        extra.push(next);
        await putRadio(browser, 'ch340', next);
        const all = await bench.waitForRecord(3);
        assert.deepEqual([all[2][1], all[2][2], all[2][3]], [open, '串口1', 'ok']);
        assert.equal((await next.status()).trim().replace(/\s+/g, ' '), kWritten[open]);
      });
    } finally {
      for (const radio of extra) await radio.stop();
    }
  });

  // Each file is shown with its problems by row and column, and nothing is
  // sent to any port.
  const badPlans = [
    {
      name: 'bad cells',
      file: 'name,tx_khz,rx_khz,parity\r\nA,99999,434000,odd\r\nB,433000,434000,mark\r\nA,433000,434000,\r\n',
      errors: [['2', 'tx_khz', '频率“99999”超出 100000 到 999999 kHz。'],
        ['3', 'parity', '“mark”不是校验方式（none、odd 或 even）。'], ['4', 'name', '名称“A”已用于前面的行。']],
    },
    {
      name: 'a near-miss column',
      file: 'name;tx_hz;rx_khz\r\nA;433000;434000\r\n',
      errors: [['1', 'tx_hz', '列名“tx_hz”与“tx_khz”相近，像是写错了：写错的列会让数值写不进去。']],
    },
  ];
  for (const bad of badPlans) {
    test(`a plan with ${bad.name}: shown with rows and columns, and nothing is sent`, async () => {
      const radio = await SimRadio.start();
      await onPage(server(), { ports: ports().slice(0, 1), radios: { ch340: radio } }, async ({ page }) => {
        const bench = new BenchView(page);
        await bench.open();
        await bench.region.getByRole('button', { name: /1a86:7523/ }).click();
        // What the window sent at its start-up is the window's.
        const since = await page.evaluate(() => globalThis.__fakeSerial.log.length);
        await bench.openPlan('bad.csv', bad.file);
        await bench.region.getByText('计划有错误，在改正之前不会向任何电台发送内容。').waitFor();
        assert.deepEqual(await bench.table('errors'), bad.errors);
        assert.equal(await bench.button('开始').isDisabled(), true);
        await bench.button('开始').click({ force: true });
        const log = await page.evaluate(() => globalThis.__fakeSerial.log);
        assert.deepEqual(log.slice(since).filter((e) => e.op === 'open' || e.op === 'write'), []);
      });
    });
  }

  test('a plan saved by a Chinese Excel (GB18030, semicolons) is read with its names', async () => {
    const gb = (hex) => Buffer.from(hex, 'hex');
    // "主站" and "一号站" in GB18030.
    const file = Buffer.concat([Buffer.from('name;tx_khz;rx_khz\r\n'), gb('d6f7d5be'), Buffer.from(';433000;434000\r\n'),
      gb('d2bbbac5d5be'), Buffer.from(';434000;433000\r\n')]);
    await onPage(server(), {}, async ({ page }) => {
      const bench = new BenchView(page);
      await bench.open();
      await bench.openPlan('excel.csv', file);
      await bench.region.getByRole('cell', { name: '一号站', exact: true }).waitFor();
      assert.deepEqual((await bench.table('plan')).map((row) => row.slice(0, 3)),
        [['主站', '433000', '434000'], ['一号站', '434000', '433000']]);
    });
  });
});

describe('the bench by touch and in English', { skip: skipReason() }, () => {
  const server = serveSite();
  const kPlanOfTwo = 'name,tx_khz,rx_khz\r\nA,433000,434000\r\nB,434000,433000\r\n';

  test('the window starts without the bench\'s code; opening the bench loads it, and going back shows the window', async () => {
    await onPage(server(), {}, async ({ page }) => {
      const loaded = () => page.evaluate(() => performance.getEntriesByType('resource')
        .map((entry) => new URL(entry.name).pathname).filter((name) => name.endsWith('.js')));
      await page.getByRole('button', { name: '批量配置', exact: true }).waitFor();
      assert.deepEqual((await loaded()).filter((name) => name.includes('bench')), []);
      const bench = new BenchView(page);
      await bench.open();
      assert.ok((await loaded()).includes('/bench.js'));
      await bench.button('返回主窗口').click();
      await page.getByRole('group', { name: '设置参数', exact: true }).waitFor();
      assert.equal(await bench.region.isHidden(), true);
    });
  });

  for (const [width, height] of [[390, 844], [360, 780]]) {
    test(`at ${width} x ${height}, by taps alone: two simulated radios written from a plan`, async () => {
      await onPage(server(), { device: phone(width, height) }, async ({ page }) => {
        const bench = new BenchView(page);
        await bench.open('tap');
        await bench.button('添加模拟电台').tap();
        await bench.button('添加模拟电台').tap();
        await bench.openPlan('two.csv', kPlanOfTwo, 'tap');
        await bench.button('开始').tap();
        const lines = await bench.waitForRecord(2);
        assert.deepEqual(lines.map((fields) => fields[3]), ['ok', 'ok']);
        assert.deepEqual(lines.map((fields) => fields[1]).sort(), ['A', 'B']);
        assert.deepEqual(await touchFaults(page, { target: 44, smallest: 14 }), []);
        await bench.button('返回主窗口').tap();
        await page.getByRole('group', { name: '设置参数', exact: true }).waitFor();
      });
    });
  }

  test('stopped and started again: the radios written are still waited for, not written twice', async () => {
    await onPage(server(), {}, async ({ page }) => {
      const bench = new BenchView(page);
      await bench.open();
      await bench.button('添加模拟电台').click();
      await bench.button('添加模拟电台').click();
      await bench.openPlan('three.csv', `${kPlanOfTwo}C,435000,436000\r\n`);
      await bench.button('开始').click();
      const first = await bench.waitForRecord(2);
      await bench.button('停止').click();
      await bench.button('开始').click();
      // The first radio taken away and another put in its place: it gets C.
      await bench.button('换一台').first().click();
      const all = await bench.waitForRecord(3);
      assert.deepEqual(all.slice(0, 2), first);
      assert.deepEqual([all[2][1], all[2][2], all[2][3]], ['C', '模拟电台1', 'ok']);
      const second = first.find((fields) => fields[2] === '模拟电台2')[1];
      assert.equal((await bench.table('ports'))[1][2], `完成：贴上标签“${second}”，然后取下电台`);
    });
  });

  test('a record of another plan is named and not mixed in; the first plan takes its record back', async () => {
    await onPage(server(), {}, async ({ page }) => {
      const bench = new BenchView(page);
      await bench.open();
      await bench.button('添加模拟电台').click();
      await bench.openPlan('first.csv', kPlanOfTwo);
      await bench.button('开始').click();
      const [line] = await bench.waitForRecord(1);
      await bench.button('停止').click();
      await bench.openPlan('second.csv', 'name,tx_khz,rx_khz\r\nX,433000,434000\r\nY,434000,433000\r\n');
      await bench.region.getByText('浏览器中保存的记录属于另一个计划（first.csv），没有混入：本计划使用自己的记录。').waitFor();
      assert.deepEqual(await bench.table('record'), []);
      await bench.openPlan('first.csv', kPlanOfTwo);
      assert.deepEqual(await bench.waitForRecord(1), [line]);
    });
  });

  test('in an English browser: its words, its states and a plan\'s problems in English', async () => {
    await onPage(server(), { locale: 'en-US' }, async ({ page }) => {
      const bench = new BenchView(page, kEn);
      await bench.open();
      await bench.button('Add simulated radio').click();
      await bench.openPlan('bad.csv', 'name,tx_khz\r\nA,12\r\n');
      await bench.region.getByText('The plan has errors: nothing is sent to any radio until they are put right.').waitFor();
      assert.deepEqual(await bench.table('errors'), [['2', 'tx_khz', 'The frequency “12” is outside 100000 to 999999 kHz.']]);
      // B hears nobody: a warning, not an error.
      await bench.openPlan('two.csv', 'name,tx_khz,rx_khz\r\nA,433000,434000\r\nB,434000,435000\r\n');
      await bench.region.getByText('Network check:').waitFor();
      assert.deepEqual(await bench.region.getByRole('listitem').allTextContents(),
        ['“B” (row 3) receives on 435000 kHz, on which no other radio of the plan transmits: it would hear nobody.']);
      await bench.button('Start').click();
      const [line] = await bench.waitForRecord(1);
      assert.deepEqual([line[1], line[2], line[3]], ['A', 'Simulated radio 1', 'ok']);
      assert.match((await bench.table('ports'))[0][2], /^(done: label it “A”, then take it away|no row of the plan is left)/);
      assert.deepEqual((await bench.table('plan')).map((row) => row[6]), ['done', 'waiting']);
      assert.match(await bench.status(), /Simulated radio 1: (done: label it “A”, then take it away|no row)/,
        'the label to put on the radio is said in the status line');
    });
  });
});
