// Writes a KDBX 4.0 database of 20,000 entries with a cheap KDF for the KDBX benchmark.
// Usage: node make-bench-db.js <output.kdbx> [entries] [Argon2d iterations over 64 MiB]
// (NODE_PATH pointing at kdbxweb, and at hash-wasm when Argon2 is asked for)
'use strict';
const fs = require('fs');
const kdbxweb = require('kdbxweb');

const EntryCount = Number(process.argv[3] || 20000);
const Argon2Iterations = Number(process.argv[4] || 0);
const GroupCount = Math.min(100, Math.max(1, Math.floor(EntryCount / 20)));
const { ProtectedValue } = kdbxweb;

if (Argon2Iterations) {
    const hashwasm = require('hash-wasm');
    kdbxweb.CryptoEngine.setArgon2Impl(async (password, salt, memory, iterations, length, parallelism, type) => {
        const hash = await hashwasm.argon2d({
            password: new Uint8Array(password), salt: new Uint8Array(salt), parallelism, iterations,
            memorySize: memory, hashLength: length, outputType: 'binary'
        });
        return hash.buffer;
    });
}

async function main() {
    const credentials = new kdbxweb.Credentials(ProtectedValue.fromString('bench-password'));
    const db = kdbxweb.Kdbx.create(credentials, 'Benchmark');
    db.setVersion(4);
    db.header.versionMinor = 0;
    if (Argon2Iterations) {
        // What a client's "one second" setting gives: the work is in the iterations.
        db.setKdf(kdbxweb.Consts.KdfId.Argon2d);
        db.header.kdfParameters.set('M', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(64 * 1024 * 1024));
        db.header.kdfParameters.set('I', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(Argon2Iterations));
        db.header.kdfParameters.set('P', kdbxweb.VarDictionary.ValueType.UInt32, 2);
    } else {
        db.setKdf(kdbxweb.Consts.KdfId.Aes);
        db.header.kdfParameters.set('R', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(1000));
    }
    const root = db.getDefaultGroup();
    const groups = [];
    for (let g = 0; g < GroupCount; ++g)
        groups.push(db.createGroup(root, 'Group ' + g));
    for (let i = 0; i < EntryCount; ++i) {
        const entry = db.createEntry(groups[i % GroupCount]);
        entry.fields.set('Title', 'Entry number ' + i);
        entry.fields.set('UserName', 'user' + i + '@example.com');
        entry.fields.set('Password', ProtectedValue.fromString('pw-' + i + '-' + Math.random().toString(36).slice(2)));
        entry.fields.set('URL', 'https://site' + i + '.example.com/login');
        entry.fields.set('Notes', 'Notes of entry ' + i + '\nSecond line with some more text to make it realistic.');
        if (i % 4 === 0)
            entry.fields.set('PIN', ProtectedValue.fromString(String(1000 + (i % 9000))));
        entry.tags = ['tag' + (i % 10)];
    }
    fs.writeFileSync(process.argv[2], Buffer.from(await db.save()));
}

main().catch((e) => { console.error(e); process.exit(1); });
