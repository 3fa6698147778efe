// The bench's record in the browser's own storage (IndexedDB): each record
// with the plan it belongs to (the file's name and bytes) and its first
// bytes (byte-order mark and header), then its lines, one entry each, each
// written in a transaction of its own that has completed before the radio's
// row counts as done. A reload, a crashed tab or a closed lid loses nothing
// that was recorded. Beside them, the bench's own state: the record in use,
// the ports and whether the station was running.

const kDatabase = 'morvane-radio-bench';
const kVersion = 1;

const settle = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});

const completion = (transaction) => new Promise((resolve, reject) => {
  transaction.oncomplete = () => resolve();
  transaction.onerror = () => reject(transaction.error);
  transaction.onabort = () => reject(transaction.error ?? new DOMException('The transaction was aborted.', 'AbortError'));
});

export class BenchStore {
  #db;

  constructor(db) { this.#db = db; }

  static async open() {
    const request = indexedDB.open(kDatabase, kVersion);
    request.onupgradeneeded = () => {
      const db = request.result;
      db.createObjectStore('records', { keyPath: 'id', autoIncrement: true });
      db.createObjectStore('lines', { autoIncrement: true }).createIndex('record', 'record');
      db.createObjectStore('state');
    };
    return new BenchStore(await settle(request));
  }

  async #run(stores, mode, work) {
    const transaction = this.#db.transaction(stores, mode, { durability: 'strict' });
    const result = settle(work(transaction));
    await completion(transaction);
    return result;
  }

  state() { return this.#run('state', 'readonly', (t) => t.objectStore('state').get('bench')); }

  saveState(state) { return this.#run('state', 'readwrite', (t) => t.objectStore('state').put(state, 'bench')); }

  // Every record's id, the newest first.
  async recordIds() {
    const ids = await this.#run('records', 'readonly', (t) => t.objectStore('records').getAllKeys());
    return ids.reverse();
  }

  record(id) { return this.#run('records', 'readonly', (t) => t.objectStore('records').get(id)); }

  // A new record of the plan `plan` (its file's name and bytes) beginning
  // with `start`; its id.
  newRecord({ plan, planBytes, start }) {
    return this.#run('records', 'readwrite', (t) => t.objectStore('records').add({ plan, planBytes, start }));
  }

  // The record's text: its first bytes and every line, in the order written.
  async recordText(id) {
    const record = await this.record(id);
    if (!record) return null;
    const lines = await this.#run('lines', 'readonly', (t) => t.objectStore('lines').index('record').getAll(id));
    return record.start + lines.map((line) => line.text).join('');
  }

  // Resolves once the line is kept.
  appendLine(id, text) {
    return this.#run('lines', 'readwrite', (t) => t.objectStore('lines').add({ record: id, text }));
  }
}
