#!/usr/bin/env python3
"""Derives the fixed format vectors of CrypUtilsTest with python3-cryptography,
independently of our own code: the salt and IV are fixed here instead of random."""
import base64, hashlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.decrepit.ciphers import algorithms as old
from cryptography.hazmat.decrepit.ciphers import modes as oldmodes

def ecb(alg):
    return Cipher(alg, modes.ECB()).encryptor()

def cbc_tail(alg, iv, data):
    """CBC without padding; a final partial block is XORed with E(chaining value)."""
    e = ecb(alg); bs = len(iv); cv = bytes(iv); out = b""
    whole = len(data) // bs * bs
    for i in range(0, whole, bs):
        cv = e.update(bytes(a ^ b for a, b in zip(data[i:i + bs], cv))); out += cv
    if whole < len(data):
        ks = e.update(cv)
        out += bytes(a ^ b for a, b in zip(data[whole:], ks))
    return out

def utf16(s):
    return s.encode("utf-16-le")

hashes = {1: hashlib.md5, 2: hashlib.sha1, 3: hashlib.sha256, 4: hashlib.sha512}

def stream(cipher, hash_, key, salt, iv, plain):
    digest = hashes[hash_](bytes(salt) + utf16(key)).digest()
    if cipher == 1:
        k = digest[:16]; alg = old.CAST5(k)
    elif cipher == 4:
        k = digest[:24]; k = k + b"\0" * (24 - len(k)); alg = old.TripleDES(k)
    elif cipher == 5:
        k = digest[:32]; k = k + b"\0" * ((-len(k)) % 8); alg = algorithms.AES(k)
    head = bytes(salt) + bytes([(cipher + salt[4]) % 256, (hash_ + salt[5]) % 256]) + bytes(iv)
    return head + cbc_tail(alg, bytes(iv), plain)

def text(cipher, hash_, key, salt, iv, plain):
    digest = hashes[hash_](utf16(salt + key)).digest()
    head = salt + chr(ord(salt[3]) - cipher) + chr(ord(salt[4]) - hash_)
    body = utf16(plain)
    if cipher == 5:
        alg = algorithms.AES(digest[:min(32, len(digest))])
        return head + iv + base64.b64encode(Cipher(alg, oldmodes.CFB8(iv.encode())).encryptor().update(body)).decode()
    if cipher == 6:
        alg = old.ARC4(digest[:256])
        return head + base64.b64encode(Cipher(alg, None).encryptor().update(body)).decode()

print("cbc CAST-128", cbc_tail(old.CAST5(bytes.fromhex("0123456712345678234567893456789A")),
                               bytes(range(8)), b"Jotfolio CBC tail!").hex().upper())
salt = [10, 20, 30, 40, 50, 60, 70, 241]
plain = "#Notizen,3#1,Grüße|2,x".encode()
print("stream 1/2", stream(1, 2, "k3Y9aB7x", salt, [1, 2, 3, 4, 5, 6, 7, 8], plain).hex().upper())
print("stream 5/2", stream(5, 2, "k3Y9aB7x", salt, list(range(200, 216)), plain).hex().upper())
print("stream 4/1", stream(4, 1, "", salt, [9] * 8, plain).hex().upper())
print("text 5/1", text(5, 1, "key", "Ab3dE5gH", "0123456789abcdef", "Hello, wörld"))
print("text 6/3", text(6, 3, "key", "Ab3dE5gH", "", "Hello, wörld"))
