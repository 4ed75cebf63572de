// The serial terminal: the board's console over the WebSocket at /kv/serial/. A small terminal model
// (lines and a cursor) follows the line editor's sequences: CR, LF, BS, ESC[nC/D (cursor), ESC[K (erase
// to the end of line), ESC[2J (clear); the status bar's title sequence ESC]0;...ESC\ goes to the page.
"use strict";
const $ = (id) => document.getElementById(id);
const MAX_LINES = 2000;
let lines = [""], row = 0, col = 0, pending = "", socket = null;

function put(ch) {
    let line = lines[row];
    if (col > line.length) line += " ".repeat(col - line.length);
    lines[row] = line.slice(0, col) + ch + line.slice(col + 1);
    col++;
}
function newline() {
    row++;
    if (row === lines.length) lines.push("");
    if (lines.length > MAX_LINES) {
        lines.splice(0, lines.length - MAX_LINES);
        row = lines.length - 1;
    }
}
function escape(seq) {
    const csi = /^\x1b\[(\d*)([A-Za-z])$/.exec(seq);
    if (csi) {
        const n = csi[1] === "" ? 1 : parseInt(csi[1], 10);
        if (csi[2] === "D") col = Math.max(0, col - n);
        else if (csi[2] === "C") col += n;
        else if (csi[2] === "K") lines[row] = lines[row].slice(0, col);
        else if (csi[2] === "J" && n === 2) { lines = [""]; row = 0; col = 0; }
        return;
    }
    const title = /^\x1b\]0;([^\x1b\x07]*)(\x1b\\|\x07)$/.exec(seq);
    if (title) $("board").textContent = title[1];
}
function feed(text) {
    text = pending + text;
    pending = "";
    for (let i = 0; i < text.length; i++) {
        const ch = text[i];
        if (ch === "\x1b") {
            const rest = text.slice(i);
            const m = /^\x1b\[\d*[A-Za-z]|^\x1b\][^\x1b\x07]*(\x1b\\|\x07)/.exec(rest);
            if (!m) {
                if (rest.length < 128) { pending = rest; break; }  // the rest of it comes in the next frame
                continue;
            }
            escape(m[0]);
            i += m[0].length - 1;
        } else if (ch === "\r") col = 0;
        else if (ch === "\n") newline();
        else if (ch === "\b") col = Math.max(0, col - 1);
        else if (ch >= " " || ch === "\t") put(ch);
    }
    draw();
}
function draw() {
    const t = $("terminal");
    const atBottom = t.scrollTop + t.clientHeight >= t.scrollHeight - 4;
    t.textContent = lines.join("\n");
    if (atBottom) t.scrollTop = t.scrollHeight;
}
function send(text) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
}
const KEYS = { Enter: "\r", Backspace: "\x7f", Tab: "\t", Escape: "\x1b", ArrowUp: "\x1b[A",
               ArrowDown: "\x1b[B", ArrowRight: "\x1b[C", ArrowLeft: "\x1b[D", Home: "\x1b[H", End: "\x1b[F",
               Delete: "\x1b[3~" };
$("terminal").addEventListener("keydown", (e) => {
    if (e.metaKey || e.altKey) return;
    let text = null;
    if (e.ctrlKey && e.key.length === 1) {
        const code = e.key.toUpperCase().charCodeAt(0);
        if (e.key === "v" || e.key === "V") return;  // paste arrives as a paste event
        if (code >= 64 && code < 96) text = String.fromCharCode(code - 64);
    } else if (KEYS[e.key]) text = KEYS[e.key];
    else if (e.key.length === 1) text = e.key;
    if (text !== null) {
        e.preventDefault();
        send(text);
    }
});
$("terminal").addEventListener("paste", (e) => {
    e.preventDefault();
    send(e.clipboardData.getData("text").replace(/\r?\n/g, "\r"));
});
$("ctrlc").onclick = () => { send("\x03"); $("terminal").focus(); };
$("ctrld").onclick = () => { send("\x04"); $("terminal").focus(); };
$("clear").onclick = () => { lines = [""]; row = 0; col = 0; draw(); $("terminal").focus(); };
function connect() {
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/kv/serial/");
    socket.onopen = () => { $("status").textContent = "Connected"; $("status").className = "status"; };
    socket.onmessage = (e) => feed(typeof e.data === "string" ? e.data : "");
    socket.onclose = () => {
        $("status").textContent = "Disconnected: reconnecting…";
        $("status").className = "status bad";
        setTimeout(connect, 2000);
    };
}
connect();
$("terminal").focus();
