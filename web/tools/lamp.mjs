// The three traffic-light pictures of the lamp and the program's icon (the
// green one), drawn as the window draws them (ui/indicator_lamp.cpp): a 32 x
// 32 design box on black, three lamps of radius 4.6 at x 16, y 7, 16 and 25;
// the lit one bright with a light grey rim 1.4 wide, the others dim.
import zlib from 'node:zlib';

const kSize = 32;
const kRadius = 4.6;
const kRimWidth = 1.4;
const kRim = [192, 192, 192];
const kCentres = [[16, 7], [16, 16], [16, 25]];  // top, middle, bottom
const kColours = [  // [lit, dim]: red, yellow, green
  [[255, 0, 0], [128, 0, 0]],
  [[255, 255, 0], [128, 128, 0]],
  [[0, 255, 0], [0, 128, 0]],
];
export const kLamps = { red: 0, amber: 1, green: 2 };  // the lamp lit in each picture

const hex = (rgb) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;

// `stretch`: the picture fills its box whatever the box's shape, as the
// window's picture box stretches its picture.
export function lampSvg(lit, { stretch = true } = {}) {
  const circles = kCentres.map(([cx, cy], i) => (i === lit
    ? `<circle cx="${cx}" cy="${cy}" r="${kRadius}" fill="${hex(kColours[i][0])}" stroke="${hex(kRim)}" stroke-width="${kRimWidth}"/>`
    : `<circle cx="${cx}" cy="${cy}" r="${kRadius}" fill="${hex(kColours[i][1])}"/>`));
  const ratio = stretch ? ' preserveAspectRatio="none"' : '';
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${kSize} ${kSize}" width="${kSize}" height="${kSize}"${ratio}>`
    + `<rect width="${kSize}" height="${kSize}" fill="#000"/>${circles.join('')}</svg>\n`;
}

// The picture as an RGB image of side `side`, each pixel the average of a
// 4 x 4 grid of samples (the rim drawn over the lamp, as a pen over a brush).
function raster(lit, side) {
  const samples = 4;
  const scale = kSize / side;
  const pixels = Buffer.alloc(side * side * 3);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = (x + (sx + 0.5) / samples) * scale;
          const py = (y + (sy + 0.5) / samples) * scale;
          let colour = [0, 0, 0];
          kCentres.forEach(([cx, cy], i) => {
            const d = Math.hypot(px - cx, py - cy);
            if (i === lit) {
              if (d <= kRadius) colour = kColours[i][0];
              if (Math.abs(d - kRadius) <= kRimWidth / 2) colour = kRim;
            } else if (d <= kRadius) {
              colour = kColours[i][1];
            }
          });
          for (let c = 0; c < 3; c++) sum[c] += colour[c];
        }
      }
      for (let c = 0; c < 3; c++) pixels[(y * side + x) * 3 + c] = Math.round(sum[c] / (samples * samples));
    }
  }
  return pixels;
}

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = kCrcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// The picture as a PNG file of side `side` pixels (8-bit RGB).
export function lampPng(lit, side) {
  const pixels = raster(lit, side);
  const rows = Buffer.alloc(side * (side * 3 + 1));
  for (let y = 0; y < side; y++) pixels.copy(rows, y * (side * 3 + 1) + 1, y * side * 3, (y + 1) * side * 3);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The picture as an icon file (.ico) holding it at each of `sides`, each
// image a PNG, as icon files since Windows Vista may hold them.
export function lampIco(lit, sides) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(1, 2);  // an icon, not a cursor
  header.writeUInt16LE(sides.length, 4);
  const images = sides.map((side) => lampPng(lit, side));
  let offset = header.length + 16 * sides.length;
  const entries = sides.map((side, i) => {
    const entry = Buffer.alloc(16);
    entry[0] = side % 256;  // 0 stands for 256
    entry[1] = side % 256;
    entry.writeUInt16LE(1, 4);   // colour planes
    entry.writeUInt16LE(24, 6);  // bits per pixel
    entry.writeUInt32LE(images[i].length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += images[i].length;
    return entry;
  });
  return Buffer.concat([header, ...entries, ...images]);
}
