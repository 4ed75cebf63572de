// The file browser: lists the folder named after "#" through the board's JSON listing, and uploads,
// renames, deletes and makes folders with PUT, MOVE and DELETE on /fs/.
"use strict";
const $ = (id) => document.getElementById(id);
let writable = false;

function folder() {
    let p = decodeURIComponent(location.hash.slice(1)) || "/";
    if (!p.startsWith("/")) p = "/" + p;
    return p.endsWith("/") ? p : p + "/";
}
function fsUrl(path) {
    return "/fs" + path.split("/").map(encodeURIComponent).join("/");
}
function say(text, bad) {
    $("status").textContent = text;
    $("status").className = bad ? "status bad" : "status";
}
async function check(response, what) {
    if (response.ok) return true;
    let reason = response.status + " " + response.statusText;
    if (response.status === 409) reason = "the drive is in use (USB storage active)";
    if (response.status === 412) reason = "that name is already taken";
    if (response.status === 413) reason = "not enough room on the drive";
    say(what + " failed: " + reason, true);
    return false;
}
function size(n) {
    if (n < 1024) return n + " B";
    if (n < 1024 * 1024) return (n / 1024).toFixed(1) + " KiB";
    return (n / 1048576).toFixed(1) + " MiB";
}
function button(label, action) {
    const b = document.createElement("button");
    b.textContent = label;
    b.disabled = !writable;
    b.onclick = action;
    return b;
}
function crumbs(path) {
    const h = $("crumbs");
    h.textContent = "";
    let at = "/";
    const root = document.createElement("a");
    root.href = "#/";
    root.textContent = "/";
    h.append(root);
    for (const part of path.split("/").filter((s) => s)) {
        at += part + "/";
        const a = document.createElement("a");
        a.href = "#" + encodeURIComponent(at);
        a.textContent = part + "/";
        h.append(a);
    }
}
function entryRow(path, f) {
    const tr = document.createElement("tr");
    const name = document.createElement("td");
    const a = document.createElement("a");
    const full = path + f.name;
    if (f.directory) {
        a.href = "#" + encodeURIComponent(full + "/");
        a.textContent = f.name + "/";
    } else if (/\.(py|txt|toml|json|js|html|css|md|csv)$/i.test(f.name)) {
        a.href = "/edit/#" + encodeURIComponent(full);
        a.textContent = f.name;
    } else {
        a.href = fsUrl(full);
        a.textContent = f.name;
    }
    name.append(a);
    const bytes = document.createElement("td");
    bytes.className = "num";
    bytes.textContent = f.directory ? "" : size(f.file_size);
    const when = document.createElement("td");
    when.textContent = f.modified_ns ? new Date(Math.floor(f.modified_ns / 1e6)).toLocaleString() : "";
    const actions = document.createElement("td");
    actions.append(button("Rename", () => rename(full, f.directory)), " ",
                   button("Delete", () => remove(full, f.directory)));
    tr.append(name, bytes, when, actions);
    return tr;
}
async function list() {
    const path = folder();
    crumbs(path);
    const body = $("listing");
    try {
        const r = await fetch(fsUrl(path), { headers: { Accept: "application/json" } });
        if (!(await check(r, "Listing " + path))) { body.textContent = ""; return; }
        const d = await r.json();
        writable = d.writable;
        $("upload").disabled = $("mkdir").disabled = !writable;
        $("space").textContent = size(d.free * d.block_size) + " free of " + size(d.total * d.block_size) +
            (writable ? "" : " · read-only while USB storage is active");
        d.files.sort((x, y) => (y.directory - x.directory) || x.name.localeCompare(y.name));
        body.textContent = "";
        if (path !== "/") {
            const up = document.createElement("tr");
            up.innerHTML = '<td colspan="4"><a href="#">..</a></td>';
            up.querySelector("a").href = "#" + encodeURIComponent(path.replace(/[^/]+\/$/, ""));
            body.append(up);
        }
        for (const f of d.files) body.append(entryRow(path, f));
        if (d.files.length === 0) say("This folder is empty.");
    } catch (e) {
        say("The board did not answer: " + e.message, true);
    }
}
async function upload(files) {
    for (const f of files) {
        say("Uploading " + f.name + "…");
        const r = await fetch(fsUrl(folder() + f.name), {
            method: "PUT", body: f, headers: { "X-Timestamp": String(f.lastModified) } });
        if (!(await check(r, "Uploading " + f.name))) return list();
    }
    say(files.length + (files.length === 1 ? " file uploaded." : " files uploaded."));
    list();
}
async function rename(path, isDir) {
    const old = path.split("/").pop();
    const name = prompt("New name for " + old, old);
    if (!name || name === old || name.includes("/")) return;
    const target = path.slice(0, path.length - old.length) + name;
    const r = await fetch(fsUrl(path + (isDir ? "/" : "")), {
        method: "MOVE", headers: { "X-Destination": fsUrl(target) } });
    if (await check(r, "Renaming " + old)) say(old + " renamed to " + name + ".");
    list();
}
async function remove(path, isDir) {
    const what = isDir ? "the folder " + path + " and everything in it" : path;
    if (!confirm("Delete " + what + "?")) return;
    const r = await fetch(fsUrl(path + (isDir ? "/" : "")), { method: "DELETE" });
    if (await check(r, "Deleting " + path)) say(path + " deleted.");
    list();
}
async function mkdir() {
    const name = prompt("Name of the new folder");
    if (!name || name.includes("/")) return;
    const r = await fetch(fsUrl(folder() + name + "/"), {
        method: "PUT", headers: { "X-Timestamp": String(Date.now()) } });
    if (await check(r, "Making " + name)) say("Folder " + name + " made.");
    list();
}
$("upload").onclick = () => $("files").click();
$("files").onchange = () => { upload([...$("files").files]); $("files").value = ""; };
$("mkdir").onclick = mkdir;
window.onhashchange = () => { say(""); list(); };
list();
