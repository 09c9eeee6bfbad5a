// Writes a KDBX 4.0 database of 20,000 entries with a cheap KDF for the KDBX benchmark.
// Usage: node make-bench-db.js <output.kdbx>   (NODE_PATH pointing at kdbxweb)
'use strict';
const fs = require('fs');
const kdbxweb = require('kdbxweb');

const EntryCount = 20000;
const GroupCount = 100;
const { ProtectedValue } = kdbxweb;

async function main() {
    const credentials = new kdbxweb.Credentials(ProtectedValue.fromString('bench-password'));
    const db = kdbxweb.Kdbx.create(credentials, 'Benchmark');
    db.setVersion(4);
    db.header.versionMinor = 0;
    db.setKdf(kdbxweb.Consts.KdfId.Aes);
    db.header.kdfParameters.set('R', kdbxweb.VarDictionary.ValueType.UInt64, new kdbxweb.Int64(1000));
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
