// What every start-up on a remembered port must show, for the cases that
// start from one.
import assert from 'node:assert/strict';
import { until } from './page-model.js';

export const kReadCommand = 'F0 CC 0D';

// "4800,N" for the line settings a recorded write went out under.
export const line = (write) => `${write.settings.baudRate},${write.settings.parity[0].toUpperCase()}`;

// Waits for the start-up read on `port` and checks how it went out: the port
// opened at 4800,N,8,1, RTS and DTR raised in one call, then F0 CC 0D.
export async function expectStartUp(win, port) {
  const first = await until(async () => (await win.writes(port))[0], 'the start-up read');
  assert.equal(first.bytes, kReadCommand);
  assert.deepEqual(
    { baudRate: first.settings.baudRate, dataBits: first.settings.dataBits, stopBits: first.settings.stopBits,
      parity: first.settings.parity },
    { baudRate: 4800, dataBits: 8, stopBits: 1, parity: 'none' });
  const log = (await win.serialLog()).filter((e) => e.port === port);
  const at = log.findIndex((e) => e.op === 'write');
  const opened = log.slice(0, at).findLastIndex((e) => e.op === 'open-result' && !e.error);
  assert.ok(opened >= 0, 'the port was opened before the read');
  assert.deepEqual(log.slice(opened + 1, at).filter((e) => e.op === 'setSignals').map((e) => e.signals),
    [{ dataTerminalReady: true, requestToSend: true }], 'RTS and DTR raised together, once, after the opening');
  return first;
}

// Every successful opening of `port` is followed by one setSignals call that
// sets RTS and DTR together (some Windows drivers drop one of two separate
// calls), before anything is written under it; from the start-up opening on
// (the one the first write went out under) both are raised.
export async function expectSignalsAfterEachOpening(win, port) {
  const log = (await win.serialLog()).filter((e) => e.port === port);
  const firstWrite = log.find((e) => e.op === 'write');
  let openings = 0;
  log.forEach((entry, i) => {
    if (entry.op !== 'open-result' || entry.error) return;
    openings++;
    const end = log.findIndex((e, j) => j > i && (e.op === 'close' || e.op === 'open' || e.op === 'disconnect'));
    const during = log.slice(i + 1, end < 0 ? undefined : end);
    const signals = during.filter((e) => e.op === 'setSignals');
    assert.equal(signals.length, 1, `one setSignals call after opening ${openings}`);
    const { dataTerminalReady, requestToSend } = signals[0].signals;
    assert.equal(typeof dataTerminalReady, 'boolean', `DTR given after opening ${openings}`);
    assert.equal(requestToSend, dataTerminalReady, `RTS given with DTR after opening ${openings}`);
    if (firstWrite && entry.opening >= firstWrite.opening) {
      assert.equal(dataTerminalReady, true, `RTS and DTR raised after opening ${openings}`);
    }
    const written = during.findIndex((e) => e.op === 'write');
    if (written >= 0) assert.ok(during.indexOf(signals[0]) < written, `signals before the writes of opening ${openings}`);
  });
  return openings;
}
