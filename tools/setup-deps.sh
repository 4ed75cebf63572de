#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), or names them.
set -eu
pkgs_amd64="cmake make g++ g++-multilib clang libclang-rt-14-dev googletest dosfstools mtools
            python3 python3-serial python3-pexpect valgrind libtomlplusplus-dev usbip fuse3 curl openssl ca-certificates
            nodejs chromium python3-websocket xvfb"
pkgs_i386="libc6-dbg:i386 libmbedtls-dev:i386 libfuse3-dev:i386 libpng-dev:i386 libsdl2-dev:i386"

missing=""
for p in $pkgs_amd64 $pkgs_i386; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
# Debian's npm is its own package; Node.js from elsewhere brings its own npm.
command -v npm > /dev/null || missing="$missing npm"

# The browser test's driver comes from the npm registry, pinned by its lock file.
install_browser_driver() {
    local dir
    dir="$(dirname "$0")/../tests/web/browser"
    [ -d "$dir/node_modules/playwright-core" ] && return 0
    # Without the registry only the browser test is lost (it says why), not the whole suite.
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error ||
        echo "setup-deps: could not install playwright-core from the npm registry; web.browser will fail" >&2
}

if [ -z "$missing" ]; then
    install_browser_driver
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages:$missing" >&2
    echo "Install them as root (dpkg --add-architecture i386; apt-get update; apt-get install$missing)" >&2
    exit 1
fi
echo "Installing:$missing"
dpkg --print-foreign-architectures | grep -q i386 || dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
install_browser_driver
