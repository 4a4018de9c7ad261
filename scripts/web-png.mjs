// Pictures for the browser tests: a PNG reader (8 bits per channel, grey,
// RGB or RGBA, not interlaced: what vusk-tool proof and chromium's
// screenshots write) and a byte-for-byte comparison of two RGBA pictures.
import { inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 6: 4 };  // by colour type

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// { width, height, data } with data the RGBA bytes, row by row from the top.
// NAME goes into the error messages.
export function readPng(bytes, name = "PNG") {
  if (bytes.length < SIGNATURE.length || !bytes.subarray(0, SIGNATURE.length).equals(SIGNATURE)) {
    throw new Error(`${name}: not a PNG file`);
  }
  let at = SIGNATURE.length;
  let header = null;
  const compressed = [];
  while (at + 8 <= bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (body.length !== length) throw new Error(`${name}: the ${type} chunk is cut short`);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === "IDAT") {
      compressed.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header) throw new Error(`${name}: no IHDR chunk`);
  const channels = CHANNELS[header.colourType];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`${name}: only 8-bit grey, RGB or RGBA pictures without interlacing are read`);
  }
  const { width, height } = header;
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) throw new Error(`${name}: the picture data is cut short`);

  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? rows[out + i - channels] : 0;
      const up = y > 0 ? rows[out - stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[out - stride + i - channels] : 0;
      let predicted;
      switch (filter) {
      case 0: predicted = 0; break;
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) >> 1; break;
      case 4: predicted = paeth(left, up, upLeft); break;
      default: throw new Error(`${name}: row ${y} has the unknown filter ${filter}`);
      }
      rows[out + i] = (line[i] + predicted) & 0xff;
    }
  }

  const data = Buffer.alloc(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    const s = p * channels;
    const grey = channels === 1;
    data[p * 4] = rows[s];
    data[p * 4 + 1] = grey ? rows[s] : rows[s + 1];
    data[p * 4 + 2] = grey ? rows[s] : rows[s + 2];
    data[p * 4 + 3] = channels === 4 ? rows[s + 3] : 0xff;
  }
  return { width, height, data };
}

// Where two RGBA pictures first differ ("size 320x200 against 640x480",
// "pixel (x, y): r,g,b,a against r,g,b,a", with the count of differing
// pixels), or null when they are the same. Pixels inside one of the
// rectangles IGNORE ({ x, y, width, height }) are not compared.
export function firstDifference(actual, expected, ignore = []) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `size ${actual.width}x${actual.height} against ${expected.width}x${expected.height}`;
  }
  const skipped = (x, y) => ignore.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
  let first = null;
  let count = 0;
  for (let p = 0; p < actual.width * actual.height; ++p) {
    const a = actual.data.subarray(p * 4, p * 4 + 4);
    const e = expected.data.subarray(p * 4, p * 4 + 4);
    if (a.equals(e)) continue;
    const x = p % actual.width;
    const y = Math.floor(p / actual.width);
    if (skipped(x, y)) continue;
    ++count;
    first ??= `pixel (${x}, ${y}): ${[...a].join(",")} against ${[...e].join(",")}`;
  }
  return first && `${first} (${count} pixels differ)`;
}
