// Draws public/StoreLogo.png: a 120 by 120 RGBA logo (a white note on a
// violet-to-blue rounded square), drawn on a 50-unit grid. The page shows it at
// up to 60 pixels, so it stays sharp on screens of twice the density. The image
// is committed; run this script again only to change it:
// `node scripts/make-store-logo.mjs`.
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const GRID = 50; // the drawing's units
const SIZE = 120; // pixels
const SAMPLES = 4; // 4x4 supersampling for smooth edges

function insideRoundedSquare(x, y) {
  const r = 11;
  const cx = Math.min(Math.max(x, r), GRID - r);
  const cy = Math.min(Math.max(y, r), GRID - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function insideNote(x, y) {
  // Tilted elliptic note head.
  const hx = x - 20;
  const hy = y - 34;
  const a = -0.45;
  const u = hx * Math.cos(a) - hy * Math.sin(a);
  const v = hx * Math.sin(a) + hy * Math.cos(a);
  if ((u / 6.5) ** 2 + (v / 4.6) ** 2 <= 1) return true;
  // Stem.
  if (x >= 24.2 && x <= 27.2 && y >= 11 && y <= 33) return true;
  // Flag: a band curving down from the top of the stem, like a quill.
  if (x >= 27 && x <= 37 && y >= 11) {
    const t = (x - 27) / 10;
    const top = 11 + 9 * t * t;
    if (y >= top && y <= top + 5 - 2 * t) return true;
  }
  return false;
}

function lerp(a, b, t) {
  return Math.round(a + (b - a) * t);
}

const pixels = Buffer.alloc(SIZE * SIZE * 4);
for (let py = 0; py < SIZE; py++) {
  for (let px = 0; px < SIZE; px++) {
    let bg = 0;
    let fg = 0;
    for (let sy = 0; sy < SAMPLES; sy++) {
      for (let sx = 0; sx < SAMPLES; sx++) {
        const x = ((px + (sx + 0.5) / SAMPLES) * GRID) / SIZE;
        const y = ((py + (sy + 0.5) / SAMPLES) * GRID) / SIZE;
        if (!insideRoundedSquare(x, y)) continue;
        if (insideNote(x, y)) fg++;
        else bg++;
      }
    }
    const n = SAMPLES * SAMPLES;
    const coverage = (bg + fg) / n;
    const t = (px + py) / (2 * SIZE);
    const base = [lerp(0x7c, 0x25, t), lerp(0x3a, 0x63, t), lerp(0xed, 0xeb, t)];
    const white = fg / Math.max(bg + fg, 1);
    const i = (py * SIZE + px) * 4;
    for (let c = 0; c < 3; c++) pixels[i + c] = Math.round(base[c] + (255 - base[c]) * white);
    pixels[i + 3] = Math.round(255 * coverage);
  }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bits per channel
header[9] = 6; // colour type RGBA
const raw = Buffer.alloc(SIZE * (SIZE * 4 + 1));
for (let y = 0; y < SIZE; y++) {
  raw[y * (SIZE * 4 + 1)] = 0; // filter: none
  pixels.copy(raw, y * (SIZE * 4 + 1) + 1, y * SIZE * 4, (y + 1) * SIZE * 4);
}
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(fileURLToPath(new URL('../public/StoreLogo.png', import.meta.url)), png);
