// Fills the landing page from the board's version and devices answers.
"use strict";
function row(list, name, value) {
    const dt = document.createElement("dt"), dd = document.createElement("dd");
    dt.textContent = name;
    dd.textContent = value === "" || value === undefined ? "—" : String(value);
    list.append(dt, dd);
}
async function load() {
    const info = document.getElementById("info");
    try {
        const v = await (await fetch("/kv/version.json")).json();
        info.textContent = "";
        document.getElementById("title").textContent = v.board_id || "Board";
        row(info, "Firmware", v.version + " (" + v.build_date + ")");
        row(info, "Board", v.board_id);
        row(info, "Processor", v.mcu_name);
        row(info, "Address", v.ip + (v.port !== 80 ? ":" + v.port : ""));
        row(info, "Host name", v.hostname);
        row(info, "Unique id", v.UID);
        row(info, "Web API version", v.web_api_version);
    } catch (e) {
        info.textContent = "";
        row(info, "Error", "the board did not answer: " + e.message);
    }
    try {
        const d = await (await fetch("/kv/devices.json")).json();
        document.getElementById("devices").textContent =
            d.total === 0 ? "No other boards found on this network." : d.total + " other boards on this network.";
    } catch (e) { /* the device list is optional */ }
}
load();
