// The settings panel: the module's five keys, shown as the module reads
// them and written back as INI text that the module reads on the next
// frame. A loaded file goes to the module exactly as it is; the panel shows
// its values through the module's own INI reader (in analysis.wasm).

const COLOUR = /Colour$/;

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
      const row = document.createElement("label");
      row.className = "colour";
      row.innerHTML = `<span>${key.name}</span><input type="color" aria-label="${key.name}">` +
        `<input type="range" min="0" max="255" aria-label="${key.name} alpha"><output></output>`;
      fields.append(row);
      const [rgb, alpha] = row.querySelectorAll("input");
      this.inputs.set(key.name, { rgb, alpha, output: row.querySelector("output") });
      for (const input of [rgb, alpha]) input.addEventListener("input", () => this.fromInputs());
    }
    this.drawRatio = form.querySelector("#draw-ratio");
    this.strechBall = form.querySelector("#strech-ball");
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
      input.output.value = `0x${hex(value >>> 24, 2).toUpperCase()}`;
    }
    this.drawRatio.value = String(this.value("DrawRatio"));
    this.strechBall.checked = this.value("StrechBall") !== 0;
  }

  fromInputs() {
    for (const [name, input] of this.inputs) {
      this.set(name, (Number(input.alpha.value) << 24) | Number.parseInt(input.rgb.value.slice(1), 16));
      input.output.value = `0x${hex(Number(input.alpha.value), 2).toUpperCase()}`;
    }
    const ratio = Number(this.drawRatio.value);
    if (Number.isInteger(ratio) && ratio >= 0 && ratio <= 0xffffffff) this.set("DrawRatio", ratio);
    // A value other than 0 that a loaded file held is kept while the box stays ticked.
    const stretch = this.value("StrechBall");
    this.set("StrechBall", this.strechBall.checked ? stretch || 1 : 0);
    this.onText(this.text());
  }

  // The INI text of the current values.
  text() {
    const lines = ["[Morvane]", ...this.keys.map((key) => `${key.name}=${key.value}`), ""];
    return new TextEncoder().encode(lines.join("\r\n"));
  }

  // The file that Download INI saves.
  fileText() {
    return this.text();
  }

  // A settings file: the module reads it as it is; the panel shows its
  // values. A file that is not text is refused, with the panel as it was:
  // returns the message then, or null.
  load(name, bytes) {
    if (bytes.includes(0)) return `${name}: not a settings file (it holds binary data, not INI text); the settings are as they were`;
    for (const key of this.analysis.settingsValues(bytes)) this.set(key.name, key.value);
    this.show();
    this.onText(bytes);
    return null;
  }

  reset() {
    this.keys.forEach((key, index) => (key.value = this.defaults[index]));
    this.show();
    this.onText(this.text());
  }
}
