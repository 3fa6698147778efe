// The bench view ("批量配置") as an operator and a screen reader meet it:
// by roles and accessible names, its tables read cell by cell.
import { until } from './page-model.js';

export class BenchView {
  // `texts`: the captions in the page's language (kZh below by default).
  constructor(page, texts = kZh) {
    this.page = page;
    this.t = texts;
    this.region = page.getByRole('region', { name: texts.provision, exact: true });
  }

  button(caption) { return this.region.getByRole('button', { name: caption, exact: true }); }

  // Opens the bench from the button under the window (`how`: 'click' or 'tap').
  async open(how = 'click') {
    await this.page.getByRole('button', { name: this.t.provision, exact: true })[how]();
    await this.region.waitFor();
  }

  // Opens a plan file through the page's own file chooser.
  async openPlan(name, content, how = 'click') {
    const [chooser] = await Promise.all([this.page.waitForEvent('filechooser'),
      this.button(this.t.openPlan)[how]()]);
    await chooser.setFiles({ name, mimeType: 'text/csv', buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) });
  }

  // The rows of the table under `heading` ('ports', 'plan', 'record' or
  // 'errors'), each a list of cell texts, the header row left out.
  async table(which) {
    return this.page.evaluate(({ which }) => {
      const tables = [...document.querySelectorAll('#Bench table')];
      const headed = (first) => tables.filter((table) => table.querySelector('th')?.textContent === first);
      const table = { ports: tables[0], plan: headed(which.nameHeading)[0], record: headed('time')[0],
        errors: headed(which.rowHeading)[0] }[which.name];
      if (!table) return [];
      return [...table.querySelectorAll('tbody tr')].map((tr) => [...tr.cells].map((cell) => {
        const img = cell.querySelector('img');
        return img ? img.alt : cell.textContent;
      }));
    }, { which: { name: which, nameHeading: this.t.nameColumn, rowHeading: this.t.rowColumn } });
  }

  // The record's rows (the header left out) once it holds `count` of them.
  async waitForRecord(count, timeout = 60_000) {
    return until(async () => {
      const rows = await this.table('record');
      return rows.length >= count && rows;
    }, `${count} lines in the record`, { timeout, interval: 100 });
  }

  async status() { return this.region.getByRole('status').textContent(); }
}

export const kZh = {
  provision: '批量配置', openPlan: '打开计划…', addSimulated: '添加模拟电台', start: '开始', stop: '停止',
  download: '下载记录', back: '返回主窗口', nextRadio: '换一台', nameColumn: '名称', rowColumn: '行',
};
export const kEn = {
  provision: 'Provision', openPlan: 'Open plan…', addSimulated: 'Add simulated radio', start: 'Start', stop: 'Stop',
  download: 'Download record', back: 'Back to the window', nextRadio: 'Next radio', nameColumn: 'Name',
  rowColumn: 'Row',
};
