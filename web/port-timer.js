// A timer of the window on the page (Timer1, Timer2): while started it ticks
// every `interval` ms, and starting it again starts its period afresh, as a
// QTimer does. Unlike a QTimer's, its ticks can fall due while the port is
// still opening: the window's port opens before its call returns, the page's
// a moment later (seconds, for a Bluetooth serial port). A tick that falls
// due while an opening is under way is held; once the port is ready the
// period starts afresh, so the held tick comes one interval later, and a poll
// sent on the newly opened port has as long to be answered as on a port that
// opens at once.
export class PortTimer {
  #interval;
  #onTick;
  #openingUnderWay;
  #run = null;  // this start's interval; null while stopped

  // onTick(): the tick's handler. openingUnderWay(): null, or a promise that
  // resolves once the opening under way is done.
  constructor(interval, onTick, openingUnderWay) {
    this.#interval = interval;
    this.#onTick = onTick;
    this.#openingUnderWay = openingUnderWay;
  }

  start() {
    this.stop();
    const run = { id: null };
    this.#run = run;
    this.#ticking(run);
  }

  stop() {
    if (this.#run) clearInterval(this.#run.id);
    this.#run = null;
  }

  #ticking(run) {
    run.id = setInterval(() => this.#due(run), this.#interval);
  }

  #due(run) {
    const opening = this.#openingUnderWay?.();
    if (!opening) {
      this.#onTick();
      return;
    }
    clearInterval(run.id);
    const resume = () => {
      if (this.#run === run) this.#ticking(run);
    };
    opening.then(resume, resume);
  }
}
