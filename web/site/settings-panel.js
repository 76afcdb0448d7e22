// The settings panel: the module's five keys, shown as the module reads
// them and written back as INI text that the module reads on the next
// frame. A loaded file goes to the module exactly as it is; the panel shows
// its values, and what `morvane settings check` says of it, through the
// host's own code (in analysis.wasm). Download INI saves the commented file
// of `morvane settings new` with the panel's values.

const COLOUR = /Colour$/;
const LARGEST = 0xffffffff;

function hex(value, digits) {
  return value.toString(16).padStart(digits, "0");
}

export class SettingsPanel {
  // onText(bytes): called with the INI text whenever the settings change.
  constructor(form, analysis, onText) {
    this.form = form;
    this.analysis = analysis;
    this.onText = onText;
    this.keys = analysis.settingsValues(); // names and defaults
    this.defaults = this.keys.map((key) => key.value);
    this.inputs = new Map();
    const fields = form.querySelector("#settings-fields");
    for (const key of this.keys.filter((item) => COLOUR.test(item.name))) {
      const row = document.createElement("div");
      row.className = "colour";
      row.innerHTML =
        `<label><span>${key.name}</span><input type="color" aria-label="${key.name}">` +
        `<input type="range" min="0" max="255" aria-label="${key.name} alpha"><output aria-label="${key.name} as the module reads it"></output></label>`;
      fields.append(row);
      const [rgb, alpha] = row.querySelectorAll("input");
      this.inputs.set(key.name, { rgb, alpha, output: row.querySelector("output") });
      for (const input of [rgb, alpha]) input.addEventListener("input", () => this.fromInputs());
    }
    this.drawRatio = form.querySelector("#draw-ratio");
    this.drawRatioNote = form.querySelector("#draw-ratio-note");
    this.strechBall = form.querySelector("#strech-ball");
    this.warnings = form.querySelector("#settings-warnings");
    this.drawRatio.addEventListener("input", () => this.fromInputs());
    this.strechBall.addEventListener("change", () => this.fromInputs());
    this.show();
  }

  value(name) {
    return this.keys.find((key) => key.name === name).value;
  }

  set(name, value) {
    this.keys.find((key) => key.name === name).value = value >>> 0;
  }

  // Fills the inputs from the values.
  show() {
    for (const [name, input] of this.inputs) {
      const value = this.value(name);
      input.rgb.value = `#${hex(value & 0xffffff, 6)}`;
      input.alpha.value = String(value >>> 24);
      input.output.value = `0x${hex(value, 8).toUpperCase()}`;
    }
    this.drawRatio.value = String(this.value("DrawRatio"));
    this.strechBall.checked = this.value("StrechBall") !== 0;
    this.showDrawRatio();
  }

  // What the module does with the box's text: a whole number from 0 to
  // 4294967295 is used; anything else (empty, negative, a fraction, too
  // large) leaves the value as it was, and the note says so.
  showDrawRatio(refused = false) {
    const used = this.value("DrawRatio");
    this.drawRatioNote.textContent = refused
      ? `The module takes a whole number from 0 to ${LARGEST}; it goes on using ${used}.`
      : `From 0 to ${LARGEST}; the module uses ${used}.`;
  }

  fromInputs() {
    for (const [name, input] of this.inputs) {
      this.set(name, (Number(input.alpha.value) << 24) | Number.parseInt(input.rgb.value.slice(1), 16));
      input.output.value = `0x${hex(this.value(name), 8).toUpperCase()}`;
    }
    const text = this.drawRatio.value.trim();
    const ratio = Number(text);
    const accepted = /^\d+$/.test(text) && ratio <= LARGEST;
    if (accepted) this.set("DrawRatio", ratio);
    this.showDrawRatio(!accepted);
    // A value other than 0 that a loaded file held is kept while the box stays ticked.
    const stretch = this.value("StrechBall");
    this.set("StrechBall", this.strechBall.checked ? stretch || 1 : 0);
    this.showWarnings([]);
    this.onText(this.text());
  }

  // The INI text of the current values, for the module.
  text() {
    return new TextEncoder().encode(this.fileText());
  }

  // The file that Download INI saves: `morvane settings new`'s, with these values.
  fileText() {
    return this.analysis.settingsFile(this.keys.map((key) => key.value));
  }

  showWarnings(warnings, name = "") {
    this.warnings.replaceChildren(
      ...warnings.map((warning) => {
        const item = document.createElement("li");
        item.textContent = `${name}${warning.line ? `: line ${warning.line}` : ""}: ${warning.text}`;
        return item;
      }),
    );
  }

  // A settings file: the module reads it as it is; the panel shows the
  // values it uses and the settings check's warnings. A file that is not
  // INI text (it holds bytes that no text file does) is refused, with the
  // panel as it was: returns the message then, or null.
  load(name, bytes) {
    const binary = bytes.some((byte) => byte === 0 || (byte < 0x20 && byte !== 0x09 && byte !== 0x0a && byte !== 0x0d));
    if (binary) return `${name}: not a settings file (not INI text); the settings are as they were`;
    const checked = this.analysis.checkSettings(bytes);
    for (const key of checked.values) this.set(key.name, key.value);
    this.show();
    this.showWarnings(checked.warnings, name);
    this.onText(bytes);
    return null;
  }

  reset() {
    this.keys.forEach((key, index) => (key.value = this.defaults[index]));
    this.show();
    this.showWarnings([]);
    this.onText(this.text());
  }
}
