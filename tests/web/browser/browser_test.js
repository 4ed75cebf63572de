// The board's web pages in a real browser (Debian's chromium driven by playwright-core): the landing
// page, the file browser with an upload, the editor saving code.py (the board reruns it, and the serial
// terminal shows the new output), and `1+1` typed into the terminal's REPL. Screenshots of each page go
// to OUTDIR. Usage: node browser_test.js BASE_URL PASSWORD OUTDIR
"use strict";
const { chromium } = require("playwright-core");
const fs = require("fs");
const path = require("path");

const [base, password, outdir] = process.argv.slice(2);

function chromiumPath() {
    for (const dir of (process.env.PATH || "").split(":")) {
        for (const name of ["chromium", "chromium-browser"]) {
            const p = path.join(dir, name);
            if (fs.existsSync(p)) return p;
        }
    }
    throw new Error("chromium is not on PATH");
}

async function main() {
    const browser = await chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
    });
    const context = await browser.newContext({ httpCredentials: { username: "", password },
                                               viewport: { width: 1000, height: 700 } });
    const shot = (page, name) => page.screenshot({ path: path.join(outdir, name), fullPage: true });

    const welcome = await context.newPage();
    await welcome.goto(base + "/");
    await welcome.waitForFunction(() => document.getElementById("info").textContent.includes("127.0."));
    await shot(welcome, "welcome.png");

    const files = await context.newPage();
    await files.goto(base + "/fs/");
    await files.waitForSelector("text=code.py");
    const upload = path.join(outdir, "uploaded.txt");
    fs.writeFileSync(upload, "sent from the browser\n");
    await files.setInputFiles("#files", upload);
    await files.waitForSelector("text=uploaded.txt");
    await files.waitForSelector("text=1 file uploaded.");
    await shot(files, "files.png");

    const serial = await context.newPage();
    await serial.goto(base + "/kv/serial/");
    await serial.waitForSelector("#status:has-text('Connected')");

    const editor = await context.newPage();
    await editor.goto(base + "/edit/#/code.py");
    await editor.waitForFunction(() => document.getElementById("text").value.includes("ready"));
    await editor.fill("#text", 'print("edited in the browser")\n');
    await editor.press("#text", "Control+s");
    await editor.waitForSelector("#status:has-text('Saved')");
    await shot(editor, "edit.png");

    const terminal = serial.locator("#terminal");
    await serial.waitForFunction(() => document.getElementById("terminal").textContent
                                        .includes("edited in the browser"), null, { timeout: 30000 });
    await serial.waitForFunction(() => document.getElementById("terminal").textContent
                                        .includes("Press any key"), null, { timeout: 30000 });
    await terminal.focus();
    await serial.keyboard.press("Enter");
    await serial.waitForFunction(() => document.getElementById("terminal").textContent.includes(">>> "),
                                 null, { timeout: 30000 });
    await serial.keyboard.type("1+1");
    await serial.keyboard.press("Enter");
    await serial.waitForFunction(() => /1\+1\s*\n2\n/.test(document.getElementById("terminal").textContent),
                                 null, { timeout: 30000 });
    await shot(serial, "serial.png");
    await browser.close();
    console.log("ok");
}

main().catch((e) => {
    console.error("FAIL:", e.message);
    process.exit(1);
});
