#!/bin/sh
# A certificate authority of the test's own and server certificates for the FTPS tests, in
# folder $1: ca.pem; good (signed by the CA for "localhost"), wrong-name (signed by the CA for
# "other.example"), expired (signed by the CA for "localhost", out of date) and untrusted
# (signed by itself for "localhost"), each as NAME.pem and NAME.key.
set -eu
cd "$1"
days=2
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days $days \
    -subj "/CN=Pellax test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
signed() {
    name=$1 host=$2 valid=${3:-$days}
    printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$host" > "$name.ext"
    openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$host" 2>/dev/null
    openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$name.pem" -days "$valid" \
        -extfile "$name.ext" 2>/dev/null
}
signed good localhost
signed wrong-name other.example
signed expired localhost -1 # its time ran out yesterday
openssl req -x509 -newkey rsa:2048 -nodes -keyout untrusted.key -out untrusted.pem -days $days \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" 2>/dev/null
