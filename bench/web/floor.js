// The floor's whole job at load: the remembered port opened at 4800,N,8,1,
// RTS and DTR raised in one call, and the read command written.
const [port] = await navigator.serial.getPorts();
if (port) {
  await port.open({ baudRate: 4800, dataBits: 8, stopBits: 1, parity: 'none' });
  await port.setSignals({ dataTerminalReady: true, requestToSend: true });
  const writer = port.writable.getWriter();
  await writer.write(new Uint8Array([0xf0, 0xcc, 0x0d]));
  writer.releaseLock();
}
