"""Re-heads KDBX 3.1 fixtures as KDBX 2.x files, the format KeePass 2.00-2.19 wrote: the
version field is changed, Meta/HeaderHash (which 2.x files do not have, and which would no
longer match) is removed from the XML, and the hashed block stream is written anew. Seeds,
IV and the inner stream key stay as they are, so protected values decrypt as before and the
3.1 file's reference export still describes the result. AES only (Twofish is not needed).

Usage: make-kdbx2.py <fixture folder>   (needs Debian's python3-cryptography)
"""
import base64
import binascii
import gzip
import hashlib
import os
import re
import struct
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PASSWORD = 'fixture-Pässword'
VERSION_2_0 = 0x00020000
folder = sys.argv[1]


def read_header(data):
    """The 3.x header fields by id, and the header's size."""
    fields = {}
    at = 12
    while True:
        field_id = data[at]
        size = struct.unpack_from('<H', data, at + 1)[0]
        fields[field_id] = data[at + 3:at + 3 + size]
        at += 3 + size
        if field_id == 0:
            return fields, at


def key_file_key(path):
    content = open(path, 'rb').read()
    match = re.search(rb'<Version>(\d)\.', content)
    if match:
        data = re.search(rb'<Data[^>]*>(.*?)</Data>', content, re.S).group(1)
        if match.group(1) == b'1':
            return base64.b64decode(data)
        return binascii.unhexlify(re.sub(rb'\s', b'', data))
    if len(content) == 32:
        return content
    if len(content) == 64 and re.fullmatch(rb'[0-9a-fA-F]{64}', content):
        return binascii.unhexlify(content)
    return hashlib.sha256(content).digest()


def composite_key(password, key_file):
    parts = b''
    if password:
        parts += hashlib.sha256(password.encode('utf-8')).digest()
    if key_file:
        parts += key_file_key(os.path.join(folder, key_file))
    return hashlib.sha256(parts).digest()


def master_key(fields, composite):
    seed = fields[5]
    rounds = struct.unpack('<Q', fields[6])[0]
    encryptor = Cipher(algorithms.AES(seed), modes.ECB()).encryptor()
    key = composite
    for _ in range(rounds):
        key = encryptor.update(key)
    transformed = hashlib.sha256(key).digest()
    return hashlib.sha256(fields[4] + transformed).digest()


def read_blocks(plain):
    content = b''
    at = 0
    while True:
        index, block_hash, size = struct.unpack_from('<I32sI', plain, at)
        at += 40
        if size == 0:
            return content
        block = plain[at:at + size]
        assert hashlib.sha256(block).digest() == block_hash, 'block %d' % index
        content += block
        at += size


def write_blocks(content, block_size=1024):
    out = b''
    index = 0
    for at in range(0, len(content), block_size):
        block = content[at:at + block_size]
        out += struct.pack('<I', index) + hashlib.sha256(block).digest() + struct.pack('<I', len(block)) + block
        index += 1
    return out + struct.pack('<I', index) + bytes(32) + struct.pack('<I', 0)


def reheader(source, target, password, key_file=None):
    data = open(os.path.join(folder, source), 'rb').read()
    assert struct.unpack_from('<I', data, 8)[0] >> 16 == 3, source
    fields, header_size = read_header(data)
    assert fields[2] == bytes.fromhex('31c1f2e6bf714350be5805216afc5aff'), 'AES only'
    key = master_key(fields, composite_key(password, key_file))
    iv = fields[7]

    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(data[header_size:]) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    plain = unpadder.update(padded) + unpadder.finalize()
    assert plain[:32] == fields[9], 'wrong key for ' + source
    content = read_blocks(plain[32:])
    compressed = struct.unpack('<I', fields[3])[0] == 1
    xml = gzip.decompress(content) if compressed else content

    xml, count = re.subn(rb'\s*<HeaderHash>[^<]*</HeaderHash>', b'', xml)
    assert count == 1, 'no header hash in ' + source
    content = gzip.compress(xml, mtime=0) if compressed else xml

    header = bytearray(data[:header_size])
    struct.pack_into('<I', header, 8, VERSION_2_0)
    padder = padding.PKCS7(128).padder()
    plain = padder.update(fields[9] + write_blocks(content)) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    body = encryptor.update(plain) + encryptor.finalize()
    with open(os.path.join(folder, target), 'wb') as out:
        out.write(bytes(header) + body)


reheader('kdbx31-aes-aeskdf-salsa20-gzip.kdbx', 'kdbx20-aes-aeskdf-salsa20-gzip.kdbx', PASSWORD)
reheader('kdbx31-aes-aeskdf-salsa20-none.kdbx', 'kdbx20-aes-aeskdf-salsa20-none.kdbx', PASSWORD)
for name, password, key_file in [('xml2', PASSWORD, 'xml-v2.keyx'), ('xml1-only', '', 'xml-v1.key'),
                                 ('raw32', PASSWORD, 'raw32.key'), ('hex64-only', '', 'hex64.key'),
                                 ('hashed', PASSWORD, 'any-file.key')]:
    reheader('kxc-keyfile-%s.kdbx' % name, 'kdbx20-keyfile-%s.kdbx' % name, password, key_file)
