// A file handed to the browser as an ordinary download.

// The browser reads a download's blob after the click has returned.
const kBlobLifetimeMs = 40_000;

export function download(blob, fileName) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), kBlobLifetimeMs);
}
