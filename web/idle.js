// Runs `task` once the page has nothing more urgent to do (within a second),
// or in the next task where the browser cannot tell.
export function whenIdle(task) {
  if ('requestIdleCallback' in globalThis) {
    requestIdleCallback(task, { timeout: 1000 });
  } else {
    setTimeout(task, 0);
  }
}
