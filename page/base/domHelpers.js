// Small DOM helpers that every layer may use: an element by id, pointer capture, decoding a
// picture and reading a chosen file.

export function byId(id) {
  return document.getElementById(id);
}

// Keeps a drag's moves and release coming to element. A pointer that is already gone cannot be
// captured; the drag then still works while the pointer stays over the element.
export function capturePointer(element, pointerId) {
  try {
    element?.setPointerCapture?.(pointerId);
  } catch {
    // Nothing to capture; see above.
  }
}

// The picture at src (a data URL), decoded; rejects when it does not decode. Its pixels are
// ready before this resolves, so the first draw does not wait for them.
export async function decodeImage(src) {
  const img = new Image();
  img.src = src;
  await img.decode();
  return img;
}

// The picture at src (a data URL), loaded; rejects when it does not load. The engine decodes its
// pixels when they are first drawn: a picture too large to hold decoded still loads, and says
// its size.
export function loadImage(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('picture did not decode'));
    img.src = src;
  });
}

// The file's contents as a data URL; rejects with the reader's error.
export function readFileAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}
