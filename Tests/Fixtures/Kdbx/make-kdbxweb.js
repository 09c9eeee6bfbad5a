// Writes the KDBX 3.1 / 4.0 / 4.1 fixtures with chosen ciphers, KDFs and compression.
// Run by make-fixtures.sh with NODE_PATH pointing at kdbxweb and hash-wasm.
// Usage: node make-kdbxweb.js <fixture folder> <work folder>
'use strict';
const fs = require('fs');
const path = require('path');
const kdbxweb = require('kdbxweb');
const hashwasm = require('hash-wasm');

kdbxweb.CryptoEngine.setArgon2Impl(async (password, salt, memory, iterations, length, parallelism, type) => {
    const options = {
        password: new Uint8Array(password), salt: new Uint8Array(salt), parallelism, iterations,
        memorySize: memory, hashLength: length, outputType: 'binary'
    };
    const hash = type === 0 ? await hashwasm.argon2d(options) : await hashwasm.argon2id(options);
    return hash.buffer;
});

const outDir = process.argv[2];
const workDir = process.argv[3];
const password = 'fixture-Pässword';
const { ProtectedValue } = kdbxweb;

function fillDatabase(db, withAttachments) {
    const root = db.getDefaultGroup();
    const top = db.createEntry(root);
    top.fields.set('Title', 'Top entry');
    top.fields.set('UserName', 'top.user');
    top.fields.set('Password', ProtectedValue.fromString('top-secret'));

    const general = db.createGroup(root, 'General');
    const mail = db.createEntry(general);
    mail.fields.set('Title', 'Mail & <News>');
    mail.fields.set('UserName', 'alice@example.com');
    mail.fields.set('Password', ProtectedValue.fromString('p&ss<w>rd "quoted" \'single\''));
    mail.fields.set('URL', 'https://mail.example.com/?a=1&b=2');
    mail.fields.set('Notes', 'First line\r\nSecond line\r\n  indented');
    mail.tags = ['work', 'my tag'];

    const bank = db.createGroup(root, 'Bank');
    const cards = db.createGroup(bank, 'Cards');
    const visa = db.createEntry(cards);
    visa.fields.set('Title', 'Visa');
    visa.fields.set('Password', ProtectedValue.fromString('4111 1111'));
    visa.fields.set('PIN', ProtectedValue.fromString('1234'));
    visa.fields.set('Account', 'DE00 1234 5678');
    visa.fields.set('Multi', ProtectedValue.fromString('line one\r\nline two\ttab'));

    const intl = db.createEntry(bank);
    intl.fields.set('Title', 'Zürich Ключ 鍵 🔑');
    intl.fields.set('UserName', 'ユーザー');
    intl.fields.set('Password', ProtectedValue.fromString('пароль🔐'));
    intl.fields.set('Empty', ProtectedValue.fromString(''));

    // Old versions carry protected values too; they must not shift the inner stream.
    visa.pushHistory();
    visa.fields.set('Password', ProtectedValue.fromString('4222 2222'));

    return withAttachments ? attach(db, cards) : Promise.resolve();
}

async function attach(db, group) {
    const entry = db.createEntry(group);
    entry.fields.set('Title', 'Files');
    entry.fields.set('Password', ProtectedValue.fromString('cert-pass'));
    const text = await db.createBinary(ProtectedValue.fromString('hello attachment\n'));
    const pem = await db.createBinary(new TextEncoder().encode('-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n').buffer);
    entry.binaries.set('notes.txt', text);
    entry.binaries.set('server.pem', pem);
}

const variants = [
    { name: 'kdbx31-aes-aeskdf-salsa20-gzip', version: [3, 1], cipher: 'Aes', kdf: 'Aes', gzip: true },
    { name: 'kdbx31-aes-aeskdf-salsa20-none', version: [3, 1], cipher: 'Aes', kdf: 'Aes', gzip: false },
    { name: 'kdbx40-chacha20-argon2id-gzip', version: [4, 0], cipher: 'ChaCha20', kdf: 'Argon2id', gzip: true },
    { name: 'kdbx40-aes-aeskdf-none', version: [4, 0], cipher: 'Aes', kdf: 'Aes', gzip: false },
    { name: 'kdbx41-aes-argon2d-gzip', version: [4, 1], cipher: 'Aes', kdf: 'Argon2d', gzip: true },
    { name: 'kdbx40-empty-database', version: [4, 0], cipher: 'Aes', kdf: 'Aes', gzip: true, empty: true },
    { name: 'kdbx40-empty-password', version: [4, 0], cipher: 'Aes', kdf: 'Aes', gzip: true, password: '' },
    // Input of make-pykeepass.py, which cannot read protected attachments of KDBX 3.1.
    { name: 'pykeepass-source-kdbx31', version: [3, 1], cipher: 'Aes', kdf: 'Aes', gzip: true, plain: true, work: true },
];

async function main() {
    for (const v of variants) {
        const credentials = new kdbxweb.Credentials(ProtectedValue.fromString(v.password ?? password));
        const db = kdbxweb.Kdbx.create(credentials, 'Fixture ' + v.name);
        db.setVersion(v.version[0]);
        db.header.versionMinor = v.version[1];
        db.header.dataCipherUuid = new kdbxweb.KdbxUuid(kdbxweb.Consts.CipherId[v.cipher]);
        db.header.compression = v.gzip ? kdbxweb.Consts.CompressionAlgorithm.GZip : kdbxweb.Consts.CompressionAlgorithm.None;
        if (v.version[0] === 4) {
            db.setKdf(kdbxweb.Consts.KdfId[v.kdf]);
            if (v.kdf === 'Aes') {
                db.header.kdfParameters.set('R', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(1000));
            } else {
                db.header.kdfParameters.set('M', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(1024 * 1024));
                db.header.kdfParameters.set('I', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(2));
                db.header.kdfParameters.set('P', kdbxweb.VarDictionary.ValueType.UInt32, 1);
            }
        } else {
            db.header.keyEncryptionRounds = 1000;
        }
        if (!v.empty)
            await fillDatabase(db, !v.plain);
        const data = await db.save();
        fs.writeFileSync(path.join(v.work ? workDir : outDir, v.name + '.kdbx'), Buffer.from(data));
    }
}

main().catch((e) => { console.error(e); process.exit(1); });
