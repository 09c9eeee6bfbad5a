"""Re-saves kdbxweb fixtures with what kdbxweb cannot write: Twofish in KDBX 3.1, and
Twofish with Argon2d and a Salsa20 inner stream in KDBX 4.0.

Usage: make-pykeepass.py <fixture folder> <work folder>   (needs Debian's python3-pykeepass)
"""
import os
import sys

from construct import Container
from pykeepass import PyKeePass

PASSWORD = 'fixture-Pässword'
folder = sys.argv[1]
work = sys.argv[2]


def resave(source, target, change):
    kp = PyKeePass(source, password=PASSWORD)
    header = kp.kdbx.header
    change(header.value.dynamic_header, kp.kdbx, kp)
    # The header is rebuilt from its values only when its raw copy is gone.
    del header['data']
    kp.save(os.path.join(folder, target))


def twofish_v3(dynamic, kdbx, kp):
    dynamic.cipher_id.data = 'twofish'
    # pykeepass does not renew the hash of the changed header; without it nothing is checked.
    for element in kp.tree.xpath('/KeePassFile/Meta/HeaderHash'):
        element.getparent().remove(element)


def twofish_argon2d_v4(dynamic, kdbx, kp):
    dynamic.cipher_id.data = 'twofish'
    dynamic.compression_flags.data.compression = True
    params = dynamic.kdf_parameters.data.dict
    salt = params['S'].value
    params.clear()
    items = [('$UUID', 0x42, b'\xef\x63\x6d\xdf\x8c\x29\x44\x4b\x91\xf7\xa9\xa4\x03\xe3\x0a\x0c'),
             ('S', 0x42, salt), ('P', 0x04, 2), ('M', 0x05, 1024 * 1024), ('I', 0x05, 2), ('V', 0x04, 0x13)]
    for index, (key, kind, value) in enumerate(items):
        # next_byte tells the list where it ends: the next item's type, or 0 after the last.
        next_byte = 0 if index == len(items) - 1 else items[index + 1][1]
        params[key] = Container(type=kind, key=key, value=value, next_byte=next_byte)
    kdbx.body.payload.inner_header.protected_stream_id.data = 'salsa20'


resave(os.path.join(work, 'pykeepass-source-kdbx31.kdbx'), 'kdbx31-twofish-aeskdf-salsa20-gzip.kdbx', twofish_v3)
resave(os.path.join(folder, 'kdbx40-aes-aeskdf-none.kdbx'), 'kdbx40-twofish-argon2d-salsa20-gzip.kdbx',
       twofish_argon2d_v4)
