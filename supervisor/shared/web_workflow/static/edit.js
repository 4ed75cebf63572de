// The editor: loads the file named after "#" from /fs/ and saves it back with PUT (Ctrl-S or the button).
"use strict";
const $ = (id) => document.getElementById(id);
let saved = "";

function path() {
    let p = decodeURIComponent(location.hash.slice(1)) || "/code.py";
    return p.startsWith("/") ? p : "/" + p;
}
function fsUrl(p) {
    return "/fs" + p.split("/").map(encodeURIComponent).join("/");
}
function say(text, bad) {
    $("status").textContent = text;
    $("status").className = bad ? "status bad" : "status";
}
function dirty() {
    const changed = $("text").value !== saved;
    document.title = (changed ? "● " : "") + path() + " — Editor";
    return changed;
}
async function load() {
    $("path").value = path();
    say("Loading…");
    try {
        const r = await fetch(fsUrl(path()), { cache: "no-store" });
        if (r.status === 404) {
            saved = "";
            $("text").value = "";
            say("New file: it is made when you save.");
        } else if (!r.ok) {
            say("Loading failed: " + r.status + " " + r.statusText, true);
            return;
        } else {
            saved = await r.text();
            $("text").value = saved;
            say("");
        }
    } catch (e) {
        say("The board did not answer: " + e.message, true);
    }
    dirty();
}
async function save() {
    const text = $("text").value;
    say("Saving…");
    try {
        const r = await fetch(fsUrl(path()), {
            method: "PUT", body: text, headers: { "X-Timestamp": String(Date.now()) } });
        if (r.ok) {
            saved = text;
            say("Saved " + new Date().toLocaleTimeString() + ".");
        } else if (r.status === 409) {
            say("Not saved: the drive is in use (" + (await r.text() || "locked") + ")", true);
        } else if (r.status === 413) {
            say("Not saved: not enough room on the drive.", true);
        } else {
            say("Not saved: " + r.status + " " + r.statusText, true);
        }
    } catch (e) {
        say("Not saved: the board did not answer (" + e.message + ")", true);
    }
    dirty();
}
$("save").onclick = save;
$("open").onclick = () => { location.hash = encodeURIComponent($("path").value); };
$("path").onkeydown = (e) => { if (e.key === "Enter") $("open").click(); };
$("text").oninput = dirty;
$("text").onkeydown = (e) => {
    if (e.key === "Tab") {
        e.preventDefault();
        document.execCommand("insertText", false, "    ");
    }
};
document.addEventListener("keydown", (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === "s") {
        e.preventDefault();
        save();
    }
});
window.onbeforeunload = (e) => { if (dirty()) e.preventDefault(); };
window.onhashchange = load;
load();
