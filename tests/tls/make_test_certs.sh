#!/usr/bin/env bash
# Makes the TLS tests' certificates with openssl into DIR: two roots (ca, other_ca), a server certificate
# for localhost and 127.0.0.1 under each, a client certificate under ca, server certificates under ca that
# are signed with SHA-1 or expired, and a self-signed one. EC P-256 keys, so handshakes stay quick.
# Usage: make_test_certs.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
root() {  # root NAME SUBJECT
    newkey "$1"
    openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 3650 -subj "$2" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
leaf() {  # leaf NAME SUBJECT CA EXT [DIGEST [DAYS]]
    newkey "$1"
    openssl req -new -key "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    printf '%s\n' "$4" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -out "$1.pem" -days "${6:-3650}" \
        "-${5:-sha256}" -extfile "$1.ext" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}
server_ext='subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth'
root ca "/O=Korvane Tests/CN=Korvane Test Root"
root other_ca "/O=Korvane Tests/CN=Another Test Root"
leaf server "/CN=localhost" ca "$server_ext"
leaf other_server "/CN=localhost" other_ca "$server_ext"
leaf sha1_server "/CN=localhost" ca "$server_ext" sha1
leaf expired_server "/CN=localhost" ca "$server_ext" sha256 -1  # valid until the day before it was made
leaf client "/CN=korvane client" ca "extendedKeyUsage=clientAuth"
newkey self_signed
openssl req -x509 -new -key self_signed.key -out self_signed.pem -days 3650 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost" 2>/dev/null
