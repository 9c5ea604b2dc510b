// The registry of mark kinds, in toolbar order. The toolbar's buttons, the pointer routing, the
// drawing and the hit testing all ask it; a new kind is one unit file and one line here.
import text from './text.js';
import arrow from './arrow.js';
import pencil from './pencil.js';
import highlight from './highlight.js';
import rect from './rect.js';
import roundrect from './roundrect.js';
import filledtext from './filledtext.js';
import image from './image.js';

const UNITS = [
  text,
  arrow,
  pencil,
  highlight,
  rect,
  roundrect,
  filledtext,
  image,
];

// Every unit, in toolbar order.
export function allUnits() {
  return UNITS;
}

// The unit of a mark kind (a mark's type or a tool's id), or undefined.
export function unitOf(type) {
  return UNITS.find((unit) => unit.id === type);
}

// Adds a kind after the others; its tool button, if it has one, comes last. For a page that
// takes a kind of its own before it starts (the element tree is built from the list then).
export function registerUnit(unit) {
  if (!unitOf(unit.id)) UNITS.push(unit);
}
